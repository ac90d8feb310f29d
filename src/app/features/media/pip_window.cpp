/*
 * Keeps a widget playing in a small frameless window that stays on top, opened in the lower right
 * corner of the screen. Close button, Escape and the window system all lead to closeEvent, which
 * reports through onClosed; the destructor reports too, and a flag keeps that to one call.
 * Dragging is left to the window system first, with a fallback that moves the window by hand.
 */
#include "app/features/media/pip_window.h"

#include "app/core/async/unhandled.h"
#include "app/features/media/photo_viewer.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/ui_theme.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QWindow>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kButton = 36;
constexpr int kButtonGap = 6;

}  // namespace

// Keeps the video's shape at the fixed opening width, rounded to the nearest pixel: 1920x1080
// gives a ratio of 0.5625. A size with a zero or negative side counts as 16:9.
QSize PipWindow::openingSize(QSize videoSize) {
  const double ratio =
      videoSize.width() > 0 && videoSize.height() > 0 ? double(videoSize.height()) / videoSize.width() : 9.0 / 16.0;
  return {kWidth, std::max(kMinHeight, static_cast<int>(kWidth * ratio + 0.5))};
}

PipWindow::PipWindow(QWidget* content, QSize videoSize, const QWidget* near)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), content_(content) {
  setObjectName(QStringLiteral("pip_window"));
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(kMinWidth, kMinHeight);
  const Strings strings = stringsOf(near);
  setWindowTitle(strings.t(u"pip"));
  // The window owns the content from here on and deletes it with itself.
  content_->setParent(this);
  close_ = new ViewerButton(Icon::Close, this);
  close_->setObjectName(QStringLiteral("pip_close"));
  close_->setFixedSize(kButton, kButton);
  close_->setToolTip(plainToolTip(strings.t(u"close")));
  close_->setAccessibleName(strings.t(u"close"));
  connect(close_, &QToolButton::clicked, this, [this] { catchAll("picture in picture close", [this] { close(); }); });
  grip_ = new QSizeGrip(this);
  grip_->setObjectName(QStringLiteral("pip_resize"));
  const QSize size = openingSize(videoSize);
  resize(size);
  const QScreen* screen = near != nullptr && near->screen() != nullptr ? near->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    move(area.right() - size.width() - kMargin, area.bottom() - size.height() - kMargin);
  }
  place();
}

PipWindow::~PipWindow() { closed(); }

void PipWindow::closed() {
  if (closed_) return;
  closed_ = true;
  // The flag is set and the callback moved out before the call, so a callback that closes or
  // deletes the window cannot run it twice.
  if (auto done = std::move(onClosed)) catchAll("picture in picture closed", done);
}

void PipWindow::place() {
  content_->setGeometry(rect());
  close_->move(width() - kButton - kButtonGap, kButtonGap);
  // Raised, as is the grip, because the content fills the whole window and would otherwise cover
  // them.
  close_->raise();
  const QSize grip = grip_->sizeHint();
  grip_->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
  grip_->raise();
}

void PipWindow::resizeEvent(QResizeEvent*) { place(); }

void PipWindow::closeEvent(QCloseEvent* event) {
  closed();
  event->accept();
}

void PipWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PipWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The window manager moves it where it can (Wayland allows nothing else); else it follows
  // the pointer itself.
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  // Pairs the pointer with the window position at the press. Pressed at (500, 300) with the window
  // at (400, 200), a pointer at (530, 310) moves it to (430, 210). Global coordinates are needed
  // because local ones shift with the window.
  drag_ = std::make_pair(event->globalPosition().toPoint(), pos());
}

void PipWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  move(drag_->second + (event->globalPosition().toPoint() - drag_->first));
}

void PipWindow::mouseReleaseEvent(QMouseEvent* event) {
  drag_.reset();
  QWidget::mouseReleaseEvent(event);
}

void PipWindow::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

}  // namespace norvel
