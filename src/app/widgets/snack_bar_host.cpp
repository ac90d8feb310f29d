/*
 * Shows notices one at a time over a window and reports how each ended. show() puts a notice in
 * the queue, showNext() moves the front one to current_ and starts its display time, and leave()
 * marks it as leaving, waits out the exit, completes it and calls showNext() again. A single
 * timer_ serves both the display and the exit, so starting one phase replaces the other's timer.
 * layoutNow() is the one source of geometry for painting, hit tests and the mouse mask.
 */
#include "app/widgets/snack_bar_host.h"

#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>

namespace norvel {

namespace {

QFont snackFont(const Theme& theme) { return theme.font(theme.snackBar.text); }
QFont actionFont(const Theme& theme) {
  QFont font = snackFont(theme);
  font.setWeight(QFont::DemiBold);
  return font;
}

constexpr int kPadH = 16;
constexpr int kPadV = 14;
constexpr int kActionPad = 8;

}  // namespace

SnackBarHost::SnackBarHost(QWidget* window, Clock& clock) : QWidget(window), clock_(clock) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("norvel.snackBarHost"));
  window->installEventFilter(this);
  follow();
  hide();
}

SnackBarHost::~SnackBarHost() {
  timer_.reset();
  // A notice already on its way out keeps the reason it was given, such as Action or Swipe; one
  // still on display counts as Removed.
  if (current_) current_->closed.complete(leaving_ ? leaveReason_ : SnackBarClosed::Removed);
  for (auto& notice : queue_) notice->closed.complete(SnackBarClosed::Removed);
}

Completion<SnackBarClosed> SnackBarHost::show(QString text, Clock::Duration duration) {
  return show(std::move(text), duration, SnackBarOptions{});
}

Completion<SnackBarClosed> SnackBarHost::show(QString text, Clock::Duration duration, SnackBarOptions options) {
  // Read here because options is moved into the notice before the flag is needed.
  const bool queue = options.queue;
  if (!options.kind.isEmpty()) {
    // The waiting notice of the same kind says something older: it never gets its turn.
    for (auto it = queue_.begin(); it != queue_.end();) {
      if ((*it)->options.kind == options.kind && (*it)->options.action.isEmpty()) {
        (*it)->closed.complete(SnackBarClosed::Removed);
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
  }
  auto notice = std::make_unique<Notice>(Notice{std::move(text), duration, std::move(options), {}});
  // Taken before the move below, after which notice is null.
  auto closed = notice->closed;
  queue_.push_back(std::move(notice));
  // An idle host shows the notice at once; otherwise the one on screen is cut short or, for a
  // queueing notice, shortened. If that one is already leaving, nothing is needed, as the end of
  // its exit calls showNext(). The order stays first in, first out: with A on screen and B
  // waiting, a C that does not queue ends A, but B still comes before C.
  if (!current_) {
    showNext();
  } else if (!leaving_ && !queue) {
    leave(SnackBarClosed::Hidden);
  } else if (!leaving_) {
    hurry();
  }
  return closed;
}

QString SnackBarHost::currentText() const { return current_ ? current_->text : QString(); }

QString SnackBarHost::currentAction() const { return current_ ? current_->options.action : QString(); }

QRect SnackBarHost::cardRect() const { return layoutNow().card; }

QRect SnackBarHost::actionRect() const { return layoutNow().action; }

void SnackBarHost::pressAction() {
  if (current_ && !leaving_ && !current_->options.action.isEmpty()) leave(SnackBarClosed::Action);
}

void SnackBarHost::swipeAway() {
  if (current_ && !leaving_) leave(SnackBarClosed::Swipe);
}

// Computed afresh from the host's size, the theme and the notice. With a host 400 px wide and an
// inset of 10 the card is 380 wide and plain text gets 380 - 32 = 348. An action label of 60 px
// makes a button of 60 + 16 = 76 and leaves the text 380 - 32 - 76 - 8 = 264.
SnackBarHost::Layout SnackBarHost::layoutNow() const {
  if (!current_) return {};
  const Theme& theme = themeOf(this);
  const int inset = theme.snackBar.inset;
  const int width = std::max(0, this->width() - 2 * inset);
  int actionWidth = 0;
  int actionHeight = 0;
  if (!current_->options.action.isEmpty()) {
    const QFontMetrics metrics(actionFont(theme));
    // A long action label may take at most half the card, so the text keeps room; paintEvent then
    // shortens the label.
    actionWidth = std::min(metrics.horizontalAdvance(current_->options.action) + 2 * kActionPad, width / 2);
    actionHeight = metrics.height() + 2 * kActionPad;
  }
  const int textWidth = std::max(1, width - 2 * kPadH - (actionWidth > 0 ? actionWidth + kActionPad : 0));
  // The large height lets the text wrap freely; the height it comes to is the part used.
  const QRect bounds =
      QFontMetrics(snackFont(theme)).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, current_->text);
  // The button may reach into the card's vertical padding: a 20-px font makes it 36 high but asks
  // for 28 inside, so a one-line card is 28 + 28 = 56 high.
  const int inner = std::max(bounds.height(), actionHeight - kActionPad);
  const int height = inner + 2 * kPadV;
  Layout out;
  // Anchored at the bottom, so more lines grow the card upwards.
  out.card = QRect(inset, this->height() - inset - height, width, height);
  out.text = QRect(out.card.left() + kPadH, out.card.top() + kPadV, textWidth, inner);
  if (actionWidth > 0) {
    out.action = QRect(out.card.right() - kPadH + kActionPad - actionWidth, out.card.center().y() - actionHeight / 2,
                       actionWidth, actionHeight);
  }
  return out;
}

void SnackBarHost::updateMouse() {
  // Only a notice with a button takes the mouse, and then only on its card: the rest of the
  // window stays reachable under the host.
  const bool takes = current_ && !leaving_ && !current_->options.action.isEmpty();
  setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
  if (takes) {
    setMask(QRegion(layoutNow().card));
  } else {
    clearMask();
    // A drag under way ends with its notice; otherwise its offset would carry over to the next
    // one.
    pressAt_.reset();
    dragX_ = 0;
  }
}

void SnackBarHost::mousePressEvent(QMouseEvent* event) {
  // An ignored press goes on to the window below.
  if (!current_ || leaving_ || !layoutNow().card.contains(event->position().toPoint())) {
    event->ignore();
    return;
  }
  pressAt_ = event->position().toPoint();
  dragX_ = 0;
  event->accept();
}

void SnackBarHost::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_) return;
  dragX_ = event->position().toPoint().x() - pressAt_->x();
  update();
}

