/*
 * Checks a stack of pages and modal routes in which the code that pushes a route awaits its
 * result. Each test pushes widgets onto a TestWindow's navigator, closes them through a result,
 * maybePop, Escape, a scrim click or the end of the window, and looks at what is shown and what
 * the awaiter got. Closing takes effect at once, but awaiters resume from the event loop, so
 * spinEvents must run before a result is read.
 */
#include "app/widgets/navigator.h"

#include "app/widgets/close_policy.h"
#include "widget_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Starts out refusing. The counter lets a test check how often it was asked.
class RefusingPage final : public QWidget, public ClosePolicy {
 public:
  bool allow = false;
  int asked = 0;
  bool allowClose() override {
    ++asked;
    return allow;
  }
};

TEST(Navigator, APushedPageReturnsItsResultToTheAwaitingCaller) {
  TestWindow w;
  auto* page = new QLabel("page");
  auto result = start(w.navigator->push<QString>(page));
  EXPECT_EQ(w.navigator->top(), page);
  EXPECT_FALSE(w.home->isVisible());
  Navigator::close(page, QString("Ann"));
  EXPECT_FALSE(isStillShown(page));  // closed in the same turn
  EXPECT_FALSE(result->done);        // the awaiter resumes from the event loop
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_EQ(result->value->value(), "Ann");
  EXPECT_TRUE(w.home->isVisible());
}

// The pop closes second, the top route, with no result. The first page is then closed with a
// QString where an int is awaited, and the mismatch ends as an empty result, not as an error.
TEST(Navigator, ClosingWithoutAResultOrWithAnotherTypeGivesNothing) {
  TestWindow w;
  auto* first = new QWidget;
  auto* second = new QWidget;
  auto a = start(w.navigator->push<int>(first));
  auto b = start(w.navigator->push<int>(second));
  EXPECT_TRUE(w.navigator->maybePop());
  Navigator::close(first, QString("not an int"));
  spinEvents();
  ASSERT_TRUE(a->done && b->done);
  EXPECT_FALSE(a->value->has_value());
  EXPECT_FALSE(b->value->has_value());
  EXPECT_EQ(w.navigator->depth(), 0);
}

TEST(Navigator, APageThatRefusesStaysUntilItAllows) {
  TestWindow w;
  auto* page = new RefusingPage;
  auto result = start(w.navigator->push(page));
  EXPECT_FALSE(w.navigator->maybePop());
  EXPECT_EQ(w.navigator->top(), page);
  page->allow = true;
  EXPECT_TRUE(w.navigator->maybePop());
  // One question for each maybePop: the first was refused, the second allowed.
  EXPECT_EQ(page->asked, 2);
  spinEvents();
  EXPECT_TRUE(result->done);
}

TEST(Navigator, EscapeClosesOnlyTheTopmostRouteAndNothingOnTheHomePage) {
  TestWindow w;
  auto* page = new QWidget;
  auto* dialog = new QLabel("dialog");
  start(w.navigator->push(page));
  start(w.navigator->pushModal(dialog, {}));
  EXPECT_TRUE(page->isVisible());  // a modal route keeps the page under it shown
  QTest::keyClick(w.window.get(), Qt::Key_Escape);
  EXPECT_FALSE(isStillShown(dialog));
  EXPECT_TRUE(isStillShown(page));
  QTest::keyClick(w.window.get(), Qt::Key_Escape);
  EXPECT_FALSE(isStillShown(page));
  QTest::keyClick(w.window.get(), Qt::Key_Escape);
  // The window counts each press, including the last one, which finds no route to close.
  EXPECT_EQ(w.escapes, 3);
  EXPECT_TRUE(isStillShown(w.home));
}

TEST(Navigator, ANestedNavigatorHoldsItsOwnPagesAndIsFoundFromThem) {
  TestWindow w;
  auto* pane = new Navigator;
  auto* paneHome = new QWidget;
  pane->setHome(paneHome);
  start(w.navigator->push(pane));
  auto* inner = new QLabel("inner");
  start(pane->push(inner));
  EXPECT_EQ(Navigator::of(inner), pane);
  // The lookup from a navigator gives the one that holds it, not itself.
  EXPECT_EQ(Navigator::of(pane), w.navigator);
  EXPECT_EQ(w.navigator->depth(), 1);
  EXPECT_EQ(pane->depth(), 1);
  Navigator::close(inner);
  EXPECT_EQ(pane->depth(), 0);
  EXPECT_EQ(w.navigator->depth(), 1);
}

TEST(Navigator, AwaitersOfRoutesStillOpenWhenTheNavigatorGoesGetNothing) {
  auto w = std::make_unique<TestWindow>();
  auto result = start(w->navigator->push<int>(new QWidget));
  // The result lives outside the window, so it can still be read after the window and its
  // navigator are destroyed.
  w.reset();
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_FALSE(result->value->has_value());
}

TEST(Navigator, ATapOnTheScrimClosesADismissibleModalOnly) {
  TestWindow w;
  auto* content = new QLabel("sticky");
  content->setFixedSize(200, 100);
  OverlayOptions sticky;
  sticky.dismissible = false;
  start(w.navigator->pushModal(content, sticky));
  // The overlay is two parents above the content; a change to that nesting breaks these clicks.
  QWidget* overlay = content->parentWidget()->parentWidget();
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(isStillShown(content));
  auto* loose = new QLabel("loose");
  start(w.navigator->pushModal(loose, {}));
  // The click goes to the upper modal's own overlay and must leave the sticky one below open.
  QTest::mouseClick(loose->parentWidget()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(isStillShown(loose));
  EXPECT_TRUE(isStillShown(content));
}

}  // namespace
}  // namespace norvel::testing
