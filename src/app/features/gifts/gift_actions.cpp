#include "app/features/gifts/gift_actions.h"

#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

using actions_detail::sent;

namespace {

std::shared_ptr<const td_api::MessageSenderUser> owner(std::int64_t userId) {
  return std::make_shared<const td_api::MessageSenderUser>(userId);
}

}  // namespace

QCoro::Task<GiftActions::GiftsPtr> GiftActions::receivedGifts(TelegramAccount& account, std::int64_t ownerId,
                                                              std::int64_t collectionId, std::string offset,
                                                              int limit) {
  td_api::GetReceivedGifts request(owner(ownerId), collectionId);
  request.offset = std::move(offset);
  request.limit = limit;
  co_return co_await sent(account, request);
}

QCoro::Task<std::shared_ptr<const td_api::ReceivedGift>> GiftActions::receivedGift(TelegramAccount& account,
                                                                                   std::string receivedGiftId) {
  co_return co_await sent(account, td_api::GetReceivedGift(std::move(receivedGiftId)));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::setSaved(TelegramAccount& account, std::string receivedGiftId,
                                                      bool saved) {
  co_return co_await sent(account, td_api::ToggleGiftIsSaved(std::move(receivedGiftId), saved));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::setPinned(TelegramAccount& account,
                                                       std::vector<std::string> receivedGiftIds) {
  co_return co_await sent(account, td_api::SetPinnedGifts(owner(account.myId().value()), std::move(receivedGiftIds)));
}

QCoro::Task<std::shared_ptr<const td_api::GiftUpgradePreview>> GiftActions::upgradePreview(TelegramAccount& account,
                                                                                           std::int64_t regularGiftId) {
  co_return co_await sent(account, td_api::GetGiftUpgradePreview(regularGiftId));
}

QCoro::Task<std::shared_ptr<const td_api::UpgradeGiftResult>> GiftActions::upgrade(TelegramAccount& account,
                                                                                   std::string receivedGiftId,
                                                                                   std::int64_t starCount) {
  co_return co_await sent(account, td_api::UpgradeGift(std::move(receivedGiftId), starCount));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::transfer(TelegramAccount& account, std::string receivedGiftId,
                                                      std::int64_t newOwnerId, std::int64_t starCount) {
  co_return co_await sent(account, td_api::TransferGift(std::move(receivedGiftId), owner(newOwnerId), starCount));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::setResalePrice(TelegramAccount& account, std::string receivedGiftId,
                                                            std::optional<std::int64_t> starCount) {
  std::shared_ptr<const td_api::GiftResalePriceStar> price;
  if (starCount) price = std::make_shared<const td_api::GiftResalePriceStar>(*starCount);
  co_return co_await sent(account, td_api::SetGiftResalePrice(std::move(receivedGiftId), std::move(price)));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::sell(TelegramAccount& account, std::string receivedGiftId) {
  co_return co_await sent(account, td_api::SellGift(std::move(receivedGiftId)));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::dropOriginalDetails(TelegramAccount& account, std::string receivedGiftId,
                                                                 std::int64_t starCount) {
  co_return co_await sent(account, td_api::DropGiftOriginalDetails(std::move(receivedGiftId), starCount));
}

QCoro::Task<std::shared_ptr<const td_api::HttpUrl>> GiftActions::withdrawalUrl(TelegramAccount& account,
                                                                               std::string receivedGiftId,
                                                                               std::string password) {
  co_return co_await sent(account,
                          td_api::GetUpgradedGiftWithdrawalUrl(std::move(receivedGiftId), std::move(password)));
}

QCoro::Task<std::shared_ptr<const td_api::Animation>> GiftActions::promotionalAnimation(TelegramAccount& account) {
  co_return co_await sent(account, td_api::GetUpgradedGiftsPromotionalAnimation());
}

QCoro::Task<std::shared_ptr<const td_api::UpgradedGift>> GiftActions::upgradedGift(TelegramAccount& account,
                                                                                   std::string name) {
  co_return co_await sent(account, td_api::GetUpgradedGift(std::move(name)));
}

QCoro::Task<std::shared_ptr<const td_api::UpgradedGiftValueInfo>> GiftActions::valueInfo(TelegramAccount& account,
                                                                                         std::string name) {
  co_return co_await sent(account, td_api::GetUpgradedGiftValueInfo(std::move(name)));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::useColors(TelegramAccount& account, std::int64_t colorsId) {
  co_return co_await sent(account, td_api::SetUpgradedGiftColors(colorsId));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::offer(TelegramAccount& account,
                                                   std::shared_ptr<const td_api::MessageSender> giftOwner,
                                                   std::string giftName, std::int64_t starCount) {
  co_return co_await sent(
      account, td_api::SendGiftPurchaseOffer(std::move(giftOwner), std::move(giftName),
                                             std::make_shared<const td_api::GiftResalePriceStar>(starCount)));
}

QCoro::Task<std::shared_ptr<const td_api::GiftCollections>> GiftActions::collections(TelegramAccount& account,
                                                                                     std::int64_t ownerId) {
  co_return co_await sent(account, td_api::GetGiftCollections(owner(ownerId)));
}

QCoro::Task<GiftActions::CollectionPtr> GiftActions::createCollection(TelegramAccount& account, std::int64_t ownerId,
                                                                      std::string name,
                                                                      std::vector<std::string> receivedGiftIds) {
  co_return co_await sent(account,
                          td_api::CreateGiftCollection(owner(ownerId), std::move(name), std::move(receivedGiftIds)));
}

QCoro::Task<GiftActions::CollectionPtr> GiftActions::renameCollection(TelegramAccount& account, std::int64_t ownerId,
                                                                      std::int64_t collectionId, std::string name) {
  co_return co_await sent(account, td_api::SetGiftCollectionName(owner(ownerId), collectionId, std::move(name)));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::reorderCollections(TelegramAccount& account, std::int64_t ownerId,
                                                                std::vector<std::int64_t> collectionIds) {
  co_return co_await sent(account, td_api::ReorderGiftCollections(owner(ownerId), std::move(collectionIds)));
}

QCoro::Task<GiftActions::OkPtr> GiftActions::deleteCollection(TelegramAccount& account, std::int64_t ownerId,
                                                              std::int64_t collectionId) {
  co_return co_await sent(account, td_api::DeleteGiftCollection(owner(ownerId), collectionId));
}

QCoro::Task<GiftActions::CollectionPtr> GiftActions::addToCollection(TelegramAccount& account, std::int64_t ownerId,
                                                                     std::int64_t collectionId,
                                                                     std::vector<std::string> receivedGiftIds) {
  co_return co_await sent(account,
                          td_api::AddGiftCollectionGifts(owner(ownerId), collectionId, std::move(receivedGiftIds)));
}

QCoro::Task<GiftActions::CollectionPtr> GiftActions::removeFromCollection(TelegramAccount& account,
                                                                          std::int64_t ownerId,
                                                                          std::int64_t collectionId,
                                                                          std::vector<std::string> receivedGiftIds) {
  co_return co_await sent(account,
                          td_api::RemoveGiftCollectionGifts(owner(ownerId), collectionId, std::move(receivedGiftIds)));
}

QCoro::Task<GiftActions::CollectionPtr> GiftActions::reorderCollection(TelegramAccount& account, std::int64_t ownerId,
                                                                       std::int64_t collectionId,
                                                                       std::vector<std::string> receivedGiftIds) {
  co_return co_await sent(account,
                          td_api::ReorderGiftCollectionGifts(owner(ownerId), collectionId, std::move(receivedGiftIds)));
}

}  // namespace norvel
