/*
 * Tests the greeting sticker card and the reaction providers against scripted TDLib answers, with
 * the focus on failures and repeated use. GreetingWindow puts a card and its fallback button on a
 * page, and the tests then look at what is visible and which requests were sent. Answers have to
 * be scripted before the card or the watch is created, since settling right afterwards lets the
 * requests run.
 */
#include "app/features/stickers/greeting_sticker_card.h"
#include "app/features/stickers/reaction_effect_providers.h"
#include "app/widgets/view_watch.h"
#include "stickers_window.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// File ids start at 900 and follow one another. A count of 0 still gives a well-formed answer,
// with an empty list.
Json stickersJson(int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(stickerJson(900 + i, 900 + i));
  return {{"@type", "stickers"}, {"stickers", list}};
}

struct GreetingWindow : StickersWindow {
  QToolButton* hand = nullptr;
  GreetingStickerCard* card = nullptr;

  // Call this after the answers are scripted. It may be called again once the card has been
  // deleted: both pointers then refer to the new widgets.
  void make() {
    hand = new QToolButton;
    hand->setObjectName(QStringLiteral("wave"));
    card = new GreetingStickerCard(*container, home.savedMessagesChatId(), hand, page);
    card->resize(200, 200);
    card->show();
    settle();
  }
};

TEST(GreetingStickerCard, WithoutGreetingStickersTheFallbackStays) {
  struct Case {
    const char* name;
    bool fails;
  } cases[] = {{"an empty list", false}, {"a failed request", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreetingWindow w;
    if (c.fails) {
      w.standIn().on("getGreetingStickers").fail(500, "INTERNAL");
    } else {
      w.standIn().on("getGreetingStickers").answer(stickersJson(0));
    }
    w.make();
    EXPECT_EQ(w.card->sticker(), nullptr);
    EXPECT_TRUE(w.hand->isVisible());
    EXPECT_FALSE(w.card->stickerButton()->isVisible());
    EXPECT_TRUE(w.toast().isEmpty()) << "a failure is never shown";
  }
}

TEST(GreetingStickerCard, EveryTapSendsTheStickerEvenWhileAnEarlierSendRuns) {
  GreetingWindow w;
  w.standIn().on("getGreetingStickers").answer(stickersJson(3));
  // The send is left unanswered, so the first one is still running when the second click comes.
  w.standIn().on("sendMessage").hold();
  w.make();
  ASSERT_NE(w.card->sticker(), nullptr);
  EXPECT_FALSE(w.hand->isVisible());
  EXPECT_TRUE(w.card->stickerButton()->isVisible());
  // The margin counts on both sides: 120 + 2 * 8 = 136.
  EXPECT_EQ(w.card->stickerButton()->size(), QSize(136, 136)) << "120 px and 8 px of margin";
  w.card->stickerButton()->click();
  w.card->stickerButton()->click();
  w.settle();
  const auto sent = w.sent("sendMessage");
  ASSERT_EQ(sent.size(), 2u);
  for (const Json& s : sent) {
    EXPECT_EQ(s["chat_id"], w.home.savedMessagesChatId());
    EXPECT_EQ(s["input_message_content"]["@type"], "inputMessageSticker");
    EXPECT_EQ(s["input_message_content"]["sticker"]["sticker"]["id"], w.card->sticker()->sticker->id);
  }
}

TEST(GreetingStickerCard, TheHolderGoesWhenNoCardWatchesAndANewCardPicksAgain) {
  GreetingWindow w;
  w.standIn().on("getGreetingStickers").answer(stickersJson(5));
  w.make();
  EXPECT_EQ(w.sent("getGreetingStickers").size(), 1u);
  // Deleting the card takes away the only watcher, and settling gives the holder time to go.
  // Without that pause the next card could still find the old list and send no request.
  delete w.card;
  w.settle();
  w.make();
  EXPECT_EQ(w.sent("getGreetingStickers").size(), 2u) << "asked again for the new card";
}

TEST(ReactionEffectProviders, FailuresReadAsAnEmptyListOrNothing) {
  StickersWindow w;
  w.standIn().on("getCustomEmojiReactionAnimations").fail(500, "INTERNAL");
  // The two rules for this request differ only in the emoji they match, so one reaction fails
  // while the other succeeds in the same run.
  w.standIn().on("getEmojiReaction").where({{"emoji", "🔥"}}).fail(400, "REACTION_INVALID");
  const Json reaction = {{"@type", "emojiReaction"},
                         {"emoji", "👍"},
                         {"title", "Like"},
                         {"is_active", true},
                         {"static_icon", stickerJson(1, 1)},
                         {"appear_animation", stickerJson(2, 2)},
                         {"select_animation", stickerJson(3, 3)},
                         {"activate_animation", stickerJson(4, 4)},
                         {"effect_animation", stickerJson(5, 5)},
                         {"around_animation", nullptr},
                         {"center_animation", nullptr}};
  w.standIn().on("getEmojiReaction").where({{"emoji", "👍"}}).answer(reaction);
  // The callback captures these by reference and writes to them on each run, so after settling
  // they hold the latest values.
  AsyncValue<std::vector<std::shared_ptr<const td_api::Sticker>>> effects;
  AsyncValue<std::shared_ptr<const td_api::EmojiReaction>> like;
  AsyncValue<std::shared_ptr<const td_api::EmojiReaction>> fire;
  new ViewWatch(w.page, *w.container, [&](ViewWatch& watch) {
    effects = watch.watch(customReactionEffectsProvider);
    like = watch.watch(emojiReactionProvider("👍"));
    fire = watch.watch(emojiReactionProvider("🔥"));
  });
  w.settle();
  ASSERT_TRUE(effects.hasValue());
  EXPECT_TRUE(effects.value().empty());
  ASSERT_TRUE(like.hasValue());
  ASSERT_NE(like.value(), nullptr);
  EXPECT_EQ(like.value()->title, "Like");
  // The failure arrives as a value that is null and not as an error state, so hasValue has to be
  // checked apart from the pointer.
  ASSERT_TRUE(fire.hasValue());
  EXPECT_EQ(fire.value(), nullptr);
  EXPECT_TRUE(w.toast().isEmpty());
}

}  // namespace
}  // namespace norvel::testing
