/*
 * Draws the two kinds of bot keyboard and runs what a tap on their keys does. ReplyKeyboardPanel
 * makes a widget per key, while InlineKeyboardView computes rectangles and paints them;
 * InlineKeyboardPresses keeps which keys are busy. A tap starts a coroutine that picks its branch
 * by the button's type, asks the user where needed and sends the request. Links and invoices join
 * common paths: openButtonUrl decides what may be opened outside, and payInputInvoice merges taps
 * on one invoice into a single flow. Waits can outlast the widgets, so QPointers are checked
 * before these are used again.
 */
#include "app/features/chat/bot_keyboard.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/geolocation.h"
#include "app/core/link_safety.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/forward_picker_screen.h"
#include "app/features/links/link_opener.h"
#include "app/features/links/link_router.h"
#include "app/features/links/link_services.h"
#include "app/features/messages/message_media.h"
#include "app/features/payments/invoice_payment.h"
#include "app/features/webapp/web_app_screen.h"
#include "app/routes/chat.h"
#include "app/routes/home.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/payment_actions.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cmath>
#include <exception>

namespace norvel {

namespace {

// The text on a key of fill `fill`: white, or nearly black where white would not read (the
// dark theme's light error and primary colours).
QColor inkOn(const QColor& fill) {
  // Undoes the sRGB curve, since luminance is a weighted sum of linear light. A contrast of 3:1
  // with white means 1.05 / (L + 0.05) >= 3, so L may be at most 0.30. The success green comes to
  // about 0.27 and still gets white text.
  const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double luminance =
      0.2126 * linear(fill.redF()) + 0.7152 * linear(fill.greenF()) + 0.0722 * linear(fill.blueF());
  // White reaches 3:1 only up to this luminance.
  return luminance > 0.30 ? QColor(0, 0, 0, 222) : QColor(Qt::white);
}

constexpr int kGap = 6;
constexpr int kMargin = 8;
const QColor kSuccessGreen = QColor::fromRgba(0xFF43A047);

// The text of `text` on at most `maxLines` lines of `width`, its own line breaks kept; the last
// line shown ends in "…" when the text goes on.
QStringList twoLines(const QString& text, const QFont& font, double width, int maxLines = 2) {
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  const QFontMetricsF metrics(font);
  const QStringList paragraphs = text.split(u'\n');
  bool more = false;
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    QTextLayout layout(paragraphs[p], font);
    layout.beginLayout();
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      // The layout gave one more line although the list is full, so text remains. The extra line
      // is not added but sets the flag for the ellipsis.
      if (lines.size() == maxLines) {
        more = true;
        break;
      }
      lines.append(paragraphs[p].mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (more) break;
    // The paragraph ended exactly at the last allowed line and others follow. "One\nTwo\nThree" on
    // two lines stops here and becomes "One" and "Two…".
    if (lines.size() == maxLines && p + 1 < paragraphs.size()) {
      more = true;
      break;
    }
  }
  if (more && !lines.isEmpty()) {
    // If the ellipsis no longer fits, two of them are added before eliding. That makes the text
    // certainly too wide, so elidedText has to cut it and leave one ellipsis; the bare line might
    // fit and would come back without a mark.
    const QString last = lines.last() + QChar(0x2026);
    // The ellipsis takes the room of the last letters when the line is full.
    lines.last() = metrics.horizontalAdvance(last) <= width
                       ? last
                       : metrics.elidedText(lines.last() + QStringLiteral("\u2026\u2026"), Qt::ElideRight, width);
  }
  return lines;
}

// One key of the reply keyboard: its text on up to two lines on a rounded tile of its style.
class KeyButton final : public QAbstractButton {
 public:
  KeyButton(std::shared_ptr<const td_api::KeyboardButton> key, QWidget* parent)
      : QAbstractButton(parent), key_(std::move(key)) {
    setText(QString::fromStdString(key_->text));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(ReplyKeyboardPanel::kKeyHeight);
    // The width hint is ignored, so the row's equal stretch factors alone share out the width and
    // a long text cannot push its neighbours aside.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  const std::shared_ptr<const td_api::KeyboardButton>& key() const { return key_; }

  QSize sizeHint() const override { return {60, ReplyKeyboardPanel::kKeyHeight}; }
  // The lines the key shows at its width.
  QStringList lines() const {
    const Theme& theme = themeOf(this);
    // Takes 8 off each side, the same inset paintEvent draws with, so the lines reported here are
    // the lines painted.
    return twoLines(text(), theme.font(14, 500), std::max(0, width() - 16));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const std::optional<QColor> style = buttonStyleColor(theme, key_->style.get());
    QColor fill = style.value_or(theme.scheme.surface);
    const QColor ink = style ? inkOn(*style) : theme.text;
    // Pressed wins over hovered or focused. A styled key is lightened from its own colour, while a
    // plain one is mixed with 8 percent of the accent, which shows on light and dark surfaces
    // alike.
    if (isDown())
      fill = fill.darker(112);
    else if (underMouse() || hasFocus())
      fill = style ? fill.lighter(108) : mixed(fill, theme.accent, 0.08);
    // A focused key has a strong outline whatever its style. Without focus a styled key has none,
    // as its fill sets it off, and a plain key keeps a faint one.
    p.setPen(QPen(withOpacity(theme.outline, hasFocus() ? 0.8 : style ? 0.0 : 0.25), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ReplyKeyboardPanel::kRadius,
                      ReplyKeyboardPanel::kRadius);
    const QFont font = theme.font(14, 500);
    const QFontMetricsF metrics(font);
    const QStringList shown = lines();
    p.setFont(font);
    p.setPen(isEnabled() ? ink : theme.hint);
    const double lineHeight = metrics.height();
    double y = (height() - lineHeight * shown.size()) / 2;
    for (const QString& line : shown) {
      p.drawText(QRectF(8, y, std::max(0, width() - 16), lineHeight), Qt::AlignCenter, line);
      y += lineHeight;
    }
  }
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    // paintEvent reads underMouse(), so the key is painted again when the pointer enters, and
    // likewise when it leaves.
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }

 private:
  static QColor mixed(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
  }

  std::shared_ptr<const td_api::KeyboardButton> key_;
};

// Tells whether two keyboards have the same rows, flags, texts and kinds of type and style. The
// kinds are compared by their TDLib constructor ids.
bool sameKeyboard(const td_api::ReplyMarkupShowKeyboard& a, const td_api::ReplyMarkupShowKeyboard& b) {
  if (a.rows.size() != b.rows.size() || a.resizeKeyboard != b.resizeKeyboard || a.oneTime != b.oneTime) return false;
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    if (a.rows[r].size() != b.rows[r].size()) return false;
    for (std::size_t c = 0; c < a.rows[r].size(); ++c) {
      const auto& x = a.rows[r][c];
      const auto& y = b.rows[r][c];
      // Two null keys match and a null key differs from a real one. Below, a missing type or style
      // counts as id 0, so null members are not dereferenced.
      if (!x || !y) {
        if (x != y) return false;
        continue;
      }
      const std::int32_t xType = x->type ? x->type->getId() : 0;
      const std::int32_t yType = y->type ? y->type->getId() : 0;
      const std::int32_t xStyle = x->style ? x->style->getId() : 0;
      const std::int32_t yStyle = y->style ? y->style->getId() : 0;
      if (x->text != y->text || xType != yType || xStyle != yStyle) return false;
    }
  }
  return true;
}

ConfirmOptions withMessage(QString message) {
  ConfirmOptions options;
  options.message = std::move(message);
  return options;
}

QString userNameOf(TelegramAccount& account, std::int64_t userId) {
  return QString::fromStdString(account.userName(UserId(userId)));
}

}  // namespace

bool userMatchesRequest(const td_api::KeyboardButtonTypeRequestUsers& request, const td_api::User& user,
                        std::int64_t myId) {
  // The user themself and deleted accounts are refused whatever the request says. The other two
  // tests count only when their restrict flag is set: with restrictUserIsBot on and userIsBot off
  // bots are refused, and with the flag off both pass.
  if (user.id == myId || td_api::is<td_api::UserTypeDeleted>(user.type.get())) return false;
  if (request.restrictUserIsBot && isBot(user) != request.userIsBot) return false;
  if (request.restrictUserIsPremium && user.isPremium != request.userIsPremium) return false;
  return true;
}

std::optional<QColor> buttonStyleColor(const Theme& theme, const td_api::ButtonStyle* style) {
  if (td_api::as<td_api::ButtonStyleSuccess>(style)) return kSuccessGreen;
  if (td_api::as<td_api::ButtonStylePrimary>(style)) return theme.scheme.primary;
  if (td_api::as<td_api::ButtonStyleDanger>(style)) return theme.error;
  // No colour means a plain key. Callers then choose their own fill and text colour, which is why
  // this is an optional and not a default colour.
  return std::nullopt;
}

std::int64_t botOfMessage(const td_api::Message& message) {
  // A message sent through an inline bot has a person as its sender, but its keys belong to that
  // bot, so viaBotUserId is looked at first. 0 means no bot is known, and callers stop at it
  // before opening an app.
  if (message.viaBotUserId != 0) return message.viaBotUserId;
  if (const auto* user = td_api::as<td_api::MessageSenderUser>(message.senderId.get())) return user->userId;
  return 0;
}

// ---- links ----

QCoro::Task<void> openButtonUrl(QWidget* context, QString url, bool ask) {
  QPointer<QWidget> view(context);
  QString completed = url.trimmed();
  // A bare address ("example.org/x", "host:8080") is a web one; "mailto:" and "tel:" keep theirs.
  static const QRegularExpression namedScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d+(/|$))"));
  if (!completed.contains(u"://") && !namedScheme.match(completed).hasMatch()) completed.prepend(u"https://");
  const QUrl parsed(completed, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) co_return;
  const QString scheme = parsed.scheme().toLower();
  const QStringList& hosts = networkShortLinkHosts();
  const QString host = parsed.host().toLower();
  // The host has to equal one of the first two short link hosts in full, ignoring case; a longer
  // name that merely contains one is treated as an outside address. The sizes are tested because
  // the list may be shorter.
  const bool ownHost =
      (hosts.size() > 0 && host == hosts[0].toLower()) || (hosts.size() > 1 && host == hosts[1].toLower());
  if (scheme == u"tg" || ((scheme == u"http" || scheme == u"https") && ownHost)) {
    co_await openLink(context, url);
    co_return;
  }
  // With protection off every verdict is safe: the scheme is what keeps a bot from launching a
  // local file or another program's handler, so nothing else is asked about first.
  if (!launchable(parsed)) {
    // The log gets at most 16 letters of the scheme and nothing else of the address.
    debugLog("bot link: an address of scheme \"" + scheme.left(16).toStdString() + "\" is not opened");
    if (isStillShown(view)) showToast(view, stringsOf(view).t(u"link_risk_scheme"));
    co_return;
  }
  OutsideOpen how;
  // ask is false where a confirmation is not wanted again, for instance after the user has just
  // agreed to a login; openOutside gets this wish along with the address.
  how.askFirst = ask;
  auto opening = openOutside(view, parsed, how);
  co_await opening;
}

