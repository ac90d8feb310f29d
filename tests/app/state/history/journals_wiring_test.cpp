#include "app/state/history/contact_changes.h"
#include "app/state/history/journals.h"
#include "app/state/history/message_archive.h"
#include "app/state/telegram/account_test_support.h"
#include "history_test_support.h"

#include <QFileInfo>

namespace norvel {
namespace {

using namespace testing;

class JournalsWiringTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    installJournals(environment);
  }
  void signIn() {
    si::ScriptedAccount script;
    script.me = si::user({.id = 1, .firstName = "Me"});
    script.install(standIn());
    startAccount();
  }
};

TEST_F(JournalsWiringTest, TheAccountFeedsBothJournalsAndDisposeSavesThemAtOnce) {
  signIn();
  MessageArchive* archive = messageArchiveOf(*account);
  ASSERT_NE(archive, nullptr);
  auto* contacts = dynamic_cast<ContactChangeLog*>(&account->contactChanges());
  ASSERT_NE(contacts, nullptr);
  EXPECT_EQ(archive->path(), QDir::toNativeSeparators(account->directory() + "/velq_archive.json"));
  EXPECT_EQ(contacts->path(), QDir::toNativeSeparators(account->directory() + "/velq_contact_changes.json"));

  apply(si::updateNewMessage(textMessageJson(5, 10, "gone soon")));
  apply(si::updateDeleteMessages(5, {10}));
  apply(si::updateUser(si::user({.id = 7, .firstName = "Ann", .isContact = true})));
  apply(si::updateUser(si::user({.id = 7, .firstName = "Anna", .isContact = true})));
  EXPECT_TRUE(archive->isDeleted(5, 10));
  ASSERT_EQ(contacts->changes().size(), 1u);

  const QString archivePath = archive->path();
  const QString contactsPath = contacts->path();
  // No time passes: only dispose can have written the files.
  test::awaitTask(account->dispose());
  ASSERT_TRUE(QFileInfo::exists(archivePath));
  ASSERT_TRUE(QFileInfo::exists(contactsPath));
  account.reset();
  settle();

  // The next start reads both before any update is applied.
  standIn().reset();
  signIn();
  EXPECT_TRUE(messageArchiveOf(*account)->isDeleted(5, 10));
  auto* again = dynamic_cast<ContactChangeLog*>(&account->contactChanges());
  ASSERT_EQ(again->changes().size(), 1u);
  EXPECT_EQ(again->changes()[0].before, "Ann");
}

}  // namespace
}  // namespace norvel
