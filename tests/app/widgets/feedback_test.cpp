#include "app/widgets/feedback.h"

#include "app/core/async/state_error.h"

#include "app/core/tdlib/td_client.h"
#include "app/widgets/platform_services.h"
#include "widget_fixture.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

std::exception_ptr td(int code, std::string message) {
  return std::make_exception_ptr(TdException(code, std::move(message), "sendMessage"));
}

struct ErrorCase {
  const char* name;
  std::exception_ptr error;
  const char* language;
  const char* expected;
};

TEST(ErrorText, FollowsItsRulesInOrder) {
  const ErrorCase cases[] = {
      {"not a TDLib failure", std::make_exception_ptr(std::runtime_error("disk full")), "en",
       "Something went wrong. Please try again."},
      {"code 429 is a flood wait", td(429, "Too Many Requests: retry after 5"), "en",
       "Too many attempts. Please try again later."},
      {"FLOOD_WAIT message is a flood wait", td(400, "FLOOD_WAIT_30"), "ru",
       "Слишком много попыток. Попробуйте позже."},
      {"message with a text of its own", td(400, "PHONE_CODE_INVALID"), "en", "Invalid code"},
      {"message with a text in the language", td(400, "PHONE_CODE_INVALID"), "uz", "Kod noto'g'ri"},
      {"message without a text", td(400, "CHAT_ADMIN_REQUIRED"), "en", "CHAT ADMIN REQUIRED"},
      {"no failure at all", nullptr, "en", "Something went wrong. Please try again."},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(errorText(Strings(c.language), c.error), QString::fromUtf8(c.expected)) << c.name;
  }
}

