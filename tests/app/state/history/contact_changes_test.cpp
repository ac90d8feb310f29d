/*
 * Tests how ContactChangeLog turns successive user updates into a log of changed contact details
 * and keeps that log in a JSON file. Tests build a Profile, user() decodes it into a TDLib object,
 * and onUser() compares it with the snapshot stored for that id. The fixture's manual clock drives
 * both entry dates and delayed saves, so no test sleeps. Persistence is checked by awaiting a
 * save, or advancing the clock and waiting for writes, then loading the same path into a second
 * log.
 */
#include "app/state/history/contact_changes.h"

#include "app/core/async/clock.h"
#include "app/core/tdlib/td_test_support.h"
#include "history_test_support.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace norvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Kind = ContactChangeKind;

// The defaults describe one complete contact, so a test names only the fields it varies. A photo
// of 0 means no photo.
struct Profile {
  std::string first = "Ann";
  std::string last = "Lee";
  std::string phone = "+15550007";
  std::int64_t photo = 0;
  std::string username = "ann";
  bool contact = true;
  bool bot = false;
};

std::shared_ptr<const td_api::User> user(std::int64_t id, const Profile& p) {
  Json json = hs::user({.id = id,
                        .firstName = p.first,
                        .lastName = p.last,
                        .username = p.username,
                        .phoneNumber = p.phone,
                        .isContact = p.contact,
                        .isBot = p.bot});
  // The key is left out entirely for 0. The id is written as a string, the way TDLib's JSON
  // carries 64-bit integers.
  if (p.photo != 0) {
    json["profile_photo"] =
        Json{{"@type", "profilePhoto"},    {"id", std::to_string(p.photo)}, {"small", hs::file({.id = 1})},
             {"big", hs::file({.id = 2})}, {"minithumbnail", nullptr},      {"has_animation", false},
             {"is_personal", false}};
  }
  auto decoded = decodeAs<td_api::User>(json);
  // EXPECT rather than ASSERT, because fatal assertions need a function returning void. After a
  // failed decode the null pointer is still returned.
  EXPECT_NE(decoded, nullptr);
  return decoded;
}

class ContactChangeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    path = folder.filePath("velq_contact_changes.json");
    log = std::make_unique<ContactChangeLog>(path, clock);
  }
  // Reads what is on disk through a fresh log, so earlier saves must have finished before this is
  // called.
  std::unique_ptr<ContactChangeLog> reloaded() {
    auto copy = std::make_unique<ContactChangeLog>(path, clock);
    test::awaitTask(copy->load());
    return copy;
  }

  QTemporaryDir folder;
  QString path;
  // Milliseconds, set 999 past a full second: dates must come out as 1'700'000'000, while rounding
  // would give 1'700'000'001.
  ManualClock clock{1'700'000'000'999};
  // Declared after the clock and folder, so it is destroyed before them.
  std::unique_ptr<ContactChangeLog> log;
};

TEST_F(ContactChangeLogTest, AContactSeenForTheFirstTimeIsStoredAndSavedButNotLogged) {
  log->onUser(user(7, {}));
  EXPECT_TRUE(log->changes().empty());
  EXPECT_EQ(log->revision.value(), 0);
  ASSERT_NE(log->snapshots().find(7), nullptr);
  EXPECT_EQ(*log->snapshots().find(7), (ContactSnapshot{"Ann Lee", "+15550007", 0, "ann"}));
  // The revision stays at 0 although a save is pending: a new snapshot has to reach the disk even
  // when there is no change to show.
  EXPECT_TRUE(log->saveScheduled());
  log->onUser(user(7, {}));
  EXPECT_EQ(log->revision.value(), 0) << "an equal profile changes nothing";
}

