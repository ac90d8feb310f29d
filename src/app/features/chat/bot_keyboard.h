#pragma once

#include "app/core/geolocation.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

class QAbstractButton;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace norvel {

class TelegramAccount;

// The fill of a button style: success green, primary and danger from the theme; none for the
// others.
std::optional<QColor> buttonStyleColor(const Theme& theme, const td_api::ButtonStyle* style);
// Whether `user` may be shared through a request-users button: anyone but the user themself
// and deleted accounts, a bot or not and premium or not as far as the request restricts it.
bool userMatchesRequest(const td_api::KeyboardButtonTypeRequestUsers& request, const td_api::User& user,
                        std::int64_t myId);

// The bot of a message, for web-app and switch-inline buttons: the bot it came through, else its
// sender when that is a user, else 0.
std::int64_t botOfMessage(const td_api::Message& message);

// Opens a bot's link (a button's or a callback answer's). A text without "://" is a web address.
// Links of the network's own short-link hosts and of the tg scheme go to the link router. Every
// other link is judged by the user's link policy (a risky one asks through the warning; a safe
// one asks "open_link" when `ask`) and is then launched only when it is an http, https, mailto
// or tel address: any other scheme (file:, smb:, an application's own) is refused with the toast
// "link_risk_scheme", whatever the policy said.
QCoro::Task<void> openButtonUrl(QWidget* context, QString url, bool ask = true);

// Pays the invoice of an invoice message, or any message invoice: a Stars form is confirmed and
// paid here, a regular one goes to the card flow (payRegularInvoice); any other kind of form is
// refused with the toast "payment_card_unsupported".
// Gives "paid", "failed", "pending" (a verification address was opened) or "cancelled".
QCoro::Task<QString> payInvoice(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                std::int64_t messageId);
QCoro::Task<QString> payInputInvoice(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::InputInvoiceMessage> invoice);

// A bot's reply keyboard under the message list: a scrolling column of its rows, each sharing
// its width, at most 40 % of the window's height (and kMaxHeight unless the keyboard asks to be
// resized). A key is at least kKeyHeight high, shows its text on up to two lines and is filled
// by its style. A press does what the key's kind asks: a text (and a poll or managed-bot
// request) is sent with onSendText; the phone number is shared as the own contact card after a
// confirmation; the location after a confirmation, the location permission and a position; a
// mini-app opens; users and chats are picked and shared with the bot. A one-time keyboard then
// closes (onClose) and is removed on the server, unless the press stopped early (a declined
// location, a cancelled picker). Escape on a key runs onClose.
//
// Owned by the chat screen; requests go through the account it was given; UI thread.
class ReplyKeyboardPanel final : public QWidget {
 public:
  static constexpr int kKeyHeight = 44;
  static constexpr int kRowHeight = kKeyHeight;
  static constexpr int kMaxHeight = 280;
  static constexpr double kMaxShare = 0.4;
  static constexpr double kRadius = 8;

  // What a key shares goes into `topic` of the chat (null: the chat itself).
  ReplyKeyboardPanel(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                     std::shared_ptr<const td_api::MessageTopic> topic, QWidget* parent = nullptr);
  ~ReplyKeyboardPanel() override;

  // The keyboard and the message that carries it; the same keyboard keeps its keys (and the
  // focus among them).
  void setKeyboard(std::shared_ptr<const td_api::Message> message,
                   std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard);
  const std::shared_ptr<const td_api::ReplyMarkupShowKeyboard>& keyboard() const { return keyboard_; }
  void setOnText(std::function<void(const QString&)> onText) { onText_ = std::move(onText); }
  void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
  // The keys, row by row.
  const std::vector<QAbstractButton*>& buttons() const { return buttons_; }
  // Where a location key reads the position (the system's default source when empty).
  void setPositionSource(Geolocation::SourceFactory source) { positionSource_ = std::move(source); }
  // The lines a key shows at its width (two at most, the last cut with "…").
  static QStringList keyLines(const QAbstractButton* key);

