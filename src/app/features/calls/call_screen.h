#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/subscription.h"
#include "app/widgets/close_policy.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace norvel {

class ProviderContainer;
class Strings;
class UserAvatar;
class RoundButton;
class StarButton;
class CallTextButton;
namespace calls {
class CallService;
class CallSession;
}  // namespace calls
namespace webrtc {
class VideoView;
}

// The status line of a call: its failure, else its phase ("call_ringing", "call_incoming",
// "call_connecting", the duration, or how it ended). `firstName` fills the texts that name
// the other party.
QString callStatusText(const calls::CallSession& session, const Strings& strings, const QString& firstName);

// Asks over `context`'s window whether the running one-to-one call may end so that a group
// call can be joined: true only when the user agreed, false also when `context` is gone. The
// call service asks it before such a join (CallService::Options::confirmEndingCall).
QCoro::Task<bool> confirmEndingCallToJoin(QPointer<QWidget> context);

// The full-screen page of one one-to-one call, opened by the session scope while the call
// service holds a current call. It shows exactly the session it was made with, for its whole
// life: who is called, the status, the key emojis, both parties' video and the controls of
// the call's phase, and after the end the rating when TDLib asks for one.
//
// Made on the UI thread; it shares the session with the call service, which owns it, and
// listens to it while the page exists; a ticker on the account's clock redraws the duration
// every second while the call is active. The user cannot close the page before the call has
// ended; once it has, closing the page closes the session in the call service (a rating not
// given is skipped), and so does a page the scope removes for a newer call.
class CallScreen final : public QWidget, public ClosePolicy {
 public:
  static constexpr Clock::Duration kTick{1000};
  static constexpr int kAvatar = 128;
  static constexpr QSize kPreview{110, 160};

  // `service` may be null (nothing closes the session then).
  CallScreen(ProviderContainer& container, std::shared_ptr<calls::CallSession> session, calls::CallService* service,
             QWidget* parent = nullptr);
  ~CallScreen() override;

  const std::shared_ptr<calls::CallSession>& session() const { return session_; }
  bool allowClose() override;

  // What the page shows now.
  QString nameText() const { return name_; }
  QString statusText() const { return status_; }
  // Empty while the hint is hidden.
  QString hintText() const { return showKeyHint_ ? hint_ : QString(); }
  // Empty unless the other party's microphone is off during the call.
  QString peerMutedText() const { return peerMuted_; }
  // Empty unless the rating is asked for.
  QString ratingText() const { return ratingShown_ ? rating_ : QString(); }
  bool showsAvatar() const;
  bool showsRemoteVideo() const;
  bool showsPreview() const;
  // The round controls shown, left to right.
  std::vector<RoundButton*> controls() const;
  // The rating stars, shown or not.
  const std::vector<StarButton*>& stars() const { return stars_; }
  CallTextButton* emojiButton() const { return emojis_; }
  CallTextButton* skipButton() const { return skip_; }
  QWidget* previewView() const { return preview_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void relayout();
  void paintTexts(QPainter& painter);
  void scheduleTick();
  QCoro::Task<void> accept();
  QCoro::Task<void> rate(int rating);
  void skipRating();
  void closeEndedSession();

  std::shared_ptr<calls::CallSession> session_;
  QPointer<calls::CallService> service_;
  Clock& clock_;
  Clock::TimerHandle ticker_;
  Subscription changes_;

  bool showKeyHint_ = false;
  // The answer was sent and not refused: the pair stays off until the call moves on.
  bool accepting_ = false;
  bool accepted_ = false;
  bool rated_ = false;
  bool ratingShown_ = false;
  bool sessionClosed_ = false;

  QString name_, status_, hint_, peerMuted_, rating_;
  QRect hintRect_, nameRect_, statusRect_, mutedRect_, ratingRect_;

  webrtc::VideoView* remote_ = nullptr;
  QWidget* texts_ = nullptr;
  UserAvatar* avatar_ = nullptr;
  CallTextButton* emojis_ = nullptr;
  QWidget* preview_ = nullptr;
  RoundButton* decline_ = nullptr;
  RoundButton* accept_ = nullptr;
  RoundButton* speaker_ = nullptr;
  RoundButton* video_ = nullptr;
  RoundButton* mute_ = nullptr;
  RoundButton* end_ = nullptr;
  std::vector<StarButton*> stars_;
  CallTextButton* skip_ = nullptr;
};

}  // namespace norvel
