#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace norvel {

// A bot's reply keyboard under the message list: its rows of buttons, each row sharing the
// width. A text button hands its text to onText; buttons of other kinds (a phone number, a
// location, a poll, users, chats, a mini-app) are shown but cannot be pressed here. Escape
// while a button has the focus runs onClose. At most kMaxHeight high, scrolling beyond.
// Painted from the theme; owned by the chat screen; UI thread.
class ReplyKeyboardPanel final : public QWidget {
 public:
  static constexpr int kRowHeight = 42;
  static constexpr int kMaxHeight = 236;

  explicit ReplyKeyboardPanel(QWidget* parent = nullptr);

  // Shows the keyboard's rows; a keyboard equal to the one shown keeps its buttons (and the
  // focus among them).
  void setKeyboard(std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard);
  const std::shared_ptr<const td_api::ReplyMarkupShowKeyboard>& keyboard() const { return keyboard_; }
  void setOnText(std::function<void(const QString&)> onText) { onText_ = std::move(onText); }
  void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
  // The buttons, row by row.
  const std::vector<QAbstractButton*>& buttons() const { return buttons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();

  std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard_;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::vector<QAbstractButton*> buttons_;
  std::function<void(const QString&)> onText_;
  std::function<void()> onClose_;
};

// The small round button over the list's bottom left that shows or hides the reply keyboard:
// a keyboard while the keyboard is hidden, a hide-keyboard sign while it is shown. Tooltip
// "bot_keyboard". UI thread.
class KeyboardToggle final : public QToolButton {
 public:
  static constexpr int kSize = 44;

  explicit KeyboardToggle(QWidget* parent = nullptr);
  void setKeyboardHidden(bool hidden);
  bool keyboardHidden() const { return hidden_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool hidden_ = false;
};

}  // namespace norvel
