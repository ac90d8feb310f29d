/*
 * Checks the texts the formatters give for chat titles, subtitles, service messages and chat
 * actions when their data comes from a running account. The fixture feeds updates into the
 * account, and TelegramAccountLookup reads its caches for the formatters. The last test takes
 * another path: it hands the account to a provider container and asks the session services for
 * titles by locale. An update has to be applied before the text that depends on it is asked for.
 */
#include "app/state/formatting/telegram_account_lookup.h"

#include "app/core/formatters/message_formatters.h"
#include "app/l10n/strings.h"
#include "app/state/formatting/session_services.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/account_test_support.h"

namespace norvel {
namespace {

using namespace testing;

Json chatAction(std::int64_t chatId, std::int64_t userId, const std::string& action) {
  return Json{{"@type", "updateChatAction"},
              {"chat_id", chatId},
              {"sender_id", si::messageSenderUser(userId)},
              {"action", {{"@type", action}}}};
}

// The formatters over a real account fed by TDLib updates: what they show comes from the
// account's caches through the lookup.
class TelegramAccountLookupTest : public AccountTest {
 protected:
  // The account starts before the updates, since they are applied to it. The my_id option makes
  // user 9 the account's own, which turns private chat 9 into saved messages instead of "Me".
  void SetUp() override {
    AccountTest::SetUp();
    startAccount();
    apply(si::updateOption("my_id", si::optionValueInteger(9)));
    apply(si::updateUser(si::user({.id = 9, .firstName = "Me"})));
    apply(si::updateUser(si::user({.id = 50, .firstName = "Ann", .lastName = "Lee"})));
    apply(si::updateUser(si::user({.id = 51, .firstName = "Bob"})));
    apply(si::updateNewChat(si::chat({.id = 9, .type = si::chatTypePrivate(9), .title = "Me"})));
    // The client data holds a name padded with spaces. The tests expect it trimmed, "Sis", and
    // ahead of the chat's own title "Ann Lee".
    apply(si::updateNewChat(si::chat(
        {.id = 50, .type = si::chatTypePrivate(50), .title = "Ann Lee", .clientData = R"({"name":" Sis "})"})));
    apply(Json{{"@type", "updateSupergroup"},
               {"supergroup", supergroup(7, false, status("chatMemberStatusMember"), 21)}});
    apply(si::updateNewChat(si::chat({.id = -1007, .type = si::chatTypeSupergroup(7, false), .title = "Club"})));
    apply(Json{{"@type", "updateChatOnlineMemberCount"}, {"chat_id", -1007}, {"online_member_count", 3}});
    endTurn();
  }

  td_api::Chat::Ptr chat(std::int64_t id) const { return account->chats.value(id); }

  Strings en{QStringLiteral("en")};
};

TEST_F(TelegramAccountLookupTest, TitlesAndSubtitlesComeFromTheCaches) {
  const TelegramAccountLookup lookup(*account);
  EXPECT_EQ(chatTitle(*chat(9), lookup, en), en.t(u"saved_messages"));
  EXPECT_EQ(chatTitle(*chat(50), lookup, en), u"Sis");
  EXPECT_EQ(chatTitle(*chat(-1007), lookup, en), u"Club");
  EXPECT_EQ(chatSubtitle(*chat(-1007), lookup, en, clock),
            en.count(u"members", 21) + u", " + en.t(u"n_online", {{"n", "3"}}));
}

TEST_F(TelegramAccountLookupTest, ServiceTextsAndActionsNameTheCachedSenders) {
  const TelegramAccountLookup lookup(*account);
  // User 404 is in no cache, so the expected text lists "Bob" alone. The actor appears as "Ann
  // Lee", the user's name, although private chat 50 is titled "Sis".
  const auto withMembers = decode<td_api::Message>(
      si::message({.id = 1,
                   .chatId = -1007,
                   .senderUserId = 50,
                   .content = Json{{"@type", "messageChatAddMembers"}, {"member_user_ids", Json::array({51, 404})}}}));
  ASSERT_TRUE(withMembers);
  EXPECT_EQ(serviceMessageText(*withMembers, lookup, en),
            en.t(u"sys_members_added", {{"actor", "Ann Lee"}, {"users", "Bob"}}));

  EXPECT_EQ(chatActionText(*chat(-1007), lookup, en), std::nullopt);
  apply(chatAction(-1007, 51, "chatActionUploadingVideo"));
  EXPECT_EQ(chatActionText(*chat(-1007), lookup, en), u"Bob " + en.t(u"action_video"));
  // The upload by user 51 has not ended, so two users now act at once and the text turns from a
  // name into a count of 2.
  apply(chatAction(-1007, 50, "chatActionTyping"));
  EXPECT_EQ(chatActionText(*chat(-1007), lookup, en), en.t(u"action_several", {{"n", "2"}}));
}

TEST_F(TelegramAccountLookupTest, TheQuarantineJournalNamesChatsAsTheChatListDoes) {
  // A deleted user whose chat has an empty title: neither offers a name, so the title has to be
  // the localized text for a deleted account.
  Json deleted = si::user({.id = 60});
  deleted["type"] = Json{{"@type", "userTypeDeleted"}};
  apply(si::updateUser(deleted));
  apply(si::updateNewChat(si::chat({.id = 60, .type = si::chatTypePrivate(60), .title = ""})));
  endTurn();
  // The fixture's account is null from here on, so the rest of the test goes through signedIn; the
  // fixture's chat() would dereference a null pointer.
  const std::shared_ptr<TelegramAccount> signedIn = std::move(account);
  ProviderContainer container(
      {accountProvider.overrideWithValue(signedIn), sessionServicesProvider.overrideWith(programSessionServices)});
  const auto services = container.read(sessionServicesProvider);
  ASSERT_TRUE(services->chatTitle);
  const auto& telegram = *signedIn;
  struct Case {
    std::int64_t chatId;
    const char* locale;
    QString title;
  };
  const Case cases[] = {
      {9, "en", en.t(u"saved_messages")},   {9, "ru", Strings(QStringLiteral("ru")).t(u"saved_messages")},
      {50, "en", QStringLiteral("Sis")},  // the user's own name for the chat, not "Ann Lee"
      {60, "en", en.t(u"deleted_account")}, {-1007, "uz", QStringLiteral("Club")},
  };
  for (const Case& c : cases) {
    const auto chat = telegram.chats.value(c.chatId);
    ASSERT_TRUE(chat) << c.chatId;
    EXPECT_EQ(services->chatTitle(*chat, QString::fromLatin1(c.locale)), c.title) << c.chatId;
  }
}

}  // namespace
}  // namespace norvel
