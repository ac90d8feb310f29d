/*
 * Turns a popup menu into an awaitable choice: an entry or choose() stores the value, and closing
 * the menu completes the coroutine with it.
 */
#include "app/features/chat/pick_menu.h"

#include "app/core/async/completion.h"

#include <QPointer>
#include <QTimer>

namespace norvel {

PickMenu::PickMenu(QWidget* parent) : QMenu(parent) { setAttribute(Qt::WA_DeleteOnClose); }

QStringList PickMenu::values() const {
  QStringList out;
  for (QAction* action : actions()) {
    // Actions without data, such as separators, stand for no value.
    if (action->data().isValid()) out.append(action->data().toString());
  }
  return out;
}

void PickMenu::choose(const QString& value) {
  chosen_ = value;
  close();
}

QCoro::Task<std::optional<QString>> PickMenu::popupAndPick(std::function<QPoint(QSize)> place) {
  Completion<std::optional<QString>> done;
  // Hiding comes before the chosen action reports itself: the answer waits for the end of
  // that turn.
  connect(this, &QMenu::aboutToHide, this, [this, done]() mutable {
    // The menu deletes itself on close, so the delayed call reaches it through a guarded pointer.
    QTimer::singleShot(
        0, [self = QPointer<PickMenu>(this), done]() mutable { done.complete(self ? self->chosen_ : std::nullopt); });
  });
  if (QWidget* owner = parentWidget()) {
    connect(this, &QObject::destroyed, owner, [done]() mutable { done.complete(std::nullopt); });
  }
  // The style and size must be settled first, because place() computes the position from the size
  // hint.
  ensurePolished();
  adjustSize();
  popup(place(sizeHint()));
  co_return co_await done;
}

}  // namespace norvel