// ---- payments ----

QCoro::Task<QString> payInvoice(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                std::int64_t messageId) {
  co_return co_await payInputInvoice(context, std::move(account),
                                     std::make_shared<td_api::InputInvoiceMessage>(chatId, messageId));
}

namespace {

// The view that paints an invoice's pay button (a message list) shows it busy while its flow runs.
void repaintInvoiceView(QWidget* view) {
  if (view == nullptr) return;
  // A scroll area paints its contents on its viewport, and update() on the area itself would not
  // repaint that.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) area->viewport()->update();
  view->update();
}

QCoro::Task<QString> runInvoicePayment(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                       std::shared_ptr<const td_api::InputInvoiceMessage> invoice);

}  // namespace

QCoro::Task<QString> payInputInvoice(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::InputInvoiceMessage> invoice) {
  // The outcome is a plain word: "paid", "pending", "cancelled" or "failed" on the paths of this
  // function and of the Stars branch.
  if (!account || !invoice) co_return QStringLiteral("failed");
  QPointer<QWidget> view(context);
  // A second tap while the invoice's flow runs joins it: one form, one payment.
  auto paying = PaymentFlows::runOnce(account.get(), invoice->chatId, invoice->messageId, [context, account, invoice] {
    return runInvoicePayment(context, account, invoice);
  });
  // The flow is started before this repaint, so that the view already finds it running when it
  // paints the pay button.
  repaintInvoiceView(view);
  std::exception_ptr failure;
  QString outcome;
  try {
    outcome = co_await paying;
  } catch (...) {
    // An exception is kept and thrown again after the second repaint. Letting it through at once
    // would leave the view without that repaint, with the button still painted as busy.
    failure = std::current_exception();
  }
  repaintInvoiceView(view);
  if (failure) std::rethrow_exception(failure);
  co_return outcome;
}

