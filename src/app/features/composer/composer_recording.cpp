/*
 * Turns taps and holds on the action button into voice notes and round video notes, recording into
 * a private file that is then sent or deleted. A hold runs start(), which opens the recorder and
 * sets recording_ only once it is running; moving or letting go then leads to stop(), which puts
 * the state back to idle and hands the file on for sending. Both have a video twin they pass to.
 * The coroutines share starting_, stopping_, recording_ and held_, which keep a second start or
 * stop out while the first waits. After a wait, isStillShown is asked before members are touched
 * again, since the composer may have gone meanwhile.
 */
#include "app/features/composer/composer_recording.h"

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
    // Both cases leave the switch for the general text, so a start that failed without a known
    // reason still tells the person something.
    case RecordingFailure::None:
    case RecordingFailure::Other:
      break;
  }
  return strings.t(u"mic_failed");
}

// Reading the provider can throw; recording then goes on with the default services instead of
// failing the gesture.
RecordingServices recordingServicesOf(ProviderContainer& container) {
  try {
    return container.read(recordingServicesProvider);
  } catch (...) {
    return defaultRecordingServices();
  }
}

// Without readable settings the answer is false, so the note is sent as if confirmation were
// switched off.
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
  // Only TDLib's own errors end here. Anything else leaves the coroutine and is dropped by
  // spawnIgnoringFailure at the call.
  try {
    co_await ChatActions::sendTyping(*account, chatId, std::move(topic), std::move(action));
  } catch (const TdException&) {
  }
}

// Sends a recorded file through `guard` (a failure is shown there); the file leaves the disk
// once TDLib reports the message sent and stays after a failure, for a resend.
QCoro::Task<void> sendRecordedFile(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                   QString path, std::function<QCoro::Task<ChatActions::MessagePtr>()> request) {
  // The watch is set up before the request goes out, so it is there when TDLib answers. It is held
  // through a QPointer because it can be gone by the time the wait ends.
  QPointer<SentRecording> watch = SentRecording::watch(*account, chatId, path);
  std::optional<ChatActions::MessagePtr> sent;
  try {
    auto sending = guard(context, [&] { return request(); });
    sent = co_await sending;
  } catch (...) {
    // An exception that guard lets through still has to mark the file as kept before it travels on
    // to the caller.
    if (watch) watch->keep();
    throw;
  }
  if (!watch) co_return;
  // Both an empty optional and a null message count as not sent. Only a real message id can tie
  // the file to the later report that lets it be deleted.
  if (sent && *sent) {
    watch->sentAs((*sent)->id);
  } else {
    watch->keep();
  }
}

}  // namespace

ComposerRecording::ComposerRecording(Host host) : host_(std::move(host)), composer_(host_.composer) {
  line_ = new RecordingInfo(host_.composer);
  line_->hide();
  line_->setOnCancel([this] { spawn(stop(false), "cancel recording"); });
  host_.placeLine(line_);
}

// The timers go first and the overlay next, because their callbacks capture this. With stopping_
// set the file is left alone here: the suspended stop() holds the path itself and removes the file
// when it finds the composer gone.
ComposerRecording::~ComposerRecording() {
  ticker_.reset();
  tipTimer_.reset();
  delete tip_.data();
  delete overlay_.data();
  if (recording_ && !stopping_) {
    // Left mid-recording: the note is neither sent nor kept.
    const QString path = path_;
    // The recorder is destroyed before its file is removed, so nothing is still writing to it. The
    // exchange leaves null behind, which makes the two checks below skip a recorder that was just
    // deleted.
    delete std::exchange(recorder_, nullptr);
    delete std::exchange(camera_, nullptr);
    removeRecording(path);
  }
  // The recorders are the composer's children and may outlive this by a moment.
  if (recorder_) recorder_->setOnLevel({});
  if (camera_) camera_->setOnFrame({});
}

RecordingOverlay* ComposerRecording::overlay() const { return overlay_.data(); }

MicTip* ComposerRecording::tip() const { return tip_.data(); }

Clock& ComposerRecording::clock() const { return host_.account->clock(); }

