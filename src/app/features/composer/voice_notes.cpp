/*
 * Supplies the default recording services and deletes a recording's file once its message is sent.
 * A SentRecording collects the chat's send results by old message id until sentAs tells it which
 * one is its own; after that it matches each update directly. Success, failure and keep all end in
 * finish.
 */
#include "app/features/composer/voice_notes.h"

#include "app/core/calls/webrtc/media_source_factory.h"
#include "app/core/recording/recording_files.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

RecordingServices defaultRecordingServices() {
  return RecordingServices{
      .sources = [] { return std::shared_ptr<webrtc::MediaSourceFactory>(webrtc::callMediaModule().deviceSources()); },
      .folder = recordingsFolder()};
}

const Provider<RecordingServices> recordingServicesProvider("recordingServicesProvider",
                                                            [](Ref&) { return defaultRecordingServices(); });

SentRecording* SentRecording::watch(TelegramAccount& account, std::int64_t chatId, QString path) {
  return new SentRecording(account, chatId, std::move(path));
}

SentRecording::SentRecording(TelegramAccount& account, std::int64_t chatId, QString path)
    : QObject(&account), chatId_(chatId), path_(std::move(path)) {
  events_ = account.messageEvents().listen(this, [this](const TelegramAccount::UpdatePtr& update) {
    if (const auto* sent = td_api::as<td_api::UpdateMessageSendSucceeded>(update.get())) {
      if (!sent->message || sent->message->chatId != chatId_) return;
      // Zero means sentAs has not run yet, so the result is stored for it to look up.
      if (messageId_ == 0) {
        succeeded_.insert(sent->oldMessageId);
      } else if (sent->oldMessageId == messageId_) {
        finish(true);
      }
    } else if (const auto* failed = td_api::as<td_api::UpdateMessageSendFailed>(update.get())) {
      if (!failed->message || failed->message->chatId != chatId_) return;
      if (messageId_ == 0) {
        failed_.insert(failed->oldMessageId);
      } else if (failed->oldMessageId == messageId_) {
        finish(false);
      }
    }
  });
}

void SentRecording::sentAs(std::int64_t messageId) {
  messageId_ = messageId;
  if (succeeded_.contains(messageId)) {
    finish(true);
  } else if (failed_.contains(messageId)) {
    finish(false);
  }
  succeeded_.clear();
  failed_.clear();
}

void SentRecording::keep() { finish(false); }

void SentRecording::finish(bool remove) {
  // Dropping the subscription first keeps a later update from ending the watch again. Deletion is
  // deferred because finish can run inside the listener or inside sentAs, which still clears its
  // sets afterwards.
  events_ = Subscription();
  if (remove) removeRecording(path_);
  deleteLater();
}

}  // namespace norvel
