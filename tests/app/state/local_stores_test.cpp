/*
 * Covers three stores kept in the preferences: the link policy, the journal of blocked files and
 * the marked messages of each account slot. The fixture tests change a store through its notifier
 * or by writing raw texts, then compare what the container gives with what the preferences hold.
 * Reopening replaces both the preferences object and the container, so a value seen afterwards was
 * built again from stored data. The current slot is a notifier of the fixture's own, which lets a
 * test switch accounts without a session.
 */
#include "app/state/file_guard_journal.h"
#include "app/state/link_policy.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/marked_messages.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel::local_stores_test {
namespace {

// Runs several passes because an event handled in one pass can post another. Passes with nothing
// pending return at once, so this does not wait for timers.
void spin() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

class StoresTest : public ::testing::Test {
 protected:
  StoresTest() { open(); }
  // Serves as the first open, when both pointers are null, and later as a restart. The old
  // container goes first, and the old store is synced before the file is opened again, so that
  // changes still pending are there to be read.
  void open() {
    container.reset();
    if (store) store->sync();
    store = Preferences::open(dir.filePath("prefs.json"));
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        readySlotProvider.overrideWith([this](Ref& ref) { return ref.watch(slotHolder); }),
    });
  }
  // Declared first and so destroyed last, after the container and the store whose file lies in it.
  QTemporaryDir dir;
  std::shared_ptr<Preferences> store;
  std::unique_ptr<ProviderContainer> container;
  // The slot of the current account.
  class SlotHolder : public Notifier<int> {
   public:
    void set(int slot) { setState(slot); }

   protected:
    // Each new container starts in slot 1, which is why the tests look under "markedMessages.1"
    // after open().
    int build(Ref&) override { return 1; }
  };
  const NotifierProvider<SlotHolder> slotHolder{"slotHolder"};
};

// ---- link policy --------------------------------------------------------------------------

