#pragma once

#include "app/core/async/clock.h"
#include "app/state/actions/chat_actions.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace norvel {

class ActionButton;
class MicTip;
class ProviderContainer;
class RecordingInfo;
class RecordingOverlay;
class TelegramAccount;
class VideoNoteRecorder;
class VoiceRecorder;

// The voice and round video notes a composer records from its action button while the input
// is empty: the gestures on the button, the recorders, the line shown in the row in place of
// the input, the overlay around the button and the tip, and what is sent.
//
// Voice notes: a tap flips voice and video mode and shows the matching tip for 3 s; while a
// locked recording runs it sends. Holding records (holdBegan); while held, sliding up more than
// 80 px locks the recording and sliding left past -120 px discards it at once; letting go
// sends unless the slide went past -120. A recording shorter than 700 ms, one discarded, and
// one whose confirmation is declined are deleted; a sent one is deleted once TDLib reports it
// sent. A microphone that cannot start says why (no device, busy, refused) and leaves the
// composer idle.
//
// Round video notes, from the same button in video mode: holding records the first camera that
// faces the user (else the first) with the microphone, square, for at most 60 s: the 200 ms
// tick sends a note that reaches 60 s by itself. The gestures are those of voice notes. No
// camera shows "camera_unavailable", a camera that refused this user "camera_permission"; a
// note under 1 s, a cancelled one and one left behind by the composer are deleted. Video notes
// are not confirmed.
//
// Made by the composer when its button is first tapped or held, and owned by it; the recorders
// it makes are the composer's children, the overlay and the tip its own, and it puts its line
// into the composer's row through the host. Going while a recording runs deletes the note unsent. Every answer that arrives after
// the composer is gone is dropped. Times run on the account's Clock. UI thread only.
class ComposerRecording final : public QObject {
 public:
  static constexpr std::chrono::milliseconds kRecordTick{200};
  static constexpr std::chrono::milliseconds kMinVoice{700};
  static constexpr std::chrono::milliseconds kTipTime{3000};
  static constexpr double kLockRise = 80;
  static constexpr double kCancelSlide = 120;
  static constexpr std::chrono::milliseconds kMinVideoNote{1000};
  static constexpr std::chrono::milliseconds kMaxVideoNote{60000};

  // What the recording needs of its composer.
  struct Host {
    QWidget* composer = nullptr;
    ProviderContainer* container = nullptr;
    std::shared_ptr<TelegramAccount> account;
    std::int64_t chatId = 0;
    // The topic or thread the notes go to; null for the chat itself.
    MessageTopicPtr topic;
    ActionButton* actionButton = nullptr;
    // Puts the recording's line into the row, beside the input.
    std::function<void(RecordingInfo* line)> placeLine;
    // The row follows the recording's state (mode, running, locked).
    std::function<void()> updateRow;
    // The message a note answers, with its quote; the composer drops its reply target and
    // shows the newest message.
    std::function<std::optional<ReplyTarget>()> handOverReply;
  };

  explicit ComposerRecording(Host host);
  ~ComposerRecording() override;

  void tapped();
  void holdBegan();
  void holdMoved(QPointF offset);
  void holdEnded();
  QCoro::Task<void> start();
  QCoro::Task<void> stop(bool send);
  QCoro::Task<void> startVideoNote();
  QCoro::Task<void> stopVideoNote(bool send);
  // The overlay's controls: the light (on a camera facing the user, the white screen is the
  // light) and the camera switch, which the recording goes on through.
  void toggleFlash();
  void switchCamera();
  // Shows the line and the button as the recording stands; nothing while none runs.
  void updateLine();

  bool videoNote() const { return videoNote_; }
  bool torch() const { return torch_; }
  VideoNoteRecorder* camera() const { return camera_; }
  bool recording() const { return recording_; }
  bool locked() const { return locked_; }
  bool videoMode() const { return videoMode_; }
  double dragX() const { return dragX_; }
  const std::vector<int>& amplitudes() const { return amplitudes_; }
  // The file of the running recording; empty when none runs.
  const QString& path() const { return path_; }
  RecordingInfo* line() const { return line_; }
  RecordingOverlay* overlay() const;
  MicTip* tip() const;

 private:
  void showOverlay();
  void hideOverlay();
  void showTip(const QString& text);
  void onTick();
  double pulse() const;
  QCoro::Task<void> sendVoice(QString path, std::chrono::milliseconds elapsed, std::vector<std::int64_t> waveform);
  void applyTorch(VideoNoteRecorder& camera);
  std::chrono::milliseconds recordedTime() const;
  Clock& clock() const;

  Host host_;
  QPointer<QWidget> composer_;
  RecordingInfo* line_ = nullptr;
  VoiceRecorder* recorder_ = nullptr;
  VideoNoteRecorder* camera_ = nullptr;
  bool videoNote_ = false;
  bool torch_ = false;
  bool recording_ = false;
  bool starting_ = false;
  bool stopping_ = false;
  std::optional<Clock::TimePoint> startedAt_;
  QString path_;
  std::vector<int> amplitudes_;
  Clock::TimerHandle ticker_;
  double dragX_ = 0;
  bool held_ = false;
  bool locked_ = false;
  bool videoMode_ = false;
  QPointer<RecordingOverlay> overlay_;
  QPointer<MicTip> tip_;
  Clock::TimerHandle tipTimer_;
};

}  // namespace norvel
