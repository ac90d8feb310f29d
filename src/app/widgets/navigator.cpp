#include "app/widgets/navigator.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/close_policy.h"
#include "app/widgets/page_transition.h"
#include "app/widgets/ui_theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

namespace norvel {

namespace {

const char* const kClosedProperty = "norvel.routeClosed";

}  // namespace

// The scrim and the card of one modal route. Tab focus cycles inside it instead of leaving it.
class ModalOverlay final : public QWidget {
 public:
  ModalOverlay(Navigator* navigator, QWidget* content, OverlayOptions options)
      : QWidget(navigator), navigator_(navigator), content_(content), options_(std::move(options)) {
    setAttribute(Qt::WA_NoMousePropagation);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("norvel.modalCard"));
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, options_.dragHandle ? themeOf(navigator).bottomSheet.dragHandleSize.height() + 16 : 0,
                               0, 0);
    layout->setSpacing(0);
    content->setParent(card_);
    layout->addWidget(content);
    card_->installEventFilter(this);
  }

  QWidget* content() const { return content_; }

  void place() {
    setGeometry(navigator_->rect());
    const QSize area = size();
    QRect r;
    switch (options_.placement) {
      case OverlayOptions::Placement::Custom:
        r = options_.customRect ? options_.customRect(area) : rect();
        break;
      case OverlayOptions::Placement::Bottom: {
        const int width = std::min(area.width(), 640);
        const int height = std::min(card_->sizeHint().height(), area.height() * 9 / 10);
        r = QRect((area.width() - width) / 2, area.height() - height, width, height);
        break;
      }
      case OverlayOptions::Placement::Center: {
        const Theme& theme = themeOf(this);
        const int maxWidth = std::min(theme.dialog.maxWidth, area.width() - 2 * theme.panelMargin);
        const int width = std::clamp(card_->sizeHint().width(), std::min(theme.dialog.minWidth, maxWidth), maxWidth);
        int height = card_->layout()->hasHeightForWidth() ? card_->layout()->totalHeightForWidth(width)
                                                          : card_->sizeHint().height();
        height = std::min(height, area.height() - 2 * theme.panelMargin);
        r = QRect((area.width() - width) / 2, (area.height() - height) / 2, width, height);
        break;
      }
    }
    card_->setGeometry(r);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).scrim);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == card_ && event->type() == QEvent::Paint) {
      const Theme& theme = themeOf(this);
      QPainter p(card_);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      const QRectF r = card_->rect();
      const qreal radius = options_.radius;
      if (options_.placement == OverlayOptions::Placement::Bottom) {
        path.addRoundedRect(r.adjusted(0, 0, 0, radius), radius, radius);
      } else {
        path.addRoundedRect(r, radius, radius);
      }
      p.fillPath(path, options_.dragHandle ? theme.bottomSheet.background : theme.dialog.background);
      if (options_.dragHandle) {
        const QSize handle = theme.bottomSheet.dragHandleSize;
        QRectF h((r.width() - handle.width()) / 2.0, 10, handle.width(), handle.height());
        p.setBrush(theme.bottomSheet.dragHandle);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(h, handle.height() / 2.0, handle.height() / 2.0);
      }
    } else if (watched == card_ && event->type() == QEvent::LayoutRequest) {
      place();
    }
    return QWidget::eventFilter(watched, event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    pressedOutside_ = !card_->geometry().contains(event->position().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool outside = !card_->geometry().contains(event->position().toPoint());
    if (pressedOutside_ && outside && options_.dismissible) {
      catchAll("modal dismissal", [this] {
        if (navigator_->top() == content_) navigator_->maybePop();
      });
    }
    pressedOutside_ = false;
  }

  bool focusNextPrevChild(bool next) override {
    QList<QWidget*> chain;
    for (QWidget* w : card_->findChildren<QWidget*>()) {
      if (w->isVisibleTo(card_) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain.append(w);
    }
    if (chain.isEmpty()) return true;
    // findChildren gives creation order; that is the order the dialogs build their controls in.
    const int at = chain.indexOf(focusWidget());
    const int n = static_cast<int>(chain.size());
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

 private:
  Navigator* navigator_;
  QWidget* content_;
  QWidget* card_;
  OverlayOptions options_;
  bool pressedOutside_ = false;
};

struct Navigator::Route {
  QPointer<QWidget> widget;   // the page, or the modal overlay
  QPointer<QWidget> content;  // what the caller handed over
  bool modal = false;
  Completion<Result> done;
};

Navigator::Navigator(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("norvel.navigator")); }

Navigator::~Navigator() {
  // Awaiters of routes that never closed get no result.
  for (auto& route : routes_) route->done.complete(std::nullopt);
}

void Navigator::setHome(QWidget* home) {
  if (home_ == home) return;
  if (home_) {
    home_->setProperty(kClosedProperty, true);
    home_->hide();
    home_->deleteLater();
  }
  home_ = home;
  if (home_) {
    home_->setParent(this);
    home_->lower();
  }
  relayout();
}

QWidget* Navigator::home() const { return home_; }

int Navigator::depth() const { return static_cast<int>(routes_.size()); }

QWidget* Navigator::top() const { return routes_.empty() ? home_.data() : routes_.back()->content.data(); }

bool Navigator::topIsModal() const { return !routes_.empty() && routes_.back()->modal; }

Completion<Navigator::Result> Navigator::pushRoute(QWidget* widget, std::optional<OverlayOptions> modal, bool isModal) {
  auto route = std::make_unique<Route>();
  route->content = widget;
  route->modal = isModal;
  if (isModal) {
    route->widget = new ModalOverlay(this, widget, modal ? *modal : OverlayOptions{});
  } else {
    widget->setParent(this);
    route->widget = widget;
  }
  auto done = route->done;
  routes_.push_back(std::move(route));
  QWidget* shown = routes_.back()->widget;
  shown->show();
  shown->raise();
  relayout();
  if (!isModal) runPageTransition(shown, themeOf(this));
  if (QWidget* content = routes_.back()->content) {
    if (!content->focusWidget() || !content->isAncestorOf(QApplication::focusWidget())) {
      content->setFocus(Qt::OtherFocusReason);
    }
  }
  Q_EMIT routesChanged();
  return done;
}

bool Navigator::askToClose(std::size_t index) {
  if (auto* policy = dynamic_cast<ClosePolicy*>(routes_[index]->content.data())) {
    return policy->allowClose();
  }
  return true;
}

bool Navigator::maybePop() {
  if (routes_.empty()) return false;
  const std::size_t index = routes_.size() - 1;
  if (!askToClose(index)) return false;
  // The policy may have closed routes itself.
  if (index >= routes_.size()) return true;
  closeRoute(index, std::nullopt);
  return true;
}

void Navigator::closeRoute(std::size_t index, Result result) {
  std::unique_ptr<Route> route = std::move(routes_[index]);
  routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(index));
  if (QWidget* w = route->widget) {
    w->setProperty(kClosedProperty, true);
    if (route->content) route->content->setProperty(kClosedProperty, true);
    w->hide();
    w->deleteLater();
  }
  relayout();
  route->done.complete(std::move(result));
  Q_EMIT routesChanged();
}