namespace {

QCoro::Task<QString> runInvoicePayment(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                       std::shared_ptr<const td_api::InputInvoiceMessage> invoice) {
  QPointer<QWidget> view(context);
  // Read from the widget before the first wait, while the context is sure to be there.
  const auto theme = themeParametersOf(context);
  auto asking = guard(context, [&] { return BotActions::paymentForm(*account, invoice, theme); });
  const auto form = co_await asking;
  // No form means nothing was charged or confirmed yet, so leaving here has no effect beyond the
  // outcome word.
  if (!form || !*form || !isStillShown(view)) co_return QStringLiteral("failed");
  const td_api::PaymentForm& f = **form;
  // A price in Telegram Stars needs no card form: the user confirms the count and the bot's name,
  // and the payment goes out with the id of the form that was shown.
  if (const auto* stars = td_api::as<td_api::PaymentFormTypeStars>(f.type.get())) {
    const Strings strings = stringsOf(view);
    const QString title = f.productInfo ? QString::fromStdString(f.productInfo->title) : QString();
    const QString message =
        strings.t(u"stars_pay_confirm", {{QStringLiteral("count"), QString::number(stars->starCount)},
                                         {QStringLiteral("bot"), userNameOf(*account, f.sellerBotUserId)}});
    auto confirming = confirm(view, title, withMessage(message));
    const bool go = co_await confirming;
    if (!go || !isStillShown(view)) co_return QStringLiteral("cancelled");
    const std::int64_t formId = f.id;
    auto paying = guard(view, [&] { return BotActions::payWithStars(*account, invoice, formId); });
    const auto result = co_await paying;
    if (!result || !*result || !isStillShown(view)) co_return QStringLiteral("failed");
    const td_api::PaymentResult& paid = **result;
    // A verification address means the payment is not settled yet. The outcome is "pending"
    // whether or not the address could be opened, because the result then depends on that page.
    if (!paid.verificationUrl.empty()) {
      // Checked like every other address that leaves the program: a web address only.
      const QUrl address(QString::fromStdString(paid.verificationUrl), QUrl::StrictMode);
      if (address.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && !address.host().isEmpty()) {
        auto opening = openOutside(view, address);
        co_await opening;
      } else {
        debugLog("payment: a verification address that is not https is not opened");
        showToast(view, strings.t(u"link_risk_scheme"));
      }
      co_return QStringLiteral("pending");
    }
    if (paid.success) {
      showToast(view, strings.t(u"payment_done"));
      co_return QStringLiteral("paid");
    }
    co_return QStringLiteral("failed");
  }
  // The type is tested by id first, which makes the static cast correct; casting the shared
  // pointer keeps the form's type alive with the flow that receives it.
  if (f.type != nullptr && f.type->getId() == td_api::PaymentFormTypeRegular::ID) {
    auto paying = payRegularInvoice(view, std::move(account), std::move(invoice), *form,
                                    std::static_pointer_cast<const td_api::PaymentFormTypeRegular>(f.type));
    co_return co_await paying;
  }
  // Form types other than Stars and regular end here with a message to the user.
  showToast(view, stringsOf(view).t(u"payment_card_unsupported"));
  co_return QStringLiteral("failed");
}

}  // namespace

// ---- the reply keyboard ----

ReplyKeyboardPanel::ReplyKeyboardPanel(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                       std::shared_ptr<const td_api::MessageTopic> topic, QWidget* parent)
    : QWidget(parent), account_(std::move(account)), chatId_(chatId), topic_(std::move(topic)) {
  setObjectName(QStringLiteral("reply_keyboard"));
  auto* outer = new QVBoxLayout(this);
  // The one pixel on top is left free for the line that paintEvent draws there; rebuild() adds the
  // same pixel to the natural height.
  outer->setContentsMargins(0, 1, 0, 0);
  outer->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area and its content stay transparent, so the background painted by the panel shows
  // between the keys.
  scroll_->viewport()->setAutoFillBackground(false);
  rows_ = new QWidget(scroll_);
  rows_->setAutoFillBackground(false);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  rowsLayout_->setSpacing(kGap);
  scroll_->setWidget(rows_);
  outer->addWidget(scroll_);
}

ReplyKeyboardPanel::~ReplyKeyboardPanel() = default;

void ReplyKeyboardPanel::setKeyboard(std::shared_ptr<const td_api::Message> message,
                                     std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard) {
  // The message is replaced even when the keyboard is the same, because its id goes into the
  // requests that presses send and into the deletion of a one-time keyboard.
  message_ = std::move(message);
  if (keyboard == keyboard_) return;
  const bool same = keyboard && keyboard_ && sameKeyboard(*keyboard, *keyboard_);
  keyboard_ = std::move(keyboard);
  // A keyboard that looks the same keeps its widgets, so a repeated update does not take the focus
  // or the scroll position away.
  if (!same) rebuild();
}

void ReplyKeyboardPanel::rebuild() {
  // The old keys are hidden at once but deleted later, since a rebuild can happen while one of
  // them is still delivering its click. Deleting the layout items below frees the row layouts, not
  // the key widgets.
  for (QAbstractButton* button : buttons_) {
    button->hide();
    button->deleteLater();
  }
  buttons_.clear();
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) delete item;
  int rowCount = 0;
  if (keyboard_) {
    for (const auto& row : keyboard_->rows) {
      if (row.empty()) continue;
      ++rowCount;
      auto* line = new QHBoxLayout;
      line->setSpacing(kGap);
      for (const auto& key : row) {
        if (!key) continue;
        auto* button = new KeyButton(key, rows_);
        button->setObjectName(QStringLiteral("reply_key"));
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this, key] { spawn(pressed(key), "reply keyboard button"); });
        // Equal stretch gives the keys of a row the same width, whatever their texts.
        line->addWidget(button, 1);
        buttons_.push_back(button);
      }
      rowsLayout_->addLayout(line);
    }
  }
  // Margins above and below, the rows, the gaps between them and the pixel for the top line. Three
  // rows give 16 + 3 * kKeyHeight + 12 + 1. Empty rows were skipped above and take no room; no
  // rows at all leave 17.
  natural_ = 2 * kMargin + rowCount * kKeyHeight + std::max(0, rowCount - 1) * kGap + 1;
  fit();
}

