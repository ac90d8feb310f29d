/*
 * Runs the conversation that reports a chat: TDLib's answer to one ReportChat request decides the
 * next step, and the option id and text gathered so far go out with the following request. A list
 * of reasons opens a bottom sheet, a wanted text opens a dialog with a bounded field. Both hand
 * their value back by closing with a std::any, which the awaiting coroutine receives as an
 * optional. After each wait the loop checks that the view is still shown before it opens anything
 * else on it.
 */
#include "app/features/chat/report_chat.h"

#include "app/core/tdlib/td_client.h"
#include "app/features/chat/message_glyphs.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <exception>

namespace norvel {

using namespace td_api;

namespace {

// One reason of the options' sheet: its text, cut with an ellipsis, and a chevron at the end.
// Painted from the theme at paint time.
class OptionRow final : public QAbstractButton {
 public:
  OptionRow(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setObjectName(QStringLiteral("option"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(SheetRow::kHeight);
  }
  QSize sizeHint() const override { return {320, SheetRow::kHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A press takes precedence over hover and focus, so only one tint is laid under the text.
    if (isDown()) {
      p.fillRect(rect(), withOpacity(theme.text, 0.08));
    } else if (underMouse() || hasFocus()) {
      p.fillRect(rect(), withOpacity(theme.text, 0.04));
    }
    constexpr int kInset = 20;
    constexpr int kChevron = 20;
    paintGlyph(p, MessageGlyph::ChevronRight,
               QRectF(width() - kInset - kChevron, (height() - kChevron) / 2.0, kChevron, kChevron), theme.hint);
    p.setFont(theme.font(15));
    p.setPen(theme.text);
    // The text keeps clear of both insets, the chevron and a gap of 8: a row 320 wide leaves 320 -
    // 40 - 20 - 8 = 252. The lower bound of 0 keeps a very narrow row from giving a negative
    // width.
    const QRect box(kInset, 0, std::max(0, width() - 2 * kInset - kChevron - 8), height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
  }
  // The hover tint is read from underMouse() while painting, so entering and leaving must each ask
  // for a repaint.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }
};

// The options' sheet: the title, then one row per option with a chevron; closes with the
// option's id.
QCoro::Task<std::optional<std::string>> pickReportOption(QWidget* context,
                                                         const ReportChatResultOptionRequired& asked) {
  const Theme& theme = themeOf(context);
  auto* sheet = new ScrollSheet(QStringLiteral("report_options"));
  auto* title = new Label(QString::fromStdString(asked.title), sheet->body());
  title->setObjectName(QStringLiteral("title"));
  title->setWordWrap(true);
  title->setContentsMargins(16, 0, 16, 8);
  title->setFont(theme.font(theme.typography.titleMedium));
  setInk(title, Ink::Title);
  sheet->addWidget(title);
  for (const auto& option : asked.options) {
    if (!option) continue;
    auto* row = new OptionRow(QString::fromStdString(option->text), sheet->body());
    const std::string id = option->id;
    // The handler owns a copy of the id. The std::any holds a std::string, the type named in
    // showBottomSheet below.
    QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, id] { Navigator::close(sheet, std::any(id)); });
    sheet->addWidget(row);
  }
  auto showing = showBottomSheet<std::string>(context, sheet);
  co_return co_await showing;
}

// A text field that shows 2 lines at least, grows to 4 and then scrolls.
class DetailsField final : public QPlainTextEdit {
 public:
  explicit DetailsField(QWidget* parent = nullptr) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("field"));
    setTabChangesFocus(true);
    setLook(this, Look::DialogField);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      // Typed or pasted beyond the limit: the end goes, the cursor stays at the end.
      const QString text = toPlainText();
      if (text.size() > kReportDetailsLimit) {
        // setPlainText() emits textChanged again, so this handler runs nested once. A paste that
        // makes 1030 UTF-16 units is cut to 1024, and the nested run finds 1024 and cuts nothing.
        setPlainText(text.left(kReportDetailsLimit));
        moveCursor(QTextCursor::End);
      }
      // The number of lines may have changed, so the layout has to ask sizeHint() again.
      updateGeometry();
    });
  }
  QSize sizeHint() const override {
    const int line = fontMetrics().lineSpacing();
    // A plain text document reports its height in lines, not pixels. One line counts as 2 and
    // seven count as 4; with a spacing of 18, three lines give 54 plus the frame.
    const int lines = std::clamp(static_cast<int>(document()->size().height()), 2, 4);
    const int frame = 2 * (frameWidth() + static_cast<int>(document()->documentMargin())) + 4;
    return {280, lines * line + frame};
  }
  QSize minimumSizeHint() const override { return {120, 2 * fontMetrics().lineSpacing() + 12}; }
};

}  // namespace

