#include "app/state/history/contact_changes.h"
#include "app/state/history/journals.h"
#include "app/state/history/message_archive.h"
#include "app/state/preferences.h"
#include "app/state/telegram/account_test_support.h"
#include "history_test_support.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>

namespace norvel {
namespace {

using namespace testing;

class JournalsWiringTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Done before any account starts, because the tests look for both journals on the account
    // right after signing in.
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
  // The first update of user 7 only gives a name to compare with; the second, from Ann to Anna, is
  // the one change counted below.
  apply(si::updateUser(si::user({.id = 7, .firstName = "Ann", .isContact = true})));
  apply(si::updateUser(si::user({.id = 7, .firstName = "Anna", .isContact = true})));
  EXPECT_TRUE(archive->isDeleted(ChatId(5), MessageId(10)));
  ASSERT_EQ(contacts->changes().size(), 1u);

  // Copied as values, since the paths are needed for the checks after dispose and the journals
  // belong to the account.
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
  // No message or contact update is applied after this sign-in, so the deletion and the name
  // change found below must come from the files.
  signIn();
  EXPECT_TRUE(messageArchiveOf(*account)->isDeleted(ChatId(5), MessageId(10)));
  auto* again = dynamic_cast<ContactChangeLog*>(&account->contactChanges());
  ASSERT_EQ(again->changes().size(), 1u);
  EXPECT_EQ(again->changes()[0].before, "Ann");
}

// What the account's updates give the archive: a secret chat's messages stay out, a deletion
// by the chat's auto-delete timer keeps nothing, media that expired records no edit.
TEST_F(JournalsWiringTest, SecretChatsTimerDeletionsAndExpiredMediaLeaveNothingInTheArchive) {
  signIn();
  MessageArchive* archive = messageArchiveOf(*account);
  ASSERT_NE(archive, nullptr);
  constexpr std::int64_t kSecret = -2'000'000'000'007;
  // The chat is announced with its type before its message comes, so the archive can already tell
  // that the chat is secret.
  apply(si::updateNewChat(si::chat(
      {.id = kSecret, .type = Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", 7}, {"user_id", 7}}})));
  apply(si::updateNewMessage(textMessageJson(kSecret, 1, "for your eyes only")));
  apply(si::updateDeleteMessages(kSecret, {1}));
  EXPECT_FALSE(archive->isDeleted(ChatId(kSecret), MessageId(1)));

  Json timed = textMessageJson(5, 2, "gone in a minute");
  // The deletion comes exactly when the 60 seconds are over, which is what makes it count as the
  // timer's and not a person's.
  timed["auto_delete_in"] = 60.0;
  apply(si::updateNewMessage(timed));
  clock.advance(std::chrono::seconds(60));
  apply(si::updateDeleteMessages(5, {2}));
  EXPECT_FALSE(archive->isDeleted(ChatId(5), MessageId(2))) << "the timer's deletion";

  Json photo = textMessageJson(5, 3);
  // The photo has a caption so that there is text an edit would keep. With no text, an empty
  // version list would prove nothing about expiry.
  photo["content"] = {{"@type", "messagePhoto"},
                      {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr},
                                 {"sizes", Json::array()}}},
                      {"video", nullptr},
                      {"caption", si::formattedText("view once")},
                      {"show_caption_above_media", false},
                      {"has_spoiler", false},
                      {"is_secret", false}};
  apply(si::updateNewMessage(photo));
  apply(Json{{"@type", "updateMessageContent"},
             {"chat_id", 5},
             {"message_id", 3},
             {"new_content", {{"@type", "messageExpiredPhoto"}}}});
  EXPECT_TRUE(archive->versionsOf(ChatId(5), MessageId(3)).empty());
  EXPECT_EQ(archive->editedCount(), 0);

  test::awaitTask(account->dispose());
  // The account object still exists after dispose, so the archive can be asked for its path.
  // Searching the raw file covers the deleted messages and the edits at once.
  const std::string file = readText(archive->path());
  EXPECT_EQ(file.find("for your eyes only"), std::string::npos);
  EXPECT_EQ(file.find("gone in a minute"), std::string::npos);
  EXPECT_EQ(file.find("view once"), std::string::npos);
}

// Gives 0 when the path cannot be examined. No expected mode is 0, so a missing file fails the
// comparison. The mask drops the file type bits.
unsigned modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

// Sets the mode after writing, because the mode at creation is cut down by the umask. A failed
// ASSERT leaves only this helper; the calling test goes on.
void writeWithMode(const QString& path, const QByteArray& bytes, unsigned mode) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The process's umask for one test, put back after it.
class Umask {
 public:
  // umask() returns the mask it replaces, so one call both sets the new one and gives the value to
  // restore. The mask belongs to the whole process, so it also covers files made by other threads.
  explicit Umask(mode_t mask) : before_(::umask(mask)) {}
  ~Umask() { ::umask(before_); }

 private:
  mode_t before_;
};

TEST_F(JournalsWiringTest, EveryFileOfTheAccountIsTheOwnersAloneUnderAWideUmask) {
  // Under 022 a plainly created file gets 0666 less 022, that is 0644, and a folder 0755. The 0600
  // and 0700 expected below therefore need modes that are set on purpose.
  const Umask wide(022);
  // An older version left the folder and a half-written archive readable by everyone.
  const QString directory = TelegramAccount::directoryFor(1, folder.path());
  ASSERT_TRUE(QDir().mkpath(directory));
  ASSERT_EQ(::chmod(QFile::encodeName(directory).constData(), 0755), 0);
  writeWithMode(QDir(directory).filePath("velq_archive.json.tmp"), "{", 0644);
  // No secure store: the database key lives in the key file.
  store.failNext(1000, SecureStoreError::Kind::Unavailable);

  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Me"});
  script.chats = {chatWith(5, si::chatTypePrivate(7), 100, 4)};
  script.install(standIn());
  startAccount();
  apply(si::updateNewMessage(textMessageJson(5, 10, "gone soon")));
  apply(si::updateDeleteMessages(5, {10}));
  apply(si::updateUser(si::user({.id = 7, .firstName = "Ann", .isContact = true})));
  apply(si::updateUser(si::user({.id = 7, .firstName = "Anna", .isContact = true})));
  AccountCacheAccess::markReadLocally(*account, ChatId(5));
  // The ghost-read file is saved separately, so its write is awaited before the account is
  // disposed.
  account->waitForGhostReadSaves();
  test::awaitTask(account->dispose());
  const auto preferences = Preferences::open(QDir(folder.path()).filePath("settings/preferences.json"));
  preferences->setBool(QStringLiteral("ghostMode"), true);
  // Brings the setting to disk before the modes are read; the table expects both the settings
  // folder and its file.
  preferences->sync();

  const std::map<std::string, unsigned> expected{
      {folder.path().toStdString() + "/tdlib", 0700u},
      {directory.toStdString(), 0700u},
      {directory.toStdString() + "/files", 0700u},
      {directory.toStdString() + "/.key", 0600u},
      {directory.toStdString() + "/velq_archive.json", 0600u},
      {directory.toStdString() + "/velq_contact_changes.json", 0600u},
      {directory.toStdString() + "/velq_ghost_read.json", 0600u},
      {folder.path().toStdString() + "/settings", 0700u},
      {folder.path().toStdString() + "/settings/preferences.json", 0600u},
  };
  for (const auto& [path, mode] : expected) {
    // EXPECT and not ASSERT, so one run names every path with a wrong mode.
    EXPECT_EQ(modeOf(QString::fromStdString(path)), mode) << path;
  }
}

}  // namespace
}  // namespace norvel
