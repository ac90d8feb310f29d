#pragma once

// The whole program, started by its own entry (the composed services, the real root view) on a
// throw-away profile over the fixture world, and driven as a person drives it: by clicks, taps,
// swipes, typing and keys on the widgets that person sees, found by what they show, their
// accessible names or their object names. A journey asserts what is on screen and what the world
// received (the requests the TDLib stand-in recorded).
//
//   class SendText : public JourneyTest {};
//   TEST_P(SendText, ...) { Journey& j = journey(); j.openChat("Mum"); ... }
//   NORVEL_JOURNEY(SendText);
//
// Every journey runs at 480x800 and at 1280x800, and again under the world's seeded faults
// (NORVEL_JOURNEY instantiates the suite once for each; each instance is a CTest test of its
// own). A notice that shows a raw error code or the stand-in's name fails the journey.

#include "app/features/messages/bubble_layout.h"
#include "app/features/messages/message_bubble.h"
#include "app/state/holder_container.h"
#include "fixtures/home_account.h"
#include "td_stand_in/td_stand_in.h"
#include "world/world.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QTextEdit;

namespace norvel {

class ChatMessageDelegate;
class Strings;
class ChatMessageModel;
class HomeShell;
class Navigator;
class TelegramAccount;
class VelqApp;



namespace journeys {

using stand_in::Json;

// How one run of a journey is set up: the window's size and the world's fault seed (0: calm).
struct JourneySetup {
  QSize size{480, 800};
  std::uint32_t seed = 0;
  std::string name;  // for the test's name: "narrow", "wide_seed7"
};
// How GoogleTest names a run in its messages.
inline void PrintTo(const JourneySetup& setup, std::ostream* out) { *out << setup.name; }

// One message row of the open chat as it is painted: its text, what its footer says, the header
// of the message it replies to and its reaction chips.
struct ShownMessage {
  std::int64_t id = 0;
  int row = -1;
  QString text;
  bool outgoing = false;
  bool edited = false;
  std::optional<FooterStatus> status;  // own messages outside channels
  // A failed one: whether TDLib lets it be sent again, and after how many seconds.
  bool canRetry = false;
  double retryAfter = 0;
  QString replyName;
  QString replyText;
  std::vector<ReactionChip> reactions;  // their rectangles in the row
};

// The program on one profile. Made by JourneyTest; lives for one test.
class JourneyAnswers;

class Journey {
 public:
  // How far the world's clock moves in each turn of a wait.
  static constexpr std::int64_t kStepMs = 20;

  explicit Journey(JourneySetup setup);
  ~Journey();
  Journey(const Journey&) = delete;
  Journey& operator=(const Journey&) = delete;

  // Puts the profile's preferences in place and starts the program by its entry; true once
  // the signed-in home is on screen, or with `signedIn` false once the root view is (the
  // sign-in screens of a profile the world has no authorization for follow). `overrides`: the
  // journey's stand-ins for devices (a test tone as the microphone), put in place on the root
  // view's container after the program's own.
  bool start(bool ghostMode = false, std::vector<Override> overrides = {}, bool signedIn = true);

  const JourneySetup& setup() const { return setup_; }
  const fixtures::HomeAccount& home() const { return *home_; }
  stand_in::TdStandIn& standIn() const;
  VelqApp* root() const { return root_; }
  // What the world holds now (chats, lists, messages, options).
  world::World& world() const { return *world_; }
  Navigator* navigator() const;
  HomeShell* shell() const;
  std::shared_ptr<TelegramAccount> account() const;
  int client() const;
  bool wide() const { return setup_.size.width() >= 1000; }

  // Turns the event loop, lets in everything the stand-in has sent and moves the world's clock
  // on, until `done` holds; false when it never does within `limitMs` of real time (the journey
  // then fails where it waited).
  bool waitUntil(const std::function<bool()>& done, int limitMs = 10000);
  // A few turns for what an action starts (answers, their continuations, a layout).
  void settle(int rounds = 4);