void ReplyKeyboardPanel::fit() {
  int cap = natural_;
  // A bot that sets resizeKeyboard gets the full natural height; otherwise kMaxHeight caps it. The
  // share of the window below applies to both, and rows that do not fit are scrolled to.
  if (keyboard_ && !keyboard_->resizeKeyboard) cap = std::min(cap, kMaxHeight);
  const QWidget* top = window();
  // A panel without a parent window is its own window(). Its own height must not limit it, so that
  // case is left out here and the panel is fitted again once it is shown.
  if (top != nullptr && top != this && top->height() > 0) cap = std::min(cap, int(top->height() * kMaxShare));
  setFixedHeight(std::max(0, cap));
}

void ReplyKeyboardPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fit();
}

QString ReplyKeyboardPanel::chatTitle() const {
  if (const auto chat = account_->chats.value(chatId_)) return QString::fromStdString(chat->title);
  return {};
}

// Runs the press and afterwards puts a one-time keyboard away. press() returns true when it
// stopped without acting, for example because no chat was picked, and then the keyboard stays for
// another try.
QCoro::Task<void> ReplyKeyboardPanel::pressed(std::shared_ptr<const td_api::KeyboardButton> button) {
  QPointer<ReplyKeyboardPanel> self(this);
  // Keyboard and message are copied before the wait: an update may replace both members while a
  // dialog is open, and what follows must concern the keyboard that was pressed.
  const std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard = keyboard_;
  const std::shared_ptr<const td_api::Message> message = message_;
  auto pressing = press(button);
  const bool stopped = co_await pressing;
  if (stopped || self.isNull() || !keyboard || !keyboard->oneTime) co_return;
  if (onClose_) onClose_();
  if (!message) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  try {
    auto removing = account->send(td_api::DeleteChatReplyMarkup(chatId_, message->id));
    co_await removing;
  } catch (const TdException& e) {
    // The panel has already been closed for the user, so a refused deletion is only logged.
    debugLog(std::string("reply markup not deleted: ") + e.what());
  }
}

// Carries out one key by its type. The result is true when the press was given up before anything
// was sent, and false when it counts as done, which lets pressed() close a one-time keyboard.
QCoro::Task<bool> ReplyKeyboardPanel::press(std::shared_ptr<const td_api::KeyboardButton> button) {
  if (!button) co_return true;
  QPointer<ReplyKeyboardPanel> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const std::shared_ptr<const td_api::Message> message = message_;
  const QString text = QString::fromStdString(button->text);
  const td_api::KeyboardButtonType* type = button->type.get();
  const Strings strings = stringsOf(this);
  if (td_api::as<td_api::KeyboardButtonTypeRequestPhoneNumber>(type)) {
    // The contact card is made from the user's own entry; without it there is nothing to share and
    // the press stops.
    const auto me = account->users.value(account->myId().value());
    if (!me) co_return true;
    auto asking = confirm(this, strings.t(u"share_phone_title"),
                          withMessage(strings.t(u"share_phone_text", {{QStringLiteral("bot"), chatTitle()}})));
    const bool go = co_await asking;
    // A declined confirmation still counts as the press.
    if (!go || self.isNull() || !isStillShown(self.data())) co_return false;
    auto sending = guard(this, [&] { return ChatActions::sendContactCard(*account, chatId, topic_, me); });
    co_await sending;
    co_return false;
  }
  if (td_api::as<td_api::KeyboardButtonTypeRequestLocation>(type)) {
    auto asking = confirm(this, strings.t(u"share_location_title"),
                          withMessage(strings.t(u"share_location_text", {{QStringLiteral("bot"), chatTitle()}})));
    const bool go = co_await asking;
    // Unlike with the phone number, declining here returns true, so a one-time keyboard stays
    // open.
    if (!go || self.isNull() || !isStillShown(self.data())) co_return true;
    Geolocation geolocation(positionSource_);
    GeoPermission permission = geolocation.permission();
    // Permission is requested only when it stands at denied, and only after the user agreed in the
    // dialog. Whatever the request returns is tested again below.
    if (permission == GeoPermission::Denied) {
      auto requesting = geolocation.requestPermission();
      permission = co_await requesting;
    }
    if (permission != GeoPermission::Granted || self.isNull()) co_return true;
    auto locating = geolocation.currentPosition();
    const std::optional<GeoPosition> position = co_await locating;
    // No position, or a panel that went away while it was being found, stops the press before
    // anything is sent.
    if (!position || self.isNull() || !isStillShown(self.data())) co_return true;
    const double latitude = position->latitude;
    const double longitude = position->longitude;
    auto sending =
        guard(this, [&] { return ChatActions::sendLocation(*account, chatId, topic_, latitude, longitude); });
    co_await sending;
    co_return false;
  }
  if (const auto* app = td_api::as<td_api::KeyboardButtonTypeWebApp>(type)) {
    const LinkServices services = linkServicesOf(this);
    const std::int64_t bot = message ? botOfMessage(*message) : 0;
    // An app can be opened only with a service for it and a known bot, so a missing message, which
    // gives bot 0, ends the press here.
    if (!services.openKeyboardWebApp || bot == 0) co_return true;
    auto opening = services.openKeyboardWebApp(this, account, bot, QString::fromStdString(app->url));
    co_await opening;
    co_return false;
  }
  if (const auto* users = td_api::as<td_api::KeyboardButtonTypeRequestUsers>(type)) {
    const std::int64_t buttonId = users->id;
    Navigator* navigator = Navigator::of(this);
    AppScope* scope = AppScope::of(this);
    if (navigator == nullptr || scope == nullptr) co_return true;
    auto* picker = new ForwardPickerScreen(scope->container(), false, false, std::nullopt);
    // The request and the user's id are copied into the filter, which the picker calls during the
    // wait, so it does not depend on this function's pointers into the button.
    const td_api::KeyboardButtonTypeRequestUsers request = *users;
    const std::int64_t myId = account->myId().value();
    picker->setAccepts([account, request, myId](const td_api::Chat& chat) {
      const TelegramAccount::UserPtr person = account->privateUser(chat);
      return person && userMatchesRequest(request, *person, myId);
    });
    auto picking = navigator->push<std::int64_t>(picker);
    const std::optional<std::int64_t> pickedChat = co_await picking;
    if (!pickedChat || self.isNull() || !message) co_return true;
    const auto pickedChatObject = account->chats.value(*pickedChat);
    // The picker returns a chat id, while the bot is to get a user. The chat is therefore looked
    // up again and turned into its private user; if either is missing, nothing is shared.
    const TelegramAccount::UserPtr picked = pickedChatObject ? account->privateUser(*pickedChatObject) : nullptr;
    if (!picked) co_return true;
    const std::optional<std::int64_t> user = picked->id;
    const std::int64_t messageId = message->id;
    const std::int64_t userId = *user;
    auto sharing = guard(this, [&] {
      // The message id and the button id together tell TDLib which request is being answered. The
      // list holds the one user that was picked.
      return account->send(td_api::ShareUsersWithBot(
          std::make_shared<td_api::KeyboardButtonSourceMessage>(chatId, messageId), buttonId, {userId}, false));
    });
    co_await sharing;
    co_return false;
  }
  if (const auto* chats = td_api::as<td_api::KeyboardButtonTypeRequestChat>(type)) {
    const std::int64_t buttonId = chats->id;
    // The same steps as for users, but through the general chat picker, and the picked chat id is
    // sent as it is.
    auto picking = open(this, routes::chat::PickChat{});
    const std::optional<std::int64_t> chosen = co_await picking;
    if (!chosen || self.isNull() || !message) co_return true;
    const std::int64_t messageId = message->id;
    const std::int64_t sharedChat = *chosen;
    auto sharing = guard(this, [&] {
      return account->send(td_api::ShareChatWithBot(
          std::make_shared<td_api::KeyboardButtonSourceMessage>(chatId, messageId), buttonId, sharedChat, false));
    });
    co_await sharing;
    co_return false;
  }
  // Texts, and the kinds this side does not build (polls, managed bots), go out as the text.
  if (onText_) onText_(text);
  co_return false;
}

