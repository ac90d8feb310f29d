/*
 * Lays out and paints the bubble of a sponsored message, tells which part lies under a point, and
 * carries out what its parts lead to: the link, the information dialog and the report flow. The
 * constructor places the parts from top to bottom and leaves absent ones empty, which hit testing
 * and painting then pass over. The actions are coroutines apart from the bubble, so it may go away
 * while they wait; those that go on after a wait check first that their widget is still shown.
 */
#include "app/features/messages/sponsored_bubble.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/network_links.h"
#include "app/core/tdlib/td_client.h"
#include "app/core/theme.h"
#include "app/features/links/link_opener.h"
#include "app/features/links/link_router.h"
#include "app/features/messages/content_text.h"
#include "app/features/messages/media_painting.h"
#include "app/l10n/strings.h"
#include "app/state/history/chat_history.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {
namespace {

constexpr double kSponsoredLabelSize = 14;
constexpr double kSponsoredTitleSize = 15;
constexpr double kSponsoredBodySize = 15;
constexpr double kButtonTextSize = 14;
constexpr double kIcon = 20;
constexpr double kSponsoredPadLeft = 12;  // after the bar
constexpr double kSponsoredPadRight = 6;  // the icon buttons bring their own room
constexpr double kSponsoredPadTop = 4;
constexpr double kSponsoredPadBottom = 10;
constexpr double kSponsoredGap = 4;
constexpr double kRowLeft = 8;
constexpr double kRowTop = 4;
constexpr double kRowBottom = 6;
constexpr double kSponsoredButtonRadius = 10;
constexpr double kInfoMaxHeight = 320;
// The icons (icons.h) this file draws, by their role here.
constexpr Icon kInfoGlyph = Icon::InfoOutline;
constexpr Icon kFlagGlyph = Icon::Flag;

// The label's colour: the primary one where it reads on the bubble, else the readable accent.
QColor labelColour(const Theme& theme, const QColor& bubble) {
  const QColor primary = theme.scheme.primary;
  // A contrast of exactly 3 still keeps the primary colour.
  return contrastRatio(primary, bubble) >= 3.0 ? primary : readableAccent(theme, bubble);
}

}  // namespace

SponsoredTexts sponsoredTexts(const td_api::SponsoredMessage& message, const Strings& strings) {
  return {strings.t(message.isRecommended ? u"ad_recommended" : u"ad_label"), strings.t(u"ad_about_title"),
          strings.t(u"ad_report")};
}

