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

TEST(WidgetSearch, ByNameKeepsToTheTypeAskedFor) {
  QWidget root;
  auto* label = new QLabel(&root);
  label->setObjectName(QStringLiteral("row"));
  auto* other = new Plain(&root);
  other->setObjectName(QStringLiteral("other"));
  auto* direct = new Plain(&root);
  direct->setObjectName(QStringLiteral("row"));
  auto* nested = new Plain(other);
  nested->setObjectName(QStringLiteral("row"));

  // The label of that name comes first and is passed over; a null name matches every name.
  EXPECT_EQ(widgetOfType<Plain>(&root, QStringLiteral("row")), nested);
  EXPECT_EQ(widgetsOfType<Plain>(&root, QStringLiteral("row")), (QList<Plain*>{nested, direct}));
  EXPECT_EQ(widgetsOfType<Plain>(&root, QStringLiteral("row"), Qt::FindDirectChildrenOnly), (QList<Plain*>{direct}));
  EXPECT_EQ(widgetOfType<Plain>(&root, QStringLiteral("none")), nullptr);
  EXPECT_EQ(widgetsOfType<Plain>(&root, QString()), (QList<Plain*>{other, nested, direct}));
  EXPECT_EQ(widgetOfType<QLabel>(&root, QStringLiteral("row")), label);
}

}  // namespace
}  // namespace norvel