bool ReplyKeyboardPanel::eventFilter(QObject* watched, QEvent* event) {
  // Escape on a key hides the keyboard before the window's Escape closes the chat.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      onClose_) {
    // Accepting a ShortcutOverride tells Qt that the focused key wants Escape itself. Qt then
    // delivers it as an ordinary key press, which the next test handles, instead of firing a
    // window shortcut. Without onClose_ both tests fail and Escape goes its usual way.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && onClose_) {
    event->accept();
    catchAll("reply keyboard close", [this] { onClose_(); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ReplyKeyboardPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme& theme = themeOf(this);
  // Falls back to the plain surface colour when the scheme has no container colour of its own.
  const QColor background =
      theme.scheme.surfaceContainerHighest.isValid() ? theme.scheme.surfaceContainerHighest : theme.scheme.surface;
  p.fillRect(rect(), background);
  p.fillRect(QRectF(0, 0, width(), 1), withOpacity(theme.outline, 0.25));
}

KeyboardToggle::KeyboardToggle(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("bot_keyboard"));
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
}

void KeyboardToggle::setKeyboardHidden(bool hidden) {
  // An unchanged state asks for no repaint, so callers may set it as often as they like.
  if (hidden == hidden_) return;
  hidden_ = hidden;
  update();
}

void KeyboardToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
  p.setPen(QPen(withOpacity(theme.outline, hasFocus() ? 0.9 : 0.35), 1));
  p.setBrush(theme.raised);
  p.drawEllipse(circle);
  const double s = 24;
  // The icon shows what a click will do and not the present state: a keyboard while it is hidden,
  // the hide sign while it is open.
  paintIcon(p, hidden_ ? Icon::Keyboard : Icon::KeyboardHide,
            QRectF(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s), theme.hint);
}

QStringList ReplyKeyboardPanel::keyLines(const QAbstractButton* key) {
  // KeyButton is private to this code, so callers hold a plain button pointer. A null pointer or
  // another kind of button gives an empty list.
  const auto* button = dynamic_cast<const KeyButton*>(key);
  return button != nullptr ? button->lines() : QStringList();
}

// ---- the inline keyboard ----

InlineKeyboardView::Glyph InlineKeyboardView::glyphOf(const td_api::InlineKeyboardButtonType* type) {
  if (td_api::as<td_api::InlineKeyboardButtonTypeWebApp>(type)) return Glyph::Apps;
  if (td_api::as<td_api::InlineKeyboardButtonTypeUrl>(type) ||
      td_api::as<td_api::InlineKeyboardButtonTypeLoginUrl>(type)) {
    return Glyph::Arrow;
  }
  if (td_api::as<td_api::InlineKeyboardButtonTypeSwitchInline>(type)) return Glyph::Reply;
  if (td_api::as<td_api::InlineKeyboardButtonTypeCopyText>(type)) return Glyph::Copy;
  if (td_api::as<td_api::InlineKeyboardButtonTypeBuy>(type)) return Glyph::Star;
  // Callback, game and user buttons are among those without a corner icon.
  return Glyph::None;
}