SponsoredBubble::SponsoredBubble(std::shared_ptr<const td_api::SponsoredMessage> message, SponsoredTexts texts,
                                 const Theme& theme, double rowWidth, LinkPolicy policy)
    : message_(std::move(message)),
      texts_(std::move(texts)),
      labelFont_(theme.font(kSponsoredLabelSize, 700)),
      titleFont_(theme.font(kSponsoredTitleSize, 700)),
      buttonFont_(theme.font(kButtonTextSize, 600)) {
  // Without a message no part is placed, and paint returns early on the same test.
  if (message_ == nullptr) return;
  const ChatColors& colours = chatColors(theme);
  // A share of the row, capped at kMaxWidth, then held between 120 and the row less 8 on both
  // sides. The upper bound is itself raised to 120 because std::clamp needs its bounds in order: a
  // row of 100 would otherwise give 84 as the upper one.
  const double width =
      std::clamp(std::min(rowWidth * kShare, kMaxWidth), 120.0, std::max(120.0, rowWidth - 2 * kRowLeft));
  const double left = kRowLeft;
  const double innerLeft = left + kBar + kSponsoredPadLeft;
  const double innerRight = left + width - kSponsoredPadRight;
  // Text and the action button keep 12 from the right edge, while the icon buttons above go up to
  // 6 from it.
  const double textRight = left + width - kSponsoredPadLeft;
  double y = kRowTop + kSponsoredPadTop;

  // The label row: the label takes what the buttons leave, each button a square of its own.
  const double rowHeight = std::max(kIconButton, QFontMetricsF(labelFont_).height());
  double buttonsLeft = innerRight;
  // Placed from the right: the report button takes the corner if it exists, and the information
  // button goes beside it or into the corner.
  if (message_->canBeReported) {
    report_ = QRectF(buttonsLeft - kIconButton, y + (rowHeight - kIconButton) / 2, kIconButton, kIconButton);
    buttonsLeft = report_.left();
  }
  info_ = QRectF(buttonsLeft - kIconButton, y + (rowHeight - kIconButton) / 2, kIconButton, kIconButton);
  // At least 1 wide, so a very narrow bubble does not give a negative width.
  label_ = QRectF(innerLeft, y, std::max(1.0, info_.left() - kSponsoredGap - innerLeft), rowHeight);
  y += rowHeight;

  title_text_ = QString::fromStdString(message_->title);
  if (!title_text_.isEmpty()) {
    const QFontMetricsF metrics(titleFont_);
    // The height of 1e6 leaves the width as the only limit. Font, width and word wrap must match
    // the drawText in paint, or the title would outgrow the space kept here.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textRight - innerLeft, 1e6), Qt::TextWordWrap, title_text_);
    title_ = QRectF(innerLeft, y, textRight - innerLeft, std::ceil(bounds.height()));
    y = title_.bottom() + kSponsoredGap;
  }
  // Other kinds of content leave text_ null; the bubble then has just its label row, title and
  // button.
  if (const auto* content = td_api::as<td_api::MessageText>(message_->content.get());
      content != nullptr && content->text) {
    FormattedTextLayout::Inputs in = FormattedTextLayout::inputsOf(content->text.get());
    in.style = {.size = kSponsoredBodySize, .colour = colours.incomingText};
    in.family = theme.fontFamily;
    in.textScale = theme.textScale;
    in.ambientSize = theme.typography.bodyMedium.size;
    in.textColour = colours.incomingText;
    in.linkColour = theme.scheme.primary;
    in.errorColour = theme.error;
    in.policy = std::move(policy);
    // An empty text gets no layout and takes no height, and hitAt and paint test text_ for null.
    if (!in.text.isEmpty()) {
      text_ = std::make_unique<FormattedTextLayout>(std::move(in));
      // The height added below depends on the lines, so the layout has to run first.
      text_->layout(std::max(1.0, textRight - innerLeft));
      textOrigin_ = QPointF(innerLeft, y);
      y += text_->height();
    }
  }
  buttonText_ = QString::fromStdString(message_->buttonText).toUpper();
  if (!buttonText_.isEmpty()) {
    y += 8;
    button_ = QRectF(innerLeft, y, textRight - innerLeft, kButtonHeight);
    y = button_.bottom();
  }
  // y counts from the top of the view and the frame starts at 4, so that 4 is taken off. With y at
  // 100 the frame is 106 high and ends at 110, and the view is 116 high.
  frame_ = QRectF(left, kRowTop, width, y + kSponsoredPadBottom - kRowTop);
  height_ = std::ceil(frame_.bottom() + kRowBottom);
}

// Takes a point in the view's own coordinates. The frame encloses the other parts, so it is tested
// last; earlier it would swallow their hits. A point outside it leaves the hit as it was created.
SponsoredBubble::Hit SponsoredBubble::hitAt(QPointF point) const {
  Hit hit;
  if (!report_.isEmpty() && report_.contains(point)) {
    hit.part = Part::Report;
  } else if (info_.contains(point)) {
    hit.part = Part::Info;
  } else if (!button_.isEmpty() && button_.contains(point)) {
    // The text layout counts from its own corner, so the point is shifted by textOrigin_, the same
    // offset paint uses.
    hit.part = Part::Button;
  } else if (const TextSpan* span = text_ != nullptr ? text_->tappableAt(point - textOrigin_) : nullptr) {
    hit.part = Part::Span;
    hit.span = span;
  } else if (frame_.contains(point)) {
    hit.part = Part::Bubble;
  }
  return hit;
}

QString SponsoredBubble::toolTipAt(QPointF point) const {
  // Tested in the order of hitAt, so the tip and the click agree on a shared edge.
  if (!report_.isEmpty() && report_.contains(point)) return texts_.report;
  if (info_.contains(point)) return texts_.about;
  return {};
}

