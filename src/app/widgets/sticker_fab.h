#pragma once

#include "app/widgets/icons.h"

#include <QAbstractButton>

namespace norvel {

// The floating action button of a page (the sticker and gift screens), 16 px from the bottom
// right corner of the page it floats over (it follows the page's size): a 56-px circle with a
// glyph of the icon font, or, with a label, a pill with the glyph and the label. The theme's
// button colours; UI thread, a child of its page.
class StickerFab final : public QAbstractButton {
 public:
  static constexpr int kHeight = 56;
  static constexpr int kMargin = 16;

  StickerFab(Icon glyph, QWidget* page);
  // The label of an extended button; empty for a round one.
  void setLabel(const QString& label);

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  Icon glyph_;
};

}  // namespace norvel
