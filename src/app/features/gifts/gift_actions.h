#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

class TelegramAccount;

// The requests of the gift screens, one each, always for the account's own user as owner
// unless an owner is given. A refused request fails the task with a TdException; screens send
// through `guard`. The withdrawal password passes straight into its request: nothing here logs
// or keeps it.
struct GiftActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;
  using GiftsPtr = std::shared_ptr<const td_api::ReceivedGifts>;
  using CollectionPtr = std::shared_ptr<const td_api::GiftCollection>;

  // One page of the owner's received gifts (of one collection, or all with 0), from `offset`.
  static QCoro::Task<GiftsPtr> receivedGifts(TelegramAccount& account, std::int64_t ownerId, std::int64_t collectionId,
                                             std::string offset, int limit);
  static QCoro::Task<std::shared_ptr<const td_api::ReceivedGift>> receivedGift(TelegramAccount& account,
                                                                               std::string receivedGiftId);
  static QCoro::Task<OkPtr> setSaved(TelegramAccount& account, std::string receivedGiftId, bool saved);
  static QCoro::Task<OkPtr> setPinned(TelegramAccount& account, std::vector<std::string> receivedGiftIds);
  static QCoro::Task<std::shared_ptr<const td_api::GiftUpgradePreview>> upgradePreview(TelegramAccount& account,
                                                                                       std::int64_t regularGiftId);
  static QCoro::Task<std::shared_ptr<const td_api::UpgradeGiftResult>> upgrade(TelegramAccount& account,
                                                                               std::string receivedGiftId,
                                                                               std::int64_t starCount);
  static QCoro::Task<OkPtr> transfer(TelegramAccount& account, std::string receivedGiftId, std::int64_t newOwnerId,
                                     std::int64_t starCount);
  // Puts the gift up for resale at `starCount` stars, or takes it off sale with nothing.
  static QCoro::Task<OkPtr> setResalePrice(TelegramAccount& account, std::string receivedGiftId,
                                           std::optional<std::int64_t> starCount);
  static QCoro::Task<OkPtr> sell(TelegramAccount& account, std::string receivedGiftId);
  static QCoro::Task<OkPtr> dropOriginalDetails(TelegramAccount& account, std::string receivedGiftId,
                                                std::int64_t starCount);
  static QCoro::Task<std::shared_ptr<const td_api::HttpUrl>> withdrawalUrl(TelegramAccount& account,
                                                                           std::string receivedGiftId,
                                                                           std::string password);
  static QCoro::Task<std::shared_ptr<const td_api::Animation>> promotionalAnimation(TelegramAccount& account);

  // ---- one upgraded gift ----
  static QCoro::Task<std::shared_ptr<const td_api::UpgradedGift>> upgradedGift(TelegramAccount& account,
                                                                               std::string name);
  static QCoro::Task<std::shared_ptr<const td_api::UpgradedGiftValueInfo>> valueInfo(TelegramAccount& account,
                                                                                     std::string name);
  static QCoro::Task<OkPtr> useColors(TelegramAccount& account, std::int64_t colorsId);
  // An offer of `starCount` stars for a day, to the gift's owner as it is (a user or a chat).
  static QCoro::Task<OkPtr> offer(TelegramAccount& account, std::shared_ptr<const td_api::MessageSender> owner,
                                  std::string giftName, std::int64_t starCount);

  // ---- collections ----
  static QCoro::Task<std::shared_ptr<const td_api::GiftCollections>> collections(TelegramAccount& account,
                                                                                 std::int64_t ownerId);
  static QCoro::Task<CollectionPtr> createCollection(TelegramAccount& account, std::int64_t ownerId, std::string name,
                                                     std::vector<std::string> receivedGiftIds);
  static QCoro::Task<CollectionPtr> renameCollection(TelegramAccount& account, std::int64_t ownerId,
                                                     std::int64_t collectionId, std::string name);
  static QCoro::Task<OkPtr> reorderCollections(TelegramAccount& account, std::int64_t ownerId,
                                               std::vector<std::int64_t> collectionIds);
  static QCoro::Task<OkPtr> deleteCollection(TelegramAccount& account, std::int64_t ownerId, std::int64_t collectionId);
  static QCoro::Task<CollectionPtr> addToCollection(TelegramAccount& account, std::int64_t ownerId,
                                                    std::int64_t collectionId,
                                                    std::vector<std::string> receivedGiftIds);
  static QCoro::Task<CollectionPtr> removeFromCollection(TelegramAccount& account, std::int64_t ownerId,
                                                         std::int64_t collectionId,
                                                         std::vector<std::string> receivedGiftIds);
  static QCoro::Task<CollectionPtr> reorderCollection(TelegramAccount& account, std::int64_t ownerId,
                                                      std::int64_t collectionId,
                                                      std::vector<std::string> receivedGiftIds);
};

}  // namespace norvel
