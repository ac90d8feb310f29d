#include "app/features/boosts/giveaway_card.h"

#include "app/features/messages/message_media.h"
#include "boosts_window.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The default of 3 winners is what the bubble test expects as n in the summary.
std::shared_ptr<const td_api::Message> giveawayMessage(Json prize, std::int64_t winners = 3) {
  Json content = {{"@type", "messageGiveaway"},
                  {"parameters",
                   {{"@type", "giveawayParameters"},
                    {"boosted_chat_id", BoostsWindow::kChannel},
                    {"additional_chat_ids", Json::array()},
                    {"winners_selection_date", 1'800'000'000},
                    {"only_new_members", false},
                    {"has_public_winners", true},
                    {"country_codes", Json::array()},
                    {"prize_description", ""}}},
                  {"winner_count", winners},
                  {"prize", std::move(prize)}};
  Json message = si::message({.id = 77, .chatId = BoostsWindow::kChannel, .content = content});
  return td_api::Message::fromJson(message);
}

// winner_count is fixed at 12, the number the giveaway_done case expects; the arguments are the
// fields that decide which text is chosen.
Json completed(bool refunded, bool winner, std::int64_t stars, const char* code) {
  return {{"@type", "giveawayInfoCompleted"},
          {"creation_date", 0},
          {"actual_winners_selection_date", 0},
          {"was_refunded", refunded},
          {"is_winner", winner},
          {"winner_count", 12},
          {"activation_count", 0},
          {"gift_code", code},
          {"won_star_count", stars}};
}

// An ended giveaway can still be of the ongoing type: is_ended true gives the giveaway_choosing
// text, false the giveaway_ongoing one.
Json ongoing(bool ended) {
  return {{"@type", "giveawayInfoOngoing"},
          {"creation_date", 0},
          {"status", {{"@type", "giveawayParticipantStatusParticipating"}}},
          {"is_ended", ended}};
}

// The state of the giveaway for the account, one text per case.
TEST(GiveawayCard, StateTexts) {
  const Strings en(QStringLiteral("en"));
  struct Case {
    Json info;
    QString text;
  };
  // The cases pin an order of precedence. A refund wins although is_winner, 50 stars and a code
  // are set too; a win with 50 stars names the stars even with a code present; with 0 stars the
  // code itself is the prize.
  for (const Case& c :
       std::vector<Case>{{completed(true, true, 50, "code"), en.t(u"giveaway_refunded")},
                         {completed(false, true, 50, "code"), en.t(u"giveaway_won", {{"prize", "50 \u2B50"}})},
                         {completed(false, true, 0, "GIFTCODE"), en.t(u"giveaway_won", {{"prize", "GIFTCODE"}})},
                         {completed(false, false, 0, ""), en.t(u"giveaway_done", {{"n", "12"}})},
                         {ongoing(true), en.t(u"giveaway_choosing")},
                         {ongoing(false), en.t(u"giveaway_ongoing")}}) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(giveawayStateText(*td_api::GiveawayInfo::fromJson(c.info), en), c.text);
  }
}

// The bubble draws a giveaway with the card: the winners and the prize, then the draw date.
TEST(GiveawayCard, TheBubbleDrawsTheCard) {
  // The views are added before MessageMedia is built, because the context is how the media gets at
  // them.
  auto views = std::make_shared<ContentViews>();
  addGiveawayViews(*views);
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
  MediaContext context{.strings = Strings(QStringLiteral("en")), .contentViews = views};
  struct Case {
    Json prize;
    QString prizeText;
  };
  for (const Case& c :
       std::vector<Case>{{{{"@type", "giveawayPrizePremium"}, {"month_count", 6}},
                          BoostsWindow::t(u"giveaway_prize_premium", {{"n", "6"}})},
                         {{{"@type", "giveawayPrizeStars"}, {"star_count", 1000}}, QStringLiteral("1000 \u2B50")}}) {
    MessageMedia media(giveawayMessage(c.prize), 300, context, theme);
    ASSERT_EQ(media.kind(), MessageMedia::Kind::Other);
    const auto* card = dynamic_cast<const GiveawayCard*>(media.view());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->summary(), BoostsWindow::t(u"giveaway_summary", {{"n", "3"}, {"prize", c.prizeText}}));
    EXPECT_FALSE(card->date().isEmpty());
    EXPECT_GT(card->size().height(), card->detailsRect().height());
  }
}

// "details" asks for this message's giveaway and shows the state in a dialog; a failure its error.
TEST(GiveawayCard, DetailsAskTheNetwork) {
  // No stars were won, so the text falls back to the code and the dialog has to name ABC.
  BoostsWindow w([](si::TdStandIn& s) { s.on("getGiveawayInfo").answer(completed(false, true, 0, "ABC")); });
  w.run(showGiveawayDetails(w.navigator, w.account, BoostsWindow::kChannel, 77));
  EXPECT_EQ(w.last("getGiveawayInfo")["chat_id"], BoostsWindow::kChannel);
  EXPECT_EQ(w.last("getGiveawayInfo")["message_id"], 77);
  ASSERT_NE(w.topModal(), nullptr);
  EXPECT_TRUE(w.dialogText().contains(BoostsWindow::t(u"giveaway_won", {{"prize", "ABC"}})));
  w.answerDialog(true);
  // The first dialog has to be gone here, or the null check after the failing request would say
  // nothing about that request.
  EXPECT_EQ(w.topModal(), nullptr);
  w.standIn().on("getGiveawayInfo").fail(400, "MESSAGE_ID_INVALID");
  w.run(showGiveawayDetails(w.navigator, w.account, BoostsWindow::kChannel, 77));
  EXPECT_EQ(w.topModal(), nullptr);
  EXPECT_EQ(w.toast(), tdError("MESSAGE_ID_INVALID"));
}

}  // namespace
}  // namespace norvel::testing