milliseconds ComposerRecording::recordedTime() const {
  return startedAt_ ? duration_cast<milliseconds>(clock().now() - *startedAt_) : milliseconds(0);
}

// A tap means three things: it sends a locked recording, does nothing while an unlocked one runs
// or a recorder is opening, and otherwise flips the mode.
void ComposerRecording::tapped() {
  if (recording_) {
    if (locked_) spawn(stop(true), "send recording");
    return;
  }
  if (starting_) return;
  videoMode_ = !videoMode_;
  host_.updateRow();
  showTip(stringsOf(host_.composer).t(videoMode_ ? u"hold_to_record_video" : u"hold_to_record"));
}

void ComposerRecording::holdBegan() {
  // Set before start() runs, because start() reads it after the recorder has opened to learn
  // whether the finger is still down.
  held_ = true;
  spawn(start(), "start voice note");
}

void ComposerRecording::holdMoved(QPointF offset) {
  if (!recording_ || locked_ || stopping_) return;
  // Rising wins over sliding: a diagonal drag up and left locks.
  if (offset.y() < -kLockRise) {
    // From here on holdMoved and holdEnded ignore the finger, so lifting it no longer ends the
    // recording. The drag is cleared so the line does not stay shifted.
    locked_ = true;
    dragX_ = 0;
    updateLine();
    return;
  }
  // Only movement to the left counts: an offset of +30 gives 0 and one of -50 gives -50. The limit
  // itself is not past it, so -120 keeps recording and -121 discards.
  dragX_ = std::min(0.0, offset.x());
  if (dragX_ < -kCancelSlide) {
    spawn(stop(false), "cancel voice note");
    return;
  }
  updateLine();
}

void ComposerRecording::holdEnded() {
  held_ = false;
  // Nothing happens here when the recording is locked, already stopping or not yet running; in the
  // last case start() sees held_ as false and cleans up. At exactly -120 the comparison is false,
  // so letting go there discards the note.
  if (recording_ && !locked_ && !stopping_) spawn(stop(dragX_ > -kCancelSlide), "end voice note");
}

QCoro::Task<void> ComposerRecording::start() {
  if (recording_ || starting_) co_return;
  // Handed over before starting_ is set, since startVideoNote() has the same guard and would
  // return at once if it were already true.
  if (videoMode_) {
    auto starting = startVideoNote();
    co_await starting;
    co_return;
  }
  QPointer<QWidget> self = composer_;
  starting_ = true;
  const RecordingServices services = recordingServicesOf(*host_.container);
  const webrtc::CallMediaModule& recorders = services.recorders();
  if (!recorders.loaded()) {
    debugLog("voice note: no recorder: " + recorders.error.toStdString());
  } else if (!recorder_ && services.sources) {
    recorder_ = recorders.createVoiceRecorder(services.sources(), host_.composer);
  }
  const std::optional<QString> path = newRecordingFile(services.folder, QStringLiteral(".m4a"));
  bool started = false;
  // NoDevice is meant for a loaded module that still gave no recorder. A module that did not load,
  // or a recorder without a file to write to, stays Other and shows the general text.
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
    // The recorder is checked as well as the composer, since lastFailure() is read from it next.
    // The path is a local copy, so the file can be removed without touching any member.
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
    showToast(host_.composer, recordingFailureText(stringsOf(host_.composer), failure));
    co_return;
  }
  // Let go while the microphone was still opening: nothing is kept and nobody is told.
  if (!held_) {
    // The recorder is kept for the next note, so it is stopped here and not deleted. After this
    // wait only the local path is used, which is why no further check of the composer is needed.
    try {
      auto stopping = recorder_->stop();
      co_await stopping;
    } catch (...) {
    }
    removeRecording(*path);
    co_return;
  }
  // Cleared at the start of a note and not at its end, because stop() still builds the waveform
  // from these samples after the recording state has been reset.
  amplitudes_.clear();
  recorder_->setOnLevel([this](double level) { amplitudes_.push_back(amplitudeSample(level)); });
  ticker_ = clock().singleShot(kRecordTick, this, [this] { onTick(); });
  spawnIgnoringFailure(tellRecording(host_.account, host_.chatId, host_.topic, std::make_shared<td_api::ChatActionRecordingVoiceNote>()));
  // The time counts from here, after the microphone has opened, so a slow device does not lengthen
  // a short note past kMinVoice.
  startedAt_ = clock().now();
  recording_ = true;
  path_ = *path;
  dragX_ = 0;
  locked_ = false;
  showOverlay();
  host_.updateRow();
}

