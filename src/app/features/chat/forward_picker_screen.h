#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QListView;
class QTextEdit;
class QPushButton;

namespace norvel {

class ChatListModel;
class ProviderContainer;
class SettingsRow;
class TelegramAccount;

// What the user chose in the forward picker: the target chats in the order they were ticked,
// whether the copies hide the sender and the captions, and a text to send instead of a single
// forwarded text message (only when the sender is hidden and the text was changed).
struct ForwardRequest {
  std::vector<std::int64_t> chatIds;
  bool hideSender = false;
  bool hideCaption = false;
  std::optional<QString> replacementText;
  bool operator==(const ForwardRequest&) const = default;
};

// The page that picks target chats from the account's main list: a filter field in the bar
// (focused when shown) and the chats the account may send to whose shown title contains the
// filter in any case, painted rows with the avatar, title and subtitle.
//
// In forward mode each row has a check box; the ticked chats are kept in the order ticked, and
// while any is ticked the bar at the bottom offers "hide sender", "hide captions" (when a
// forwarded message has one), the editable copy of a single forwarded text (while the sender
// is hidden; its edits survive switching the sender back on) and the send button, which closes
// the page with a ForwardRequest. In single choice (forwardMode false) there are no check boxes
// and no bar: the first click on a chat closes the page with its id (an std::int64_t).
// Leaving the page otherwise gives nothing.
//
// Pushed as a page by its caller and owned by that navigator; UI thread only.
class ForwardPickerScreen final : public QWidget {
 public:
  static constexpr int kRowHeight = 60;
  static constexpr int kAvatarSize = 44;
  static constexpr int kSendHeight = 46;
  static constexpr int kMaxTextLines = 5;

  ForwardPickerScreen(ProviderContainer& container, bool forwardMode, bool hasCaption,
                      std::optional<QString> forwardedText, QWidget* parent = nullptr);
  ~ForwardPickerScreen() override;

  bool forwardMode() const { return forwardMode_; }
  QLineEdit* filterField() const { return filter_; }
  QListView* list() const { return list_; }
  // The ids of the rows shown now, in list order.
  std::vector<std::int64_t> shownChats() const;
  const std::vector<std::int64_t>& chosen() const { return chosen_; }
  void toggle(std::int64_t chatId);
  // Shows only the chats `accepts` holds for, besides the filter text (all while empty).
  void setAccepts(std::function<bool(const td_api::Chat&)> accepts);
  // The same as a click on the row of `chatId`; false when no row shows it.
  bool clickChat(std::int64_t chatId);

  QWidget* options() const { return options_; }
  SettingsRow* hideSenderSwitch() const { return hideSender_; }
  SettingsRow* hideCaptionSwitch() const { return hideCaption_; }
  QTextEdit* textField() const { return text_; }
  QPushButton* sendButton() const { return send_; }
  // What the send button hands back now.
  ForwardRequest request() const;
  void send();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setFilter(const QString& text);
  void updateOptions();
  void fitText();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  const bool forwardMode_;
  const bool hasCaption_;
  const std::optional<QString> forwardedText_;
  ChatListModel* model_ = nullptr;
  class Filter;
  Filter* proxy_ = nullptr;
  class RowDelegate;
  RowDelegate* delegate_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* options_ = nullptr;
  SettingsRow* hideSender_ = nullptr;
  SettingsRow* hideCaption_ = nullptr;
  QTextEdit* text_ = nullptr;
  QPushButton* send_ = nullptr;
  std::vector<std::int64_t> chosen_;
  bool hideSenderOn_ = false;
  bool hideCaptionOn_ = false;
  bool focused_ = false;
};

// One chat chosen in the forward picker in single choice (routes::chat::PickChat) over the
// navigator of `from`: its id, or nothing when the page was left without a choice. What share
// and message-draft links put their text into; UI thread.
QCoro::Task<std::optional<std::int64_t>> pickOneChat(QWidget* from);

}  // namespace norvel
