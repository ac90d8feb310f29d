#pragma once

#include "app/core/async/subscription.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QHBoxLayout;

namespace td_api {
class TdFunction;
}

namespace norvel {

class RoundButton;
class Strings;
class VideoChatMenu;
class VideoChatParticipantDelegate;
class VideoChatParticipantModel;
namespace calls {
class CallService;
class GroupCallSession;
}  // namespace calls

// The title of a group call's screen: the call's own title, else "conference_call" for a
// conference, the chat's title for a chat's call, or "video_chat" when that chat is unknown.
QString videoChatTitle(const calls::GroupCallSession& session, const Strings& strings);

// The volume dialog of a participant: a slider from 1 to 20,000 in 40 steps labelled in per
// cent, opened at `level` (10,000 for 0, else kept within the slider). The chosen level, or
// nothing when cancelled.
QCoro::Task<std::optional<int>> pickVolume(QWidget* context, std::int64_t level);

// The dark full-screen view of one joined group call (a chat's video chat, a conference call,
// a live story's call): the title and size of the call, its participants with their speaking,
// hand and microphone state, and the round controls of the user's speaker, microphone and
// leaving. A tap on a participant opens the sheet of what TDLib lets the user do to them.
//
// Pushed as a page by whoever opened the call (the video chat bar, openVideoChat, the
// conference and live story screens); it never joins or creates a call. It shares the session
// with the call service that owns it and redraws after each turn in which the session told of
// a change. Going back closes the screen only; the call goes on. When the session ends, or the
// user left through the screen, the screen closes its own route once, whatever lies above it.
// UI thread.
class VideoChatScreen final : public QWidget {
 public:
  static constexpr int kSpeakerButton = 60;
  static constexpr int kMicButton = 88;
  static constexpr int kLeaveButton = 60;

  VideoChatScreen(ProviderContainer& container, std::shared_ptr<calls::GroupCallSession> session,
                  QWidget* parent = nullptr);
  ~VideoChatScreen() override;

  const std::shared_ptr<calls::GroupCallSession>& session() const { return session_; }

  // The title bar's places for the call's messages button and its menu button, in this order,
  // right of the title: empty boxes with a horizontal layout, which the call's messages panel
  // and its menu fill with one button each.
  QWidget* messagesSlot() const { return messagesSlot_; }
  QWidget* menuSlot() const { return menuSlot_; }
  // The call's messages and menu buttons in those slots.
  VideoChatMenu* menu() const { return menu_; }

  QString titleText() const;
  // The line under the title: the count and recording, or "call_connecting" while the session
  // is not joined.
  QString subtitleText() const;
  QListView* list() const { return list_; }
  const VideoChatParticipantModel& participants() const { return *model_; }
  RoundButton* speakerButton() const { return speaker_; }
  RoundButton* micButton() const { return mic_; }
  RoundButton* leaveButton() const { return leave_; }
  QWidget* backButton() const { return back_; }
  // The user is muted by the call and may not unmute: the microphone raises the hand.
  bool raiseHandMode() const;

  // The participant sheet of `key`'s row and its action; nothing for a key without a row.
  QCoro::Task<void> participantMenu(QString key);
  // Leaves the call, asking managers whether to end it for everybody.
  QCoro::Task<void> leave();
  // Brings the view up to the session now instead of at the end of the turn.
  void refreshNow();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onChange();
  void refresh();
  void closeOwnRoute();
  QCoro::Task<void> toggleMute();
  QCoro::Task<void> run(std::shared_ptr<const td_api::TdFunction> request);

  ProviderContainer& container_;
  std::shared_ptr<calls::GroupCallSession> session_;
  Subscription changes_;
  bool refreshQueued_ = false;
  bool closed_ = false;

  QWidget* back_ = nullptr;
  QWidget* messagesSlot_ = nullptr;
  QWidget* menuSlot_ = nullptr;
  VideoChatMenu* menu_ = nullptr;
  QListView* list_ = nullptr;
  VideoChatParticipantModel* model_ = nullptr;
  VideoChatParticipantDelegate* delegate_ = nullptr;
  RoundButton* speaker_ = nullptr;
  RoundButton* mic_ = nullptr;
  RoundButton* leave_ = nullptr;
};

// The call service of the window's signed-in session, or null.
calls::CallService* callServiceOf(ProviderContainer& container);

}  // namespace norvel