QCoro::Task<void> ComposerRecording::stop(bool send) {
  if (!recording_ || stopping_) co_return;
  if (videoNote_) {
    auto stopping = stopVideoNote(send);
    co_await stopping;
    co_return;
  }
  QPointer<QWidget> self = composer_;
  // Set before the wait while recording_ stays true: a second stop() returns at once, and the
  // destructor leaves the file to this coroutine.
  stopping_ = true;
  hideOverlay();
  recorder_->setOnLevel({});
  ticker_.reset();
  const QString known = path_;
  std::optional<QString> stopped;
  try {
    auto stopping = recorder_->stop();
    stopped = co_await stopping;
  } catch (...) {
    stopped.reset();
  }
  // The recorder's own answer wins. If stopping failed, the path remembered from the start is
  // used, so the file can still be sent or removed.
  const QString path = stopped ? *stopped : known;
  if (!isStillShown(self)) {
    removeRecording(path);
    co_return;
  }
  // Read before startedAt_ is reset below, as recordedTime() gives zero without it. A note of 699
  // ms is removed and one of 700 ms goes on.
  const milliseconds elapsed = recordedTime();
  recording_ = false;
  stopping_ = false;
  locked_ = false;
  dragX_ = 0;
  path_.clear();
  startedAt_.reset();
  host_.updateRow();
  if (!send || path.isEmpty() || elapsed < kMinVoice) {
    removeRecording(path);
    co_return;
  }
  // The path, time and waveform are passed by value, because a new recording may begin while the
  // confirmation is open and would clear amplitudes_ and replace path_.
  auto sending = sendVoice(path, elapsed, voiceWaveform(amplitudes_));
  co_await sending;
}

QCoro::Task<void> ComposerRecording::sendVoice(QString path, milliseconds elapsed, std::vector<std::int64_t> waveform) {
  QPointer<QWidget> self = composer_;
  auto asking = Composer::confirmSend(host_.composer, confirmVoiceOf(*host_.container), QStringLiteral("voice"));
  const bool go = co_await asking;
  if (!go || !isStillShown(self)) {
    removeRecording(path);
    co_return;
  }
  const std::shared_ptr<TelegramAccount> account = host_.account;
  const std::int64_t chatId = host_.chatId;
  const MessageTopicPtr topic = host_.topic;
  // The reply target is taken only after the confirmation, so declining leaves it in place in the
  // composer.
  const std::optional<ReplyTarget> replyId = host_.handOverReply();
  // Whole seconds rounded down, but at least 1: 2900 ms is sent as 2 and 800 ms as 1 instead of 0.
  const std::int64_t seconds = std::max<std::int64_t>(1, elapsed.count() / 1000);
  auto sending = sendRecordedFile(host_.composer, account, chatId, path, [=, waveform = std::move(waveform)]() mutable {
    return ChatActions::sendVoice(*account, chatId, topic, path.toStdString(), seconds, replyId, std::move(waveform));
  });
  co_await sending;
}

void ComposerRecording::onTick() {
  updateLine();
  // The timer fires once, so each tick arms the next. It is armed before the limit is checked
  // because stopping resets ticker_, which must cancel this new timer too.
  ticker_ = clock().singleShot(kRecordTick, this, [this] { onTick(); });
  // A video note that reaches its longest goes out by itself.
  if (videoNote_ && startedAt_ && !stopping_ && clock().now() - *startedAt_ >= kMaxVideoNote) {
    spawn(stop(true), "send video note");
  }
}