// Lays out the whole keyboard once, from its own origin 0,0, so painting and hit testing only read
// the result. Null buttons are dropped and rows left empty by that take neither room nor a row
// number.
InlineKeyboardView::InlineKeyboardView(const td_api::ReplyMarkupInlineKeyboard& keyboard, double maxWidth,
                                       const Theme& theme) {
  const QFont font = theme.font(14, 600);
  const double lineHeight = QFontMetricsF(font).height();
  double y = 0;
  int rowIndex = 0;
  for (const auto& row : keyboard.rows) {
    std::vector<std::shared_ptr<const td_api::InlineKeyboardButton>> buttons;
    for (const auto& b : row) {
      if (b) buttons.push_back(b);
    }
    if (buttons.empty()) continue;
    if (rowIndex > 0) y += kGap;
    // The gaps come off first and the rest is shared equally. Three keys in 300 get (300 - 2 * 6)
    // / 3 = 96 each and start at 0, 102 and 204.
    const double width = (maxWidth - kGap * double(buttons.size() - 1)) / double(buttons.size());
    // The room a key's text has: its padding and the icon's corner.
    const double textWidth = std::max(0.0, width - 2 * (kIcon + 6));
    double rowHeight = kMinHeight;
    std::vector<Key> line;
    for (std::size_t c = 0; c < buttons.size(); ++c) {
      Key key;
      key.button = buttons[c];
      key.lines = twoLines(QString::fromStdString(buttons[c]->text), font, textWidth);
      for (const QString& text : key.lines) {
        // The lines are prepared here with the font that paint() sets, so repeated painting does
        // not lay the text out again. Both places must use the same size and weight, or the
        // centring in paint() is off.
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font);
        key.texts.push_back(std::move(laid));
      }
      key.glyph = glyphOf(buttons[c]->type.get());
      key.disabled = td_api::as<td_api::InlineKeyboardButtonTypeDisabled>(buttons[c]->type.get()) != nullptr;
      key.row = rowIndex;
      key.column = int(c);
      // The row is as high as its tallest key: its lines plus 16 of padding, but at least
      // kMinHeight.
      rowHeight = std::max(rowHeight, lineHeight * double(key.lines.size()) + 16);
      line.push_back(std::move(key));
    }
    // The rectangles come in a second pass because the row's height is known only after its last
    // key has been measured. The place a key gets in keys_ is the index that keyAt returns and
    // that paint() looks up among the busy ones.
    for (std::size_t c = 0; c < line.size(); ++c) {
      line[c].rect = QRectF(double(c) * (width + kGap), y, width, rowHeight);
      keys_.push_back(std::move(line[c]));
    }
    y += rowHeight;
    ++rowIndex;
  }
  size_ = QSizeF(keys_.empty() ? 0 : maxWidth, y);
}

// The point is relative to the keyboard's top left corner, so the caller has to subtract the
// origin it paints at. -1 means a gap or a place outside; a disabled key is still found, and
// press() ignores it.
int InlineKeyboardView::keyAt(QPointF point) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].rect.contains(point)) return int(i);
  }
  return -1;
}

void InlineKeyboardView::paint(QPainter& p, QPointF origin, const Theme& theme, const std::set<int>& busy,
                               double spinnerTurn) const {
  if (keys_.empty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = theme.font(14, 600);
  const double lineHeight = QFontMetricsF(font).height();
  p.setFont(font);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const Key& key = keys_[i];
    const QRectF box = key.rect.translated(origin);
    // Styled keys use their colour at 85 percent. The alpha of a plain key is 0.12 * 255, rounded
    // to 31, in the dark theme and 0.22 * 255, rounded to 56, in the light one.
    const std::optional<QColor> style = buttonStyleColor(theme, key.button->style.get());
    p.setPen(Qt::NoPen);
    // A plain key darkens the wallpaper; on the dark one, where a dark key would not show, it
    // lightens it instead.
    p.setBrush(style            ? withOpacity(*style, 0.85)
               : theme.isDark() ? QColor(255, 255, 255, int(std::lround(0.12 * 255)))
                                : QColor(0, 0, 0, int(std::lround(0.22 * 255))));
    p.drawRoundedRect(box, kRadius, kRadius);
    // A busy key shows a ring in place of its text and icon, and the loop goes on to the next key.
    if (busy.count(int(i)) != 0) {
      QPen pen(style ? inkOn(*style) : QColor(Qt::white), 2);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const QRectF ring(box.center().x() - 8, box.center().y() - 8, 16, 16);
      // Qt counts arcs in sixteenths of a degree. A spinnerTurn of 0.25 starts the arc at 0.25 *
      // 360 * 16 = 1440, a quarter turn, and the arc covers 270 degrees; the remainder keeps
      // larger turns within one circle.
      p.drawArc(ring, int(spinnerTurn * 360 * 16) % (360 * 16), 270 * 16);
      continue;
    }
    if (key.glyph != Glyph::None) {
      const Icon icon = key.glyph == Glyph::Apps    ? Icon::Grid
                        : key.glyph == Glyph::Arrow ? Icon::OpenInNew
                        : key.glyph == Glyph::Reply ? Icon::Reply
                        : key.glyph == Glyph::Copy  ? Icon::Bookmark
                                                    : Icon::StarFilled;
      paintIcon(p, icon, QRectF(box.right() - kIcon - 4, box.top() + 4, kIcon, kIcon),
                withOpacity(style ? inkOn(*style) : QColor(Qt::white), 0.9));
    }
    const QColor ink = style ? inkOn(*style) : QColor(Qt::white);
    p.setPen(key.disabled ? withOpacity(ink, 0.54) : ink);
    double y = box.top() + (box.height() - lineHeight * double(key.lines.size())) / 2;
    // The inset on both sides equals the one the constructor took off the text width, so centred
    // lines stay clear of the icon in the corner.
    const QRectF textBox = box.adjusted(kIcon + 6, 0, -(kIcon + 6), 0);
    for (const QStaticText& line : key.texts) {
      p.drawStaticText(QPointF(textBox.left() + (textBox.width() - line.size().width()) / 2, y), line);
      y += lineHeight;
    }
  }
  p.restore();
}

// ---- inline button presses ----

std::set<int> InlineKeyboardPresses::busyKeys(std::int64_t chatId, std::int64_t messageId) const {
  std::set<int> out;
  for (const Key& key : busy_) {
    if (std::get<0>(key) == chatId && std::get<1>(key) == messageId) out.insert(std::get<2>(key));
  }
  return out;
}

void InlineKeyboardPresses::press(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                  std::shared_ptr<const td_api::Message> message, int index,
                                  std::shared_ptr<const td_api::InlineKeyboardButton> button) {
  if (!message || !button || !account) return;
  if (td_api::as<td_api::InlineKeyboardButtonTypeDisabled>(button->type.get())) return;
  const Key key{message->chatId, message->id, index};
  // A key that is still busy swallows further taps, so one button has at most one request under
  // way. Other keys of the same message can be pressed meanwhile.
  if (busy(key)) return;
  busy_.insert(key);
  // The listener is told after the key is entered as busy and before the work starts, so the ring
  // shows from the first moment.
  if (onChanged_) onChanged_();
  spawn(run(QPointer<QWidget>(context), std::move(account), std::move(message), key, std::move(button), alive_),
        "inline button");
}