TEST(NormalizeDomain, GivesTheBareLowercaseHostOrNothing) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"example.com", "example.com"},
      {"  WWW.Example.COM  ", "example.com"},
      {"https://sub.example.org/path?q=1", "sub.example.org"},
      {"http://www.a-b.co.uk:8080/", "a-b.co.uk"},
      {"ftp://files.example.net", "files.example.net"},
      {"localhost", ""},
      {"192.168.0.1", ""},
      {"example.c", ""},
      {"", ""},
      {"not a site", ""},
      {"https://", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(normalizeDomain(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
  }
}

TEST_F(StoresTest, AnEmptyStoreGivesTheDefaultPolicy) {
  EXPECT_EQ(container->read(linkPolicyProvider), LinkPolicy());
  // Equality with LinkPolicy() would hold for whatever defaults the type has, so the values
  // themselves are checked here too.
  const LinkPolicy d;
  EXPECT_TRUE(d.enabled);
  EXPECT_FALSE(d.strict || d.hideMessages || d.askExternal);
}

TEST_F(StoresTest, ThePolicyIsStoredUnderItsSixKeysAndReadBack) {
  auto& n = container->notifier(linkPolicyProvider);
  // Each switch is set to the opposite of its default, so falling back to defaults after the
  // reopening cannot pass.
  n.setEnabled(false);
  n.setStrict(true);
  n.setHideMessages(true);
  n.setAskExternal(true);
  // The flag picks the list: true blocks the site, false trusts it. The normalized host is stored,
  // not the text given.
  EXPECT_TRUE(n.addDomain("Bad.example.com", true));
  EXPECT_TRUE(n.addDomain("https://www.good.org/", false));
  EXPECT_EQ(store->getBool("linkSafety.enabled"), false);
  EXPECT_EQ(store->getBool("linkSafety.strict"), true);
  EXPECT_EQ(store->getBool("linkSafety.hide"), true);
  EXPECT_EQ(store->getBool("linkSafety.askExternal"), true);
  EXPECT_EQ(store->getStringList("linkSafety.blocked"), QStringList{"bad.example.com"});
  EXPECT_EQ(store->getStringList("linkSafety.trusted"), QStringList{"good.org"});
  // Taken as a copy because open() destroys the container; n refers into that container and must
  // not be used afterwards either.
  const LinkPolicy before = container->read(linkPolicyProvider);
  open();
  EXPECT_EQ(container->read(linkPolicyProvider), before);
}

TEST_F(StoresTest, AddingASiteToOneListTakesItOffTheOther) {
  auto& n = container->notifier(linkPolicyProvider);
  ASSERT_TRUE(n.addDomain("a.com", false));
  ASSERT_TRUE(n.addDomain("b.com", false));
  // "A.com" normalizes to "a.com" and so matches the trusted entry, which moves to the blocked
  // list and leaves "b.com" behind.
  ASSERT_TRUE(n.addDomain("A.com", true));
  LinkPolicy p = container->read(linkPolicyProvider);
  EXPECT_EQ(p.blockedDomains, QStringList{"a.com"});
  EXPECT_EQ(p.trustedDomains, QStringList{"b.com"});
  // Adding again keeps one entry.
  ASSERT_TRUE(n.addDomain("a.com", true));
  EXPECT_EQ(container->read(linkPolicyProvider).blockedDomains, QStringList{"a.com"});
  // Removal names no list: "b.com" is trusted and "a.com" blocked, and the same call clears both.
  n.removeDomain("b.com");
  n.removeDomain("a.com");
  p = container->read(linkPolicyProvider);
  EXPECT_TRUE(p.blockedDomains.isEmpty());
  EXPECT_TRUE(p.trustedDomains.isEmpty());
}

TEST_F(StoresTest, ATextThatIsNoSiteIsRefusedAndStoresNothing) {
  auto& n = container->notifier(linkPolicyProvider);
  EXPECT_FALSE(n.addDomain("localhost", true));
  EXPECT_FALSE(n.addDomain("   ", false));
  // Checks for the key itself, since a refused text must not even store an empty list.
  EXPECT_FALSE(store->contains("linkSafety.blocked"));
  EXPECT_EQ(container->read(linkPolicyProvider), LinkPolicy());
}

// ---- file-guard journal -------------------------------------------------------------------

TEST(BlockedFileEntryJson, KeysInOrderAndDefaultsForAbsentOnes) {
  const BlockedFileEntry e{"setup.exe", "Chat \"A\"", 1700000000, true};
  // Comparing the whole text also fixes the key order and the lack of spaces.
  EXPECT_EQ(e.toJson(), R"({"f":"setup.exe","c":"Chat \"A\"","d":1700000000,"x":true})");
  EXPECT_EQ(BlockedFileEntry::fromJson(e.toJson()), e);
  // A field of the wrong kind counts as absent: 7, "5" and "yes" give an empty name, 0 and false,
  // yet the object still makes an entry.
  const std::vector<std::pair<const char*, BlockedFileEntry>> cases = {
      {R"({"f":"a.apk","c":"c","d":5})", {"a.apk", "c", 5, false}},
      {R"({"f":"a.apk","x":true})", {"a.apk", "", 0, true}},
      {R"({})", {}},
      {R"({"f":7,"d":"5","x":"yes"})", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(BlockedFileEntry::fromJson(QString::fromUtf8(text)), expected) << text;
  }
  // Only a text that is no JSON object gives nothing at all.
  EXPECT_EQ(BlockedFileEntry::fromJson("[1]"), std::nullopt);
  EXPECT_EQ(BlockedFileEntry::fromJson("not json"), std::nullopt);
}

TEST_F(StoresTest, TheJournalKeepsTheNewestHundredNewestFirst) {
  auto& n = container->notifier(blockedFilesProvider);
  // One more than the limit of 100, so "1.exe" falls out and "2.exe" becomes the oldest.
  for (int i = 1; i <= 101; ++i) n.add({QString::number(i) + ".exe", "chat", i, i % 2 == 0});
  const auto journal = container->read(blockedFilesProvider);
  ASSERT_EQ(journal.size(), 100u);
  EXPECT_EQ(journal.front().fileName, "101.exe");
  EXPECT_EQ(journal.back().fileName, "2.exe");
  open();
  EXPECT_EQ(container->read(blockedFilesProvider), journal);
  container->notifier(blockedFilesProvider).clear();
  EXPECT_TRUE(container->read(blockedFilesProvider).empty());
  EXPECT_EQ(store->getStringList("fileGuardLog"), QStringList());
}

TEST_F(StoresTest, StoredJournalTextsThatAreNotObjectsAreSkipped) {
  // The bad text stands in the middle to show that entries after it are still read and keep their
  // order.
  store->setStringList("fileGuardLog", {R"({"f":"a.exe","d":3})", "garbage", R"({"f":"b.exe"})"});
  open();
  const auto journal = container->read(blockedFilesProvider);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0], (BlockedFileEntry{"a.exe", "", 3, false}));
  EXPECT_EQ(journal[1].fileName, "b.exe");
}

