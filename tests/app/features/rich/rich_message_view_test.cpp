// Rich messages against the stand-in: the bubble's blocks and its "read_more" button, the full
// message asked for on every press, the full screen's actions and its translation.
#include "app/features/instant_view/page_column.h"
#include "app/widgets/app_bar.h"
#include "rich_window.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using fixtures::richMessage;
using fixtures::richParagraphs;

// The button has two independent causes: more than six blocks, or a message marked as not full. So
// 7 full blocks show 6 with a button, 1 block of a partial message shows 1 with a button, and 6
// full blocks need none.
TEST(RichMessageView, ShowsTheFirstSixBlocksAndTheButtonWhenThereIsMore) {
  struct Case {
    int blocks;
    bool full;
    std::size_t shown;
    bool button;
  } cases[] = {{6, true, 6, false}, {7, true, 6, true}, {1, false, 1, true}, {0, true, 0, false}};
  RichWindow w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    const auto view = w.view(w.message(richMessage(richParagraphs(c.blocks), false, c.full)));
    ASSERT_EQ(view->blocks().size(), c.shown);
    EXPECT_EQ(!view->readMoreButton().isEmpty(), c.button);
    // The helper offers 400 of room by default, and the width stays kWidth whatever the block
    // count, even with no blocks.
    EXPECT_EQ(view->size().width(), RichMessageView::kWidth);
    // back() on an empty list is undefined, so the zero-block case skips this check. With seven
    // blocks the last one shown must read "Paragraph 6", which proves the first six are kept in
    // order.
    if (c.shown > 0) {
      EXPECT_EQ(view->blocks().back()->shownTexts().join(QString()), QStringLiteral("Paragraph %1").arg(c.shown));
    }
  }
  // A narrower bubble narrows the column; right to left puts the button on the right.
  const auto narrow = w.view(w.message(richMessage(richParagraphs(7), true, true)), 240);
  EXPECT_EQ(narrow->size().width(), 240);
  EXPECT_TRUE(narrow->rightToLeft());
  // The button's right edge meets the column's right edge at 240, so it is the leading side that
  // moves with the direction.
  EXPECT_DOUBLE_EQ(narrow->readMoreButton().right(), 240);
}

TEST(RichMessageView, ReadMoreAsksForTheWholeMessageOnEveryPress) {
  RichWindow w;
  // Nine blocks in the answer against one in the bubble let the block counts tell which message
  // the screen shows.
  w.standIn().on("getFullRichMessage").answer(richMessage(richParagraphs(9, "Whole"), false, true));
  const auto message = w.message(richMessage(richParagraphs(1), false, false));
  const auto view = w.view(message);
  for (std::size_t press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    // The helper taps and then settles, so the request and the pushed screen can be checked at
    // once. A failed ASSERT inside it leaves only the helper, not this test.
    w.pressReadMore(*view);
    // The count must equal the press number: a second press that reused the first answer would
    // leave it at 1.
    ASSERT_EQ(w.sent("getFullRichMessage"), press);
    EXPECT_EQ(int64Of((*w.last("getFullRichMessage"))["message_id"]), message->id);
    EXPECT_EQ(int64Of((*w.last("getFullRichMessage"))["chat_id"]), message->chatId);
    RichMessageScreen* screen = w.screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->column()->blocks().size(), 9u);
    // screen() looks only at the top page, so a screen left open would pass for the next press's.
    Navigator::close(screen);
    w.settle();
  }
  // The bubble goes on showing the part it holds.
  EXPECT_EQ(view->blocks().size(), 1u);
}

