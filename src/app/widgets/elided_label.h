#pragma once

#include "app/widgets/label.h"

namespace norvel {

// A one-line text cut with an ellipsis at whatever width the layout gives it: it asks for no
// width of its own, so a long title never widens its row. Colours and font as a QLabel's.
class ElidedLabel final : public Label {
 public:
  using Label::Label;
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // The text as painted at the current width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace norvel