// ---- marked messages ----------------------------------------------------------------------

TEST_F(StoresTest, MarksAreToggledNewestFirstAndStoredPerSlot) {
  auto& n = container->notifier(markedMessagesProvider);
  // A negative first number must survive the "first:second" text form.
  n.toggle(-1001, 5);
  n.toggle(7, 9);
  EXPECT_EQ(container->read(markedMessagesProvider), (std::vector<MarkedMessage>{{7, 9}, {-1001, 5}}));
  EXPECT_EQ(store->getStringList("markedMessages.1"), (QStringList{"7:9", "-1001:5"}));
  EXPECT_TRUE(n.isMarked(-1001, 5));
  n.toggle(-1001, 5);
  EXPECT_FALSE(n.isMarked(-1001, 5));
  EXPECT_EQ(container->read(markedMessagesProvider), (std::vector<MarkedMessage>{{7, 9}}));

  // Another account shows its own marks; the first slot's stay stored.
  container->notifier(slotHolder).set(2);
  // Lets the slot change reach the marks before they are read.
  spin();
  EXPECT_TRUE(container->read(markedMessagesProvider).empty());
  container->notifier(markedMessagesProvider).toggle(1, 1);
  EXPECT_EQ(store->getStringList("markedMessages.2"), QStringList{"1:1"});
  EXPECT_EQ(store->getStringList("markedMessages.1"), QStringList{"7:9"});
  container->notifier(slotHolder).set(1);
  spin();
  EXPECT_EQ(container->read(markedMessagesProvider), (std::vector<MarkedMessage>{{7, 9}}));
}

TEST_F(StoresTest, MalformedMarkTextsAreSkipped) {
  // "3" has too few parts, "4:5:6" too many, and "x:1" and the empty text hold no valid number;
  // the other two keep their stored order.
  store->setStringList("markedMessages.1", {"1:2", "3", "4:5:6", "x:1", "-7:8", ""});
  open();
  EXPECT_EQ(container->read(markedMessagesProvider), (std::vector<MarkedMessage>{{1, 2}, {-7, 8}}));
}

TEST_F(StoresTest, TogglingAPairStoredTwiceRemovesEveryCopy) {
  // Written directly because toggling cannot produce a duplicate: a second toggle removes the
  // pair. If only the first copy went, the pair would still be marked.
  store->setStringList("markedMessages.1", {"1:2", "3:4", "1:2"});
  open();
  container->notifier(markedMessagesProvider).toggle(1, 2);
  EXPECT_EQ(container->read(markedMessagesProvider), (std::vector<MarkedMessage>{{3, 4}}));
}

}  // namespace
}  // namespace norvel::local_stores_test
