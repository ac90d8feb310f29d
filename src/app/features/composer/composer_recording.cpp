// The composer's recording of voice and round video notes: the mic button's gestures, the
// recorders, the line in place of the input, the overlay and the tip, and what is sent.

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/recording/recording_failure.h"
#include "app/core/recording/recording_files.h"
#include "app/core/recording/video_note_recorder.h"
#include "app/core/recording/voice_recorder.h"
#include "app/core/tdlib/td_client.h"
#include "app/core/video_note_crop.h"
#include "app/features/composer/composer.h"
#include "app/features/composer/composer_input.h"
#include "app/features/composer/recording_views.h"
#include "app/features/composer/voice_notes.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// What the person reads when the microphone did not start: what to do about it where there is
// something to do.
QString recordingFailureText(const Strings& strings, RecordingFailure failure) {
  switch (failure) {
    case RecordingFailure::NoDevice:
      return strings.t(u"mic_no_device");
    case RecordingFailure::Busy:
      return strings.t(u"mic_busy");
    case RecordingFailure::Refused:
      return strings.t(u"mic_permission");
    case RecordingFailure::None:
    case RecordingFailure::Other:
      break;
  }
  return strings.t(u"mic_failed");
}

RecordingServices recordingServicesOf(ProviderContainer& container) {
  try {
    return container.read(recordingServicesProvider);
  } catch (...) {
    return defaultRecordingServices();
  }
}

bool confirmVoiceOf(ProviderContainer& container) {
  try {
    return container.read(settingsProvider).confirmVoice;
  } catch (...) {
    return false;
  }
}

// The chat's members see that a note is being recorded; a failure is nobody's business.
QCoro::Task<void> tellRecording(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, MessageTopicPtr topic,
                                std::shared_ptr<td_api::ChatAction> action) {
  try {
    co_await ChatActions::sendTyping(*account, chatId, std::move(topic), std::move(action));
  } catch (const TdException&) {
  }
}

// Sends a recorded file through `guard` (a failure is shown there); the file leaves the disk
// once TDLib reports the message sent and stays after a failure, for a resend.
QCoro::Task<void> sendRecordedFile(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                   QString path, std::function<QCoro::Task<ChatActions::MessagePtr>()> request) {
  QPointer<SentRecording> watch = SentRecording::watch(*account, chatId, path);
  std::optional<ChatActions::MessagePtr> sent;
  try {
    auto sending = guard(context, [&] { return request(); });
    sent = co_await sending;
  } catch (...) {
    if (watch) watch->keep();
    throw;
  }
  if (!watch) co_return;
  if (sent && *sent) {
    watch->sentAs((*sent)->id);
  } else {
    watch->keep();
  }
}

}  // namespace

void Composer::micTapped() {
  if (recording_) {
    if (recordLocked_) spawn(stopRecording(true), "send recording");
    return;
  }
  if (starting_) return;
  videoMode_ = !videoMode_;
  updateRow();
  showMicTip(stringsOf(this).t(videoMode_ ? u"hold_to_record_video" : u"hold_to_record"));
}

void Composer::micHoldBegan() {
  micHeld_ = true;
  spawn(startRecording(), "start voice note");
}

void Composer::micHoldMoved(QPointF offset) {
  if (!recording_ || recordLocked_ || stopping_) return;
  // Rising wins over sliding: a diagonal drag up and left locks.
  if (offset.y() < -kLockRise) {
    recordLocked_ = true;
    dragX_ = 0;
    updateRecordingRow();
    return;
  }
  dragX_ = std::min(0.0, offset.x());
  if (dragX_ < -kCancelSlide) {
    spawn(stopRecording(false), "cancel voice note");
    return;
  }
  updateRecordingRow();
}

void Composer::micHoldEnded() {
  micHeld_ = false;
  if (recording_ && !recordLocked_ && !stopping_) spawn(stopRecording(dragX_ > -kCancelSlide), "end voice note");
}

