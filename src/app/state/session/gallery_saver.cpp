#include "app/state/session/gallery_saver.h"

#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

bool isComplete(const td_api::File& file) {
  return file.local && file.local->isDownloadingCompleted && !file.local->path.empty();
}

// The local path of the file, downloading it when needed; nothing when it cannot be had.
QCoro::Task<std::optional<std::string>> localPathOf(std::shared_ptr<TelegramAccount> account,
                                                    std::shared_ptr<const td_api::File> file) {
  if (isComplete(*file)) co_return file->local->path;
  auto download = account->downloadFile(fileIdOf(file->id), 32);
  std::optional<std::string> path = co_await download;
  if (path && !path->empty()) co_return path;
  const std::string remoteId = file->remote ? file->remote->id : std::string();
  if (remoteId.empty()) co_return std::nullopt;
  std::shared_ptr<const td_api::File> fresh;
  try {
    auto asked = account->send(td_api::GetRemoteFile(remoteId, nullptr));
    fresh = co_await asked;
  } catch (const TdException& e) {
    debugLog(std::string("remote file unavailable: ") + e.what());
    co_return std::nullopt;
  }
  if (!fresh) co_return std::nullopt;
  auto again = account->downloadFile(fileIdOf(fresh->id), 32);
  path = co_await again;
  if (path && !path->empty()) co_return path;
  co_return std::nullopt;
}

}  // namespace

QCoro::Task<SaveResult> saveToGallery(std::shared_ptr<TelegramAccount> account,
                                      std::shared_ptr<const td_api::File> file, bool asVideo,
                                      std::shared_ptr<GallerySaver> saver) {
  try {
    if (!saver->hasAccess() && !saver->requestAccess()) co_return SaveResult::Denied;
    if (!file) co_return SaveResult::Failed;
    auto finding = localPathOf(account, file);
    const std::optional<std::string> path = co_await finding;
    if (!path) co_return SaveResult::Failed;
    saver->save(QString::fromStdString(*path), QString::fromLatin1(kGalleryAlbum), asVideo);
    co_return SaveResult::Saved;
  } catch (const GallerySaverError& e) {
    debugLog("save to gallery failed: " + e.kind());
    co_return e.kind() == GallerySaverError::kAccessDenied ? SaveResult::Denied : SaveResult::Failed;
  }
}

bool ensureGalleryAccess(GallerySaver& saver) {
  try {
    return saver.hasAccess() || saver.requestAccess();
  } catch (const GallerySaverError& e) {
    debugLog("gallery access failed: " + e.kind());
    return false;
  }
}

}  // namespace norvel
