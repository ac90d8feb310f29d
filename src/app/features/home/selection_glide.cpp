/*
 * Blends a row of highlight shares from one selection to the next. select copies what is shown
 * into from_ and puts the new row in to_; the animation's progress from 0 to 1 then drives step,
 * which mixes the two into shown_ and repaints. reset gives the three vectors their common length,
 * so it has to run before select can highlight anything.
 */
#include "app/features/home/selection_glide.h"

#include "app/widgets/ui_theme.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace norvel {

namespace {

std::vector<double> highlighted(std::size_t count, int selected) {
  std::vector<double> out(count, 0.0);
  if (selected >= 0 && static_cast<std::size_t>(selected) < count) out[static_cast<std::size_t>(selected)] = 1.0;
  return out;
}

}  // namespace

SelectionGlide::SelectionGlide(QWidget* widget, int durationMs)
    : QObject(widget), widget_(widget), animation_(new QVariantAnimation(this)) {
  animation_->setDuration(durationMs);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { step(value.toDouble()); });
}

void SelectionGlide::reset(int count, int selected) {
  animation_->stop();
  shown_ = highlighted(static_cast<std::size_t>(std::max(0, count)), selected);
  from_ = shown_;
  to_ = shown_;
  widget_->update();
}

void SelectionGlide::select(int index) {
  std::vector<double> target = highlighted(shown_.size(), index);
  if (target == to_ && (animation_->state() == QAbstractAnimation::Running || shown_ == to_)) return;
  animation_->stop();
  // Starting from the shares on the screen avoids a jump when the choice changes midway: from
  // {0.4, 0.6, 0} towards entry 2, a progress of 0.5 shows {0.2, 0.3, 0.5}.
  from_ = shown_;
  to_ = std::move(target);
  if (!widget_->isVisible() || themeOf(widget_).pageTransitions == PageTransitions::Instant) {
    step(1.0);
    return;
  }
  animation_->start();
}

double SelectionGlide::shown(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < shown_.size() ? shown_[static_cast<std::size_t>(index)] : 0.0;
}

bool SelectionGlide::running() const { return animation_->state() == QAbstractAnimation::Running; }

void SelectionGlide::step(double progress) {
  for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i] = from_[i] + (to_[i] - from_[i]) * progress;
  widget_->update();
}

}  // namespace norvel