QCoro::Task<void> Composer::startRecording() {
  if (recording_ || starting_) co_return;
  if (videoMode_) {
    auto starting = startVideoNote();
    co_await starting;
    co_return;
  }
  QPointer<QWidget> self(this);
  starting_ = true;
  const RecordingServices services = recordingServicesOf(container_);
  const webrtc::CallMediaModule& recorders = services.recorders();
  if (!recorders.loaded()) {
    debugLog("voice note: no recorder: " + recorders.error.toStdString());
  } else if (!recorder_ && services.sources) {
    recorder_ = recorders.createVoiceRecorder(services.sources(), this);
  }
  const std::optional<QString> path = newRecordingFile(services.folder, QStringLiteral(".m4a"));
  bool started = false;
  RecordingFailure failure = recorder_ || !recorders.loaded() ? RecordingFailure::Other : RecordingFailure::NoDevice;
  if (!path) {
    debugLog("voice note: no private file to record into");
  } else if (recorder_) {
    // The recorder is the composer's child: once the composer is gone (the chat closed, the
    // program ending) neither may be touched again.
    QPointer<VoiceRecorder> recorder(recorder_);
    try {
      auto starting = recorder->start(*path);
      started = co_await starting;
    } catch (...) {
      started = false;
    }
    if (!isStillShown(self) || !recorder) {
      if (path) removeRecording(*path);
      co_return;
    }
    if (!started) failure = recorder->lastFailure();
  }
  if (!isStillShown(self)) {
    if (path) removeRecording(*path);
    co_return;
  }
  starting_ = false;
  if (!started) {
    if (path) removeRecording(*path);
    showToast(this, recordingFailureText(stringsOf(this), failure));
    co_return;
  }
  // Let go while the microphone was still opening: nothing is kept and nobody is told.
  if (!micHeld_) {
    try {
      auto stopping = recorder_->stop();
      co_await stopping;
    } catch (...) {
    }
    removeRecording(*path);
    co_return;
  }
  amplitudes_.clear();
  recorder_->setOnLevel([this](double level) { amplitudes_.push_back(amplitudeSample(level)); });
  recordTicker_ = clock().singleShot(kRecordTick, this, [this] { onRecordTick(); });
  spawnIgnoringFailure(
      tellRecording(account_, chatId_, topic_, std::make_shared<td_api::ChatActionRecordingVoiceNote>()));
  recordStart_ = clock().now();
  recording_ = true;
  recordPath_ = *path;
  dragX_ = 0;
  recordLocked_ = false;
  showRecordingOverlay();
  updateRow();
}

QCoro::Task<void> Composer::stopRecording(bool send) {
  if (!recording_ || stopping_) co_return;
  if (videoNote_) {
    auto stopping = stopVideoNote(send);
    co_await stopping;
    co_return;
  }
  QPointer<QWidget> self(this);
  stopping_ = true;
  hideRecordingOverlay();
  recorder_->setOnLevel({});
  recordTicker_.reset();
  const QString known = recordPath_;
  std::optional<QString> stopped;
  try {
    auto stopping = recorder_->stop();
    stopped = co_await stopping;
  } catch (...) {
    stopped.reset();
  }
  const QString path = stopped ? *stopped : known;
  if (!isStillShown(self)) {
    removeRecording(path);
    co_return;
  }
  const milliseconds elapsed =
      recordStart_ ? duration_cast<milliseconds>(clock().now() - *recordStart_) : milliseconds(0);
  recording_ = false;
  stopping_ = false;
  recordLocked_ = false;
  dragX_ = 0;
  recordPath_.clear();
  recordStart_.reset();
  updateRow();
  if (!send || path.isEmpty() || elapsed < kMinVoice) {
    removeRecording(path);
    co_return;
  }
  auto sending = sendRecording(path, elapsed, voiceWaveform(amplitudes_));
  co_await sending;
}

QCoro::Task<void> Composer::sendRecording(QString path, milliseconds elapsed, std::vector<std::int64_t> waveform) {
  QPointer<QWidget> self(this);
  auto asking = confirmSend(this, confirmVoiceOf(container_), QStringLiteral("voice"));
  const bool go = co_await asking;
  if (!go || !isStillShown(self)) {
    removeRecording(path);
    co_return;
  }
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const MessageTopicPtr topic = topic_;
  const std::optional<ReplyTarget> replyId = handOverReply();
  const std::int64_t seconds = std::max<std::int64_t>(1, elapsed.count() / 1000);
  auto sending = sendRecordedFile(this, account, chatId, path, [=, waveform = std::move(waveform)]() mutable {
    return ChatActions::sendVoice(*account, chatId, topic, path.toStdString(), seconds, replyId, std::move(waveform));
  });
  co_await sending;
}