TEST_F(ContactChangeLogTest, EachChangedAttributeLogsItsKindWithTheOldValue) {
  struct Case {
    const char* what;
    Profile before;
    Profile after;
    std::vector<std::pair<Kind, std::string>> logged;
  };
  // Omitted fields take the Profile defaults on both sides, so only the named attribute differs.
  // The last case also fixes the order of entries from one update: photo, phone, name, username.
  const Case cases[] = {
      {"photo added", {.photo = 0}, {.photo = 5}, {{Kind::photoAdded, ""}}},
      {"photo replaced", {.photo = 5}, {.photo = 6}, {{Kind::photoChanged, ""}}},
      {"photo removed", {.photo = 5}, {.photo = 0}, {{Kind::photoRemoved, ""}}},
      {"phone changed", {.phone = "+1"}, {.phone = "+2"}, {{Kind::phoneChanged, "+1"}}},
      {"phone hidden", {.phone = "+1"}, {.phone = ""}, {{Kind::phoneHidden, "+1"}}},
      {"phone shown where none was known", {.phone = ""}, {.phone = "+2"}, {}},
      {"name", {.last = "Lee"}, {.last = "Park"}, {{Kind::nameChanged, "Ann Lee"}}},
      {"username gone", {.username = "ann"}, {.username = ""}, {{Kind::usernameChanged, "ann"}}},
      {"username new", {.username = ""}, {.username = "ann2"}, {{Kind::usernameChanged, ""}}},
      {"everything at once",
       {.first = "A", .last = "", .phone = "+1", .photo = 1, .username = "a"},
       {.first = "B", .last = "", .phone = "+2", .photo = 2, .username = "b"},
       {{Kind::photoChanged, ""}, {Kind::phoneChanged, "+1"}, {Kind::nameChanged, "A"}, {Kind::usernameChanged, "a"}}},
  };
  std::int64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh id makes the first update a first sighting. With a reused id, the snapshot surviving
    // clear() would be compared with the new starting profile and log extra entries.
    ++id;
    log->clear();
    log->onUser(user(id, c.before));
    // Read after the starting profile is stored, so the check below counts a single update: one
    // step whether it logs four entries or none.
    const auto revision = log->revision.value();
    log->onUser(user(id, c.after));
    EXPECT_EQ(log->revision.value(), revision + 1) << "raised even when nothing is logged";
    std::vector<std::pair<Kind, std::string>> logged;
    for (const ContactChange& change : log->entries()) {
      EXPECT_EQ(change.userId, id);
      EXPECT_EQ(change.date, 1'700'000'000) << "Unix seconds, the remainder dropped";
      logged.emplace_back(change.kind, change.before);
    }
    EXPECT_EQ(logged, c.logged);
  }
}

TEST_F(ContactChangeLogTest, NonContactsAndBotsChangeNothingAndAFormerContactIsComparedAgainLater) {
  log->onUser(user(7, {.first = "Ann"}));
  // This update must not touch the snapshot. If it stored "Anna Lee", the later contact update
  // would compare equal and log nothing.
  log->onUser(user(7, {.first = "Anna", .contact = false}));
  log->onUser(user(8, {.bot = true}));
  log->onUser(user(8, {.first = "Bot 2", .bot = true}));
  EXPECT_TRUE(log->entries().empty());
  EXPECT_EQ(log->snapshots().find(8), nullptr);
  log->onUser(user(7, {.first = "Anna"}));
  ASSERT_EQ(log->entries().size(), 1u);
  EXPECT_EQ(log->entries()[0].before, "Ann Lee");
}

TEST_F(ContactChangeLogTest, TheLogKeepsTheLatestFiveHundredEntriesNewestFirst) {
  log->onUser(user(7, {.first = "n0"}));
  // Update i logs the name before it, so 501 updates log n0 to n500. The limit of 500 drops n0,
  // leaving n1 first in entries(), which runs oldest first, and n500 first in changes().
  for (int i = 1; i <= 501; ++i) log->onUser(user(7, {.first = "n" + std::to_string(i)}));
  ASSERT_EQ(log->entries().size(), 500u);
  EXPECT_EQ(log->entries().front().before, "n1 Lee") << "the oldest entry went";
  EXPECT_EQ(log->changes().front().before, "n500 Lee");
}

TEST_F(ContactChangeLogTest, ClearEmptiesTheLogButKeepsTheSnapshots) {
  log->onUser(user(7, {}));
  log->onUser(user(7, {.first = "Anna"}));
  log->clear();
  EXPECT_TRUE(log->changes().empty());
  log->onUser(user(7, {.first = "Annie"}));
  ASSERT_EQ(log->changes().size(), 1u);
  EXPECT_EQ(log->changes()[0].before, "Anna Lee");
}

