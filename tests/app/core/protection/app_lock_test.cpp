/*
 * Checks the PIN lock from its key derivation up to restarts, crashes and clock changes. A Fixture
 * holds what outlives a run of the program (secure store, preferences and clock), and each start()
 * builds a new AppLock on them, so calling it again acts as a restart. A new lock first takes its
 * state from the preferences alone; loadCounters, or the first PIN check, then brings in the
 * record and the failure count from the store, which can overrule the preferences. CrashingStore
 * breaks off after a chosen number of operations, which lets the tests stop an enable or disable
 * half way and look at what the next start finds.
 */
#include "app/core/app_lock.h"

#include "app/core/secure_store.h"
#include "memory_lock_preferences.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace norvel {
namespace {

using test::awaitTask;
using namespace std::chrono_literals;

// A store that stops working after a given number of operations, as a crash would stop the
// program between two writes.
class CrashingStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // The step comes before the map is used, here and in write and remove, so a failing operation
    // changes nothing. The exception travels through the task to whoever awaits it.
    step();
    auto it = values.find(key);
    co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  QCoro::Task<void> write(QString key, QString value) override {
    step();
    values[key] = value;
    co_return;
  }
  QCoro::Task<void> remove(QString key) override {
    step();
    values.erase(key);
    co_return;
  }
  // Reads, writes and removals count alike, from this call on. With 3, three operations succeed
  // and the fourth throws, as do those after it; with 0 the very next one throws.
  void crashAfter(int operations) { left = operations; }
  // Keeps the values, so a restarted lock finds what the crash left behind.
  void repair() { left = -1; }
  // Public, so that a test can plant or inspect entries without using up an operation.
  std::map<QString, QString> values;

 private:
  // At 0 it throws and stays at 0, so the store remains broken until repair. A negative count
  // neither throws nor changes.
  void step() {
    if (left == 0) throw SecureStoreError(SecureStoreError::Kind::Failed, "store gone");
    if (left > 0) --left;
  }
  int left = -1;
};

// Locks started from one fixture share these objects, but not the state inside each lock.
struct Fixture {
  ManualClock clock;
  std::shared_ptr<CrashingStore> store = std::make_shared<CrashingStore>();
  std::shared_ptr<testing::MemoryLockPreferences> prefs = std::make_shared<testing::MemoryLockPreferences>();

  // A lock as the program makes one at start-up.
  std::shared_ptr<AppLock> start() {
    return std::make_shared<AppLock>(store, prefs, clock, AppLock::initialState(*prefs));
  }
};