std::optional<ReplyTarget> Composer::handOverReply() {
  std::optional<ReplyTarget> replyId;
  if (replyTo_) replyId = replyTargetOf(replyTo_->id);
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  return replyId;
}

void Composer::onRecordTick() {
  updateRecordingRow();
  recordTicker_ = clock().singleShot(kRecordTick, this, [this] { onRecordTick(); });
  // A video note that reaches its longest goes out by itself.
  if (videoNote_ && recordStart_ && !stopping_ && clock().now() - *recordStart_ >= kMaxVideoNote) {
    spawn(stopRecording(true), "send video note");
  }
}

void Composer::updateRecordingRow() {
  if (!recording_) return;
  const milliseconds elapsed =
      recordStart_ ? duration_cast<milliseconds>(clock().now() - *recordStart_) : milliseconds(0);
  recordingInfo_->setState(elapsed, recordLocked_, dragX_);
  actionButton_->setKind(recordLocked_ ? ActionButton::Kind::Send
                                       : (videoNote_ ? ActionButton::Kind::Camera : ActionButton::Kind::Mic));
  if (recordOverlay_) recordOverlay_->update();
}

double Composer::recordingPulse() const {
  if (!videoNote_ && !amplitudes_.empty()) return amplitudes_.back() / 31.0;
  return (std::sin(static_cast<double>(clock().wallMs()) / 320.0) + 1.0) / 2.0;
}

void Composer::showRecordingOverlay() {
  hideRecordingOverlay();
  QWidget* host = window();
  recordOverlay_ = new RecordingOverlay(
      host, clock(),
      [this, host] {
        RecordingLook look;
        look.buttonCentre = QPointF(actionButton_->mapTo(host, actionButton_->rect().center()));
        look.pulse = recordingPulse();
        look.locked = recordLocked_;
        look.elapsed = recordStart_ ? duration_cast<milliseconds>(clock().now() - *recordStart_) : milliseconds(0);
        look.video = videoNote_;
        if (camera_) {
          look.picture = camera_->frame();
          look.frontCamera = camera_->facesUser();
        }
        look.torch = torch_;
        look.composerArea = QRectF(QRect(mapTo(host, QPoint(0, 0)), size()));
        return look;
      },
      videoNote_ ? VideoNoteActions{.switchCamera = [this] { catchAll("switch camera", [this] { switchCamera(); }); },
                                    .toggleFlash = [this] { catchAll("video note light", [this] { toggleFlash(); }); }}
                 : VideoNoteActions{});
}

void Composer::hideRecordingOverlay() { delete recordOverlay_.data(); }

