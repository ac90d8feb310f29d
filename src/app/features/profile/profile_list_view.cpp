#include "app/features/profile/profile_list_view.h"

#include "app/core/async/clock.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/still_shown.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace norvel {

ProfileListView::ProfileListView(QWidget* parent, bool horizontal) : QListView(parent), horizontal_(horizontal) {
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(true);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // The page's own colour shows through (the application's rule gives lists the page colour).
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  if (horizontal) {
    setFlow(QListView::LeftToRight);
    setWrapping(false);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProfileListView::setModel(QAbstractItemModel* model) {
  QListView::setModel(model);
  if (model == nullptr || horizontal_) return;
  const auto refit = [this] { fitHeight(); };
  connect(model, &QAbstractItemModel::rowsInserted, this, refit);
  connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
  connect(model, &QAbstractItemModel::modelReset, this, refit);
  connect(model, &QAbstractItemModel::layoutChanged, this, refit);
  connect(model, &QAbstractItemModel::dataChanged, this, refit);
}

void ProfileListView::fitHeight() {
  if (horizontal_ || model() == nullptr || fitting_ > 0) return;
  ++fitting_;
  if (beforeFit) beforeFit();
  int height = 0;
  const int rows = model()->rowCount();
  if (rows > 0) {
    if (viewMode() == QListView::IconMode || isWrapping()) {
      doItemsLayout();
      height = contentsSize().height();
    } else {
      for (int row = 0; row < rows; ++row) height += sizeHintForRow(row);
      height += 2 * spacing() * rows;
    }
  }
  setFixedHeight(height);
  --fitting_;
}

void ProfileListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  fitHeight();
}

void ProfileListView::wheelEvent(QWheelEvent* event) {
  // Vertical wheel turns scroll the page around the list; a strip takes sideways turns only.
  if (horizontal_ && event->angleDelta().x() != 0) {
    QListView::wheelEvent(event);
    return;
  }
  event->ignore();
}

void ProfileListView::mousePressEvent(QMouseEvent* event) {
  QListView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  pressedRow_ = indexAt(event->position().toPoint()).row();
  pressed_.start();
}

void ProfileListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !pressed_.isValid()) return;
  release(event->position().toPoint(), pressed_.elapsed());
  pressed_.invalidate();
}

void ProfileListView::release(QPoint at, qint64 heldMs) {
  const int row = indexAt(at).row();
  if (row < 0 || (pressedRow_ >= 0 && row != pressedRow_)) return;
  pressedRow_ = -1;
  if (heldMs >= kHoldMs) {
    if (onHold) catchAll("profile list hold", [&] { onHold(row); });
    return;
  }
  const QRect cell = visualRect(model()->index(row, 0));
  if (onTap) catchAll("profile list tap", [&] { onTap(row, at - cell.topLeft()); });
}

void ProfileListView::contextMenuEvent(QContextMenuEvent* event) {
  const int row = indexAt(event->pos()).row();
  if (row < 0 || !onHold) return;
  catchAll("profile list hold", [&] { onHold(row); });
}

}  // namespace norvel

namespace norvel {

namespace {

class HoldFilter final : public QObject {
 public:
  HoldFilter(QWidget* target, std::function<void()> onHold) : QObject(target), onHold_(std::move(onHold)) {
    target->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pressed_.start();
        return false;
      case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !pressed_.isValid()) return false;
        const bool held = pressed_.elapsed() >= ProfileListView::kHoldMs;
        pressed_.invalidate();
        if (!held) return false;
        catchAll("profile hold", onHold_);
        return true;
      }
      case QEvent::ContextMenu:
        catchAll("profile hold", onHold_);
        return true;
      default:
        return false;
    }
  }

 private:
  std::function<void()> onHold_;
  QElapsedTimer pressed_;
};

}  // namespace

Clock& listClockOf(const QWidget* context) {
  if (AppScope* scope = AppScope::of(context)) return scope->clock();
  static SystemClock fallback;
  return fallback;
}

void installHold(QWidget* target, std::function<void()> onHold) { new HoldFilter(target, std::move(onHold)); }

namespace {

QCoro::Task<void> copyOrShare(QPointer<QWidget> row, QString text, bool shareable) {
  if (text.isEmpty() || !row) co_return;
  if (shareable) {
    const Strings strings = stringsOf(row);
    auto picking = pickOptionIndex(row, text, {strings.t(u"copy_link"), strings.t(u"share")}, std::nullopt);
    const std::optional<int> chosen = co_await picking;
    if (!chosen || !isStillShown(row)) co_return;
    if (*chosen == 1) {
      shareText(row, text);
      co_return;
    }
  }
  QApplication::clipboard()->setText(text);
  showToast(row, stringsOf(row).t(u"copied"));
}

}  // namespace

void installCopyHold(QWidget* row, std::function<QString()> text, bool shareable) {
  installHold(row, [row, text = std::move(text), shareable] {
    spawn(copyOrShare(row, text(), shareable), "profile value hold");
  });
}

}  // namespace norvel

namespace norvel {

ProfileLoadState::ProfileLoadState(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 24, 16, 24);
  column->setSpacing(8);
  spinner_ = new QProgressBar(this);
  spinner_->setObjectName(QStringLiteral("loading"));
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedWidth(120);
  column->addWidget(spinner_, 0, Qt::AlignHCenter);
  message_ = new Label(this);
  message_->setObjectName(QStringLiteral("message"));
  message_->setAlignment(Qt::AlignHCenter);
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  column->addWidget(message_);
  retry_ = new QPushButton(this);
  retry_->setObjectName(QStringLiteral("retry"));
  setLook(retry_, Look::TextButton);
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (onRetry) catchAll("profile retry", onRetry);
  });
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  showLoading();
}

void ProfileLoadState::showLoading() {
  spinner_->setVisible(true);
  message_->setVisible(false);
  message_->clear();
  retry_->setVisible(false);
}

void ProfileLoadState::showMessage(const QString& text, bool error, bool retry) {
  spinner_->setVisible(false);
  message_->setText(text);
  setInk(message_, error ? Ink::Error : Ink::Hint);
  message_->setVisible(true);
  retry_->setText(stringsOf(this).t(u"retry"));
  retry_->setVisible(retry);
}

bool ProfileLoadState::loading() const { return !spinner_->isHidden(); }
QString ProfileLoadState::message() const { return message_->isHidden() ? QString() : message_->text(); }
bool ProfileLoadState::retryShown() const { return !retry_->isHidden(); }

}  // namespace norvel
