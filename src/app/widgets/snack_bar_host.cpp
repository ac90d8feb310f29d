#include "app/widgets/snack_bar_host.h"

#include "app/widgets/app_scope.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace norvel {

namespace {

QFont snackFont(const UiTheme& theme) { return theme.font(theme.snackBar.text); }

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
  if (current_) current_->closed.complete(leaving_ ? leaveReason_ : SnackBarClosed::Removed);
  for (auto& notice : queue_) notice->closed.complete(SnackBarClosed::Removed);
}

Completion<SnackBarClosed> SnackBarHost::show(QString text, Clock::Duration duration) {
  auto notice = std::make_unique<Notice>(Notice{std::move(text), duration, {}});
  auto closed = notice->closed;
  queue_.push_back(std::move(notice));
  if (!current_) {
    showNext();
  } else if (!leaving_) {
    leave(SnackBarClosed::Hidden);
  }
  return closed;
}

QString SnackBarHost::currentText() const { return current_ ? current_->text : QString(); }

bool SnackBarHost::currentIsLeaving() const { return current_ && leaving_; }

void SnackBarHost::showNext() {
  if (queue_.empty()) {
    hide();
    return;
  }
  current_ = std::move(queue_.front());
  queue_.pop_front();
  leaving_ = false;
  timer_ = clock_.singleShot(current_->duration, this, [this] { leave(SnackBarClosed::Timeout); });
  follow();
  QWidget::show();
  raise();
  update();
}

void SnackBarHost::leave(SnackBarClosed reason) {
  if (!current_ || leaving_) return;
  leaving_ = true;
  leaveReason_ = reason;
  update();
  timer_ = clock_.singleShot(kExitTime, this, [this] {
    auto done = std::move(current_);
    leaving_ = false;
    done->closed.complete(leaveReason_);
    showNext();
  });
}

void SnackBarHost::follow() {
  if (QWidget* window = parentWidget()) setGeometry(window->rect());
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) follow();
  return QWidget::eventFilter(watched, event);
}

void SnackBarHost::paintEvent(QPaintEvent*) {
  if (!current_) return;
  const UiTheme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = snackFont(theme);
  p.setFont(font);
  const int inset = theme.snackBar.inset;
  const int padH = 16, padV = 14;
  const int width = std::max(0, this->width() - 2 * inset);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  const QRect textBounds = p.fontMetrics().boundingRect(QRect(0, 0, width - 2 * padH, 10000),
                                                        Qt::TextWordWrap, current_->text);
  const int height = textBounds.height() + 2 * padV;
  const QRectF card(inset, this->height() - inset - height, width, height);
  if (leaving_) p.setOpacity(0.5);
  QPainterPath path;
  path.addRoundedRect(card, theme.snackBar.radius, theme.snackBar.radius);
  p.fillPath(path, theme.snackBar.background);
  p.setPen(theme.snackBar.text.color);
  p.drawText(card.adjusted(padH, padV, -padH, -padV), current_->text, option);
}

}  // namespace norvel
