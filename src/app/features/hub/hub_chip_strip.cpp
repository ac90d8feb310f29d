/*
 * Builds a scroll area with an empty row for chips and hands both to the caller. Its scroll bars
 * are hidden, so an event filter on the viewport moves the horizontal bar from the wheel. The
 * scroll area owns the filter and the box with the row, so all of them go with it.
 */
#include "app/features/hub/hub_chip_strip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace norvel {

namespace {

// Turns the wheel over the strip's viewport into a sideways scroll.
class SidewaysWheel final : public QObject {
 public:
  explicit SidewaysWheel(QScrollArea* scroll) : QObject(scroll), scroll_(scroll) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A vertical turn wins over a sideways one. A usual notch down is -120, which moves the bar 60
    // to the right; setValue stops at the ends.
    const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
    QScrollBar* bar = scroll_->horizontalScrollBar();
    bar->setValue(bar->value() - delta / 2);
    // The event is consumed even at either end, so the viewport does not handle it as well.
    return true;
  }

 private:
  QScrollArea* scroll_;
};

}  // namespace

QScrollArea* chipStrip(QWidget* parent, QHBoxLayout** row) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedHeight(48);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->viewport()->installEventFilter(new SidewaysWheel(scroll));
  auto* box = new QWidget;
  box->setAutoFillBackground(false);
  *row = new QHBoxLayout(box);
  (*row)->setContentsMargins(12, 5, 12, 5);
  (*row)->setSpacing(8);
  // The row is set on the box before this call, as QScrollArea requires for the box to show.
  scroll->setWidget(box);
  return scroll;
}

}  // namespace norvel