TEST(Guard, ReturnsTheResultOfASucceedingActionAndShowsNothing) {
  TestWindow w;
  auto result = start(guard(w.home, []() -> QCoro::Task<int> { co_return 7; }));
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_EQ(result->value->value(), 7);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

// An action without a result that succeeds gives a value, which a failure never does.
TEST(Guard, AVoidActionThatSucceedsGivesAValue) {
  TestWindow w;
  auto result = start(guard(w.home, []() -> QCoro::Task<void> { co_return; }));
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_TRUE(result->value->has_value());
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

TEST(Guard, ATdFailureGivesNothingAndIsShownWhileTheViewIsShown) {
  TestWindow w;
  Completion<int> answer;
  auto result = start(guard(w.home, [answer]() -> QCoro::Task<int> { co_return co_await answer; }));
  answer.fail(td(400, "PHONE_CODE_INVALID"));
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_FALSE(result->value->has_value());
  EXPECT_EQ(w.snacks->currentText(), stringsOf(w.home).error(u"PHONE_CODE_INVALID"));
}

TEST(Guard, AFailureThrownAtOnceCountsToo) {
  TestWindow w;
  auto result = start(guard(w.home, []() -> QCoro::Task<void> {
    throw TdException(400, "MESSAGE_NOT_MODIFIED", "editMessageText");
    co_return;
  }));
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_FALSE(result->value->has_value());
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(Guard, NothingIsShownForAViewClosedDuringTheAwait) {
  TestWindow w;
  auto* page = new QLabel("page");
  start(w.navigator->push(page));
  Completion<int> answer;
  auto result = start(guard(page, [answer]() -> QCoro::Task<int> { co_return co_await answer; }));
  Navigator::close(page);
  answer.fail(td(400, "CHAT_WRITE_FORBIDDEN"));
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_FALSE(result->value->has_value());
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

TEST(Guard, OtherFailuresPassOnUnshown) {
  TestWindow w;
  auto result = start(guard(w.home, []() -> QCoro::Task<int> {
    throw std::logic_error("bug");
    co_return 0;
  }));
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_TRUE(result->error);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

// A request on the closed client of an account that starts again is shown in words and gives
// nothing, as a TDLib failure is: the caller keeps what the user typed.
TEST(Guard, ARequestOnAClosedClientIsShownInWords) {
  TestWindow w;
  auto result = start(guard(w.home, []() -> QCoro::Task<int> {
    throw ClientClosed("TDLib client 4 is closed");
    co_return 0;
  }));
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_FALSE(result->error);
  EXPECT_FALSE(result->value->has_value());
  EXPECT_EQ(w.snacks->currentText(), stringsOf(w.home).t(u"err_GENERIC"));
}

TEST(Notices, ANewToastCutsTheShownOneShortAndShowsForItsFullTwoSeconds) {
  TestWindow w;
  auto first = w.snacks->show("first", std::chrono::seconds(2));
  w.clock.advance(std::chrono::milliseconds(500));
  showToast(w.home, "second");
  EXPECT_TRUE(w.snacks->currentIsLeaving());
  w.clock.advance(SnackBarHost::kExitTime);
  spinEvents();
  EXPECT_TRUE(first.isDone());
  EXPECT_EQ(w.snacks->currentText(), "second");
  w.clock.advance(std::chrono::milliseconds(1999));
  EXPECT_FALSE(w.snacks->currentIsLeaving());
  w.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(w.snacks->currentIsLeaving());
  w.clock.advance(SnackBarHost::kExitTime);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

TEST(Notices, ReportHowTheyClosedAndWaitTheirTurnWhileOneLeaves) {
  TestWindow w;
  std::vector<SnackBarClosed> reasons;
  auto note = [&](Completion<SnackBarClosed> c) {
    start([](Completion<SnackBarClosed> c, std::vector<SnackBarClosed>* out) -> QCoro::Task<int> {
      out->push_back(co_await c);
      co_return 0;
    }(c, &reasons));
  };
  note(w.snacks->show("a"));
  note(w.snacks->show("b"));  // a leaves at once
  note(w.snacks->show("c"));  // a is still leaving: c waits its turn behind b
  EXPECT_EQ(w.snacks->waiting(), 2u);
  w.clock.advance(SnackBarHost::kExitTime);
  EXPECT_EQ(w.snacks->currentText(), "b");
  EXPECT_FALSE(w.snacks->currentIsLeaving());
  w.clock.advance(SnackBarHost::kDefaultDuration + SnackBarHost::kExitTime);
  EXPECT_EQ(w.snacks->currentText(), "c");
  w.clock.advance(SnackBarHost::kDefaultDuration + SnackBarHost::kExitTime);
  spinEvents();
  EXPECT_EQ(reasons,
            (std::vector<SnackBarClosed>{SnackBarClosed::Hidden, SnackBarClosed::Timeout, SnackBarClosed::Timeout}));
}

// What a user saw, notice by notice: each is announced when it takes the screen, not when it
// is handed over, and one that was cut short before its turn is never announced early.
TEST(Notices, EachIsAnnouncedOnceWhenItTakesTheScreen) {
  TestWindow w;
  QStringList shown;
  QObject::connect(w.snacks, &SnackBarHost::noticeShown, w.snacks, [&shown](const QString& text) { shown << text; });
  w.snacks->show("a");
  w.snacks->show("b");
  w.snacks->show("c");
  EXPECT_EQ(shown, QStringList{"a"});
  w.clock.advance(SnackBarHost::kExitTime);
  EXPECT_EQ(shown, (QStringList{"a", "b"}));
  w.clock.advance(SnackBarHost::kDefaultDuration + SnackBarHost::kExitTime);
  w.clock.advance(SnackBarHost::kDefaultDuration + SnackBarHost::kExitTime);
  EXPECT_EQ(shown, (QStringList{"a", "b", "c"}));
}

// A notice with an action takes the mouse on its card alone: a click on its button closes it
// with Action, a drag of a third of its width swipes it away, a click elsewhere on the window
// reaches what lies under the host; a queued notice waits for the one on screen.
TEST(Notices, TheActionButtonAndTheSwipeCloseANoticeWithTheirReason) {
  enum class Then { Click, Swipe, ShortDrag };
  for (const Then then : {Then::Click, Then::Swipe, Then::ShortDrag}) {
    SCOPED_TRACE(static_cast<int>(then));
    TestWindow w;
    w.window->show();
    // Shared with the waiting task: a notice still shown at the end of a round is closed with the
    // window, after the round's locals are gone.
    auto reason = std::make_shared<std::optional<SnackBarClosed>>();
    start([](Completion<SnackBarClosed> c, std::shared_ptr<std::optional<SnackBarClosed>> out) -> QCoro::Task<int> {
      *out = co_await c;
      co_return 0;
    }(w.snacks->show("Sent", std::chrono::seconds(5), SnackBarOptions{.action = "Undo", .queue = true}), reason));
    spinEvents();
    ASSERT_EQ(w.snacks->currentAction(), "Undo");
    const QRect card = w.snacks->cardRect();
    const QRect action = w.snacks->actionRect();
    ASSERT_TRUE(card.contains(action)) << "the button sits on the card";
    EXPECT_FALSE(w.snacks->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Above the card the window's own widgets get the clicks.
    EXPECT_NE(w.window->childAt(card.center().x(), card.top() - 20), w.snacks);
    EXPECT_EQ(w.window->childAt(card.center()), w.snacks);
    switch (then) {
      case Then::Click:
        QTest::mouseClick(w.snacks, Qt::LeftButton, {}, action.center());
        break;
      case Then::Swipe:
      case Then::ShortDrag: {
        const QPoint from = card.center();
        const QPoint to = from + QPoint(then == Then::Swipe ? card.width() / 3 + 2 : 20, 0);
        QTest::mousePress(w.snacks, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, w.snacks->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w.snacks, &move);
        QTest::mouseRelease(w.snacks, Qt::LeftButton, {}, to);
        break;
      }
    }
    w.clock.advance(SnackBarHost::kExitTime);
    spinEvents();
    if (then == Then::ShortDrag) {
      EXPECT_FALSE(reason->has_value()) << "a short drag neither swipes nor presses";
      EXPECT_EQ(w.snacks->currentText(), "Sent");
      continue;
    }
    ASSERT_TRUE(reason->has_value());
    EXPECT_EQ(**reason, then == Then::Click ? SnackBarClosed::Action : SnackBarClosed::Swipe);
    EXPECT_TRUE(w.snacks->testAttribute(Qt::WA_TransparentForMouseEvents)) << "nothing left to click";
  }
}

TEST(Notices, AQueuedNoticeWaitsForTheOneOnScreenAndAPlainOneIgnoresTheMouse) {
  TestWindow w;
  w.window->show();
  showToast(w.home, "first");
  EXPECT_TRUE(w.snacks->testAttribute(Qt::WA_TransparentForMouseEvents));
  w.snacks->show("second", std::chrono::seconds(5), SnackBarOptions{.action = "Undo", .queue = true});
  EXPECT_EQ(w.snacks->currentText(), "first");
  EXPECT_FALSE(w.snacks->currentIsLeaving()) << "not cut short";
  EXPECT_EQ(w.snacks->waiting(), 1u);
  w.clock.advance(std::chrono::seconds(2) + SnackBarHost::kExitTime);
  EXPECT_EQ(w.snacks->currentText(), "second");
}

// After a run of refusals the user reads the newest, not each old one in turn: of the errors
// handed over while one leaves, the newest takes the place of the one still waiting (which
// closes Removed, never shown); it stays kWaitedDuration while a toast waits behind it, and the
// toast, with nothing behind it, its full two seconds.
TEST(Notices, ANewerNoticeOfAKindReplacesTheWaitingOneAndAQueueHurriesTheShownOne) {
  TestWindow w;
  showError(w.home, td(400, "A_INVALID"));
  showError(w.home, td(400, "B_INVALID"));  // A leaves
  auto replaced = w.snacks->show("B", SnackBarHost::kDefaultDuration, SnackBarOptions{.kind = "error"});
  showError(w.home, td(400, "C_INVALID"));
  showToast(w.home, "copied");
  EXPECT_TRUE(replaced.isDone());
  EXPECT_EQ(w.snacks->waiting(), 2u) << "the newest error and the toast";
  w.clock.advance(SnackBarHost::kExitTime);
  EXPECT_EQ(w.snacks->currentText(), errorText(w.home, td(400, "C_INVALID")));
  w.clock.advance(SnackBarHost::kWaitedDuration - std::chrono::milliseconds(1));
  EXPECT_FALSE(w.snacks->currentIsLeaving());
  w.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(w.snacks->currentIsLeaving());
  w.clock.advance(SnackBarHost::kExitTime);
  EXPECT_EQ(w.snacks->currentText(), "copied");
  w.clock.advance(std::chrono::milliseconds(1999));
  EXPECT_FALSE(w.snacks->currentIsLeaving()) << "nothing waits: its full time";
  w.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(w.snacks->currentIsLeaving());

  // A notice that starts waiting cuts the shown one to kWaitedDuration from its start.
  TestWindow later;
  later.snacks->show("long", std::chrono::seconds(4));
  later.clock.advance(std::chrono::milliseconds(1000));
  later.snacks->show("next", std::chrono::seconds(4), SnackBarOptions{.queue = true});
  later.clock.advance(SnackBarHost::kWaitedDuration - std::chrono::milliseconds(1001));
  EXPECT_FALSE(later.snacks->currentIsLeaving());
  later.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(later.snacks->currentIsLeaving());
}

// A notice with an action is for the user to act on: one queued behind it does not hurry it, and
// a newer notice of its kind does not take its place while it waits.
TEST(Notices, ANoticeWithAnActionKeepsItsFullTime) {
  TestWindow w;
  auto undo = w.snacks->show("Sent", std::chrono::seconds(5), SnackBarOptions{.action = "Undo", .queue = true});
  w.snacks->show("later", std::chrono::seconds(2), SnackBarOptions{.queue = true});
  w.clock.advance(std::chrono::milliseconds(4999));
  EXPECT_EQ(w.snacks->currentText(), "Sent");
  EXPECT_FALSE(w.snacks->currentIsLeaving()) << "hurried by the one behind it";
  w.clock.advance(std::chrono::milliseconds(1) + SnackBarHost::kExitTime);
  spinEvents();
  EXPECT_TRUE(undo.isDone());
  EXPECT_EQ(w.snacks->currentText(), "later");

  TestWindow waiting;
  waiting.snacks->show("shown", std::chrono::seconds(4));
  waiting.snacks->show("Sent", std::chrono::seconds(5), SnackBarOptions{.action = "Undo", .queue = true, .kind = "undo"});
  auto newer = waiting.snacks->show("Sent again", std::chrono::seconds(5),
                                    SnackBarOptions{.action = "Undo", .queue = true, .kind = "undo"});
  EXPECT_EQ(waiting.snacks->waiting(), 2u) << "an offer to undo was dropped unseen";
  EXPECT_FALSE(newer.isDone());
}

TEST(Initials, TakeWholeGraphemesOfTheFirstTwoWords) {
  const std::pair<QString, QString> cases[] = {
      {"  anna   maria  lee ", "AM"},
      {"bob", "B"},
      {"", "?"},
      {"   \t ", "?"},
      {QString::fromUtf8("\U0001F1FA\U0001F1FF Tashkent"), QString::fromUtf8("\U0001F1FA\U0001F1FFT")},
      {QString::fromUtf8("e\u0301mile zola"), QString::fromUtf8("E\u0301Z")},
      {QString::fromUtf8("иван\tпетров"), QString::fromUtf8("ИП")},
      {QString::fromUtf8("zoë\nöhm  x"), QString::fromUtf8("ZÖ")},
      {QString::fromUtf8("ма\u0301ша мо\u0301ре"), QString::fromUtf8("ММ")},
      {QString::fromUtf8("\u0439\u0306 x"), QString::fromUtf8("\u0419\u0306X")},
      {QString::fromUtf8("\u0915\u093F\u0930\u0923 x"), QString::fromUtf8("\u0915\u093FX")},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(initialsOf(name), expected) << name.toStdString();
}

// ---- openLocalFile ------------------------------------------------------------------------

class NameChecks final : public LocalFileChecks {
 public:
  std::optional<QString> checkName(const QString& name, const QString&) const override {
    if (name.endsWith(".exe")) return QStringLiteral("windows");
    return std::nullopt;
  }
  std::optional<QString> sniffProgram(const QByteArray& head) const override {
    return defaultLocalFileChecks().sniffProgram(head);
  }
};

struct OpenFixture {
  TestWindow w;
  NameChecks checks;
  std::vector<QUrl> opened;
  QTemporaryDir dir;
  OpenFixture() {
    w.scope->services().fileChecks = &checks;
    w.scope->services().openUrl = [this](const QUrl& url) { opened.push_back(url); };
  }
  QString write(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  }
  QWidget* dialog() const { return w.navigator->topIsModal() ? w.navigator->top() : nullptr; }
};

TEST(OpenLocalFile, OpensAnOrdinaryFileAtOnce) {
  OpenFixture f;
  const QString path = f.write("photo.jpg", QByteArray("\xFF\xD8\xFF\xE0", 4));
  auto done = start(openLocalFile(f.w.home, path));
  spinEvents();
  EXPECT_TRUE(done->done);
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0], QUrl::fromLocalFile(path));
}

// The system may have no application for a file: the tap must not end in silence, for every
// caller of openLocalFile. A handler of "file" addresses without the method it names is how the
// system's refusal is played here (QDesktopServices answers false).
TEST(OpenLocalFile, AFileTheSystemRefusesShowsTheGenericError) {
  OpenFixture f;
  f.w.scope->services().openUrl = {};
  QObject refusing;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &refusing, "noSuchHandler");
  const QString path = f.write("voice.ogg", QByteArray("OggS\0\0", 6));
  auto done = start(openLocalFile(f.w.home, path, QStringLiteral("audio/ogg")));
  spinEvents();
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_TRUE(done->done);
  EXPECT_EQ(f.w.snacks->currentText(), stringsOf(f.w.home).t(u"err_GENERIC"));
}

TEST(OpenLocalFile, AnOpenedFileShowsNothing) {
  OpenFixture f;
  const QString path = f.write("voice.ogg", QByteArray("OggS\0\0", 6));
  auto done = start(openLocalFile(f.w.home, path, QStringLiteral("audio/ogg")));
  spinEvents();
  EXPECT_TRUE(done->done);
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_TRUE(f.w.snacks->currentText().isEmpty());
}

TEST(OpenLocalFile, RefusesAProgramUnderAHarmlessName) {
  OpenFixture f;
  const QString path = f.write("notes.txt", QByteArray("MZ\x90\x00", 4));
  auto done = start(openLocalFile(f.w.home, path));
  spinEvents();
  ASSERT_NE(f.dialog(), nullptr);
  Navigator::close(f.dialog());
  spinEvents();
  EXPECT_TRUE(done->done);
  EXPECT_TRUE(f.opened.empty());
}

TEST(OpenLocalFile, FindsAnAndroidPackageInsideAZipHead) {
  OpenFixture f;
  QByteArray zip("PK\x03\x04", 4);
  zip += QByteArray(100, 'x') + "classes.dex";
  auto done = start(openLocalFile(f.w.home, f.write("game.zip", zip)));
  spinEvents();
  EXPECT_NE(f.dialog(), nullptr);
  EXPECT_TRUE(f.opened.empty());
}

TEST(OpenLocalFile, OpensAProgramByNameOnlyAfterConfirmation) {
  for (const bool yes : {false, true}) {
    OpenFixture f;
    const QString path = f.write("setup.exe", "MZ");
    auto done = start(openLocalFile(f.w.home, path));
    spinEvents();
    ASSERT_NE(f.dialog(), nullptr);
    Navigator::close(f.dialog(), yes);
    spinEvents();
    EXPECT_TRUE(done->done);
    EXPECT_EQ(f.opened.size(), yes ? 1u : 0u);
  }
}

TEST(OpenLocalFile, AnUnreadableFileGoesToTheSystemAsUsual) {
  OpenFixture f;
  auto done = start(openLocalFile(f.w.home, f.dir.filePath("missing.pdf")));
  spinEvents();
  EXPECT_EQ(f.opened.size(), 1u);
}

}  // namespace
}  // namespace norvel::testing
