/*
 * Lays out a checklist once, in the constructor, then paints it and answers taps from the stored
 * rows. Row rectangles are relative to the view's top left corner, so painting and tapping must be
 * given the same box for a tap to meet the row the user sees. A tap changes nothing in the view:
 * it starts a request to mark the task, and the rows keep the state they were built with.
 */
#include "app/features/messages/checklist_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/messages/media_host.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// The constructor measures with these sizes and paint draws with them, so a size or font changed
// in one must change in the other, or texts leave their rows.
constexpr double kChecklistViewTitleSize = 15.5;
constexpr double kChecklistViewLabelSize = 12.5;
constexpr double kTaskSize = 14;
constexpr double kChecklistViewNameSize = 12;
constexpr double kChecklistViewMarkSize = 20;
constexpr double kChecklistViewMarkGap = 10;
constexpr double kChecklistViewRowPad = 6;
constexpr double kChecklistViewSectionGap = 8;

// Takes its arguments by value because the request may outlive the view that started it; the
// QPointer turns null if the widget is destroyed.
QCoro::Task<void> markTask(QPointer<QWidget> context, std::shared_ptr<TelegramAccount> account,
                           std::shared_ptr<const td_api::Message> message, std::int64_t taskId, bool done) {
  // The lambda refers to this coroutine's own parameters. Awaiting the result here keeps the
  // frame, and so those parameters, alive until the marking ends.
  auto marking = guard(context.data(), [&] { return ChatActions::markChecklistTask(*account, message, taskId, done); });
  co_await marking;
}

}  // namespace

ChecklistView::ChecklistView(std::shared_ptr<const td_api::Message> message,
                             std::shared_ptr<const td_api::Checklist> checklist, double maxWidth,
                             const MediaContext& context, const Theme& theme)
    : message_(std::move(message)), checklist_(std::move(checklist)) {
  if (checklist_ == nullptr) return;
  width_ = std::min(kWidth, std::max(1.0, maxWidth));
  int done = 0;
  // A null task counts as not done but stays in the total: one done, one open and one null task
  // give 1 of 3.
  for (const auto& task : checklist_->tasks) done += task != nullptr && task->completionDate > 0;
  progress_ =
      context.strings.t(u"checklist_progress", {{QStringLiteral("done"), QString::number(done)},
                                                {QStringLiteral("total"), QString::number(checklist_->tasks.size())}});
  title_ = WrappedText::of(plainText(checklist_->title.get()), theme.font(kChecklistViewTitleSize, 600), width_);
  const QFontMetricsF label(theme.font(kChecklistViewLabelSize));
  const QFontMetricsF name(theme.font(kChecklistViewNameSize));
  // The rows start below the title, a gap of 2, the progress line and half a section gap. Paint
  // places the progress line by the same title height and gap of 2.
  double y = title_.height() + 2 + std::ceil(label.height()) + kChecklistViewSectionGap / 2;
  const double room = std::max(1.0, width_ - kChecklistViewMarkSize - kChecklistViewMarkGap);
  const QFont taskFont = theme.font(kTaskSize);
  for (const auto& task : checklist_->tasks) {
    Row row;
    // A null task still gets an empty row, so a row's index equals its task's index in the
    // checklist.
    row.text = WrappedText::of(task != nullptr ? plainText(task->text.get()) : QString(), taskFont, room);
    if (task != nullptr) {
      row.id = task->id;
      row.done = task->completionDate > 0;
      // The completer is kept only for a done task in a list that others can mark; this pointer
      // alone decides whether the row has a name line.
      if (checklist_->othersCanMarkTasksAsDone && row.done) row.completer = task->completedBy;
    }
    // The row is at least as high as its mark. A text 17 high gives 20, or 32 with a name line of
    // 15; with the padding of 6 above and below, the row takes 32 or 44.
    double height = std::max(kChecklistViewMarkSize, row.text.height());
    if (row.completer != nullptr)
      height = std::max(kChecklistViewMarkSize, row.text.height() + std::ceil(name.height()));
    // Rows touch without a gap, their padding included, so a tap between two tasks still meets one
    // of them.
    row.rect = QRectF(0, y, width_, kChecklistViewRowPad + height + kChecklistViewRowPad);
    y += row.rect.height();
    rows_.push_back(std::move(row));
  }
  size_ = QSizeF(width_, std::ceil(y + kChecklistViewRowPad / 2));
}