void ComposerRecording::updateLine() {
  if (!recording_) return;
  const milliseconds elapsed = recordedTime();
  line_->setState(elapsed, locked_, dragX_);
  host_.actionButton->setKind(locked_ ? ActionButton::Kind::Send
                                       : (videoNote_ ? ActionButton::Kind::Camera : ActionButton::Kind::Mic));
  if (overlay_) overlay_->update();
}

double ComposerRecording::pulse() const {
  // A voice note beats with its latest sample. A video note, or a voice note without samples yet,
  // gets a sine of the wall clock moved from -1..1 to 0..1, with a period of about two seconds (2π
  // × 320 ms).
  if (!videoNote_ && !amplitudes_.empty()) return amplitudes_.back() / 31.0;
  return (std::sin(static_cast<double>(clock().wallMs()) / 320.0) + 1.0) / 2.0;
}

// Call this after videoNote_ and camera_ are set: whether the overlay gets the camera controls is
// decided once, when it is made. The look is read from the members when asked for, so lock, time
// and light need not be pushed to it.
void ComposerRecording::showOverlay() {
  hideOverlay();
  QWidget* host = host_.composer->window();
  overlay_ = new RecordingOverlay(
      host, clock(),
      [this, host] {
        RecordingLook look;
        look.buttonCentre = QPointF(host_.actionButton->mapTo(host, host_.actionButton->rect().center()));
        look.pulse = pulse();
        look.locked = locked_;
        look.elapsed = recordedTime();
        look.video = videoNote_;
        if (camera_) {
          look.picture = camera_->frame();
          look.frontCamera = camera_->facesUser();
        }
        look.torch = torch_;
        look.composerArea = QRectF(QRect(host_.composer->mapTo(host, QPoint(0, 0)), host_.composer->size()));
        return look;
      },
      videoNote_ ? VideoNoteActions{.switchCamera = [this] { catchAll("switch camera", [this] { switchCamera(); }); },
                                    .toggleFlash = [this] { catchAll("video note light", [this] { toggleFlash(); }); }}
                 : VideoNoteActions{});
}

// The QPointer turns null when the overlay is deleted, and deleting null does nothing, so this may
// be called with no overlay up.
void ComposerRecording::hideOverlay() { delete overlay_.data(); }

QCoro::Task<void> ComposerRecording::startVideoNote() {
  if (recording_ || starting_) co_return;
  QPointer<QWidget> self = composer_;
  const Strings strings = stringsOf(host_.composer);
  const RecordingServices services = recordingServicesOf(*host_.container);
  const webrtc::CallMediaModule& recorders = services.recorders();
  if (!recorders.loaded()) {
    debugLog("video note: no recorder: " + recorders.error.toStdString());
    showToast(host_.composer, strings.t(u"mic_failed"));
    co_return;
  }
  VideoNoteRecorder* camera = recorders.createVideoNoteRecorder(services.sources ? services.sources() : nullptr, host_.composer);
  // The recorder is the composer's child and can be deleted with it during the wait. Cleanup goes
  // through this pointer, which is null by then, so it is not deleted twice.
  QPointer<VideoNoteRecorder> held(camera);
  const std::optional<int> index = camera->firstCamera();
  if (!index) {
    delete camera;
    showToast(host_.composer, strings.t(u"camera_unavailable"));
    co_return;
  }
  const std::optional<QString> path = newRecordingFile(services.folder, QStringLiteral(".mp4"));
  if (!path) {
    delete camera;
    debugLog("video note: no private file to record into");
    showToast(host_.composer, strings.t(u"camera_unavailable"));
    co_return;
  }
  // Set only now, with nothing but the opening ahead: the early returns above need not reset it.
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
    showToast(host_.composer, strings.t(error->refused() ? u"camera_permission" : u"camera_unavailable"));
    co_return;
  }
  // Let go while the camera was still opening: the camera goes and nothing is kept.
  if (!held_) {
    delete held.data();
    removeRecording(*path);
    co_return;
  }
  // Until this point the camera lived only in a local, so the rest of the class never sees one
  // that failed to open. It is stored before showOverlay(), whose look reads the picture from
  // camera_.
  camera_ = camera;
  startedAt_ = clock().now();
  torch_ = false;
  recording_ = true;
  videoNote_ = true;
  path_ = *path;
  dragX_ = 0;
  locked_ = false;
  showOverlay();
  // A new frame repaints only the preview's rectangle, not the whole window-sized overlay; the
  // line and the time follow the slower tick.
  camera->setOnFrame([this] {
    if (overlay_)
      overlay_->update(RecordingOverlay::previewRect(QSizeF(overlay_->size())).toAlignedRect());
  });
  ticker_ = clock().singleShot(kRecordTick, this, [this] { onTick(); });
  spawnIgnoringFailure(tellRecording(host_.account, host_.chatId, host_.topic, std::make_shared<td_api::ChatActionRecordingVideoNote>()));
  host_.updateRow();
}

