/*
 * Shows one rich message as a full page and switches it between its own blocks and a translation.
 * The constructor builds the bar, with buttons only for what the caller supplied, and the column
 * below it. Every change of content goes through show(), which keeps the shown message, the
 * translated flag, the column and the icon in step. translate() either goes back to the message's
 * own blocks or starts fetchTranslation, a coroutine that may outlive the screen and so holds it
 * by QPointer.
 */
#include "app/features/rich/rich_message_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/instant_view/page_column.h"
#include "app/state/actions/rich_message_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kTranslateGlyph = Icon::Translate;
constexpr int kBarIcon = 24;

// The translate glyph filled, or as its outline only (the font has no outlined set): the
// outline says the translation is on.
QIcon translateIcon(const QColor& colour, bool outlined) {
  // Without an application object the ratio falls back to 1. At a ratio of 2 the pixmap is 48 by
  // 48 device pixels, while the drawing below still counts in 24 by 24.
  const double dpr = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(kBarIcon, kBarIcon) * dpr);
  // Has to be set before the painter opens, which takes its scale from the pixmap.
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap has undefined content, so it is cleared before anything is drawn on it.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = iconFont(kBarIcon);
  if (!outlined) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, kBarIcon, kBarIcon), Qt::AlignCenter, iconText(kTranslateGlyph));
    return QIcon(pixmap);
  }
  // drawText can only fill a glyph, so for the outline the glyph is turned into a path and
  // stroked.
  QPainterPath path;
  const QFontMetricsF metrics(font);
  const QString glyph = iconText(kTranslateGlyph);
  const double x = (kBarIcon - metrics.horizontalAdvance(glyph)) / 2;
  // addText places the baseline, not the top edge. With a height of 20 and an ascent of 16, the
  // top is at (24 - 20) / 2 = 2 and the baseline at 18.
  const double y = (kBarIcon - metrics.height()) / 2 + metrics.ascent();
  path.addText(QPointF(x, y), font, glyph);
  p.setPen(QPen(colour, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  return QIcon(pixmap);
}

}  // namespace

// A null message is replaced by an empty one, so own_ and shown_ can be used without a check.
// shown_ is initialised from own_, which works because own_ is declared before it in the class.
RichMessageScreen::RichMessageScreen(ProviderContainer& container, std::shared_ptr<const td_api::RichMessage> rich,
                                     std::shared_ptr<const td_api::Message> message, std::function<void()> send,
                                     QWidget* parent)
    : QWidget(parent),
      container_(container),
      own_(rich != nullptr ? std::move(rich) : std::make_shared<td_api::RichMessage>()),
      message_(std::move(message)),
      sendAction_(std::move(send)),
      shown_(own_) {
  setObjectName(QStringLiteral("rich_message_screen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  // translate_ stays null without a chat message, since a translation is asked for by chat and
  // message id. The code that touches the button later checks for that.
  if (message_ != nullptr) {
    translate_ = new QToolButton(bar_);
    translate_->setObjectName(QStringLiteral("translate"));
    translate_->setAutoRaise(true);
    translate_->setIconSize(QSize(kBarIcon, kBarIcon));
    translate_->setCursor(Qt::PointingHandCursor);
    connect(translate_, &QToolButton::clicked, this, [this] { translate(); });
    bar_->addAction(translate_);
  }
  if (sendAction_) {
    send_ = new QPushButton(bar_);
    send_->setObjectName(QStringLiteral("send"));
    send_->setFlat(true);
    send_->setCursor(Qt::PointingHandCursor);
    setLook(send_, Look::TextButton);
    connect(send_, &QPushButton::clicked, this, [this] { catchAll("rich message send", sendAction_); });
    bar_->addAction(send_);
  }
  column_ = new PageColumn(&container_, this);
  column->addWidget(column_, 1);
  // This is the private two-argument show(), which hides QWidget::show() in this class. It needs
  // column_, so it comes after the column is made.
  show(own_, false);

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    if (translate_ != nullptr) translate_->setToolTip(plainToolTip(strings.t(u"translate")));
    if (send_ != nullptr) send_->setText(strings.t(u"send"));
  });
  followTheme(this, [this](const Theme& theme) {
    // The icon's colour is baked into its pixmap, so a new theme needs a new icon.
    paintTranslateIcon();
    if (send_ != nullptr) send_->setFont(theme.font(theme.textButton.label));
  });
}

RichMessageScreen::~RichMessageScreen() = default;

// The flag is set before the icon is painted, because paintTranslateIcon reads it. `rich` must not
// be null: its blocks are read at once.
void RichMessageScreen::show(std::shared_ptr<const td_api::RichMessage> rich, bool translated) {
  shown_ = std::move(rich);
  translated_ = translated;
  column_->setPage(shown_->blocks, shown_->isRtl);
  paintTranslateIcon();
}

void RichMessageScreen::paintTranslateIcon() {
  if (translate_ != nullptr) translate_->setIcon(translateIcon(onAppBarOf(this), translated_));
}

// A press does one of three things: nothing while a request is running, back to the own blocks
// when the translation is on, else a new request. The translation is not kept after going back, so
// turning it on again asks again.
void RichMessageScreen::translate() {
  if (message_ == nullptr || translating_) return;
  if (translated_) {
    show(own_, false);
    return;
  }
  spawn(fetchTranslation(QPointer<RichMessageScreen>(this), &container_, message_), "rich message translation");
}

// Static, with all it needs passed by value or pointer, so that nothing reaches for `this` after
// the wait, when the screen may be gone.
QCoro::Task<void> RichMessageScreen::fetchTranslation(QPointer<RichMessageScreen> self, ProviderContainer* container,
                                                      std::shared_ptr<const td_api::Message> message) {
  std::shared_ptr<TelegramAccount> account;
  std::string language;
  try {
    account = container->read(accountProvider);
    language = container->read(settingsProvider).translateTo.toStdString();
  } catch (const std::exception&) {
    // No account (signing out): nothing to ask.
    co_return;
  }
  // No check of `self` is needed yet: a QCoro task runs at once up to its first co_await, still
  // inside translate(). The flag is set only after the settings were read, so the early return
  // above leaves the button working.
  self->translating_ = true;
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  std::optional<RichMessageActions::RichPtr> answer;
  try {
    // The lambda refers to the locals by reference; they live in the coroutine's frame, which
    // lasts through the wait.
    auto asking =
        guard(self.data(), [&] { return RichMessageActions::translation(*account, chatId, messageId, language); });
    answer = co_await asking;
  } catch (...) {
    // Without this reset, a failed request would leave translate() returning early for good. The
    // screen may have been deleted meanwhile, hence the check.
    if (self) self->translating_ = false;
    throw;
  }
  if (!isStillShown(self)) co_return;
  self->translating_ = false;
  // Either no answer at all or an answer without a message: the own blocks stay and the button can
  // be pressed again.
  if (!answer || *answer == nullptr) co_return;
  self->show(*answer, true);
}

void RichMessageScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

}  // namespace norvel