QCoro::Task<std::optional<QString>> askReportDetails(QWidget* context, bool optional) {
  const Strings strings = stringsOf(context);
  auto* field = new DetailsField;
  field->setPlaceholderText(strings.t(optional ? u"report_details_optional" : u"report_details_hint"));
  auto* card = new DialogCard(context, strings.t(u"report_details"), QString(), field);
  card->setObjectName(QStringLiteral("report_details"));
  // Closing without a value yields an empty optional, which reportChat() takes as the end of the
  // report.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); })->setObjectName(QStringLiteral("cancel"));
  QPushButton* send = card->addButton(strings.t(u"send"), [card, field, optional] {
    const QString text = field->toPlainText().trimmed();
    // A required text: the press does nothing until there is one.
    if (text.isEmpty() && !optional) return;
    // An optional text may be empty here, yet it is still a value, so the caller goes on instead
    // of stopping as it does after a cancel.
    Navigator::close(card, std::any(text));
  });
  send->setObjectName(QStringLiteral("confirm"));
  send->setDefault(true);
  field->setFocus();
  auto shown = showDialog<QString>(context, card);
  co_return co_await shown;
}

QCoro::Task<void> reportChat(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId,
                             std::vector<MessageId> messageIds) {
  // Turns null if the widget is destroyed during a wait, where the raw pointer would dangle.
  QPointer<QWidget> view(context);
  if (!account) co_return;
  const Strings strings = stringsOf(context);
  std::string optionId;
  std::string text;
  // One round per request. For example, the first goes out with an empty option and text and
  // brings reasons, the second carries the chosen id and brings a wish for text, the third carries
  // both.
  for (int sent = 0; sent < kReportRequestLimit; ++sent) {
    std::shared_ptr<const ReportChatResult> result;
    try {
      auto reporting = account->send(ReportChat(chatId.value(), optionId, valuesOf(messageIds), text));
      result = co_await reporting;
    } catch (const TdException&) {
      if (isStillShown(view)) showError(view, std::current_exception());
      co_return;
    }
    if (!isStillShown(view) || !result) co_return;
    if (const auto* options = td_api::as<ReportChatResultOptionRequired>(result.get())) {
      auto picking = pickReportOption(view, *options);
      const std::optional<std::string> chosen = co_await picking;
      if (!chosen || !isStillShown(view)) co_return;
      // Replaces the earlier id, so with nested lists the next request names the latest choice.
      optionId = *chosen;
    } else if (const auto* details = td_api::as<ReportChatResultTextRequired>(result.get())) {
      // The id to send with the text comes from this answer, not from the last sheet.
      optionId = details->optionId;
      auto asking = askReportDetails(view, details->isOptional.value_or(false));
      const std::optional<QString> entered = co_await asking;
      if (!entered || !isStillShown(view)) co_return;
      text = entered->toStdString();
    } else if (td_api::is<ReportChatResultOk>(result.get())) {
      showToast(view, strings.t(u"report_sent"));
      co_return;
    } else if (td_api::is<ReportChatResultMessagesRequired>(result.get())) {
      showToast(view, strings.t(u"report_pick_messages"));
      co_return;
    } else {
      co_return;
    }
  }
  // Six requests without a final answer: the network keeps asking, the report ends here.
}

}  // namespace norvel