  // Widgets shown now in any of the program's windows, topmost window first.
  std::vector<QWidget*> shownWidgets() const;
  // The shown widget whose text, title or accessible name is `text` (buttons, labels, rows),
  // or whose object name is `name`; null when none is. The last one found wins for texts
  // (the page on top of others was made later).
  QWidget* byText(const QString& text) const;
  QWidget* byName(const QString& name) const;
  QWidget* byAccessibleName(const QString& name) const;
  // The shown button whose tool tip (what its icon stands for) is `tip`.
  QWidget* byToolTip(const QString& tip) const;
  // Waits for such a widget.
  QWidget* waitForText(const QString& text, int limitMs = 8000);
  QWidget* waitForName(const QString& name, int limitMs = 8000);
  // What the shown widgets of `within` (or of every window) say, for a failure's message.
  QStringList shownTexts(QWidget* within = nullptr) const;

  // Input as a person gives it.
  void click(QWidget* widget, QPoint at = {});
  void rightClick(QWidget* widget, QPoint at);
  // Types `text` key by key; the number of characters typed before the widget went, if it did.
  qsizetype type(QWidget* widget, const QString& text);
  void key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // A finger's drag on `widget` from `from` by `by`, in steps.
  void drag(QWidget* widget, QPoint from, QPoint by, int steps = 8);
  // A click on the shown widget with this text or object name; false when none is shown.
  bool tap(const QString& textOrName);

  // The row of a shown list (by its object name) that shows `text`, -1 when none does.
  int rowIn(const QString& listName, const QString& text) const;
  // The row of a shown list (by its object name) that shows `text`, clicked; false when none does.
  bool tapRow(const QString& listName, const QString& text);
  // The chat list a person sees (the home's current one) and its row showing `title`.
  QAbstractItemView* chatList() const;
  int chatRow(const QString& title) const;
  // The title of the chat of the first row that is no pinned chat (nor the archive row).
  QString firstUnpinnedTitle() const;
  // What the row of the chat says to a screen reader (title, last message, unread count, ...),
  // parts separated by ", "; empty when the list shows no such row.
  QString chatTileText(std::int64_t chatId) const;
  // The chat's menu from its row (a right click); the sheet once shown.
  QWidget* openChatMenu(std::int64_t chatId);
  // Goes back to the home (the back button of each page on top) and taps the chat's row; true
  // once the chat is on screen with its field.
  bool openChat(std::int64_t chatId);
  void backToList();
  // The chat's title as the list shows it.
  QString titleOf(std::int64_t chatId) const;

  // The chat screen on screen now: its object name starts with "chat_<id>_".
  QWidget* chatScreen(std::int64_t chatId) const;
  QListView* messageList(std::int64_t chatId) const;
  QTextEdit* composerInput(std::int64_t chatId) const;
  std::vector<ShownMessage> shownMessages(std::int64_t chatId) const;
  std::optional<ShownMessage> shownMessage(std::int64_t chatId, const QString& text) const;
  // The message row's rectangle in the list's viewport, scrolled into view.
  QRect rowRect(std::int64_t chatId, int row) const;
  // Opens the message menu of the row showing `text` as a right click does; the menu once shown.
  QWidget* openMessageMenu(std::int64_t chatId, const QString& text);
  // Swipes the row showing `text` to the left, past the point that starts a reply.
  bool swipeToReply(std::int64_t chatId, const QString& text);
  // Types `text` into the open chat's field and presses Enter.
  void send(std::int64_t chatId, const QString& text);
  // Sends `text` and waits for its tick; a failure shown (a notice, the failed mark) is met as a
  // person meets it: Enter again on the text kept in the field, "retry" on the failed message.
  // The message once delivered; fails the journey when the text is lost or never goes.
  // `entered`: the text was typed and sent already, what is left is to see it through.
  std::optional<ShownMessage> sendText(std::int64_t chatId, const QString& text, bool entered = false);
  // Does `act` until `done` holds, again after each notice that tells of a failure or a while
  // without the outcome, `tries` times at most.
  bool retrying(const std::function<void()>& act, const std::function<bool()>& done, int tries = 5);

  // The requests the world received from the program's account, of one type or all.
  std::vector<Json> requests(const std::string& type = {}) const;
  std::size_t count(const std::string& type) const { return requests(type).size(); }
  // The types of the last `n` requests, oldest first, for a failure's message.
  std::string lastRequestTypes(std::size_t n = 12) const;