// Wraps handle() with the error toast and the release of the key. It gets the alive flag by value,
// because a wait can outlast the object that started it.
QCoro::Task<void> InlineKeyboardPresses::run(QPointer<QWidget> context, std::shared_ptr<TelegramAccount> account,
                                             std::shared_ptr<const td_api::Message> message, Key key,
                                             std::shared_ptr<const td_api::InlineKeyboardButton> button,
                                             std::shared_ptr<bool> alive) {
  try {
    auto handling = handle(context.data(), account, message, button);
    co_await handling;
  } catch (const TdException& e) {
    // The toast needs both the presses object and the widget; if one has gone, the error is
    // dropped quietly.
    if (*alive && isStillShown(context.data())) {
      showToast(context.data(), errorTextFromCode(context.data(), QString::fromStdString(e.message())));
    }
  }
  // From here on members are touched, so this test has to come before the key is released.
  if (!*alive) co_return;
  busy_.erase(key);
  if (onChanged_) onChanged_();
}

// Carries out one inline button by its type. After a wait the branches use only their locals, the
// parameters and free functions, since the object itself may be gone by then; the one member they
// need, onInsertText_, is called before its branch waits.
QCoro::Task<void> InlineKeyboardPresses::handle(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                std::shared_ptr<const td_api::Message> message,
                                                std::shared_ptr<const td_api::InlineKeyboardButton> button) {
  QPointer<QWidget> view(context);
  const td_api::InlineKeyboardButtonType* type = button->type.get();
  if (const auto* app = td_api::as<td_api::InlineKeyboardButtonTypeWebApp>(type)) {
    const LinkServices services = linkServicesOf(context);
    const std::int64_t bot = botOfMessage(*message);
    if (!services.openInlineWebApp || bot == 0) co_return;
    co_await services.openInlineWebApp(context, account, bot, message->chatId, QString::fromStdString(app->url));
    co_return;
  }
  if (const auto* user = td_api::as<td_api::InlineKeyboardButtonTypeUser>(type)) {
    auto opening = ChatActions::openPrivateChat(*account, user->userId);
    const auto chat = co_await opening;
    // Opening the chat replaces what the user sees, so it happens only while the view they tapped
    // in is still shown.
    if (chat && isStillShown(view)) co_await open(view.data(), routes::home::OpenChat{ChatId(chat->id)});
    co_return;
  }
  if (const auto* url = td_api::as<td_api::InlineKeyboardButtonTypeUrl>(type)) {
    co_await openButtonUrl(context, QString::fromStdString(url->url), true);
    co_return;
  }
  if (const auto* inlineSwitch = td_api::as<td_api::InlineKeyboardButtonTypeSwitchInline>(type)) {
    const auto bot = account->users.value(botOfMessage(*message));
    if (!bot || !bot->usernames || bot->usernames->activeUsernames.empty()) co_return;
    // Builds the text of an inline query: username "examplebot" with the query "cats" gives
    // "@examplebot cats". An empty query leaves the space after the name, ready for typing.
    const QString text = QStringLiteral("@") + QString::fromStdString(bot->usernames->activeUsernames.front()) + u' ' +
                         QString::fromStdString(inlineSwitch->query);
    // For the current chat the text goes straight into the composer. For another one the user
    // picks the chat, and the text is saved as its draft so that it is there when the chat opens.
    if (td_api::as<td_api::TargetChatCurrent>(inlineSwitch->targetChat.get())) {
      if (onInsertText_) onInsertText_(text);
      co_return;
    }
    auto picking = open(context, routes::chat::PickChat{});
    const std::optional<std::int64_t> chosen = co_await picking;
    if (!chosen || !isStillShown(view)) co_return;
    try {
      // The chat opens as a whole below, so the draft is the whole chat's.
      auto saving = ChatActions::saveDraft(*account, *chosen, nullptr, text.toStdString());
      co_await saving;
    } catch (const TdException& e) {
      // A draft that could not be saved does not stop the switch: the chosen chat is opened
      // anyway, without the text.
      debugLog(std::string("switch inline draft not saved: ") + e.what());
    }
    if (isStillShown(view)) co_await open(view.data(), routes::home::OpenChat{ChatId(*chosen)});
    co_return;
  }
  if (const auto* login = td_api::as<td_api::InlineKeyboardButtonTypeLoginUrl>(type)) {
    auto asking = BotActions::loginUrlInfo(*account, message, login->id);
    const auto info = co_await asking;
    if (!info || !isStillShown(view)) co_return;
    // TDLib says either that the address can be opened as it is or that the user must agree to a
    // login first. In the first case it also decides, through skipConfirmation, whether the
    // address is confirmed before opening.
    if (const auto* open = td_api::as<td_api::LoginUrlInfoOpen>(info.get())) {
      co_await openButtonUrl(view, QString::fromStdString(open->url), !open->skipConfirmation);
      co_return;
    }
    const auto* request = td_api::as<td_api::LoginUrlInfoRequestConfirmation>(info.get());
    if (request == nullptr) co_return;
    const Strings strings = stringsOf(view);
    QCheckBox* write = nullptr;
    QWidget* content = nullptr;
    // The check box exists only when the bot asks for write access. Without it content stays null,
    // the card has just its text, and allowed remains false.
    if (request->requestWriteAccess) {
      content = new QWidget;
      auto* column = new QVBoxLayout(content);
      column->setContentsMargins(0, 0, 0, 0);
      write = new QCheckBox(
          strings.t(u"login_url_write", {{QStringLiteral("bot"), userNameOf(*account, request->botUserId)}}), content);
      write->setObjectName(QStringLiteral("login_url_write"));
      write->setChecked(true);
      column->addWidget(write);
    }
    auto* card = new DialogCard(
        view, strings.t(u"login_url_title"),
        strings.t(u"login_url_text", {{QStringLiteral("domain"), QString::fromStdString(request->domain)}}), content);
    card->setObjectName(QStringLiteral("login_url_dialog"));
    // The check box's state is read when the dialog closes; the card owns the box.
    auto allowed = std::make_shared<bool>(false);
    QPointer<QCheckBox> box(write);
    const auto close = [card, allowed, box](int value) {
      *allowed = !box.isNull() && box->isChecked();
      Navigator::close(card, std::any(value));
    };
    card->addButton(strings.t(u"cancel"), [close] { close(0); });
    card->addButton(strings.t(u"login_url_confirm"), [close] { close(1); });
    auto showing = showDialog<int>(view, card);
    const std::optional<int> answer = co_await showing;
    // Three ways out: closing the dialog without a button does nothing, cancel opens the plain
    // address without a login, and confirm asks TDLib for the login address.
    if (!answer || !isStillShown(view)) co_return;
    if (*answer == 0) {
      co_await openButtonUrl(view, QString::fromStdString(login->url), true);
      co_return;
    }
    auto signing = BotActions::loginUrl(*account, message, login->id, *allowed);
    const std::string address = co_await signing;
    // Opened without another question, as the user has agreed in the dialog just before.
    if (isStillShown(view)) co_await openButtonUrl(view, QString::fromStdString(address), false);
    co_return;
  }
  if (const auto* copy = td_api::as<td_api::InlineKeyboardButtonTypeCopyText>(type)) {
    QApplication::clipboard()->setText(QString::fromStdString(copy->text));
    if (isStillShown(view)) showToast(view, stringsOf(view).t(u"copied"));
    co_return;
  }
  if (const auto* secret = td_api::as<td_api::InlineKeyboardButtonTypeCallbackWithPassword>(type)) {
    auto asking = askButtonPassword(context);
    const std::optional<QString> password = co_await asking;
    // An empty or cancelled password sends no query at all.
    if (!password || !isStillShown(view)) co_return;
    auto answering = BotActions::callbackAnswer(
        *account, message,
        std::make_shared<td_api::CallbackQueryPayloadDataWithPassword>(password->toStdString(), secret->data));
    const auto answer = co_await answering;
    co_await showCallbackAnswer(view, answer);
    co_return;
  }
  if (td_api::as<td_api::InlineKeyboardButtonTypeCallbackGame>(type)) {
    const auto* game = td_api::as<td_api::MessageGame>(message->content.get());
    // The query needs the game's short name, which comes from the message and not from the button,
    // so a message without a game ends here.
    if (game == nullptr || !game->game) co_return;
    auto answering = BotActions::callbackAnswer(
        *account, message, std::make_shared<td_api::CallbackQueryPayloadGame>(game->game->shortName));
    const auto answer = co_await answering;
    co_await showCallbackAnswer(view, answer);
    co_return;
  }
  if (const auto* callback = td_api::as<td_api::InlineKeyboardButtonTypeCallback>(type)) {
    auto answering = BotActions::callbackAnswer(*account, message,
                                                std::make_shared<td_api::CallbackQueryPayloadData>(callback->data));
    const auto answer = co_await answering;
    co_await showCallbackAnswer(view, answer);
    co_return;
  }
  if (td_api::as<td_api::InlineKeyboardButtonTypeBuy>(type)) {
    // The same path as elsewhere for this invoice, so a tap here while its payment is running
    // joins that flow.
    co_await payInvoice(context, account, message->chatId, message->id);
    co_return;
  }
}