  // What a press of `button` does; true when it stopped before doing its work.
  QCoro::Task<bool> press(std::shared_ptr<const td_api::KeyboardButton> button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void fit();
  QCoro::Task<void> pressed(std::shared_ptr<const td_api::KeyboardButton> button);
  QString chatTitle() const;

  std::shared_ptr<TelegramAccount> account_;
  const std::int64_t chatId_;
  const std::shared_ptr<const td_api::MessageTopic> topic_;
  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard_;
  QScrollArea* scroll_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::vector<QAbstractButton*> buttons_;
  std::function<void(const QString&)> onText_;
  std::function<void()> onClose_;
  int natural_ = 0;
  Geolocation::SourceFactory positionSource_;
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

// The inline keyboard under a bubble, laid out once for a message and a width and painted by the
// message list's delegate (no widget per button): a column of the rows, each sharing its width,
// buttons at least kMinHeight high with their text (white, 14 px semi-bold, two lines at most)
// on their style colour at 85 % or black at 22 %, the kind's icon in the top right corner, a
// disabled button dimmed, a busy one a spinner instead of its text. Plain value; UI thread.
class InlineKeyboardView {
 public:
  static constexpr double kMinHeight = 40;
  static constexpr double kGap = 4;
  static constexpr double kRadius = 8;
  static constexpr double kIcon = 11;

  enum class Glyph { None, Apps, Arrow, Reply, Copy, Star };
  struct Key {
    std::shared_ptr<const td_api::InlineKeyboardButton> button;
    QRectF rect;                     // in the view's box
    QStringList lines;               // the text as drawn (two lines at most, the last elided)
    std::vector<QStaticText> texts;  // the lines laid out once, for painting
    Glyph glyph = Glyph::None;
    bool disabled = false;
    int row = 0;
    int column = 0;
  };

  InlineKeyboardView() = default;
  InlineKeyboardView(const td_api::ReplyMarkupInlineKeyboard& keyboard, double maxWidth, const Theme& theme);

  QSizeF size() const { return size_; }
  const std::vector<Key>& keys() const { return keys_; }
  // The key at `point` (in the view's box), or -1.
  int keyAt(QPointF point) const;
  // Paints at `origin`; `busy` holds the indexes of the keys being handled.
  void paint(QPainter& painter, QPointF origin, const Theme& theme, const std::set<int>& busy = {},
             double spinnerTurn = 0) const;

  static Glyph glyphOf(const td_api::InlineKeyboardButtonType* type);

 private:
  QSizeF size_;
  std::vector<Key> keys_;
};

// What a press on an inline button does, and which buttons are being handled: a button is busy
// from its press until its handling ended, and a press on a busy button is ignored (other
// buttons work independently). A TDLib failure of the handling is shown as a toast with the
// text of its error code. `onChanged` runs whenever a button becomes busy or idle (to repaint).
// Owned by the message list's delegate; UI thread.
class InlineKeyboardPresses {
 public:
  using Key = std::tuple<std::int64_t, std::int64_t, int>;  // chat, message, key index

  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }
  // Puts a text into this chat's composer (a switch-inline button for the current chat).
  void setOnInsertText(std::function<void(const QString&)> insert) { onInsertText_ = std::move(insert); }

  bool busy(const Key& key) const { return busy_.count(key) != 0; }
  std::set<int> busyKeys(std::int64_t chatId, std::int64_t messageId) const;
  bool anyBusy() const { return !busy_.empty(); }

  // Presses key `index` of `message`'s keyboard.
  void press(QWidget* context, std::shared_ptr<TelegramAccount> account, std::shared_ptr<const td_api::Message> message,
             int index, std::shared_ptr<const td_api::InlineKeyboardButton> button);

  // The handling of one button by its kind, awaited by press.
  QCoro::Task<void> handle(QWidget* context, std::shared_ptr<TelegramAccount> account,
                           std::shared_ptr<const td_api::Message> message,
                           std::shared_ptr<const td_api::InlineKeyboardButton> button);

 private:
  QCoro::Task<void> run(QPointer<QWidget> context, std::shared_ptr<TelegramAccount> account,
                        std::shared_ptr<const td_api::Message> message, Key key,
                        std::shared_ptr<const td_api::InlineKeyboardButton> button, std::shared_ptr<bool> alive);

  std::set<Key> busy_;
  std::function<void()> onChanged_;
  std::function<void(const QString&)> onInsertText_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~InlineKeyboardPresses() { *alive_ = false; }
};

// A bot's callback answer: its address opened (without the plain question; a risky one is still
// warned about), else its text as an alert or a toast; nothing for an empty answer.
QCoro::Task<void> showCallbackAnswer(QWidget* context, std::shared_ptr<const td_api::CallbackQueryAnswer> answer);

// The password of a callback button: an obscured field in a dialog; nothing for cancel, a
// dismissal or an empty text.
QCoro::Task<std::optional<QString>> askButtonPassword(QWidget* context);

}  // namespace norvel