  // Every notice shown so far, in order.
  const QStringList& notices() const { return notices_; }
  // The debug log's lines that tell of a failure nothing handled ("unhandled failure in ..."),
  // so far; a journey fails on any (each is also written to stderr as usual).
  std::vector<std::string> unhandledLines() const;

  // The ids of chats worth naming: the first private chats of the main list (neither the
  // user's own, the service chat nor a deleted account), and the groups the user may write in.
  std::vector<std::int64_t> privateChats(std::size_t count) const;

 private:
  // Closes the program as its window's close does and waits until its accounts have closed.
  void closeProgram();
  void watchNotices();
  void checkNotice(const QString& text);

  JourneySetup setup_;
  QTemporaryDir profile_;
  std::unique_ptr<fixtures::HomeAccount> home_;
  std::unique_ptr<world::World> world_;
  std::unique_ptr<JourneyAnswers> answers_;
  VelqApp* root_ = nullptr;
  QStringList notices_;
  // What send() had typed into a chat's field (maybe nothing) when the field's page closed
  // before the text was entered; nothing when it closed after.
  std::optional<QString> typedWhenClosed_;
  std::vector<QPointer<QObject>> watchedHosts_;
  struct LogLines;
  std::shared_ptr<LogLines> log_;
};

// The fixture for a journey: a Journey per test, set up from the parameter.
class JourneyTest : public ::testing::TestWithParam<JourneySetup> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The program starts in ghost mode (the setting on from the first start).
  virtual bool ghostMode() const { return false; }
  // Stand-ins for the devices the journey uses, handed to the program's start.
  virtual std::vector<Override> overrides() const;
  // What the world is told before the program starts (sign-in by folder, World::signIn); the
  // program then starts at the sign-in screens unless the world's home account is signed in.
  virtual std::optional<world::SignInOptions> signIn() const { return std::nullopt; }
  Journey& journey() { return *journey_; }

 private:
  std::unique_ptr<Journey> journey_;
};

// The program's English texts, which the journeys' profiles are set to: what a row or a button
// says is looked up by its key.
const Strings& en();

// The drawer (the home bar's menu button, or the top of the folders' rail beside it), then its
// entry of this object name; false when either does not come.
bool openDrawerEntry(Journey& j, const QString& entry);
// The drawer, then its "Settings", then the settings rows named, one after another; false when
// one of them does not come.
bool openSettings(Journey& j, std::initializer_list<const char*> rows);
// Replaces a field's text as a person does: all of it selected, then typed over.
void retype(Journey& j, QLineEdit* field, const QString& text);
// The ids of the chats the world announced (updateNewChat) with this title, each once.
std::vector<std::int64_t> chatsTitled(Journey& j, const std::string& title);

// The runs of every journey: calm at both sizes, and under three fault seeds.
std::vector<JourneySetup> calmRuns();
std::vector<JourneySetup> faultRuns();
std::string runName(const ::testing::TestParamInfo<JourneySetup>& info);

}  // namespace journeys
}  // namespace norvel

// Each instance is a suite of its own, so that CTest runs it as a test of its own.
#define NORVEL_JOURNEY(Suite)                                                                               \
  INSTANTIATE_TEST_SUITE_P(Narrow, Suite, ::testing::Values(::norvel::journeys::calmRuns()[0]),             \
                           ::norvel::journeys::runName);                                                    \
  INSTANTIATE_TEST_SUITE_P(Wide, Suite, ::testing::Values(::norvel::journeys::calmRuns()[1]),               \
                           ::norvel::journeys::runName);                                                    \
  INSTANTIATE_TEST_SUITE_P(FaultsA, Suite, ::testing::Values(::norvel::journeys::faultRuns()[0]),           \
                           ::norvel::journeys::runName);                                                    \
  INSTANTIATE_TEST_SUITE_P(FaultsB, Suite, ::testing::Values(::norvel::journeys::faultRuns()[1]),           \
                           ::norvel::journeys::runName);                                                    \
  INSTANTIATE_TEST_SUITE_P(FaultsC, Suite, ::testing::Values(::norvel::journeys::faultRuns()[2]),           \
                           ::norvel::journeys::runName)

