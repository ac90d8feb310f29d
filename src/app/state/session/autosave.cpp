#include "app/state/session/autosave.h"

#include "app/core/async/debug_log.h"
#include "app/state/session/gallery_saver.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

// The kind of a chat and its name in the "saveToGallery" setting.
std::pair<AutosaveChatKind, QString> kindOf(TelegramAccount& account, const td_api::Chat& chat) {
  const auto* supergroup = td_api::as<td_api::ChatTypeSupergroup>(chat.type.get());
  if (supergroup != nullptr && supergroup->isChannel) return {AutosaveChatKind::Channel, QStringLiteral("channels")};
  if (account.isGroup(chat)) return {AutosaveChatKind::Group, QStringLiteral("groups")};
  return {AutosaveChatKind::Private, QStringLiteral("private")};
}

}  // namespace

std::shared_ptr<const td_api::ScopeAutosaveSettings> builtInAutosaveRule() {
  static const auto rule = [] {
    auto r = std::make_shared<td_api::ScopeAutosaveSettings>();
    r->autosavePhotos = true;
    r->autosaveVideos = true;
    r->maxVideoFileSize = 50LL * 1024 * 1024;
    return std::shared_ptr<const td_api::ScopeAutosaveSettings>(std::move(r));
  }();
  return rule;
}

std::shared_ptr<const td_api::ScopeAutosaveSettings> autosaveRuleFor(
    const std::shared_ptr<const td_api::AutosaveSettings>& settings, std::int64_t chatId, AutosaveChatKind kind) {
  if (!settings) return nullptr;
  for (const auto& exception : settings->exceptions) {
    if (exception && exception->chatId == chatId) return exception->settings;
  }
  switch (kind) {
    case AutosaveChatKind::Channel:
      return settings->channelSettings;
    case AutosaveChatKind::Group:
      return settings->groupSettings;
    case AutosaveChatKind::Private:
      break;
  }
  return settings->privateChatSettings;
}

std::shared_ptr<const td_api::File> autosaveFileOf(const td_api::MessageContent* content,
                                                   const td_api::ScopeAutosaveSettings* rule) {
  if (rule == nullptr) return nullptr;
  if (const auto* photo = td_api::as<td_api::MessagePhoto>(content)) {
    if (!rule->autosavePhotos || !photo->photo) return nullptr;
    const td_api::PhotoSize* largest = nullptr;
    for (const auto& size : photo->photo->sizes) {
      if (size && (largest == nullptr || size->width * size->height > largest->width * largest->height)) {
        largest = size.get();
      }
    }
    return largest != nullptr ? largest->photo : nullptr;
  }
  if (const auto* video = td_api::as<td_api::MessageVideo>(content)) {
    if (!rule->autosaveVideos || !video->video || !video->video->video) return nullptr;
    const td_api::File& file = *video->video->video;
    const std::int64_t size = file.size != 0 ? file.size : file.expectedSize;
    return size <= rule->maxVideoFileSize ? video->video->video : nullptr;
  }
  return nullptr;
}

QCoro::Task<void> autoSaveToGallery(TelegramAccount& account, td_api::TdObjectPtr message, QStringList kinds,
                                    std::shared_ptr<GallerySaver> saver) {
  const auto incoming = td_api::as<td_api::Message>(message);
  if (!incoming || incoming->isOutgoing || !saver) co_return;
  const TelegramAccount::ChatPtr chat = account.chats.value(incoming->chatId);
  if (!chat || td_api::is<td_api::ChatTypeSecret>(chat->type.get())) co_return;
  const auto [kind, kindName] = kindOf(account, *chat);
  const std::shared_ptr<const td_api::ScopeAutosaveSettings> rule =
      kinds.contains(kindName) ? builtInAutosaveRule() : autosaveRuleFor(account.autosaveSettings, chat->id, kind);
  std::shared_ptr<const td_api::File> file = autosaveFileOf(incoming->content.get(), rule.get());
  if (!file) co_return;
  try {
    if (!saver->hasAccess()) co_return;
  } catch (const GallerySaverError& e) {
    debugLog("gallery access failed: " + e.kind());
    co_return;
  }
  // The caller keeps the account for the whole task.
  const std::shared_ptr<TelegramAccount> borrowed(std::shared_ptr<void>(), &account);
  const bool asVideo = td_api::is<td_api::MessageVideo>(incoming->content.get());
  auto saving = saveToGallery(borrowed, std::move(file), asVideo, std::move(saver));
  co_await saving;
}

}  // namespace norvel
