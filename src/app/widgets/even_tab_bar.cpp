#include "app/widgets/even_tab_bar.h"

#include <QFontMetrics>
#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kTabPadding = 16;  // the style's side padding of a tab, and a little more

}  // namespace

EvenTabBar::EvenTabBar(QWidget* parent) : QTabBar(parent) {
  setExpanding(true);
  setDocumentMode(true);
  setDrawBase(false);
  setElideMode(Qt::ElideNone);
  setUsesScrollButtons(false);
}

QSize EvenTabBar::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  size.setWidth(std::max(1, width() / std::max(1, count())));
  return size;
}

QSize EvenTabBar::minimumTabSizeHint(int index) const {
  QSize size = QTabBar::minimumTabSizeHint(index);
  size.setWidth(1);
  return size;
}

void EvenTabBar::paintEvent(QPaintEvent*) {
  // Cut for the widest weight a tab is drawn in: the selected tab's label is bolder than the
  // font the style would measure it with, and would spill over both of its edges.
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  const QFontMetrics metrics(bold);
  QStylePainter painter(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    option.text = metrics.elidedText(tabText(i), Qt::ElideRight, std::max(0, option.rect.width() - 2 * kTabPadding));
    painter.drawControl(QStyle::CE_TabBarTab, option);
  }
}

}  // namespace norvel