// An index outside the rows gives an empty rectangle.
QRectF ChecklistView::rowRect(int index) const {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(index)].rect;
}

bool ChecklistView::showsCompleter(int index) const {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
  return rows_[static_cast<std::size_t>(index)].completer != nullptr;
}

void ChecklistView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  if (checklist_ == nullptr) return;
  const BubbleInk ink = BubbleInk::of(theme, message_ != nullptr && message_->isOutgoing);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF origin = box.topLeft();
  title_.paint(p, origin, width_, ink.text);
  const QFont labelFont = theme.font(kChecklistViewLabelSize);
  const QFontMetricsF label(labelFont);
  p.setFont(labelFont);
  p.setPen(ink.hint);
  p.drawText(QRectF(origin.x(), origin.y() + title_.height() + 2, width_, std::ceil(label.height())),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             label.elidedText(progress_, Qt::ElideRight, width_));
  std::shared_ptr<TelegramAccount> account;
  if (host != nullptr) {
    try {
      account = host->container().read(accountProvider);
    } catch (const std::exception&) {
      // Painted without an account (a picture of the bubble): no names under the tasks.
    }
  }
  const QFont nameFont = theme.font(kChecklistViewNameSize);
  const QFontMetricsF name(nameFont);
  const double room = std::max(1.0, width_ - kChecklistViewMarkSize - kChecklistViewMarkGap);
  for (const Row& row : rows_) {
    const QRectF r = row.rect.translated(origin);
    const double top = r.top() + kChecklistViewRowPad;
    // A text without a line height, such as that of a null task, falls back to the mark's size,
    // which makes both offsets below zero.
    const double firstLine = row.text.lineHeight > 0 ? row.text.lineHeight : kChecklistViewMarkSize;
    // Centres the mark and the first text line on each other by moving down the smaller one. A
    // line of 17 moves the text by 1.5 and leaves the mark; a line of 26 moves the mark by 3 and
    // leaves the text.
    const double markTop = top + std::max(0.0, (firstLine - kChecklistViewMarkSize) / 2);
    if (row.done) {
      paintContentGlyph(p, content_glyph::kCheckCircle,
                        QRectF(r.left(), markTop, kChecklistViewMarkSize, kChecklistViewMarkSize), ink.accent);
    } else {
      paintContentGlyph(p, content_glyph::kRadioUnchecked,
                        QRectF(r.left(), markTop, kChecklistViewMarkSize, kChecklistViewMarkSize), ink.hint);
    }
    const double textLeft = r.left() + kChecklistViewMarkSize + kChecklistViewMarkGap;
    const double textTop = top + std::max(0.0, (kChecklistViewMarkSize - firstLine) / 2);
    row.text.paint(p, QPointF(textLeft, textTop), room, row.done ? ink.hint : ink.text, row.done);
    if (row.completer != nullptr) {
      // Without an account the name is blank, but its line keeps the room the constructor
      // reserved, so the layout does not shift.
      const QString who =
          account != nullptr ? QString::fromStdString(account->senderName(row.completer.get())) : QString();
      p.setFont(nameFont);
      p.setPen(ink.hint);
      p.drawText(QRectF(textLeft, textTop + row.text.height(), room, std::ceil(name.height())),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name.elidedText(who, Qt::ElideRight, room));
    }
  }
  p.restore();
}

// Returns true when the tap is used up here, and false when it is left to the caller: no checklist
// or message, no row under the point, or no right to mark.
bool ChecklistView::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  if (checklist_ == nullptr || message_ == nullptr) return false;
  const QPointF inView = at - box.topLeft();
  // QRectF counts its edges as inside, so a tap exactly on the border of two rows goes to the
  // upper one, found first.
  const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.rect.contains(inView); });
  if (row == rows_.end()) return false;
  // Without the right to mark tasks the rows do not react; the tap is the bubble's.
  if (!checklist_->canMarkTasksAsDone) return false;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = host.container().read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("checklist: no account: ") + e.what());
    // The tap met a row that can be marked, so it counts as handled even though no request can be
    // sent.
    return true;
  }
  if (account == nullptr) return true;
  // Asks for the opposite of the state the row was built with. A second tap on this same view
  // therefore repeats the request instead of undoing it.
  spawn(markTask(QPointer<QWidget>(context), std::move(account), message_, row->id, !row->done), "mark a task");
  return true;
}

}  // namespace norvel