QCoro::Task<void> ComposerRecording::stopVideoNote(bool send) {
  if (!recording_ || stopping_) co_return;
  QPointer<QWidget> self = composer_;
  stopping_ = true;
  ticker_.reset();
  hideOverlay();
  torch_ = false;
  // The camera, path and flags are moved out before the wait, unlike in stop(). If this object
  // goes meanwhile, the destructor finds no running recording, and the locals here still clean up
  // the file.
  QPointer<VideoNoteRecorder> camera(std::exchange(camera_, nullptr));
  // Taken before the wait, so the time the camera needs to finish its file does not count towards
  // the note.
  const milliseconds elapsed = recordedTime();
  const QString known = std::exchange(path_, QString());
  recording_ = false;
  videoNote_ = false;
  locked_ = false;
  dragX_ = 0;
  startedAt_.reset();
  host_.updateRow();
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
  // The destination and the reply target are fixed before cropping, so a reply chosen while the
  // crop runs does not attach to this note.
  const std::shared_ptr<TelegramAccount> account = host_.account;
  const std::int64_t chatId = host_.chatId;
  const MessageTopicPtr topic = host_.topic;
  const std::optional<ReplyTarget> replyId = host_.handOverReply();
  auto cropping = cropVideoNoteSquare(path);
  const std::optional<QString> square = co_await cropping;
  // A successful crop leaves two files and only the square one is needed. If cropping gave
  // nothing, the recording is sent as it is.
  if (square) removeRecording(path);
  if (!isStillShown(self)) {
    removeRecording(square ? *square : path);
    co_return;
  }
  const QString file = square ? *square : path;
  const std::int64_t seconds = std::max<std::int64_t>(1, elapsed.count() / 1000);
  auto sending = sendRecordedFile(host_.composer, account, chatId, file, [=] {
    return ChatActions::sendVideoNote(*account, chatId, topic, file.toStdString(), seconds, replyId);
  });
  co_await sending;
}

void ComposerRecording::toggleFlash() {
  if (!camera_) return;
  torch_ = !torch_;
  applyTorch(*camera_);
  if (overlay_) overlay_->refresh();
}

void ComposerRecording::applyTorch(VideoNoteRecorder& camera) {
  // A camera facing the user is lit by the white screen of the overlay instead.
  if (camera.facesUser()) return;
  if (const auto error = camera.setTorch(torch_)) debugLog("torch failed: " + error->description.toStdString());
}

void ComposerRecording::switchCamera() {
  if (!camera_) return;
  const std::optional<int> other = camera_->otherCamera();
  if (!other) return;
  if (const auto error = camera_->switchTo(*other)) {
    debugLog("camera switch failed: " + error->description.toStdString());
  } else if (torch_) {
    // The light setting outlives the switch, so it has to be applied to the camera now in use.
    // After a failed switch nothing is applied.
    applyTorch(*camera_);
  }
  if (overlay_) overlay_->refresh();
}

void ComposerRecording::showTip(const QString& text) {
  // The old timer goes before the new tip is made; otherwise it would fire during the new tip's
  // time and take it away early.
  tipTimer_.reset();
  delete tip_.data();
  tip_ = new MicTip(host_.composer->window(), text);
  tipTimer_ = clock().singleShot(kTipTime, this, [this] { delete tip_.data(); });
}

}  // namespace norvel