void SnackBarHost::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressAt_) return;
  const QPoint start = *pressAt_;
  const int dragged = event->position().toPoint().x() - start.x();
  pressAt_.reset();
  dragX_ = 0;
  const Layout layout = layoutNow();
  // A drag of a third of the card, to either side, dismisses it: at a width of 380 that takes 127
  // px, as 126 * 3 = 378 falls short. A press that moved less than 8 px and both began and ended
  // on the button counts as a click; anything else lets the card jump back.
  if (std::abs(dragged) * 3 >= layout.card.width()) {
    swipeAway();
  } else if (std::abs(dragged) < 8 && layout.action.contains(start) &&
             layout.action.contains(event->position().toPoint())) {
    pressAction();
  }
  update();
}

bool SnackBarHost::currentIsLeaving() const { return current_ && leaving_; }

void SnackBarHost::showNext() {
  if (queue_.empty()) {
    hide();
    return;
  }
  current_ = std::move(queue_.front());
  queue_.pop_front();
  leaving_ = false;
  shownAt_ = clock_.now();
  Clock::Duration duration = current_->duration;
  // Others already wait, so a plain notice of 4000 ms gets 1500, while one of 1000 keeps its 1000.
  // A notice with an action keeps its full time.
  if (!queue_.empty() && current_->options.action.isEmpty()) duration = std::min(duration, kWaitedDuration);
  dueAt_ = shownAt_ + duration;
  timer_ = clock_.singleShot(duration, this, [this] { leave(SnackBarClosed::Timeout); });
  follow();
  updateMouse();
  // Qualified because the show() overloads of this class hide the one of QWidget.
  QWidget::show();
  // Widgets added to the window since then would otherwise lie over the card.
  raise();
  update();
  Q_EMIT noticeShown(current_->text);
}

// The limit counts from when the notice came. If a 4000-ms notice has been up for 600 ms, 900
// remain; after 2000 ms the limit has passed and the wait is clamped to 0. A notice due sooner
// anyway, or already shortened, is left alone.
void SnackBarHost::hurry() {
  if (!current_ || leaving_ || !current_->options.action.isEmpty()) return;
  const Clock::TimePoint due = shownAt_ + kWaitedDuration;
  if (due >= dueAt_) return;
  dueAt_ = due;
  const auto left = std::max(Clock::Duration(0), std::chrono::duration_cast<Clock::Duration>(due - clock_.now()));
  timer_ = clock_.singleShot(left, this, [this] { leave(SnackBarClosed::Timeout); });
}

void SnackBarHost::leave(SnackBarClosed reason) {
  // The first reason wins: a timeout or a swipe during the exit changes nothing.
  if (!current_ || leaving_) return;
  leaving_ = true;
  leaveReason_ = reason;
  updateMouse();
  update();
  // The notice stays current through the exit, so it is still painted and a show() in that time
  // merely queues.
  timer_ = clock_.singleShot(kExitTime, this, [this] {
    auto done = std::move(current_);
    leaving_ = false;
    done->closed.complete(leaveReason_);
    showNext();
  });
}

void SnackBarHost::follow() {
  if (QWidget* window = parentWidget()) setGeometry(window->rect());
  // The mask follows the card, whose place depends on the geometry just set.
  updateMouse();
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) follow();
  return QWidget::eventFilter(watched, event);
}

void SnackBarHost::paintEvent(QPaintEvent*) {
  if (!current_) return;
  const Theme& theme = themeOf(this);
  const Layout layout = layoutNow();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(dragX_, 0);
  // The exit is a fixed half opacity, not a gradual fade.
  if (leaving_) p.setOpacity(0.5);
  QPainterPath path;
  path.addRoundedRect(QRectF(layout.card), theme.snackBar.radius, theme.snackBar.radius);
  p.fillPath(path, theme.snackBar.background);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  p.setFont(snackFont(theme));
  p.setPen(theme.snackBar.text.color);
  p.drawText(QRectF(layout.text), current_->text, option);
  if (!layout.action.isEmpty()) {
    const QFont font = actionFont(theme);
    p.setFont(font);
    p.setPen(readableAccent(theme, theme.snackBar.background));
    const QString label =
        QFontMetrics(font).elidedText(current_->options.action, Qt::ElideRight, layout.action.width() - 2 * kActionPad);
    p.drawText(layout.action, Qt::AlignCenter | Qt::TextSingleLine, label);
  }
}

}  // namespace norvel