TEST_F(ContactChangeLogTest, ABurstOfChangesGivesOneSaveThreeSecondsAfterTheLast) {
  log->onUser(user(7, {}));
  clock.advance(2s);
  log->onUser(user(7, {.first = "Anna"}));
  clock.advance(2999ms);
  // Lets any started write finish, so a missing file means that no save was due at 4.999 s, not
  // that one was still running.
  log->waitForWrites();
  EXPECT_FALSE(QFileInfo::exists(path));
  clock.advance(1ms);
  log->waitForWrites();
  EXPECT_EQ(reloaded()->entries(), log->entries());
  EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
}

TEST_F(ContactChangeLogTest, TheFileFormatIsCompactSnapshotsThenEntries) {
  log->onUser(user(7, {.photo = 42}));
  clock.advance(1s);
  log->onUser(user(7, {.phone = "", .photo = 42}));
  test::awaitTask(log->save());
  // A snapshot is stored as photo, phone, name, username; an entry as user id, kind, old value,
  // date. The unchanged photo 42 adds no entry.
  EXPECT_EQ(readText(path), R"({"s":{"7":[42,"","Ann Lee","ann"]},"c":[[7,"phoneHidden","+15550007",1700000001]]})");
  auto copy = reloaded();
  EXPECT_EQ(copy->entries(), log->entries());
  EXPECT_EQ(*copy->snapshots().find(7), *log->snapshots().find(7));
  // A successful load raises the revision once, however much it reads.
  EXPECT_EQ(copy->revision.value(), 1);
}

