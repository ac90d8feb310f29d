#include "app/features/boosts/boost_sheet.h"

#include "app/features/profile/chat_info_screen.h"
#include "app/routes/admin.h"
#include "app/routes/profile.h"
#include "boosts_window.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing::boost_sheet_test {
namespace {

Json boostStatus(std::int64_t level, std::int64_t boosts, std::int64_t current, std::int64_t next) {
  return {{"@type", "chatBoostStatus"},
          {"boost_url", "https://t.me/boost/news"},
          {"applied_slot_ids", Json::array()},
          {"level", level},
          {"gift_code_boost_count", 0},
          {"boost_count", boosts},
          {"current_level_boost_count", current},
          {"next_level_boost_count", next},
          {"premium_member_count", 0},
          {"premium_member_percentage", 0.0},
          {"prepaid_giveaways", Json::array()}};
}

Json slot(std::int64_t id, std::int64_t boosted, std::int64_t cooldown = 0) {
  return {{"@type", "chatBoostSlot"}, {"slot_id", id},        {"currently_boosted_chat_id", boosted},
          {"start_date", 0},          {"expiration_date", 0}, {"cooldown_until_date", cooldown}};
}

Json slots(std::vector<Json> list) { return {{"@type", "chatBoostSlots"}, {"slots", std::move(list)}}; }

struct SheetWindow : BoostsWindow {
  explicit SheetWindow(std::function<void(si::TdStandIn&)> script) : BoostsWindow(std::move(script)) {
    run(showBoostSheet(navigator, account, kChannel));
  }
  QWidget* sheet() const { return onTop(QStringLiteral("boost_sheet")); }
};

// A slot that boosts nothing is used before one that boosts another chat, with no question; with
// only other chats' slots left, the user is asked naming the chat that loses its boost, and a no
// sends nothing; with every slot on this chat or cooling down, nothing is sent at all.
TEST(BoostSheet, TheSlotABoostUses) {
  constexpr std::int64_t kOther = -100600;
  struct Case {
    const char* name;
    std::vector<Json> slots;
    std::optional<bool> answer;  // the question's answer; none: no question expected
    std::optional<std::int64_t> sentSlot;
  };
  const std::vector<Case> cases{
      {"one free and one on another chat", {slot(1, kOther), slot(2, 0)}, std::nullopt, 2},
      {"only another chat's, yes", {slot(3, BoostsWindow::kChannel), slot(4, kOther)}, true, 4},
      {"only another chat's, no", {slot(5, kOther)}, false, std::nullopt},
      {"cooling down or on this chat",
       {slot(6, 0, 4'000'000'000), slot(7, BoostsWindow::kChannel)},
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetWindow w([&](si::TdStandIn& s) {
      s.on("getChatBoostStatus").answer(boostStatus(2, 15, 10, 20));
      s.on("getAvailableChatBoostSlots").answer(slots(c.slots));
      s.on("boostChat").answer(slots({}));
    });
    ASSERT_NE(w.sheet(), nullptr);
    w.sheet()->findChild<QPushButton*>(QStringLiteral("boost_do"))->click();
    w.settle();
    if (c.answer) {
      ASSERT_NE(w.topModal(), nullptr);
      ASSERT_EQ(w.sheet(), nullptr) << "a question over the sheet";
      EXPECT_TRUE(w.dialogText().contains(BoostsWindow::t(u"boost_replace", {{"chat", "Club"}})));
      w.answerDialog(*c.answer);
    }
    ASSERT_EQ(w.sent("boostChat"), c.sentSlot ? 1u : 0u);
    if (c.sentSlot) {
      EXPECT_EQ(w.last("boostChat")["chat_id"], BoostsWindow::kChannel);
      EXPECT_EQ(w.last("boostChat")["slot_ids"], Json::array({*c.sentSlot}));
      EXPECT_EQ(w.sheet(), nullptr) << "the sheet closed";
      EXPECT_EQ(w.toast(), BoostsWindow::t(u"boost_done"));
    } else if (!c.answer) {
      EXPECT_EQ(w.toast(), BoostsWindow::t(u"boost_no_slots"));
      EXPECT_NE(w.sheet(), nullptr) << "the sheet stays";
    }
  }
}

// The level, the bar and the count: at the top level the bar is full and the count stands alone.
TEST(BoostSheet, LevelBarAndCount) {
  struct Case {
    Json status;
    double progress;
    QString count;
  };
  for (const Case& c : std::vector<Case>{{boostStatus(4, 15, 10, 20), 0.5, QStringLiteral("15 / 20")},
                                         {boostStatus(10, 700, 600, 0), 1.0, QStringLiteral("700")}}) {
    SCOPED_TRACE(c.count.toStdString());
    SheetWindow w([&](si::TdStandIn& s) { s.on("getChatBoostStatus").answer(c.status); });
    ASSERT_NE(w.sheet(), nullptr);
    EXPECT_EQ(w.sheet()->findChild<QLabel*>(QStringLiteral("boost_level"))->text(),
              BoostsWindow::t(u"boost_level", {{"n", QString::number(c.status["level"].get<std::int64_t>())}}));
    auto* bar = dynamic_cast<BoostProgressBar*>(w.sheet()->findChild<QWidget*>(QStringLiteral("boost_progress")));
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->progress(), c.progress);
    EXPECT_EQ(w.sheet()->findChild<QLabel*>(QStringLiteral("boost_count"))->text(), c.count);
  }
}

// A failed status shows the error and no sheet; the share hands the chat's boost link over.
TEST(BoostSheet, FailedStatusAndShare) {
  {
    SheetWindow w([](si::TdStandIn& s) { s.on("getChatBoostStatus").fail(400, "CHANNEL_PRIVATE"); });
    EXPECT_EQ(w.topModal(), nullptr);
    EXPECT_EQ(w.toast(), tdError("CHANNEL_PRIVATE"));
  }
  SheetWindow w([](si::TdStandIn& s) {
    s.on("getChatBoostStatus").answer(boostStatus(1, 1, 0, 5));
    s.on("getChatBoostLink")
        .answer({{"@type", "chatBoostLink"}, {"link", "https://t.me/boost/news"}, {"is_public", true}});
  });
  w.sheet()->findChild<QPushButton*>(QStringLiteral("boost_share"))->click();
  w.settle();
  EXPECT_EQ(w.last("getChatBoostLink")["chat_id"], BoostsWindow::kChannel);
  EXPECT_EQ(w.share.texts, std::vector<QString>{QStringLiteral("https://t.me/boost/news")});
}

// A boost link opens the sheet of the chat it names; one that names no chat opens nothing.
TEST(BoostSheet, BoostLinks) {
  for (const std::int64_t chatId : {BoostsWindow::kChannel, std::int64_t{0}}) {
    SCOPED_TRACE(chatId);
    BoostsWindow w([&](si::TdStandIn& s) {
      s.on("getChatBoostLinkInfo").answer({{"@type", "chatBoostLinkInfo"}, {"is_public", true}, {"chat_id", chatId}});
    });
    std::vector<std::int64_t> opened;
    w.run(openBoostLink(w.navigator, w.account, QStringLiteral("https://t.me/boost/news"),
                        [&opened](std::int64_t id) -> QCoro::Task<void> {
                          opened.push_back(id);
                          co_return;
                        }));
    EXPECT_EQ(w.last("getChatBoostLinkInfo")["url"], "https://t.me/boost/news");
    EXPECT_EQ(opened, chatId == 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{chatId});
  }
}

// The supergroup settings' flow: "off" sends 0 for the supergroup (not its chat), the present
// count is marked, and a dismissed sheet sends nothing.
TEST(BoostSheet, UnrestrictBoostCount) {
  BoostsWindow w([](si::TdStandIn& s) { s.on("setSupergroupUnrestrictBoostCount").answer(si::ok()); });
  const auto opening = [&] {
    w.run([](BoostsWindow& w) -> QCoro::Task<void> {
      auto opening = open(
          w.navigator, routes::admin::UnrestrictBoosts{.supergroupId = BoostsWindow::kGroupSupergroup, .count = 3});
      co_await opening;
    }(w));
  };
  opening();
  ASSERT_NE(w.topModal(), nullptr);
  QList<QAbstractButton*> rows = w.topModal()->findChildren<QAbstractButton*>();
  ASSERT_EQ(rows.size(), 9);
  EXPECT_EQ(rows[0]->text(), BoostsWindow::t(u"off"));
  EXPECT_EQ(rows[8]->text(), "8");
  w.click(QStringLiteral("0"));
  ASSERT_EQ(w.sent("setSupergroupUnrestrictBoostCount"), 1u);
  EXPECT_EQ(w.last("setSupergroupUnrestrictBoostCount")["supergroup_id"], BoostsWindow::kGroupSupergroup);
  EXPECT_EQ(w.last("setSupergroupUnrestrictBoostCount")["unrestrict_boost_count"], 0);
  opening();
  w.dismiss();
  EXPECT_EQ(w.sent("setSupergroupUnrestrictBoostCount"), 1u);
}

// The profile's boost row opens the sheet by name.
TEST(BoostSheet, TheProfileOpensTheSheet) {
  BoostsWindow w([](si::TdStandIn& s) { s.on("getChatBoostStatus").answer(boostStatus(1, 2, 0, 5)); });
  w.run([](BoostsWindow& w) -> QCoro::Task<void> {
    auto opening = open(w.navigator, routes::profile::Boost{.chat = ChatId(BoostsWindow::kChannel)});
    co_await opening;
  }(w));
  ASSERT_NE(w.topModal(), nullptr);
  EXPECT_NE(w.onTop(QStringLiteral("boost_sheet")), nullptr);
  EXPECT_EQ(w.last("getChatBoostStatus")["chat_id"], BoostsWindow::kChannel);
}

}  // namespace
}  // namespace norvel::testing::boost_sheet_test
