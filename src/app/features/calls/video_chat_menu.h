#pragma once

#include "app/core/async/subscription.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QToolButton;
class QWidget;

namespace norvel {

namespace calls {
class GroupCallSession;
}

// One entry of a call's menu: its text key, the value its action is picked by, and for the two
// switches whether the entry is checkable and on.
struct VideoChatMenuEntry {
  QString key;
  QString value;
  bool checkable = false;
  bool checked = false;
  friend bool operator==(const VideoChatMenuEntry&, const VideoChatMenuEntry&) = default;
};
// The entries TDLib's rights allow for `call`, in menu order: the conference entries for a
// conference call (a session without a chat), the video chat entries otherwise.
std::vector<VideoChatMenuEntry> videoChatMenuEntries(const td_api::GroupCall& call, bool conference);

// The star price typed for a call's messages: an optional "+", then decimal digits or "0x" and
// hexadecimal digits. Nothing for any other text, and for a price below zero, which TDLib would
// only refuse.
std::optional<std::int64_t> parseStarPrice(const QString& text);

// The call's menu and messages in the title bar of a video chat screen: the messages button
// (tooltip "video_chat_messages") in `messagesSlot`, shown while the call lets the user send or
// read messages or once a message arrived, and the menu button in `menuSlot`, whose menu is built
// from the call's rights at each opening. Every request of an entry runs under guard; after each
// dialog the action goes on only while `screen` is shown. Owned by `screen`; UI thread.
class VideoChatMenu final : public QObject {
 public:
  static constexpr int kEntryHeight = 48;

  VideoChatMenu(QWidget* screen, std::shared_ptr<calls::GroupCallSession> session, QWidget* messagesSlot,
                QWidget* menuSlot);
  ~VideoChatMenu() override;

  QToolButton* messagesButton() const { return messagesButton_; }
  QToolButton* menuButton() const { return menuButton_; }

  // The menu as it opens now, its entries `kEntryHeight` high; owned by `parent`.
  QMenu* buildMenu(QWidget* parent);
  // The menu open under the menu button, or null.
  QMenu* openMenu() const;
  // The action of one entry by its value; unknown values do nothing.
  QCoro::Task<void> onMenu(QString value);
  // The identity to join the chat's video chats as: the choice, then the toast
  // "video_chat_display_as_next" once TDLib took it.
  QCoro::Task<void> pickDisplayAs();
  // The messages panel as a bottom sheet; completes when it closes.
  QCoro::Task<void> openMessages();

 private:
  void follow();
  void showMenu();
  QCoro::Task<void> editTitle();
  QCoro::Task<void> setPaidPrice();
  QCoro::Task<void> shareInviteLink();
  QCoro::Task<void> invite();

  QPointer<QWidget> screen_;
  std::shared_ptr<calls::GroupCallSession> session_;
  QToolButton* messagesButton_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QPointer<QMenu> open_;
  Subscription changes_;
};

}  // namespace norvel