TEST(RichMessageView, AWholeMessageOpensWithoutARequestAndAFailureOpensNothing) {
  RichWindow w;
  const auto whole = w.view(w.message(richMessage(richParagraphs(8), false, true)));
  w.pressReadMore(*whole);
  EXPECT_EQ(w.sent("getFullRichMessage"), 0u);
  ASSERT_NE(w.screen(), nullptr);
  EXPECT_EQ(w.screen()->column()->blocks().size(), 8u);
  // Without this close, the null check after the failed request would find this screen instead.
  Navigator::close(w.screen());
  w.settle();

  w.standIn().on("getFullRichMessage").fail(400, "MESSAGE_ID_INVALID");
  const auto partial = w.view(w.message(richMessage(richParagraphs(2), false, false)));
  w.pressReadMore(*partial);
  EXPECT_EQ(w.screen(), nullptr);
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(RichMessageScreen, OffersTranslationOnlyWithAMessageAndSendOnlyWithAnAction) {
  RichWindow w;
  const auto message = w.message(richMessage(richParagraphs(2), false, true));
  // Counted across all cases, but just one case has a send action, so a single click must bring it
  // to exactly 1.
  int sends = 0;
  const struct {
    bool withMessage;
    bool withSend;
  } cases[] = {{true, false}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    auto* screen =
        new RichMessageScreen(*w.w->container, RichWindow::richOf(*message), c.withMessage ? message : nullptr,
                              c.withSend ? std::function<void()>([&sends] { ++sends; }) : std::function<void()>());
    spawn(w.w->navigator->push(screen), "rich screen");
    w.settle();
    EXPECT_EQ(screen->translateButton() != nullptr, c.withMessage);
    EXPECT_EQ(screen->sendButton() != nullptr, c.withSend);
    EXPECT_TRUE(screen->appBar()->title().isEmpty());
    if (c.withSend) {
      EXPECT_EQ(screen->sendButton()->text(), w.w->scope->strings().t(u"send"));
      screen->sendButton()->click();
      EXPECT_EQ(sends, 1);
    }
    Navigator::close(screen);
    w.settle();
  }
}

TEST(RichMessageScreen, TranslationIsOneRequestAndTheOwnBlocksComeBackWithoutOne) {
  RichWindow w;
  // The translation differs from the own message in block count (3 against 2), in text and in
  // direction, so each switch between them shows in all three.
  w.standIn().on("translateMessageRichMessage").answer(richMessage(richParagraphs(3, "Tarjima"), true, true));
  const auto message = w.message(richMessage(richParagraphs(2, "Own"), false, true));
  auto* screen = new RichMessageScreen(*w.w->container, RichWindow::richOf(*message), message);
  spawn(w.w->navigator->push(screen), "rich screen");
  w.settle();
  ASSERT_NE(screen->translateButton(), nullptr);
  screen->translateButton()->click();
  w.settle();
  ASSERT_EQ(w.sent("translateMessageRichMessage"), 1u);
  const Json asked = *w.last("translateMessageRichMessage");
  EXPECT_EQ(int64Of(asked["message_id"]), message->id);
  EXPECT_EQ(asked["to_language_code"], "uz");  // the settings' translation language
  EXPECT_EQ(asked["tone"], "");
  EXPECT_TRUE(screen->translated());
  ASSERT_EQ(screen->column()->blocks().size(), 3u);
  EXPECT_TRUE(screen->column()->rightToLeft());
  // The same button works as a toggle: this press restores the own blocks, and the request count
  // below stays at 1.
  screen->translateButton()->click();
  w.settle();
  EXPECT_FALSE(screen->translated());
  EXPECT_EQ(w.sent("translateMessageRichMessage"), 1u);
  ASSERT_EQ(screen->column()->blocks().size(), 2u);
  EXPECT_EQ(screen->column()->blocks()[0]->shownTexts().join(QString()), QStringLiteral("Own 1"));
  EXPECT_FALSE(screen->column()->rightToLeft());

  // A refused translation changes nothing.
  w.standIn().on("translateMessageRichMessage").fail(400, "TRANSLATION_FAILED");
  // The screen is back on its own blocks here, so this press asks for a translation again and
  // meets the failure.
  screen->translateButton()->click();
  w.settle();
  EXPECT_FALSE(screen->translated());
  EXPECT_EQ(screen->column()->blocks().size(), 2u);
}

// Bubbles draw rich messages with the view once it is in their table, and their preview line
// without it.
TEST(RichMessageView, TheBubblesDispatchMakesTheViewOnceInstalled) {
  RichWindow w;
  const auto message = w.message(richMessage(richParagraphs(7), false, true));
  // This context has no view table, so the media falls back to the interim kind.
  const MessageMedia before(message, 400, w.context(), themeOf(w.page));
  EXPECT_EQ(before.kind(), MessageMedia::Kind::Interim);
  auto views = std::make_shared<ContentViews>();
  addRichMessageViews(*views);
  // Only this copy gets the table; the message, width and theme stay as before, which leaves the
  // table as the sole cause of the new kind.
  MediaContext context = w.context();
  context.contentViews = views;
  const MessageMedia after(message, 400, context, themeOf(w.page));
  EXPECT_EQ(after.kind(), MessageMedia::Kind::Other);
  const auto* view = dynamic_cast<const RichMessageView*>(after.view());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->blocks().size(), 6u);
  // The media takes its size from the view it made, so the bubble's layout and the view's drawing
  // agree.
  EXPECT_EQ(after.size(), view->size());
}

}  // namespace
}  // namespace norvel::testing