TEST_F(ContactChangeLogTest, AFixtureLoadsWithoutTheElementsItCannotDecode) {
  ASSERT_TRUE(writeText(path, fixture("contact_changes.json")));
  LogCapture lines;
  auto copy = reloaded();
  ASSERT_NE(copy->snapshots().find(7), nullptr);
  EXPECT_EQ(*copy->snapshots().find(7), (ContactSnapshot{"Ann Lee", "+15550007", 555, "ann"}));
  EXPECT_NE(copy->snapshots().find(8), nullptr);
  EXPECT_EQ(copy->snapshots().size(), 2u);
  const std::vector<ContactChange> expected = {{7, Kind::nameChanged, "Ann", 1'700'000'000},
                                               {8, Kind::photoAdded, "", 1'700'000'100},
                                               {7, Kind::usernameChanged, "annie", 1'700'000'400}};
  EXPECT_EQ(copy->entries(), expected) << "an unknown kind and broken entries are not shown";
  EXPECT_EQ(copy->revision.value(), 1);
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0].rfind("contact change log: 5 unreadable entries kept as they were: ", 0), 0u)
      << lines.lines[0];

  // Saved again, the file keeps what could not be read, as it was, in its place.
  test::awaitTask(copy->save());
  const Json original = Json::parse(fixture("contact_changes.json"));
  const Json saved = Json::parse(readText(path));
  EXPECT_EQ(saved["c"], original["c"]);
  ASSERT_EQ(saved["s"].size(), original["s"].size());
  for (const auto& [key, value] : original["s"].items()) EXPECT_EQ(saved["s"][key], value) << key;
  EXPECT_FALSE(QFileInfo::exists(path + ".bad"));

  // The contact's stored profile is what the next update is compared with.
  copy->onUser(user(7, {.first = "Anne", .photo = 555}));
  ASSERT_EQ(copy->changes().size(), 4u);
  EXPECT_EQ(copy->changes()[0].kind, Kind::nameChanged);
  EXPECT_EQ(copy->changes()[0].before, "Ann Lee");
}

TEST_F(ContactChangeLogTest, AFileWithMoreThanFiveHundredEntriesLoadsAllAndIsCutAtTheNextChange) {
  Json entries = Json::array();
  // The next change makes 601 entries, and cutting to 500 drops n0 to n100, so n101 comes first.
  // The stored phone is empty, and a phone appearing where none was known logs nothing, so only
  // the name adds an entry.
  for (int i = 0; i < 600; ++i) entries.push_back(Json::array({7, "nameChanged", "n" + std::to_string(i), i}));
  ASSERT_TRUE(writeText(path, Json{{"s", {{"7", Json::array({0, "", "Ann Lee", "ann"})}}}, {"c", entries}}.dump()));
  auto copy = reloaded();
  EXPECT_EQ(copy->entries().size(), 600u);
  copy->onUser(user(7, {.first = "Anna"}));
  EXPECT_EQ(copy->entries().size(), 500u);
  EXPECT_EQ(copy->entries().front().before, "n101");
}

TEST_F(ContactChangeLogTest, AFileThatCannotBeReadIsMovedAside) {
  // A control character inside the phone's text: the parser stops in the middle of it.
  const std::string broken = "{\"s\":{\"7\":[0,\"+15550007\x01\",\"Ann Lee\",\"\"]}}";
  ASSERT_TRUE(writeText(path, broken));
  LogCapture lines;
  auto copy = reloaded();
  EXPECT_TRUE(lines.contains("contact change log unreadable: not JSON"));
  EXPECT_FALSE(lines.contains("+1555")) << "the line never quotes the file";
  EXPECT_EQ(readText(path + ".bad"), broken);
  EXPECT_EQ(copy->revision.value(), 0);
  copy->onUser(user(7, {}));
  test::awaitTask(copy->save());
  EXPECT_EQ(readText(path + ".bad"), broken);
  EXPECT_EQ(reloaded()->snapshots().size(), 1u);
}

TEST_F(ContactChangeLogTest, AFileWithANumberNoRealCanHoldIsMovedAsideWithoutQuotingIt) {
  // Both texts are well-formed JSON, but their exponents exceed what a double holds, about
  // 1.8e308. One sits in the snapshots, the other in the entries.
  for (const std::string broken :
       {R"({"s":{"7":[15550007e999,"+15550007","Ann Lee",""]}})", R"({"c":[[0,-15550007E400]]})"}) {
    SCOPED_TRACE(broken);
    ASSERT_TRUE(writeText(path, broken));
    LogCapture lines;
    auto copy = reloaded();
    EXPECT_TRUE(lines.contains("contact change log unreadable: not JSON"));
    EXPECT_FALSE(lines.contains("5550007")) << "the line never quotes the file";
    EXPECT_EQ(readText(path + ".bad"), broken);
    EXPECT_EQ(copy->revision.value(), 0);
    // Removed so that the next pass can only find the copy it made itself.
    QFile::remove(path + ".bad");
  }
}

TEST_F(ContactChangeLogTest, AStreamOfChangesIsSavedWithinTheLongestWait) {
  const auto onDisk = [&] {
    log->waitForWrites();
    return QFileInfo::exists(path) ? reloaded()->entries().size() : 0u;
  };
  // The first sighting logs nothing but starts the wait. With changes at 0, 2 and 4 s, three quiet
  // seconds would end at 7 s, so a save at 5 s can only come from the longest wait.
  log->onUser(user(7, {}));
  for (int step = 1; step <= 2; ++step) {  // a change every 2 s: never 3 s of quiet
    clock.advance(2s);
    log->onUser(user(7, {.first = "Ann" + std::to_string(step)}));
  }
  clock.advance(999ms);
  EXPECT_EQ(onDisk(), 0u);
  clock.advance(1ms);
  EXPECT_EQ(onDisk(), 2u) << "saved 5 s after the first change, with all since";
}

TEST_F(ContactChangeLogTest, APartOfTheWrongShapeIsCopiedAsideAndTheRestLoads) {
  // Valid JSON, but "s" is an array where an object keyed by user id belongs. Unlike unparsable
  // text, this costs only that part: the entry in "c" still loads.
  const std::string damaged = R"({"s":[1,2],"c":[[7,"nameChanged","Ann",1700000000]]})";
  ASSERT_TRUE(writeText(path, damaged));
  auto copy = reloaded();
  EXPECT_EQ(copy->entries().size(), 1u);
  EXPECT_EQ(readText(path + ".bad"), damaged);
}

}  // namespace
}  // namespace norvel