QCoro::Task<void> Composer::startVideoNote() {
  if (recording_ || starting_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  const RecordingServices services = recordingServicesOf(container_);
  const webrtc::CallMediaModule& recorders = services.recorders();
  if (!recorders.loaded()) {
    debugLog("video note: no recorder: " + recorders.error.toStdString());
    showToast(this, strings.t(u"mic_failed"));
    co_return;
  }
  VideoNoteRecorder* camera = recorders.createVideoNoteRecorder(services.sources ? services.sources() : nullptr, this);
  QPointer<VideoNoteRecorder> held(camera);
  const std::optional<int> index = camera->firstCamera();
  if (!index) {
    delete camera;
    showToast(this, strings.t(u"camera_unavailable"));
    co_return;
  }
  const std::optional<QString> path = newRecordingFile(services.folder, QStringLiteral(".mp4"));
  if (!path) {
    delete camera;
    debugLog("video note: no private file to record into");
    showToast(this, strings.t(u"camera_unavailable"));
    co_return;
  }
  starting_ = true;
  std::optional<CameraError> error;
  try {
    auto opening = camera->start(*path, *index);
    error = co_await opening;
  } catch (...) {
    error = CameraError{QStringLiteral("CameraFailed"), QStringLiteral("the camera could not be opened")};
  }
  if (!isStillShown(self)) {
    delete held.data();
    removeRecording(*path);
    co_return;
  }
  starting_ = false;
  if (error) {
    debugLog("video note camera failed: " + error->description.toStdString());
    delete held.data();
    removeRecording(*path);
    showToast(this, strings.t(error->refused() ? u"camera_permission" : u"camera_unavailable"));
    co_return;
  }
  // Let go while the camera was still opening: the camera goes and nothing is kept.
  if (!micHeld_) {
    delete held.data();
    removeRecording(*path);
    co_return;
  }
  camera_ = camera;
  recordStart_ = clock().now();
  torch_ = false;
  recording_ = true;
  videoNote_ = true;
  recordPath_ = *path;
  dragX_ = 0;
  recordLocked_ = false;
  showRecordingOverlay();
  camera->setOnFrame([this] {
    if (recordOverlay_)
      recordOverlay_->update(RecordingOverlay::previewRect(QSizeF(recordOverlay_->size())).toAlignedRect());
  });
  recordTicker_ = clock().singleShot(kRecordTick, this, [this] { onRecordTick(); });
  spawnIgnoringFailure(
      tellRecording(account_, chatId_, topic_, std::make_shared<td_api::ChatActionRecordingVideoNote>()));
  updateRow();
}

QCoro::Task<void> Composer::stopVideoNote(bool send) {
  if (!recording_ || stopping_) co_return;
  QPointer<QWidget> self(this);
  stopping_ = true;
  recordTicker_.reset();
  hideRecordingOverlay();
  torch_ = false;
  QPointer<VideoNoteRecorder> camera(std::exchange(camera_, nullptr));
  const milliseconds elapsed =
      recordStart_ ? duration_cast<milliseconds>(clock().now() - *recordStart_) : milliseconds(0);
  const QString known = std::exchange(recordPath_, QString());
  recording_ = false;
  videoNote_ = false;
  recordLocked_ = false;
  dragX_ = 0;
  recordStart_.reset();
  updateRow();
  std::optional<QString> stopped;
  if (camera) {
    camera->setOnFrame({});
    try {
      auto stopping = camera->stop();
      stopped = co_await stopping;
    } catch (...) {
      debugLog("video note stop failed");
      stopped.reset();
    }
    delete camera.data();
  }
  if (!isStillShown(self)) {
    removeRecording(stopped ? *stopped : known);
    co_return;
  }
  stopping_ = false;
  if (!stopped) {
    removeRecording(known);
    co_return;
  }
  const QString path = *stopped;
  if (!send || elapsed < kMinVideoNote) {
    removeRecording(path);
    co_return;
  }
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const MessageTopicPtr topic = topic_;
  const std::optional<ReplyTarget> replyId = handOverReply();
  auto cropping = cropVideoNoteSquare(path);
  const std::optional<QString> square = co_await cropping;
  if (square) removeRecording(path);
  if (!isStillShown(self)) {
    removeRecording(square ? *square : path);
    co_return;
  }
  const QString file = square ? *square : path;
  const std::int64_t seconds = std::max<std::int64_t>(1, elapsed.count() / 1000);
  auto sending = sendRecordedFile(this, account, chatId, file, [=] {
    return ChatActions::sendVideoNote(*account, chatId, topic, file.toStdString(), seconds, replyId);
  });
  co_await sending;
}

void Composer::toggleFlash() {
  if (!camera_) return;
  torch_ = !torch_;
  applyTorch(*camera_);
  if (recordOverlay_) recordOverlay_->refresh();
}

void Composer::applyTorch(VideoNoteRecorder& camera) {
  // A camera facing the user is lit by the white screen of the overlay instead.
  if (camera.facesUser()) return;
  if (const auto error = camera.setTorch(torch_)) debugLog("torch failed: " + error->description.toStdString());
}

void Composer::switchCamera() {
  if (!camera_) return;
  const std::optional<int> other = camera_->otherCamera();
  if (!other) return;
  if (const auto error = camera_->switchTo(*other)) {
    debugLog("camera switch failed: " + error->description.toStdString());
  } else if (torch_) {
    applyTorch(*camera_);
  }
  if (recordOverlay_) recordOverlay_->refresh();
}

void Composer::showMicTip(const QString& text) {
  tipTimer_.reset();
  delete tipOverlay_.data();
  tipOverlay_ = new MicTip(window(), text);
  tipTimer_ = clock().singleShot(kTipTime, this, [this] { delete tipOverlay_.data(); });
}

}  // namespace norvel
