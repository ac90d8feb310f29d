#include "app/features/instant_view/instant_view_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/instant_view/page_column.h"
#include "app/routes/links.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "instant_view_window.h"
#include "support/log_capture.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using fixtures::paragraphBlock;
using fixtures::richPlain;
using fixtures::richTexts;
using fixtures::richWrap;

// The router's rules for a web address that is no internal link.
void externalLinks(LinksWindow& l) {
  // The error is what marks the address as no internal link; the next answer then picks the
  // external browser, which is how the address ends up in recorder->launched. Cases that open a
  // link call this before the click.
  l.standIn().on("getInternalLinkType").fail(400, "Not an internal link");
  l.standIn().on("getLinkWebBrowserType").answer({{"@type", "webBrowserTypeExternal"}});
}

// A given title wins over the address. With an empty title the host is shown, and an address
// without a host gives an empty title, not the raw text.
TEST(InstantViewScreen, TheTitleFallsBackToTheHost) {
  struct Case {
    const char* title;
    const char* url;
    const char* shown;
  } cases[] = {{"", "https://site.uz/a", "site.uz"},
               {"", "not a web address at all", ""},
               {"", "https://", ""},
               {"Kun.uz", "https://site.uz/a", "Kun.uz"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(InstantViewScreen::titleFor(QString::fromLatin1(c.title), QString::fromLatin1(c.url)),
              QString::fromLatin1(c.shown));
  }
  // The same rule seen in the bar: open passes no title, so only the host of the fixture's address
  // is left.
  InstantViewWindow w;
  w.answerArticle();
  w.open(fixtures::kArticleUrl);
  EXPECT_EQ(w.screen->appBar()->title(), QStringLiteral("telegra.ph"));
}

// Each view count gets a window of its own, as the footer comes with the loaded page. Zero views
// leave the footer out altogether, 1500 is shortened to 1.5K, and 23456 drops its decimals to 23K.
TEST(InstantViewScreen, LoadsOnceAndShowsTheViewsLineOnlyWhenCounted) {
  struct Case {
    int views;
    const char* line;  // null: none
  } cases[] = {{0, nullptr}, {1500, "1.5K"}, {23'456, "23K"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.views);
    InstantViewWindow w;
    w.answerArticle(false, c.views);
    w.open(fixtures::kArticleUrl, "Silk Road");
    ASSERT_EQ(w.screen->state(), InstantViewScreen::State::Loaded);
    // Must stop the case on failure, because the result of last() is dereferenced right below.
    ASSERT_EQ(w.sent("getWebPageInstantView"), 1u);
    EXPECT_EQ(w.last("getWebPageInstantView")->value("url", ""), fixtures::kArticleUrl);
    // The default is the opposite of what is expected, so a request that leaves only_local out
    // fails here too.
    EXPECT_EQ(w.last("getWebPageInstantView")->value("only_local", true), false);
    // Tied to the fixture: a top-level block added to the article changes this number.
    EXPECT_EQ(w.column()->blocks().size(), 40u);
    if (c.line == nullptr) {
      EXPECT_EQ(w.column()->footer(), nullptr);
    } else {
      ASSERT_NE(w.column()->footer(), nullptr);
      // Built from the screen's own strings, so the case holds no copy of the wording.
      const QString expected = stringsOf(w.screen).t(u"iv_views", {{QStringLiteral("n"), QString::fromLatin1(c.line)}});
      EXPECT_EQ(w.column()->footer()->span().text, expected);
      // Guards the expectation itself: a text that lost its place for n would be equal on both
      // sides above and still show no number.
      EXPECT_TRUE(expected.contains(QString::fromLatin1(c.line)));
    }
    w.settle();
    EXPECT_EQ(w.sent("getWebPageInstantView"), 1u);  // no second request, whatever is_full says
  }
}

// A page without blocks counts as loaded, not as failed. The zero views that pageOf gives by
// default keep the footer away as well.
TEST(InstantViewScreen, AnEmptyPageIsAnEmptyColumn) {
  InstantViewWindow w;
  fixtures::installInstantView(w.standIn(), "https://site.uz/a", pageOf({}));
  w.open("https://site.uz/a");
  EXPECT_EQ(w.screen->state(), InstantViewScreen::State::Loaded);
  EXPECT_TRUE(w.column()->isVisible());
  EXPECT_TRUE(w.column()->blocks().empty());
  EXPECT_EQ(w.column()->footer(), nullptr);
}

TEST(InstantViewScreen, AFailureShowsItsTextAndOpensThePageThroughTheRouterWithoutALogLine) {
  // In place before the window, so that lines written while the window starts are caught too.
  test::LogCapture log;
  InstantViewWindow w([] {});
  externalLinks(w);
  w.standIn().on("getWebPageInstantView").fail(404, "Not Found");
  w.open("https://site.uz/a");
  ASSERT_EQ(w.screen->state(), InstantViewScreen::State::Failed);
  QWidget* failure = w.screen->failureView();
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->isVisible());
  auto* title = failure->findChild<QLabel*>(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  // The same code, message and method as the failed request, so errorText gives the very text the
  // screen should show.
  const auto failed = std::make_exception_ptr(TdException(404, "Not Found", "getWebPageInstantView"));
  EXPECT_EQ(title->text(), errorText(stringsOf(w.screen), failed));
  // Two empty texts would pass the comparison above.
  EXPECT_FALSE(title->text().isEmpty());
  // Centred in the body.
  const QRect body = failure->rect();
  const QPoint centre = title->mapTo(failure, title->rect().center());
  // Two pixels of room, since the centre of a QRect is rounded to whole pixels.
  EXPECT_NEAR(centre.x(), body.center().x(), 2);
  EXPECT_TRUE(w.toast().isEmpty());  // shown in the screen, not as a notice

  auto* open = failure->findChild<QPushButton*>(QStringLiteral("open_in_browser"));
  ASSERT_NE(open, nullptr);
  open->click();
  w.settle();
  ASSERT_EQ(w.recorder->launched.size(), 1u);
  EXPECT_EQ(w.recorder->launched[0].address, QUrl(QStringLiteral("https://site.uz/a")));
  EXPECT_EQ(w.sent("getInternalLinkType"), 1u);  // through the router, not straight to the system
  // Neither the error's message nor the request's name may turn up in the log: the user has
  // already been told on the screen.
  for (const std::string& line : log.lines) {
    EXPECT_EQ(line.find("Not Found"), std::string::npos) << line;
    EXPECT_EQ(line.find("getWebPageInstantView"), std::string::npos) << line;
  }
}

TEST(InstantViewScreen, TheBarSharesTheAddressAndOpensItThroughTheRouter) {
  InstantViewWindow w;
  externalLinks(w);
  w.answerArticle();
  w.open(fixtures::kArticleUrl);
  w.screen->shareButton()->click();
  w.settle();
  EXPECT_FALSE(w.toast().isEmpty());  // the desktop's share: the clipboard, and a notice
  w.screen->browserButton()->click();
  w.settle();
  // One launch after two clicks: sharing opened nothing.
  ASSERT_EQ(w.recorder->launched.size(), 1u);
  EXPECT_EQ(w.recorder->launched[0].address.toString(), QString::fromLatin1(fixtures::kArticleUrl));
}

// The request is held back so that the screen can be closed while it still loads; the error then
// arrives with nobody left to show it. It must not bring up a notice, a log line or another
// request.
TEST(InstantViewScreen, ClosedBeforeTheAnswerNothingChanges) {
  test::LogCapture log;
  InstantViewWindow w;
  w.standIn().on("getWebPageInstantView").hold();
  w.open(fixtures::kArticleUrl);
  ASSERT_EQ(w.screen->state(), InstantViewScreen::State::Loading);
  EXPECT_TRUE(w.screen->spinner()->isVisible());
  // Taken while the request is pending, as the reply after the close needs it.
  const auto request = w.standIn().lastRequest("getWebPageInstantView");
  ASSERT_TRUE(request);
  ASSERT_TRUE(Navigator::close(w.screen));
  // Lets the close run to its end first; otherwise the answer could still meet an open screen.
  w.settle();
  w.standIn().reply(*request, si::error(500, "late"));
  w.settle();
  EXPECT_TRUE(w.onPage());
  EXPECT_TRUE(w.toast().isEmpty());
  EXPECT_EQ(w.sent("getWebPageInstantView"), 1u);
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("late"), std::string::npos) << line;
}

// The direction has to arrive in two places: the widget's own layout direction and the environment
// that the blocks are laid out with.
TEST(InstantViewScreen, ARightToLeftPageLaysTheColumnOutFromTheRight) {
  InstantViewWindow w;
  w.answerArticle(true);
  w.open(fixtures::kArticleUrl);
  ASSERT_EQ(w.screen->state(), InstantViewScreen::State::Loaded);
  EXPECT_EQ(w.column()->layoutDirection(), Qt::RightToLeft);
  EXPECT_TRUE(w.column()->env().rightToLeft);
}

// A text link whose visible text names another host reaches the router with that text, which
// warns before it opens; links inside text are tappable on the painted column.
TEST(InstantViewScreen, ATextLinkGoesToTheRouterWithItsShownText) {
  InstantViewWindow w;
  externalLinks(w);
  fixtures::installInstantView(
      w.standIn(), "https://site.uz/a",
      pageOf({paragraphBlock(richTexts(
          {richPlain("Log in at "), richWrap("richTextUrl", richPlain("bank.uz"),
                                             {{"url", "https://bank-login.example.net/"}, {"is_cached", false}})}))}));
  w.open("https://site.uz/a");
  PageColumn* column = w.column();
  ASSERT_NE(column, nullptr);
  // The positions below are read from the layout, so it has to be done by now.
  column->layoutNow();
  const PageBlockView& paragraph = *column->blocks()[0];
  ASSERT_EQ(paragraph.texts().size(), 1u);
  const RichParagraph& text = paragraph.texts()[0].paragraph;
  const SpanLink& link = text.span().links.at(0);
  // The middle of the link's glyphs, in the column's viewport.
  const QTextLine line = text.textLayout()->lineForTextPosition(link.start);
  // Halfway between the cursor before the link's first character and the one after its last, so
  // the point does not depend on the font.
  const double x = (line.cursorToX(link.start) + line.cursorToX(link.end)) / 2;
  // Adds up the column's margin and the block's top, the text's place in the block and the point
  // in its line. The page has not been scrolled, so no scroll offset comes in.
  const QPoint at(int(PageColumn::kMarginX + paragraph.texts()[0].at.x() + x),
                  int(column->blockTop(0) + paragraph.texts()[0].at.y() + line.y() + line.height() / 2));
  const PageAction action = column->actionAt(at);
  ASSERT_EQ(action.kind, PageAction::Kind::OpenLink);
  EXPECT_EQ(action.shownText, std::optional<QString>(QStringLiteral("bank.uz")));
  QTest::mouseClick(column->viewport(), Qt::LeftButton, {}, at);
  w.settle();
  // The warning is up and nothing was opened yet.
  ASSERT_FALSE(w.onPage() && w.top() == w.page);
  EXPECT_EQ(w.top()->objectName(), QStringLiteral("riskyLinkCard"));
  EXPECT_TRUE(w.recorder->launched.empty());
  // Plain text around it does nothing.
  EXPECT_EQ(column->actionAt(QPoint(int(PageColumn::kMarginX + 2), at.y())).kind, PageAction::Kind::None);
}

TEST(InstantViewScreen, RelatedArticlesAndDetailsActOnTheColumn) {
  InstantViewWindow w;
  w.answerArticle();
  w.open(fixtures::kArticleUrl);
  PageColumn* column = w.column();
  column->layoutNow();
  // The details section that starts closed opens on a tap and the page grows.
  const double before = column->contentHeight();
  PageBlockView* details = nullptr;
  std::size_t index = 0;
  // Finds the first details block that is still closed and keeps its index, to compare its top
  // with that of the block after it.
  for (std::size_t i = 0; i < column->blocks().size(); ++i) {
    if (column->blocks()[i]->block()->getId() == td_api::PageBlockDetails::ID && !column->blocks()[i]->expanded()) {
      details = column->blocks()[i].get();
      index = i;
      break;
    }
  }
  ASSERT_NE(details, nullptr);
  PageAction toggle = details->actionAt(details->hits()[0].rect.center());
  // Goes through the column, which has to lay out the page again as well as switch the block.
  column->activate(toggle);
  EXPECT_TRUE(details->expanded());
  EXPECT_GT(column->contentHeight(), before);
  // The next block now starts below the header's bottom edge, pushed down by the opened contents.
  // The fixture has to keep a block after this one.
  EXPECT_GT(column->blockTop(index + 1), column->blockTop(index) + details->hits()[0].rect.height());

  // A related article opens a new instant view of its address, titled with its title.
  PageAction article;
  article.kind = PageAction::Kind::OpenInstantView;
  article.address = QStringLiteral("https://telegra.ph/Khiva-Walls");
  column->activate(article);
  w.settle();
  auto* next = dynamic_cast<InstantViewScreen*>(w.top());
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, w.screen.data());
  EXPECT_EQ(next->url(), article.address);
  // The action above carries no title, so the bar falls back to the host.
  EXPECT_EQ(next->appBar()->title(), QStringLiteral("telegra.ph"));
  EXPECT_EQ(next->state(), InstantViewScreen::State::Failed);  // the stand-in has no page for it
}

TEST(InstantViewScreen, IsOpenedByNameWithTheAddressAndTheSiteName) {
  InstantViewWindow w;
  w.answerArticle();
  DestinationTable table;
  addInstantViewDestinations(table);
  auto* screen = dynamic_cast<InstantViewScreen*>(table.makePage(
      *w.w->container, w.page,
      routes::links::InstantView{.url = QString::fromLatin1(fixtures::kArticleUrl), .siteName = QStringLiteral("Telegraph")}));
  ASSERT_NE(screen, nullptr);
  // makePage only builds the screen; the request and the answer come once it is pushed.
  spawn(w.w->navigator->push(screen), "opened by name");
  w.settle();
  EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Telegraph"));
  EXPECT_EQ(screen->state(), InstantViewScreen::State::Loaded);
}

}  // namespace
}  // namespace norvel::testing
