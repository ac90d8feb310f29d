/*
 * Shows one chat's pending bot message as a strip with a turning arc, a shortened text and a stop
 * button. A change of the account's pendingRevision runs refresh(), which looks the chat's entry
 * up again and then either hides the strip or fills the label and the button. The timer advances
 * the angle that paintEvent() draws, and the show and hide events start and stop it. The draft id
 * stored by refresh() is what stopWriting() sends, so both must follow the same entry.
 */
#include "app/features/chat/pending_bot_message_bar.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

namespace norvel {

using namespace td_api;

namespace {

constexpr int kSpinner = 20;
constexpr int kPendingBotMessageBarInset = 12;

// The label's text cut to three lines at its width, the last one ending in an ellipsis.
class ThreeLineLabel final : public Label {
 public:
  explicit ThreeLineLabel(QWidget* parent) : Label(parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  // Keeps the whole text apart from the displayed one, so that a wider label can show more of it
  // again.
  void setFullText(const QString& text) {
    full_ = text;
    relayout();
  }
  const QString& fullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    relayout();
  }

 private:
  // Breaks the full text at the current width and writes the pieces back joined by hard line
  // breaks. It has to run on a new text as well as on a resize, since either one moves the break
  // positions.
  void relayout() {
    // A label not yet laid out can have no width; at least 1 keeps the line width positive.
    const int width = std::max(1, contentsRect().width());
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString out;
    for (int line = 0; line < 3; ++line) {
      QTextLine next = layout.createLine();
      if (!next.isValid()) break;
      next.setLineWidth(width);
      QString part = full_.mid(next.textStart(), next.textLength());
      // Text left over after the third line: everything from that line's start is folded to single
      // spaces and elided as one line, so the ellipsis stands at the label's edge.
      if (line == 2 && next.textStart() + next.textLength() < full_.size()) {
        part = fontMetrics().elidedText(full_.mid(next.textStart()).simplified(), Qt::ElideRight, width);
      }
      out += (line > 0 && !out.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QString()) + part.trimmed();
    }
    layout.endLayout();
    // A new text can make the layout resize the label, which leads back here; skipping an equal
    // text ends that round.
    if (out != text()) setText(out);
  }
  QString full_;
};

}  // namespace

PendingBotMessageBar::PendingBotMessageBar(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                           QWidget* parent)
    : QWidget(parent), account_(std::move(account)), chatId_(chatId) {
  setObjectName(QStringLiteral("pending_bot_message_bar"));
  auto* row = new QHBoxLayout(this);
  // The left margin of 12 + 20 + 12 = 44 px keeps the label clear of the spinner, which is painted
  // and is no item of this row.
  row->setContentsMargins(kPendingBotMessageBarInset + kSpinner + kPendingBotMessageBarInset, 6, 8, 6);
  row->setSpacing(8);
  auto* label = new ThreeLineLabel(this);
  label->setObjectName(QStringLiteral("text"));
  setInk(label, Ink::Text);
  text_ = label;
  row->addWidget(label, 1);
  auto* stop = new QPushButton(this);
  stop->setObjectName(QStringLiteral("stop"));
  setLook(stop, Look::TextButton);
  stop->setCursor(Qt::PointingHandCursor);
  connect(stop, &QPushButton::clicked, this, [this] { spawn(stopWriting(), "stop pending message"); });
  stop_ = stop;
  row->addWidget(stop, 0, Qt::AlignVCenter);
  // A step of 12 degrees every 40 ms makes a full turn in 30 steps, or 1.2 seconds.
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 12) % 360;
    // Repaints just the spinner's square, not the whole strip, 25 times a second.
    update(QRect(kPendingBotMessageBarInset, (height() - kSpinner) / 2, kSpinner, kSpinner));
  });
  if (account_) revision_ = account_->pendingRevision.listen(this, [this](const std::int64_t&) { refresh(); });
  refresh();
}

// The cast holds because the constructor sets text_ to a ThreeLineLabel. The result is the uncut
// text, not the three lines on screen.
QString PendingBotMessageBar::text() const { return static_cast<ThreeLineLabel*>(text_)->fullText(); }

void PendingBotMessageBar::refresh() {
  const auto* entry = account_ ? account_->pendingMessages.find(chatId_) : nullptr;
  // Shares ownership of the update, so it stays alive while the fields below are read from it.
  const std::shared_ptr<const UpdatePendingMessage> pending = entry ? *entry : nullptr;
  if (!pending) {
    // With the id at 0, stopWriting() returns without sending anything.
    draftId_ = 0;
    timer_.stop();
    setVisible(false);
    updateGeometry();
    return;
  }
  const Strings strings = stringsOf(this);
  draftId_ = pending->draftId;
  QString text;
  if (const auto* content = td_api::as<MessageText>(pending->content.get()); content && content->text) {
    text = QString::fromStdString(content->text->text);
  }
  // Content that is not a text message, or a text of blanks alone, shows the "bot_writing" string
  // instead.
  if (text.trimmed().isEmpty()) text = strings.t(u"bot_writing");
  static_cast<ThreeLineLabel*>(text_)->setFullText(text);
  stop_->setText(strings.t(u"stop"));
  stop_->setVisible(pending->canStop);
  setVisible(true);
  // Under a hidden parent isVisible() is still false here; showEvent() then starts the timer once
  // the strip really appears.
  if (isVisible() && !timer_.isActive()) timer_.start();
  updateGeometry();
  update();
}

QSize PendingBotMessageBar::sizeHint() const {
  if (!account_ || account_->pendingMessages.find(chatId_) == nullptr) return {0, 0};
  return QWidget::sizeHint();
}

void PendingBotMessageBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start();
}

void PendingBotMessageBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

void PendingBotMessageBar::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor background =
      theme.scheme.surfaceContainerHighest.isValid() ? theme.scheme.surfaceContainerHighest : theme.page;
  p.fillRect(rect(), background);
  // The indeterminate spinner: a quarter-circle arc of stroke 2 turning round.
  const QRectF box(kPendingBotMessageBarInset + 1, (height() - kSpinner) / 2.0 + 1, kSpinner - 2, kSpinner - 2);
  // The box is inset by 1 px, half of the stroke of 2, so the arc stays inside the 20 px square
  // that the timer repaints.
  paintBusyArc(p, box, readableAccent(theme, background), 2, angle_, 100);
}

// Copies the account and both ids into the coroutine's frame before the request, so a refresh() to
// another draft in the meantime does not change what is asked. The lambda's references point at
// these copies, which live until the request has ended.
QCoro::Task<void> PendingBotMessageBar::stopWriting() {
  std::shared_ptr<TelegramAccount> account = account_;
  if (!account || draftId_ == 0) co_return;
  const std::int64_t chatId = chatId_;
  const std::int64_t draftId = draftId_;
  // The bar changes when TDLib's next update changes the pending messages.
  auto stopping = guard(this, [&] { return account->send(StopPendingMessage(chatId, draftId)); });
  co_await stopping;
}

}  // namespace norvel