std::optional<std::size_t> Navigator::routeIndexOf(const QWidget* inside) const {
  for (std::size_t i = routes_.size(); i-- > 0;) {
    const QWidget* w = routes_[i]->widget;
    if (w != nullptr && (w == inside || w->isAncestorOf(inside))) return i;
  }
  return std::nullopt;
}

bool Navigator::close(QWidget* inside, std::any result) {
  for (QWidget* w = inside; w != nullptr; w = w->parentWidget()) {
    auto* navigator = qobject_cast<Navigator*>(w->parentWidget());
    if (navigator == nullptr) continue;
    if (auto index = navigator->routeIndexOf(inside)) {
      navigator->closeRoute(*index, std::move(result));
      return true;
    }
  }
  return false;
}

bool Navigator::removeRoute(QWidget* route) {
  if (route == nullptr) return false;
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i]->content == route || routes_[i]->widget == route) {
      closeRoute(i, std::nullopt);
      return true;
    }
  }
  return false;
}

void Navigator::popToHome() {
  while (!routes_.empty()) closeRoute(routes_.size() - 1, std::nullopt);
}

Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<Navigator*>(w->parentWidget())) return navigator;
  }
  return nullptr;
}

void Navigator::resizeEvent(QResizeEvent*) { relayout(); }

void Navigator::relayout() {
  // The topmost page and every modal route above it are shown; pages under it are hidden.
  std::size_t firstShown = 0;  // 0 is the home page, i + 1 the route i
  for (std::size_t i = routes_.size(); i-- > 0;) {
    if (!routes_[i]->modal) {
      firstShown = i + 1;
      break;
    }
  }
  if (home_) {
    home_->setGeometry(rect());
    home_->setVisible(firstShown == 0);
  }
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    QWidget* w = routes_[i]->widget;
    if (w == nullptr) continue;
    if (auto* overlay = dynamic_cast<ModalOverlay*>(w)) {
      overlay->place();
    } else {
      w->setGeometry(rect());
    }
    w->setVisible(i + 1 >= firstShown);
  }
}

bool isStillShown(const QWidget* view) {
  if (view == nullptr) return false;
  for (const QWidget* w = view; w != nullptr; w = w->parentWidget()) {
    if (w->property(kClosedProperty).toBool()) return false;
  }
  return true;
}

bool isStillShown(const QPointer<QWidget>& view) { return isStillShown(view.data()); }

void installEscapeShortcut(QWidget* window, std::function<void()> closeTop) {
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  shortcut->setContext(Qt::WindowShortcut);
  shortcut->setAutoRepeat(true);
  QObject::connect(shortcut, &QShortcut::activated, window,
                   [closeTop = std::move(closeTop)] { catchAll("escape", closeTop); });
}

}  // namespace norvel

#include "moc_navigator.cpp"