void SponsoredBubble::paint(QPainter& p, QPointF origin, const Theme& theme) const {
  if (message_ == nullptr) return;
  const ChatColors& colours = chatColors(theme);
  const QColor bubble = colours.incomingBubble;
  const QColor accent = labelColour(theme, bubble);
  p.save();
  p.translate(origin);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(frame_, kRadius, kRadius);
  p.setPen(Qt::NoPen);
  // A faint shadow: the same shape one pixel lower in black at 20 of 255, about 8 %. It is drawn
  // before the bubble, which covers all but its lower edge.
  p.setBrush(QColor(0, 0, 0, 0x14));
  p.drawPath(shape.translated(0, 1));
  p.setBrush(bubble);
  p.drawPath(shape);
  // The bar is a plain rectangle, and the clip cuts it to the bubble's rounded corners. The inner
  // save and restore end the clip before the label is drawn.
  p.save();
  p.setClipPath(shape);
  p.fillRect(QRectF(frame_.left(), frame_.top(), kBar, frame_.height()), theme.scheme.primary);
  p.restore();

  p.setFont(labelFont_);
  p.setPen(accent);
  p.drawText(label_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(labelFont_).elidedText(texts_.label, Qt::ElideRight, label_.width()));
  const QColor meta = colours.incomingMeta;
  const auto iconBox = [](const QRectF& button) {
    return QRectF(button.center().x() - kIcon / 2, button.center().y() - kIcon / 2, kIcon, kIcon);
  };
  paintContentGlyph(p, kInfoGlyph, iconBox(info_), meta);
  if (!report_.isEmpty()) paintContentGlyph(p, kFlagGlyph, iconBox(report_), meta);
  if (!title_.isEmpty()) {
    p.setFont(titleFont_);
    p.setPen(colours.incomingText);
    p.drawText(title_, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title_text_);
  }
  if (text_ != nullptr) text_->paint(p, textOrigin_);
  if (!button_.isEmpty()) {
    p.setPen(QPen(withOpacity(accent, 0.6), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half a pixel, so the 1 pixel outline stays within the button's box.
    p.drawRoundedRect(button_.adjusted(0.5, 0.5, -0.5, -0.5), kSponsoredButtonRadius, kSponsoredButtonRadius);
    p.setFont(buttonFont_);
    p.setPen(accent);
    // The 10 on both sides is the 20 taken off in the elision; change them together.
    p.drawText(button_.adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(buttonFont_).elidedText(buttonText_, Qt::ElideRight, button_.width() - 20));
  }
  p.restore();
}

// ---- the button ---------------------------------------------------------------------------------

QCoro::Task<void> openSponsored(QWidget* context, ChatHistory& history,
                                std::shared_ptr<const td_api::SponsoredMessage> message) {
  if (message == nullptr) co_return;
  QPointer<QWidget> self(context);
  // Without a sponsor the address is empty: the click is still reported, and openSponsorLink then
  // returns without opening anything.
  const QString url = message->sponsor != nullptr ? QString::fromStdString(message->sponsor->url) : QString();
  // The request is made before the first wait: the history may be gone when it is answered.
  auto clicked = guard(context, [&] { return history.clickSponsored(*message); });
  // The outcome is not looked at, so the link is opened after a click that could not be reported,
  // too.
  co_await clicked;
  if (!isStillShown(self)) co_return;
  auto opening = openSponsorLink(self.data(), url);
  co_await opening;
}

// Only an http or https address with a host reaches openLink. Whatever else comes in ends here
// without a message to the user.
QCoro::Task<void> openSponsorLink(QWidget* context, QString url) {
  const QUrl address(url.trimmed(), QUrl::StrictMode);
  // Spaces around the address are dropped and the rest is parsed strictly. An address without a
  // scheme is given up, not completed.
  if (url.trimmed().isEmpty() || !address.isValid() || address.scheme().isEmpty()) co_return;
  const QString scheme = address.scheme().toLower();
  // Compared in lower case. A scheme such as tg or file ends here.
  if (scheme != u"http" && scheme != u"https") {
    // Only the scheme is logged, cut to 16 characters; the rest of the address stays out of the
    // log.
    debugLog("sponsored link refused: " + scheme.left(16).toStdString());
    co_return;
  }
  if (address.host().isEmpty()) co_return;
  auto opening = openLink(context, address.toString(QUrl::FullyEncoded));
  co_await opening;
}

// ---- the information dialog ---------------------------------------------------------------------

QString sponsoredInfoText(const td_api::SponsoredMessage& message, const Strings& strings) {
  // Collects just the parts that have text, the sponsor's before the additional information, so a
  // missing one leaves no stray blank lines. With neither, the result is the general text alone.
  QStringList parts;
  if (message.sponsor != nullptr && message.sponsor->info && !message.sponsor->info->empty()) {
    parts.append(QString::fromStdString(*message.sponsor->info));
  }
  if (!message.additionalInfo.empty()) parts.append(QString::fromStdString(message.additionalInfo));
  QString text = strings.t(u"ad_about_text");
  // A blank line sets the general text apart from the first part and the parts from each other.
  if (!parts.isEmpty()) text += QStringLiteral("\n\n") + parts.join(QStringLiteral("\n\n"));
  return text;
}

QCoro::Task<void> showSponsoredInfo(QWidget* context, std::shared_ptr<const td_api::SponsoredMessage> message) {
  if (message == nullptr) co_return;
  QPointer<QWidget> self(context);
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  // The text in a scrolling box: a sponsor's information may be long.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ad_about_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new Label(sponsoredInfoText(*message, strings));
  body->setObjectName(QStringLiteral("ad_about_text"));
  body->setWordWrap(true);
  // Markup in a sponsor's text is shown as characters and not interpreted.
  body->setTextFormat(Qt::PlainText);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->setFont(theme.font(theme.typography.bodyMedium));
  setInk(body, Ink::Secondary);
  scroll->setWidget(body);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget, which turns the background filling of its widget on.
  body->setAutoFillBackground(false);
  auto* card = new DialogCard(context, strings.t(u"ad_about_title"), QString(), scroll);
  // As tall as its text, up to a height that leaves the buttons in view.
  body->setMinimumWidth(280);
  scroll->setMaximumHeight(static_cast<int>(kInfoMaxHeight));
  // Measured after the font and the text are set. A text 200 high gives a minimum of 204 and needs
  // no scrolling; one of 500 gives 320 and scrolls.
  scroll->setMinimumHeight(std::min(static_cast<int>(kInfoMaxHeight), body->heightForWidth(300) + 4));
  QPushButton* more =
      card->addButton(strings.t(u"ad_learn_more"), [card] { openOutsideFrom(card, advertisingInfoPageUrl()); });
  more->setObjectName(QStringLiteral("ad_learn_more"));
  QPushButton* ok = card->addButton(strings.t(u"ok"), [card] { Navigator::close(card); });
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  // Waits until the dialog is closed. The result is not used, since the buttons do their work in
  // their own handlers.
  auto shown = showDialog<bool>(self.data(), card);
  co_await shown;
}

// ---- the report flow ----------------------------------------------------------------------------

namespace {

// One option of the report sheet: its text wrapped over as many lines as it needs, the whole
// row a button. Painted from the theme at paint time; owned by its sheet.
class ReportOptionRow final : public QAbstractButton {
 public:
  ReportOptionRow(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // Tells the layout that the height depends on the width, so a long option gets its extra
    // lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // Takes off the insets paintEvent uses, so the wrapping measured is the wrapping drawn. A text
  // 20 high gives 44 and is raised to 48; one of 60 gives 84.
  int heightForWidth(int width) const override {
    const QFontMetricsF metrics(font());
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, std::max(1, width - 2 * kInset), 1e6), Qt::TextWordWrap, text());
    return std::max(kMinHeight, static_cast<int>(std::ceil(bounds.height())) + 2 * kPadY);
  }
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  QSize minimumSizeHint() const override { return {120, kMinHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    // A pressed row gets the stronger tint, even while the pointer is over it.
    if (isDown() || underMouse()) p.fillRect(rect(), withOpacity(theme.text, isDown() ? 0.10 : 0.05));
    p.setFont(font());
    p.setPen(theme.text);
    p.drawText(QRectF(rect()).adjusted(kInset, kPadY, -kInset, -kPadY),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
  }

 private:
  static constexpr int kInset = 20;
  static constexpr int kPadY = 12;
  static constexpr int kMinHeight = 48;
};

// The sheet of one answer that asks for an option: the option's id when one was chosen.
QCoro::Task<std::optional<std::string>> chooseReportOption(QWidget* context,
                                                           const td_api::ReportSponsoredResultOptionRequired& asked) {
  // The theme reference is used only while the sheet is built, before the wait.
  const Theme& theme = themeOf(context);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("ad_report_sheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  auto* title = new Label(QString::fromStdString(asked.title), sheet);
  title->setObjectName(QStringLiteral("title"));
  title->setWordWrap(true);
  title->setFont(theme.font(theme.typography.titleMedium));
  title->setContentsMargins(20, 8, 20, 8);
  setInk(title, Ink::Title);
  column->addWidget(title);
  for (const auto& option : asked.options) {
    if (option == nullptr) continue;
    auto* row = new ReportOptionRow(QString::fromStdString(option->text), sheet);
    row->setObjectName(QStringLiteral("option"));
    row->setFont(theme.font(theme.typography.bodyLarge));
    // The id is copied into the handler, so a click does not depend on the answer object. The
    // sheet closes with a std::string, the type it is shown for below.
    QObject::connect(row, &QAbstractButton::clicked, sheet,
                     [sheet, id = option->id] { Navigator::close(sheet, std::string(id)); });
    column->addWidget(row);
  }
  auto shown = showBottomSheet<std::string>(context, sheet);
  co_return co_await shown;
}

}  // namespace

// The first request goes out with an empty option. While the answer asks for a choice, the chosen
// id is sent in the next round; any other answer is reported in a toast and ends the flow.
QCoro::Task<void> reportSponsored(QWidget* context, SponsoredReportSend send) {
  QPointer<QWidget> self(context);
  std::string option;
  // Only a choice raises the count, and the other paths return, so at most kMaxSponsoredReports
  // requests are sent.
  for (int count = 0; count < kMaxSponsoredReports;) {
    std::shared_ptr<const td_api::ReportSponsoredResult> result;
    std::exception_ptr failure;
    try {
      auto sent = send(option);
      result = co_await sent;
    } catch (const TdException&) {
      // Kept for later so that success and failure share the check below that the widget is still
      // shown. Exceptions of other types leave the coroutine.
      failure = std::current_exception();
    }
    if (!isStillShown(self)) co_return;
    if (failure) {
      showError(self.data(), failure);
      co_return;
    }
    const Strings strings = stringsOf(self.data());
    const td_api::TdObject* answer = result.get();
    if (const auto* asked = td_api::as<td_api::ReportSponsoredResultOptionRequired>(answer)) {
      // The options are passed by reference; `result` stays in this frame during the wait and
      // keeps them alive.
      auto choosing = chooseReportOption(self.data(), *asked);
      const std::optional<std::string> chosen = co_await choosing;
      // A sheet closed without a choice ends the report quietly.
      if (!chosen || !isStillShown(self)) co_return;
      option = *chosen;
      ++count;
      continue;
    }
    if (td_api::as<td_api::ReportSponsoredResultOk>(answer)) {
      showToast(self.data(), strings.t(u"ad_reported"));
    } else if (td_api::as<td_api::ReportSponsoredResultAdsHidden>(answer)) {
      showToast(self.data(), strings.t(u"ad_hidden"));
    } else if (td_api::as<td_api::ReportSponsoredResultPremiumRequired>(answer)) {
      showToast(self.data(), strings.t(u"ad_premium_required"));
    } else {
      // Covers an answer of any other kind, so the user still gets a reply.
      showToast(self.data(), strings.t(u"err_GENERIC"));
    }
    co_return;
  }
}

SponsoredReportSend chatSponsoredReport(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                        std::int64_t messageId) {
  // Binds the chat and the message, so the report flow needs to know only the option. The function
  // shares ownership of the account, which therefore lives as long as the function does.
  return [account = std::move(account), chatId,
          messageId](std::string optionId) -> QCoro::Task<std::shared_ptr<const td_api::ReportSponsoredResult>> {
    // The lambda hands on the task of send and is no coroutine itself, so its captures are not
    // read after it returns.
    return account->send(td_api::ReportChatSponsoredMessage(chatId, messageId, std::move(optionId)));
  };
}

}  // namespace norvel