// Fixed results guard the stored form: if the derivation or its text encoding changed, records
// already written would no longer match their PINs.
TEST(PasscodeKeys, MatchKnownValues) {
  EXPECT_EQ(pbkdf2Sha256("password", "salt", 4096, 32).toHex(),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  // The salt is taken as its Base64 text, not as the bytes it encodes.
  EXPECT_EQ(derivePasscodeKey("123456", "AAAAAAAAAAAAAAAAAAAAAA=="), "CAcRcce9tSX3vC+x03GwHfPusEG5Cfba/3G+K55H/+k=");
  EXPECT_EQ(hashPasscode("1234", "AAAAAAAAAAAAAAAAAAAAAA=="), "Ew71bnHLuuoPAqgt2du4elz2E1WUshyERMbJqYJj+yc=");
  // Deriving on a worker must give the same text as the direct call above.
  EXPECT_EQ(awaitTask(deriveOnWorker("123456", "AAAAAAAAAAAAAAAAAAAAAA==")),
            "CAcRcce9tSX3vC+x03GwHfPusEG5Cfba/3G+K55H/+k=");
}

TEST(PasscodeCooldown, GrowsFromTheFifthFailureAndStopsGrowingAtTheTwelfth) {
  // The wait starts at 30 s with the fifth failure and doubles with each further one: the seventh
  // gives 30 x 2 x 2 = 120 s, the twelfth 30 x 128 = 3840 s. Thirteen and forty show that it stays
  // there.
  const std::pair<int, std::optional<std::chrono::seconds>> cases[] = {
      {0, std::nullopt}, {4, std::nullopt}, {5, 30s},    {6, 60s},    {7, 120s},
      {11, 1920s},       {12, 3840s},       {13, 3840s}, {40, 3840s},
  };
  for (const auto& [failures, expected] : cases) EXPECT_EQ(passcodeCooldown(failures), expected) << failures;
}

TEST(ConstantTimeEquals, ComparesWholeTextsOfEqualLength) {
  EXPECT_TRUE(constantTimeEquals("abc=", "abc="));
  EXPECT_TRUE(constantTimeEquals("", ""));
  // The differences lie near the end, then at the start, then in the length. The results are
  // checked here, not the time taken.
  EXPECT_FALSE(constantTimeEquals("abc=", "abd="));
  EXPECT_FALSE(constantTimeEquals("abc=", "bbc="));
  EXPECT_FALSE(constantTimeEquals("abc", "abc="));
}

TEST(AppLock, StartsLockedWhenOnAndTakesStoredSettings) {
  Fixture f;
  // With nothing stored the lock is off and open, with four digits and one minute as defaults. The
  // fields are enabled, locked, PIN length, minutes and the end of a lockout.
  EXPECT_EQ(AppLock::initialState(*f.prefs), (AppLockState{false, false, 4, 1, std::nullopt}));
  f.prefs->setBool(lock_keys::enabled, true);
  f.prefs->setInt(lock_keys::autoMinutes, 5);
  f.prefs->setInt(lock_keys::pinLength, 6);
  EXPECT_EQ(AppLock::initialState(*f.prefs), (AppLockState{true, true, 6, 5, std::nullopt}));
}

TEST(AppLock, EnableStoresOneRecordAndUnlockChecksIt) {
  Fixture f;
  auto lock = f.start();
  awaitTask(lock->enable("123456"));
  // The length 6 comes from the PIN just given, and switching on does not lock the window the user
  // is working in.
  EXPECT_EQ(lock->state(), (AppLockState{true, false, 6, 1, std::nullopt}));
  EXPECT_EQ(f.prefs->bools[lock_keys::enabled], true);
  EXPECT_EQ(f.prefs->ints[lock_keys::pinLength], 6);
  // One entry holds scheme, length, salt and key, so a single write replaces them together. Base64
  // has no colon, so the split is unambiguous.
  const QStringList record = f.store->values.at(lock_keys::pin).split(':');
  ASSERT_EQ(record.size(), 4);
  EXPECT_EQ(record[0], "pbkdf2");
  EXPECT_EQ(record[1], "6");
  EXPECT_EQ(record[2].size(), 24);
  // Sixteen bytes of salt become 24 Base64 characters: six groups of four, the last one padded.
  EXPECT_EQ(QByteArray::fromBase64(record[2].toLatin1()).size(), 16);
  EXPECT_EQ(record[3], derivePasscodeKey("123456", record[2]));
  EXPECT_FALSE(f.store->values.count(lock_keys::until));

  lock->lockNow();
  EXPECT_TRUE(lock->state().locked);
  EXPECT_FALSE(awaitTask(lock->unlock("654321")));
  EXPECT_TRUE(lock->state().locked);
  EXPECT_EQ(f.store->values.at(lock_keys::failed), "1");
  EXPECT_TRUE(awaitTask(lock->unlock("123456")));
  EXPECT_FALSE(lock->state().locked);
  // Success writes a zero over the count instead of removing the entry.
  EXPECT_EQ(f.store->values.at(lock_keys::failed), "0");
}

TEST(AppLock, EachNewPinGetsItsOwnSalt) {
  Fixture f;
  auto lock = f.start();
  awaitTask(lock->enable("123456"));
  const QString first = f.store->values.at(lock_keys::pin);
  // The same PIN on purpose: with equal digits, a fresh salt is what makes the two records differ.
  awaitTask(lock->enable("123456"));
  EXPECT_NE(f.store->values.at(lock_keys::pin), first);
}

TEST(AppLock, LockoutGrowsIsRespectedAndSurvivesARestart) {
  Fixture f;
  auto lock = f.start();
  awaitTask(lock->enable("123456"));
  // Four failures are free; the fifth starts the first lockout.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(awaitTask(lock->verify("000000")));
  EXPECT_FALSE(lock->state().lockedUntil);
  EXPECT_FALSE(lock->coolingDown());

  // Taken before the check. The manual clock stands still meanwhile, so the end can be compared to
  // the millisecond.
  const std::int64_t fifth = f.clock.wallMs();
  EXPECT_FALSE(awaitTask(lock->verify("000000")));
  EXPECT_EQ(lock->state().lockedUntil, fifth + 30'000);
  EXPECT_EQ(f.store->values.at(lock_keys::until), QString::number(fifth + 30'000));
  EXPECT_TRUE(lock->coolingDown());

  // The right PIN during a lockout is refused and not counted.
  EXPECT_FALSE(awaitTask(lock->verify("123456")));
  EXPECT_EQ(lock->failures(), 5);

  // The program restarts during the lockout: count and end come back.
  f.clock.advance(10s);
  auto restarted = f.start();
  EXPECT_TRUE(restarted->state().locked);
  awaitTask(restarted->loadCounters());
  EXPECT_EQ(restarted->failures(), 5);
  EXPECT_EQ(restarted->state().lockedUntil, fifth + 30'000);
  // Ten of the 30 s have passed, so even the right PIN is refused after the restart.
  EXPECT_FALSE(awaitTask(restarted->unlock("123456")));

  // 10 s and 20 s make exactly 30 s: the lockout is over at its end, not a moment later.
  f.clock.advance(20s);
  EXPECT_FALSE(restarted->coolingDown());
  const std::int64_t sixth = f.clock.wallMs();
  EXPECT_FALSE(awaitTask(restarted->unlock("000000")));
  // The count went on from the stored five, so this is the sixth failure and costs 60 s.
  EXPECT_EQ(restarted->state().lockedUntil, sixth + 60'000);

  // A lockout that has passed is not restored, the count is.
  f.clock.advance(61s);
  auto later = f.start();
  awaitTask(later->loadCounters());
  EXPECT_EQ(later->failures(), 6);
  EXPECT_FALSE(later->state().lockedUntil);
  EXPECT_TRUE(awaitTask(later->unlock("123456")));
  EXPECT_FALSE(later->state().locked);
  EXPECT_EQ(later->failures(), 0);
  EXPECT_FALSE(f.store->values.count(lock_keys::until));
}

TEST(AppLock, TheTwelfthAndLaterFailuresLockForTheLongestTime) {
  Fixture f;
  awaitTask(f.start()->enable("123456"));
  // Planting eleven failures saves going through their lockouts. The new lock has to read them
  // itself, as loadCounters is not called: 11 + 1 = 12 failures give 3840 s.
  f.store->values[lock_keys::failed] = "11";
  auto restarted = f.start();
  const std::int64_t now = f.clock.wallMs();
  EXPECT_FALSE(awaitTask(restarted->verify("000000")));
  EXPECT_EQ(restarted->failures(), 12);
  EXPECT_EQ(restarted->state().lockedUntil, now + 3'840'000);
}

TEST(AppLock, CountersThatAreNotNumbersReadAsNone) {
  Fixture f;
  f.prefs->setBool(lock_keys::enabled, true);
  // Unreadable counters must neither throw nor invent a lockout.
  f.store->values[lock_keys::failed] = "many";
  f.store->values[lock_keys::until] = "soon";
  auto lock = f.start();
  awaitTask(lock->loadCounters());
  EXPECT_EQ(lock->failures(), 0);
  EXPECT_FALSE(lock->state().lockedUntil);
}

TEST(AppLock, OlderSchemeVerifiesAndIsStoredAgainInTheCurrentOne) {
  Fixture f;
  const QString salt = "c2FsdHNhbHRzYWx0c2FsdA==";
  // The older layout keeps salt and hash under separate keys, with no entry that names the scheme.
  f.store->values[lock_keys::salt] = salt;
  f.store->values[lock_keys::hash] = hashPasscode("1234", salt);
  f.prefs->setBool(lock_keys::enabled, true);
  auto lock = f.start();
  EXPECT_EQ(lock->state().pinLength, 4);
  EXPECT_FALSE(awaitTask(lock->verify("4321")));
  // A wrong PIN must leave the old entries alone, for they are still the only thing the right PIN
  // can be checked against.
  EXPECT_TRUE(f.store->values.count(lock_keys::salt));
  EXPECT_TRUE(awaitTask(lock->unlock("1234")));
  EXPECT_FALSE(f.store->values.count(lock_keys::salt));
  EXPECT_FALSE(f.store->values.count(lock_keys::hash));
  // The plain PIN is known only during a successful check, so that is when the new record can be
  // derived and the old entries dropped.
  EXPECT_TRUE(f.store->values.at(lock_keys::pin).startsWith("pbkdf2:4:"));
  // Later checks use the new record.
  auto restarted = f.start();
  EXPECT_TRUE(awaitTask(restarted->verify("1234")));
  EXPECT_FALSE(awaitTask(restarted->verify("4321")));
}

TEST(AppLock, ThreeKeyPbkdf2LayoutStillVerifies) {
  Fixture f;
  const QString salt = "AAAAAAAAAAAAAAAAAAAAAA==";
  f.store->values[lock_keys::salt] = salt;
  f.store->values[lock_keys::hash] = derivePasscodeKey("123456", salt);
  // This entry selects the PBKDF2 derivation; the same two keys without it are checked with
  // hashPasscode, as in the test before.
  f.store->values[lock_keys::kdf] = "pbkdf2";
  auto lock = f.start();
  EXPECT_FALSE(awaitTask(lock->verify("654321")));
  EXPECT_TRUE(awaitTask(lock->verify("123456")));
  EXPECT_TRUE(f.store->values.count(lock_keys::pin));
  EXPECT_FALSE(f.store->values.count(lock_keys::kdf));
}

TEST(AppLock, AHashOfAnotherLengthIsAMismatchAndCounts) {
  Fixture f;
  f.store->values[lock_keys::salt] = "AAAAAAAAAAAAAAAAAAAAAA==";
  f.store->values[lock_keys::hash] = "short";
  f.store->values[lock_keys::kdf] = "pbkdf2";
  auto lock = f.start();
  EXPECT_FALSE(awaitTask(lock->verify("123456")));
  // A damaged hash is treated as a wrong PIN and counted, unlike an absent one, which the next
  // test shows is refused without counting.
  EXPECT_EQ(lock->failures(), 1);
}

TEST(AppLock, NothingStoredRefusesWithoutCounting) {
  Fixture f;
  auto lock = f.start();
  EXPECT_FALSE(awaitTask(lock->verify("1234")));
  EXPECT_EQ(lock->failures(), 0);
  EXPECT_FALSE(f.store->values.count(lock_keys::failed));
  EXPECT_FALSE(lock->state().enabled);
  // A missing PIN is a state of a lock that is on; here the lock is off.
  EXPECT_FALSE(lock->state().pinMissing);
}

// The lock on with its record gone (a reset keychain, another program's removal): no PIN is
// "wrong", the state says the record is missing, and forgetting the PIN is the way out.
TEST(AppLock, ALockWhoseRecordIsGoneSaysSoAndForgettingOpensIt) {
  Fixture f;
  awaitTask(f.start()->enable("123456"));
  // Takes the record and the counters away while the preferences still say the lock is on.
  f.store->values.clear();
  auto lock = f.start();
  EXPECT_TRUE(lock->state().locked);
  awaitTask(lock->loadCounters());
  EXPECT_TRUE(lock->state().pinMissing);
  // Six tries, one more than would start a lockout if they were counted.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(awaitTask(lock->unlock("123456")));
  EXPECT_EQ(lock->failures(), 0);
  EXPECT_FALSE(lock->coolingDown());
  EXPECT_TRUE(lock->state().locked);

  awaitTask(lock->forget());
  // Forgetting switches the lock off and clears the missing mark, but keeps the length and the
  // minutes.
  EXPECT_EQ(lock->state(), (AppLockState{false, false, 6, 1, std::nullopt, false}));
  EXPECT_EQ(f.prefs->bools[lock_keys::enabled], false);
  auto restarted = f.start();
  awaitTask(restarted->loadCounters());
  EXPECT_FALSE(restarted->state().locked);
}

TEST(AppLock, ForgettingRemovesTheRecordAndTheCountersEvenDuringALockout) {
  Fixture f;
  auto lock = f.start();
  awaitTask(lock->enable("123456"));
  lock->lockNow();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(awaitTask(lock->unlock("000000")));
  ASSERT_TRUE(lock->coolingDown());
  // Forgetting asks for no PIN, so the running lockout does not hold it up.
  awaitTask(lock->forget());
  EXPECT_TRUE(f.store->values.empty());
  EXPECT_FALSE(lock->state().locked);
  EXPECT_FALSE(lock->state().enabled);
  EXPECT_FALSE(lock->coolingDown());
  EXPECT_EQ(lock->failures(), 0);
}

// The record, not the settings file, says whether the lock is on: a file that was lost, reset
// or edited to say "off" does not open the window.
TEST(AppLock, AStoredRecordLocksWhateverTheSettingsSay) {
  // The setting is either gone or says off; both must end the same way.
  const std::function<void(testing::MemoryLockPreferences&)> files[] = {
      [](testing::MemoryLockPreferences& p) { p.bools.clear(); },
      [](testing::MemoryLockPreferences& p) { p.bools[lock_keys::enabled] = false; },
  };
  for (const auto& damage : files) {
    Fixture f;
    awaitTask(f.start()->enable("123456"));
    damage(*f.prefs);
    auto lock = f.start();
    // Here the store is read and the record overrules the settings. The setting is also written
    // back as on, so the next start is locked from its first moment.
    awaitTask(lock->loadCounters());
    EXPECT_TRUE(lock->state().enabled);
    EXPECT_TRUE(lock->state().locked);
    EXPECT_EQ(lock->state().pinLength, 6);
    EXPECT_EQ(f.prefs->bools[lock_keys::enabled], true);
    EXPECT_FALSE(awaitTask(lock->unlock("000000")));
    EXPECT_TRUE(awaitTask(lock->unlock("123456")));
  }
}

// A crash at any point of a PIN change leaves a store in which the old or the new PIN opens
// the lock, and the lock is never switched on without a PIN.
TEST(AppLock, ChangingThePinSurvivesACrashAtAnyStep) {
  struct Start {
    const char* name;
    std::function<void(Fixture&)> prepare;
  };
  const Start starts[] = {
      {"current record", [](Fixture& f) { awaitTask(f.start()->enable("111111")); }},
      {"older scheme",
       [](Fixture& f) {
         f.store->values[lock_keys::salt] = "b2ahm8TuzA0kVCUgjHC=";
         f.store->values[lock_keys::hash] = hashPasscode("111111", "b2ahm8TuzA0kVCUgjHC=");
         f.prefs->setBool(lock_keys::enabled, true);
         f.prefs->setInt(lock_keys::pinLength, 6);
       }},
  };
  for (const Start& s : starts) {
    // The loop has no bound because it finds the number of steps itself: each round lets one more
    // store operation through, until enable finishes without an error. That last round must accept
    // the new PIN. Should enable gain or lose a step, the test still covers each of them.
    for (int crashAt = 0;; ++crashAt) {
      Fixture f;
      // Prepared before the crash is armed, so its own store operations are not counted.
      s.prepare(f);
      auto lock = f.start();
      f.store->crashAfter(crashAt);
      bool crashed = false;
      try {
        awaitTask(lock->enable("222222"));
      } catch (const SecureStoreError&) {
        crashed = true;
      }
      f.store->repair();
      auto restarted = f.start();
      // Both PINs are tried on a fresh fixture, so there are at most two misses, well short of the
      // five that would start a lockout and refuse a right PIN.
      const bool oldOpens = awaitTask(restarted->verify("111111"));
      const bool newOpens = awaitTask(restarted->verify("222222"));
      EXPECT_TRUE(oldOpens || newOpens) << s.name << ", crash after " << crashAt;
      if (!crashed) {
        EXPECT_TRUE(newOpens) << s.name;
        break;
      }
    }
  }
}

TEST(AppLock, FirstEnableThatFailsLeavesTheLockOff) {
  // Enabling takes at least four store operations, and a failure in any of these must leave the
  // setting off. If it were written on earlier, a failure would leave a lock that is on without a
  // PIN. A change that needs fewer operations has to lower this bound, or the expected error will
  // not come.
  for (int crashAt = 0; crashAt < 4; ++crashAt) {
    Fixture f;
    auto lock = f.start();
    f.store->crashAfter(crashAt);
    EXPECT_THROW(awaitTask(lock->enable("123456")), SecureStoreError) << crashAt;
    EXPECT_FALSE(f.prefs->getBool(lock_keys::enabled).value_or(false)) << crashAt;
    EXPECT_FALSE(lock->state().enabled) << crashAt;
  }
}

TEST(AppLock, DisableRemovesThePinAndTheCountersAndKeepsTheOtherSettings) {
  Fixture f;
  auto lock = f.start();
  awaitTask(lock->enable("123456"));
  lock->setAutoLock(5);
  // One failure first, so that there is a count for disable to remove.
  EXPECT_FALSE(awaitTask(lock->verify("000000")));
  awaitTask(lock->disable());
  EXPECT_TRUE(f.store->values.empty());
  EXPECT_EQ(f.prefs->bools[lock_keys::enabled], false);
  EXPECT_EQ(f.prefs->ints[lock_keys::autoMinutes], 5);
  EXPECT_EQ(f.prefs->ints[lock_keys::pinLength], 6);
  EXPECT_EQ(lock->state(), (AppLockState{false, false, 6, 5, std::nullopt}));
  // Asking a lock that is off to lock must do nothing, for no PIN is left to open it.
  lock->lockNow();
  EXPECT_FALSE(lock->state().locked);
  auto restarted = f.start();
  awaitTask(restarted->loadCounters());
  EXPECT_FALSE(restarted->state().enabled);
}

// Switching off writes the setting (checked) and then removes the record. Whatever stops it
// (a full disk, a failing store, a crash in between), the next start has the lock on with the
// PIN the user just gave, or off with no record: never on with nothing that opens it.
TEST(AppLock, ADisableThatStopsHalfWayLeavesTheLockOnWithItsPin) {
  struct Stop {
    const char* name;
    std::function<void(Fixture&)> before;
  };
  // The full disk stops the write of the setting while the store still works. The other two let
  // the setting through and stop the store, before its first operation or after its third.
  const Stop stops[] = {
      {"disk full", [](Fixture& f) { f.prefs->diskFull = true; }},
      {"store fails at once", [](Fixture& f) { f.store->crashAfter(0); }},
      {"store fails at the record", [](Fixture& f) { f.store->crashAfter(3); }},
  };
  for (const Stop& stop : stops) {
    Fixture f;
    auto lock = f.start();
    awaitTask(lock->enable("123456"));
    stop.before(f);
    // A full disk reaches the caller as the same kind of error as a failing store.
    EXPECT_THROW(awaitTask(lock->disable()), SecureStoreError) << stop.name;
    EXPECT_TRUE(lock->state().enabled) << stop.name;
    // Where the setting had already been written as off, it has to be put back to on when the
    // removal fails.
    EXPECT_TRUE(f.prefs->bools[lock_keys::enabled]) << stop.name;
    f.store->repair();
    f.prefs->diskFull = false;
    f.prefs->restart();
    auto restarted = f.start();
    awaitTask(restarted->loadCounters());
    EXPECT_TRUE(restarted->state().locked) << stop.name;
    EXPECT_FALSE(restarted->state().pinMissing) << stop.name;
    EXPECT_TRUE(awaitTask(restarted->unlock("123456"))) << stop.name;
  }
}

// The program ends between the two writes of a disable: the setting says off, the record is
// still there. The next start locks, and the user's PIN opens it.
TEST(AppLock, ACrashBetweenTheTwoWritesOfADisableLocksAgain) {
  Fixture f;
  awaitTask(f.start()->enable("123456"));
  auto lock = f.start();
  f.store->crashAfter(0);  // the program is gone before its first removal
  EXPECT_THROW(awaitTask(lock->disable()), SecureStoreError);
  f.store->repair();
  // The failed disable has put the setting back to on, which a program that had ended could not
  // do, so the test sets it off by hand.
  f.prefs->bools[lock_keys::enabled] = false;  // what the crash left on the disk
  auto restarted = f.start();
  // Open for now: the first state comes from the preferences, and the record is not seen until
  // loadCounters.
  EXPECT_FALSE(restarted->state().locked);
  awaitTask(restarted->loadCounters());
  EXPECT_TRUE(restarted->state().locked);
  EXPECT_TRUE(awaitTask(restarted->unlock("123456")));
}

// A lockout runs on the monotonic clock: a wall clock set back a day neither stretches the one
// under way nor, read at the next start, gives more than the longest step.
TEST(AppLock, AClockSetBackDoesNotStretchALockout) {
  Fixture f;
  auto lock = f.start();
  awaitTask(lock->enable("123456"));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(awaitTask(lock->verify("000000")));
  ASSERT_TRUE(lock->coolingDown());
  // Measured by the wall clock, the lockout would now have a day and 30 s left. The 29 s that
  // follow must still bring it down to 1 s.
  f.clock.setWallBy(-24h);
  f.clock.advance(29s);
  EXPECT_TRUE(lock->coolingDown());
  EXPECT_EQ(lock->lockoutLeft(), 1s);
  f.clock.advance(1s);
  EXPECT_FALSE(lock->coolingDown());
  EXPECT_TRUE(awaitTask(lock->verify("123456")));

  // Twelve failures: the longest step. The clock is set back a day and the program restarts.
  f.store->values[lock_keys::failed] = "11";
  auto again = f.start();
  EXPECT_FALSE(awaitTask(again->verify("000000")));
  EXPECT_EQ(again->lockoutLeft(), kLongestCooldown);
  // The stored end is a wall clock time, now a day and 3840 s ahead. The restarted lock has
  // nothing else to go by, so it cuts the rest down to the longest step.
  f.clock.setWallBy(-24h);
  auto restarted = f.start();
  awaitTask(restarted->loadCounters());
  EXPECT_EQ(restarted->lockoutLeft(), kLongestCooldown);
  f.clock.advance(kLongestCooldown);
  EXPECT_FALSE(restarted->coolingDown());
  EXPECT_TRUE(awaitTask(restarted->verify("123456")));
}

TEST(AppLock, AStoreFailureDuringACheckReachesTheCallerAndKeepsTheLock) {
  Fixture f;
  auto lock = f.start();
  awaitTask(lock->enable("123456"));
  lock->lockNow();
  f.store->crashAfter(0);
  // An error instead of false lets the caller tell a broken store from a wrong PIN.
  EXPECT_THROW(awaitTask(lock->unlock("123456")), SecureStoreError);
  EXPECT_TRUE(lock->state().locked);
}

TEST(AppLock, AFailedCounterLoadIsReadAgainByTheNextCheck) {
  Fixture f;
  auto first = f.start();
  awaitTask(first->enable("123456"));
  for (int i = 0; i < 5; ++i) awaitTask(first->verify("000000"));
  ASSERT_TRUE(first->coolingDown());

  auto restarted = f.start();
  f.store->crashAfter(0);
  // A load that failed must not count as done. Otherwise the next check would begin with no
  // failures and no lockout, and accept the PIN.
  EXPECT_THROW(awaitTask(restarted->loadCounters()), SecureStoreError);
  f.store->repair();
  // The lockout is read now, so the right PIN is still refused.
  EXPECT_FALSE(awaitTask(restarted->unlock("123456")));
  EXPECT_TRUE(restarted->coolingDown());
  EXPECT_EQ(restarted->failures(), 5);
}

TEST(AppLock, ACheckThatStartsDuringTheLoadSeesItsCounters) {
  Fixture f;
  auto first = f.start();
  awaitTask(first->enable("123456"));
  for (int i = 0; i < 5; ++i) awaitTask(first->verify("000000"));
  auto restarted = f.start();
  // The task is held but not awaited, so the test does not wait for it before checking. The check
  // itself must see the five failures and refuse the right PIN.
  auto loading = restarted->loadCounters();
  EXPECT_FALSE(awaitTask(restarted->verify("123456")));
  EXPECT_EQ(restarted->failures(), 5);
}

TEST(AppLock, ReturningFromTheBackgroundLocksAfterTheChosenTime) {
  struct Case {
    int minutes;
    std::chrono::seconds away;
    bool locks;
  };
  // Each limit is tried one second short and exactly on it: reaching the chosen time is enough to
  // lock. With zero minutes, leaving and returning at the same instant locks too.
  const Case cases[] = {{1, 59s, false}, {1, 60s, true}, {0, 0s, true}, {5, 299s, false}, {5, 300s, true}};
  for (const Case& c : cases) {
    Fixture f;
    auto lock = f.start();
    awaitTask(lock->enable("123456"));
    lock->setAutoLock(c.minutes);
    lock->onBackground();
    f.clock.advance(c.away);
    lock->onForeground();
    EXPECT_EQ(lock->state().locked, c.locks) << c.minutes << " min, " << c.away.count() << " s away";
  }
}

TEST(AppLock, TimeTheMachineSpentSuspendedCountsAsAbsence) {
  struct Case {
    const char* name;
    std::chrono::seconds awake;
    std::chrono::seconds asleep;
    bool locks;
  };
  // Five minutes are 300 s. Awake and asleep for 150 s each reach it together, though neither does
  // alone; 100 s and 100 s make 200 s and stay below.
  const Case cases[] = {
      {"suspended for hours with the window in the background", 5s, 3h, true},
      {"asleep and awake add up to the chosen time", 150s, 150s, true},
      {"a short suspend within the chosen time", 100s, 100s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto lock = f.start();
    awaitTask(lock->enable("123456"));
    lock->setAutoLock(5);
    lock->onBackground();
    f.clock.advance(c.awake);
    // Passes time as a suspended machine would, apart from the waking time advanced before it.
    f.clock.suspend(c.asleep);
    lock->onForeground();
    EXPECT_EQ(lock->state().locked, c.locks);
  }
}

TEST(AppLock, AnAbsenceCountsFromItsFirstNoticeAndAReturnForgetsIt) {
  Fixture f;
  auto lock = f.start();
  awaitTask(lock->enable("123456"));
  lock->onBackground();
  f.clock.advance(40s);
  // A repeated notice must not move the start: 40 s and 20 s fill the default minute, while
  // counting from here would give 20 s and no lock.
  lock->onBackground();
  f.clock.advance(20s);
  lock->onForeground();
  EXPECT_TRUE(lock->state().locked);

  awaitTask(lock->unlock("123456"));
  lock->onForeground();  // no absence noted
  EXPECT_FALSE(lock->state().locked);
}

TEST(AppLock, ReturningWithTheLockOffNeverLocks) {
  Fixture f;
  auto lock = f.start();
  // Zero minutes would lock on the slightest absence if the lock were on.
  lock->setAutoLock(0);
  lock->onBackground();
  lock->onForeground();
  EXPECT_FALSE(lock->state().locked);
}

TEST(AppLock, AStoredLengthThatDisagreesWithTheRecordFollowsTheRecord) {
  Fixture f;
  awaitTask(f.start()->enable("123456"));
  f.prefs->setInt(lock_keys::pinLength, 4);  // the preference file lost the last write
  auto restarted = f.start();
  // The first state can only repeat the preference. Loading then finds the length in the record
  // and corrects both the state and the preference, so that the two agree at the next start.
  EXPECT_EQ(restarted->state().pinLength, 4);
  awaitTask(restarted->loadCounters());
  EXPECT_EQ(restarted->state().pinLength, 6);
  EXPECT_EQ(f.prefs->ints[lock_keys::pinLength], 6);
}

TEST(AppLockState, CopyWithKeepsWhatIsNotGivenAndClearCooldownWins) {
  const AppLockState s{true, true, 6, 5, 1000};
  EXPECT_EQ(s.copyWith({}), s);
  EXPECT_EQ(s.copyWith({.locked = false}), (AppLockState{true, false, 6, 5, 1000}));
  // An end that is not given means keep the old one, so removing it needs a flag of its own. The
  // flag wins even when a new end, here 2000, is given with it.
  EXPECT_EQ(s.copyWith({.lockedUntil = 2000, .clearCooldown = true}), (AppLockState{true, true, 6, 5, std::nullopt}));
}

}  // namespace
}  // namespace norvel
