#include "app/widgets/widget_search.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace norvel {
namespace {

// A widget class without a meta-object of its own, as most of the program's are.
class Plain final : public QWidget {
 public:
  using QWidget::QWidget;
};

TEST(WidgetSearch, FindsOnlyWidgetsOfTheTypeAskedFor) {
  QWidget root;
  auto* label = new QLabel(&root);
  auto* direct = new Plain(&root);
  auto* nested = new Plain(label);
  new QWidget(direct);

  // Depth first, as findChildren walks: the label's child before the label's next sibling.
  EXPECT_EQ(widgetsOfType<Plain>(&root), (QList<Plain*>{nested, direct}));
  EXPECT_EQ(widgetsOfType<Plain>(&root, Qt::FindDirectChildrenOnly), (QList<Plain*>{direct}));
  EXPECT_EQ(widgetOfType<Plain>(label), nested);
  EXPECT_EQ(widgetOfType<Plain>(direct), nullptr);
  EXPECT_EQ(widgetsOfType<QLabel>(&root), (QList<QLabel*>{label}));
}

}  // namespace
}  // namespace norvel
