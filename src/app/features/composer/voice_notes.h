#pragma once

#include "app/core/async/subscription.h"
#include "app/core/calls/webrtc/call_media_module.h"
#include "app/state/holder_container.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace norvel {

class TelegramAccount;

// Where the composer records from and into, and what records. The program uses the machine's
// microphone, the private recordings folder and the recorders of the process's call media
// module (loaded by the first recording); tests and the fixture program put in a test tone and
// a folder of their own (recordingServicesProvider.overrideWithValue).
struct RecordingServices {
  std::function<std::shared_ptr<webrtc::MediaSourceFactory>()> sources;
  QString folder;
  // Empty: the process's (webrtc::callMediaModule()).
  std::optional<webrtc::CallMediaModule> module;

  const webrtc::CallMediaModule& recorders() const { return module ? *module : webrtc::callMediaModule(); }
};
RecordingServices defaultRecordingServices();
extern const Provider<RecordingServices> recordingServicesProvider;

// Removes a recording once TDLib has uploaded it: when the account reports its message sent
// (updateMessageSendSucceeded for that message). A failed send keeps the file, since a resend
// needs it; what is never reported goes with the start-up clean-up. It listens from the moment
// it is made, before the send request, so that a success reported ahead of the request's answer
// is not missed. A child of the account, deleted when its watch ends or with the account.
class SentRecording final : public QObject {
 public:
  static SentRecording* watch(TelegramAccount& account, std::int64_t chatId, QString path);

  // The send was accepted as the pending message `messageId`.
  void sentAs(std::int64_t messageId);
  // The send request failed: the file stays.
  void keep();

 private:
  SentRecording(TelegramAccount& account, std::int64_t chatId, QString path);
  void finish(bool remove);

  const std::int64_t chatId_;
  const QString path_;
  std::int64_t messageId_ = 0;
  // Messages of the chat reported sent or failed while the id was not known yet.
  std::set<std::int64_t> succeeded_;
  std::set<std::int64_t> failed_;
  Subscription events_;
};

}  // namespace norvel
