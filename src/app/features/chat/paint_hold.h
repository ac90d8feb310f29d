#pragma once

#include "app/core/async/clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class QWidget;

namespace norvel {

// Holds back the paint of a navigator, with every page in it, while a page just opened there
// gathers what its first frame shows: until the hold ends the window keeps the pixels the
// navigator showed before (the list the page was opened from), and then the navigator paints
// once, whole, with the page as it is.
//
// One hold per navigator (a child of it), kept by one owner at a time: a page that opens while
// another page's hold runs takes the hold over. It ends with the owner's `end`, the owner's
// destruction, `bound` after the owner began it, or a press, key or wheel in the navigator's
// window (a person who acts sees what they act on), whichever comes first. Nothing is held
// when the navigator's paint is already off for another reason. UI thread only.
class PaintHold final : public QObject {
 public:
  // Holds `navigator`'s paint for `owner`; false when it cannot (no navigator, or its paint
  // is off already and not by a hold).
  static bool begin(QWidget* navigator, QObject* owner, Clock& clock, std::chrono::milliseconds bound);
  // Lets the navigator paint again when `owner` keeps its hold; nothing otherwise.
  static void end(QWidget* navigator, const QObject* owner);
  // Whether `owner` keeps a hold of `navigator`.
  static bool keeps(const QWidget* navigator, const QObject* owner);

  ~PaintHold() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit PaintHold(QWidget* navigator);
  static PaintHold* of(const QWidget* navigator);
  void finish();

  QPointer<QWidget> navigator_;
  QPointer<QObject> owner_;
  QMetaObject::Connection ownerGone_;
  Clock::TimerHandle timer_;
  bool finished_ = false;
};

}  // namespace norvel
