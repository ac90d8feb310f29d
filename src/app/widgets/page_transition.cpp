/*
 * Fades a page in by animating a QGraphicsOpacityEffect from 0 to 1, then takes the effect off
 * again. The running animation is the only state: it is a direct child of the page under a fixed
 * object name, and the query finds it by that name.
 */
#include "app/widgets/page_transition.h"

#include "app/core/theme.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace norvel {

namespace {

constexpr char kTransitionName[] = "norvel.pageTransition";

}  // namespace

void runPageTransition(QWidget* page, const Theme& theme) {
  if (page == nullptr || theme.pageTransitions == PageTransitions::Instant) return;
  auto* effect = new QGraphicsOpacityEffect(page);
  effect->setOpacity(0.0);
  page->setGraphicsEffect(effect);
  auto* animation = new QVariantAnimation(page);
  animation->setObjectName(QString::fromLatin1(kTransitionName));
  animation->setDuration(300);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  const QPointer<QWidget> target(page);
  QObject::connect(animation, &QVariantAnimation::valueChanged, page, [target, effect](const QVariant& value) {
    // A widget deletes its graphics effect when another replaces it, so `effect` may dangle; it is
    // compared with the page's current one before use.
    if (!target || target->graphicsEffect() != effect) return;
    effect->setOpacity(value.toDouble());
  });
  QObject::connect(animation, &QVariantAnimation::finished, page, [target, effect, animation] {
    // The effect goes once the page is in place: it would slow every later paint.
    if (target && target->graphicsEffect() == effect) target->setGraphicsEffect(nullptr);
    animation->deleteLater();
  });
  animation->start();
}

bool pageTransitionRunning(const QWidget* page) {
  if (page == nullptr) return false;
  const auto* animation =
      page->findChild<QVariantAnimation*>(QString::fromLatin1(kTransitionName), Qt::FindDirectChildrenOnly);
  // A finished animation stays a child until its deferred deletion runs, so finding it is not
  // enough.
  return animation != nullptr && animation->state() == QAbstractAnimation::Running;
}

}  // namespace norvel
