#include "app/core/formatters/value_formatters.h"
#include "app/features/business_tools/business_chat_links_screen.h"
#include "app/widgets/settings_row.h"
#include "business_window.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

TEST(BusinessChatLinksScreen, ListsEachLinkByItsTitleOrElseItsAddress) {
  BusinessWindow w;
  auto* page = w.open(new BusinessChatLinksScreen(*w.container, w.navigator));
  ASSERT_EQ(page->rows().size(), 2u);
  EXPECT_TRUE(page->rows()[0]->title().startsWith(QStringLiteral("Instagram")));
  // The subtitle holds the prepared text, a line break, then the view count, so the start and the
  // end are checked separately. The count goes through formatCount, which keeps the test free of
  // any fixed digit grouping.
  EXPECT_TRUE(page->rows()[0]->subtitle().startsWith(QStringLiteral("Salom! Kitob buyurtma qilmoqchiman\n")));
  EXPECT_TRUE(
      page->rows()[0]->subtitle().endsWith(w.t(u"biz_link_views", {{QStringLiteral("n"), formatCount(12840)}})));
  EXPECT_EQ(page->rows()[1]->title(), QStringLiteral("https://t.me/m/Zx9Yw8"));
  // Without a title the address stands in for it, and the address still opens the subtitle, so it
  // appears in both places.
  EXPECT_TRUE(page->rows()[1]->subtitle().startsWith(QStringLiteral("https://t.me/m/Zx9Yw8\n")));
  EXPECT_TRUE(page->emptyText()->isHidden());
}

TEST(BusinessChatLinksScreen, WithoutLinksTheHintShows) {
  BusinessWindow w;
  StandInAccounts::standIn().handle("getBusinessChatLinks", [](int, const si::Json&) -> std::optional<si::Json> {
    return si::Json{{"@type", "businessChatLinks"}, {"links", si::Json::array()}};
  });
  auto* page = w.open(new BusinessChatLinksScreen(*w.container, w.navigator));
  EXPECT_TRUE(page->isLoaded());
  EXPECT_FALSE(page->emptyText()->isHidden());
}

TEST(BusinessChatLinksScreen, CreatingTakesTwoPromptsAndCancellingTheSecondSendsNothing) {
  // The account starts with two links, which is why a single successful creation further down must
  // give three rows.
  BusinessWindow w;
  auto* page = w.open(new BusinessChatLinksScreen(*w.container, w.navigator));
  auto* create = page->findChild<QAbstractButton*>(QStringLiteral("create_link"));
  create->click();
  w.settle();
  w.answerPrompt(QStringLiteral("Hello"));
  // The first prompt was answered and only the second is cancelled, so nothing may be sent until
  // both answers are in.
  w.cancelDialog();
  EXPECT_TRUE(w.sent("createBusinessChatLink").empty());

  create->click();
  w.settle();
  w.answerPrompt(QStringLiteral("  *Assalomu* alaykum  "));
  w.answerPrompt(QStringLiteral(" Sayt "));
  const si::Json info = w.lastSent("createBusinessChatLink")["link_info"];
  // Surrounding spaces are trimmed while the asterisks survive as typed, and the empty entity list
  // shows they were not turned into bold.
  EXPECT_EQ(info["text"]["text"], "*Assalomu* alaykum") << "plain text, no Markdown read";
  EXPECT_TRUE(info["text"]["entities"].empty());
  EXPECT_EQ(info["title"], "Sayt");
  EXPECT_EQ(page->rows().size(), 3u) << "read again after the change";
}

