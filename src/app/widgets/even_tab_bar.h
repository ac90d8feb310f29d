#pragma once

#include <QTabBar>

namespace norvel {

// A tab bar whose tabs share its width evenly whatever their texts: a long label is cut with an
// ellipsis instead of pushing the other tabs out of the bar. Drawn as the pages' tab strips are,
// without a base line or scroll buttons. UI thread only.
class EvenTabBar final : public QTabBar {
 public:
  explicit EvenTabBar(QWidget* parent = nullptr);

 protected:
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace norvel