QCoro::Task<void> showCallbackAnswer(QWidget* context, std::shared_ptr<const td_api::CallbackQueryAnswer> answer) {
  QPointer<QWidget> view(context);
  if (!answer || !isStillShown(view)) co_return;
  // An address comes before a text: when the bot answers with both, the address is opened and the
  // text is not shown. An answer with neither does nothing.
  if (!answer->url.empty()) {
    co_await openButtonUrl(context, QString::fromStdString(answer->url), false);
    co_return;
  }
  if (answer->text.empty()) co_return;
  const QString text = QString::fromStdString(answer->text);
  if (!answer->showAlert) {
    showToast(context, text);
    co_return;
  }
  auto* card = new DialogCard(context, QString(), text);
  card->setObjectName(QStringLiteral("callback_alert"));
  card->addButton(stringsOf(context).t(u"ok"), [card] { Navigator::close(card, std::any(1)); });
  co_await showDialog<int>(context, card);
}

// Asks for the password in a dialog and returns it, or none when the user cancels, closes the
// dialog or leaves the field empty.
QCoro::Task<std::optional<QString>> askButtonPassword(QWidget* context) {
  const Strings strings = stringsOf(context);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* field = new QLineEdit(content);
  field->setObjectName(QStringLiteral("button_password"));
  field->setEchoMode(QLineEdit::Password);
  column->addWidget(field);
  auto* card = new DialogCard(context, strings.t(u"enter_password"), QString(), content);
  card->setObjectName(QStringLiteral("button_password_dialog"));
  // The text is taken out as the dialog closes; the field goes with the card.
  auto entered = std::make_shared<QString>();
  QPointer<QLineEdit> guardField(field);
  const auto close = [card, entered, guardField](int value) {
    // The text is copied only when the user confirmed. The field is emptied on both buttons,
    // before the card is closed.
    if (value == 1 && !guardField.isNull()) *entered = guardField->text();
    if (!guardField.isNull()) guardField->clear();
    Navigator::close(card, std::any(value));
  };
  card->addButton(strings.t(u"cancel"), [close] { close(0); });
  card->addButton(strings.t(u"ok"), [close] { close(1); });
  QObject::connect(field, &QLineEdit::returnPressed, card, [close] { close(1); });
  // The focus is set from the event loop, after the dialog has been put up below; the QPointer
  // covers a dialog that is gone by then.
  QTimer::singleShot(0, field, [guardField] {
    if (!guardField.isNull()) guardField->setFocus();
  });
  auto showing = showDialog<int>(context, card);
  const std::optional<int> answer = co_await showing;
  if (!answer || *answer != 1 || entered->isEmpty()) co_return std::nullopt;
  // entered is shared with the button handlers, so the text is moved out and the shared string
  // cleared before the password is returned.
  QString password = std::move(*entered);
  entered->clear();
  co_return password;
}

}  // namespace norvel