TEST(BusinessChatLinksScreen, AnUnchangedTextKeepsItsFormattingWhenEdited) {
  struct Case {
    const char* typed;
    bool formatted;
  };
  // The first case types the stored text back exactly, so its one entity is kept. The second
  // differs, so old offsets would no longer match the words and no entities are sent.
  const Case cases[] = {{"Salom! Kitob buyurtma qilmoqchiman", true}, {"Salom! Kitob kerak", false}};
  for (const Case& c : cases) {
    BusinessWindow w;
    auto* page = w.open(new BusinessChatLinksScreen(*w.container, w.navigator));
    page->rows()[0]->click();
    w.settle();
    w.choose(QStringLiteral("edit"));
    EXPECT_EQ(w.promptText(), QStringLiteral("Salom! Kitob buyurtma qilmoqchiman"));
    w.answerPrompt(QString::fromUtf8(c.typed));
    w.answerPrompt(QStringLiteral("Instagram"));
    const si::Json sent = w.lastSent("editBusinessChatLink");
    EXPECT_EQ(sent["link"], "https://t.me/m/AbCdEf12");
    EXPECT_EQ(sent["link_info"]["text"]["text"], c.typed);
    EXPECT_EQ(sent["link_info"]["text"]["entities"].size(), c.formatted ? 1u : 0u) << c.typed;
  }
}

TEST(BusinessChatLinksScreen, DeletingAsksFirstAndADismissedSheetStillReadsAgain) {
  BusinessWindow w;
  auto* page = w.open(new BusinessChatLinksScreen(*w.container, w.navigator));
  // Opening the page already caused reads, so the count is taken here and later compared as a
  // difference.
  const std::size_t reads = w.sent("getBusinessChatLinks").size();
  page->rows()[1]->click();
  w.settle();
  w.dismiss();
  EXPECT_EQ(w.sent("getBusinessChatLinks").size(), reads + 1);

  page->rows()[1]->click();
  w.settle();
  w.choose(QStringLiteral("delete"));
  ASSERT_NE(w.dialog(), nullptr) << "a link and its views are gone for good: asked first";
  w.cancelDialog();
  // Cancelling must leave the link in place; the next click on row 1 depends on that row still
  // being there.
  EXPECT_TRUE(w.sent("deleteBusinessChatLink").empty());

  page->rows()[1]->click();
  w.settle();
  w.choose(QStringLiteral("delete"));
  w.confirmDialog();
  EXPECT_EQ(w.lastSent("deleteBusinessChatLink")["link"], "https://t.me/m/Zx9Yw8");
  EXPECT_EQ(page->rows().size(), 1u);
}

TEST(BusinessChatLinksScreen, CopyPutsTheLinkOnTheClipboard) {
  BusinessWindow w;
  auto* page = w.open(new BusinessChatLinksScreen(*w.container, w.navigator));
  page->rows()[0]->click();
  w.settle();
  w.choose(QStringLiteral("copy"));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://t.me/m/AbCdEf12"));
  EXPECT_EQ(w.toast(), w.t(u"link_copied"));
}

TEST(OpenBusinessChatLink, HandsOverTheChatAndThePlainTextOrShowsTheFailure) {
  BusinessWindow w;
  std::optional<std::pair<std::int64_t, QString>> opened;
  // The lambda is a coroutine that reaches opened through its captured reference, so the lambda
  // and the optional both have to outlive the spawned task. Each spawn is therefore followed by a
  // settle before the result is read.
  const auto onOpen = [&opened](std::int64_t chat, QString text) -> QCoro::Task<void> {
    opened.emplace(chat, std::move(text));
    co_return;
  };
  spawn(openBusinessChatLink(w.navigator, w.account, QStringLiteral("AbCdEf12"), onOpen), "open link");
  w.settle();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->first, kMe);
  EXPECT_EQ(opened->second, QStringLiteral("Salom! Kitob buyurtma qilmoqchiman"));

  // Clearing the result keeps the value of the previous call from satisfying the next assertion.
  opened.reset();
  spawn(openBusinessChatLink(w.navigator, w.account, QStringLiteral("Zx9Yw8"), onOpen), "open empty link");
  w.settle();
  ASSERT_TRUE(opened) << "a link without a prepared text still opens its chat";
  EXPECT_TRUE(opened->second.isEmpty());

  opened.reset();
  spawn(openBusinessChatLink(w.navigator, w.account, QStringLiteral("gone"), onOpen), "open missing link");
  w.settle();
  // For an unknown link the callback must not run at all; the toast is the only visible outcome.
  EXPECT_FALSE(opened);
  EXPECT_FALSE(w.toast().isEmpty());
}

}  // namespace
}  // namespace norvel::testing
