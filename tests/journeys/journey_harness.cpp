#include "journeys/journey_harness.h"

#include "journeys/journey_world.h"
#include "world/world.h"
#include "td_stand_in/td_json_builders.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/secure_store.h"
#include "app/core/tdlib/td_client.h"
#include "app/entry/app_entry.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_message_model.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/home_shell.h"
#include "app/l10n/strings.h"
#include "app/shell/clean_close.h"
#include "app/shell/velq_app.h"
#include "app/state/account_slots.h"
#include "app/state/network_credentials.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/formatted_text_view.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace norvel::journeys {

namespace {

using stand_in::TdStandIn;

// Lets in every text the stand-in has queued and the continuations it woke.
void letIn() {
  // Handling one text can make the program ask for more and so queue another, hence several
  // rounds. Each waits 200 ms at most and drops the result, because callers loop or check a
  // condition of their own.
  for (int round = 0; round < 3; ++round) {
    (void)QTest::qWaitFor([] { return TdReceiver::instance().dispatchedTexts() >= TdStandIn::instance().queued(); },
                          200);
    // The first call runs what is pending in the event loop, the second delivers what those
    // handlers posted in turn.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
}

bool shownNow(const QWidget* widget) { return widget != nullptr && widget->isVisible() && widget->window()->isVisible(); }

// What a widget says to a person: a button's text, a label's, a row's title, a field's text or
// placeholder; then its accessible name.
QStringList saysOf(const QWidget* widget) {
  QStringList says;
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) says << button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) says << label->text();
  if (const auto* row = dynamic_cast<const SettingsRow*>(widget)) says << row->title() << row->subtitle();
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) says << edit->text() << edit->placeholderText();
  says << widget->accessibleName();
  // A null QString equals an empty one, so this drops every blank entry: a search for an empty
  // text matches nothing, and shownTexts() lists no blanks.
  says.removeAll(QString());
  return says;
}

// A notice that shows a code or a name meant for developers rather than words for a person.
bool speaksInCode(const QString& text) {
  // Matches a number from 100 to 599 standing alone, as in "error 429", and capitals joined by an
  // underscore, as in "FLOOD_WAIT". "1500" passes, because no word boundary follows its first
  // three digits. The expression is static, so it is built once for all notices.
  static const QRegularExpression code(QStringLiteral("\\b[1-5][0-9]{2}\\b|[A-Z]{2,}_[A-Z0-9_]{2,}|STAND.?IN"));
  return code.match(text).hasMatch();
}

}  // namespace

// The debug log's unhandled failures of one journey; the log is written from several threads.
struct Journey::LogLines {
  std::mutex mutex;
  std::vector<std::string> unhandled;
  std::vector<std::string> unsaved;  // an account's journal that did not reach its file
};

namespace {

// The lines by which an account tells that a journal of its data folder was not written.
bool tellsOfUnsavedData(std::string_view line) {
  // Lines are compared by their beginning, so "archive not saved" does not cover "message archive
  // not saved" and both have to be listed.
  for (const std::string_view journal :
       {"archive not saved", "message archive not saved", "contact change log not saved", "ghost read state not saved"}) {
    if (line.starts_with(journal)) return true;
  }
  return false;
}

}  // namespace

Journey::Journey(JourneySetup setup) : setup_(std::move(setup)), log_(std::make_shared<LogLines>()) {
  // The sink holds its own share of the log lines and no pointer to the journey, so a line from
  // another thread still has a place to go while the journey is being destroyed.
  setDebugLogSink([log = log_](std::string_view line) {
    // A string_view need not end in a zero byte, so its length is passed along as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    if (line.starts_with("unhandled failure")) {
      std::lock_guard lock(log->mutex);
      log->unhandled.emplace_back(line);
    }
    if (tellsOfUnsavedData(line)) {
      std::lock_guard lock(log->mutex);
      log->unsaved.emplace_back(line);
    }
  });
  TdStandIn::instance().reset();
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = profile_.filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    // The XDG specification demands rights for the owner alone on XDG_RUNTIME_DIR; the other
    // folders simply get the same.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, folder.toUtf8());
  }
  // The world is built on the home account and the answers on both, so these objects have to be
  // made in this order.
  home_ = std::make_unique<fixtures::HomeAccount>();
  world_ = std::make_unique<world::World>(*home_, world::WorldOptions{.clock = world::WorldClock::Manual});
  // Seed 0 stands for a calm run. Another seed turns the faults on here; for a calm run the
  // environment is asked, and a seed found there is kept in setup_.
  if (setup_.seed != 0) {
    world_->faults(setup_.seed);
  } else if (const auto seed = world::World::seedFromEnvironment()) {
    // A seed given by hand replays its faults in a calm run too.
    setup_.seed = *seed;
  }
  answers_ = std::make_unique<JourneyAnswers>(*home_, *world_);
  answers_->install(TdStandIn::instance());
  world_->install(TdStandIn::instance());
}

// The program is closed while the sink still listens, because journals are written during closing
// and a line about an unsaved one must be counted. Only then are the sink removed and the
// collected lines turned into failures.
Journey::~Journey() {
  closeProgram();
  setDebugLogSink({});
  for (const std::string& line : unhandledLines()) ADD_FAILURE() << "the log tells of " << line;
  {
    std::lock_guard lock(log_->mutex);
    for (const std::string& line : log_->unsaved) ADD_FAILURE() << "the log tells of " << line;
  }
  // HasFailure() also sees the failures added just above, so a complaint from the log alone is
  // enough to print the seed and the list of faults. A passing run prints neither.
  if (::testing::Test::HasFailure() && world_->seed()) {
    std::string log;
    for (const world::FaultRecord& fault : world_->faultLog()) {
      log += "  " + fault.type + " #" + std::to_string(fault.nth) + ": " + fault.fault + "\n";
    }
    ADD_FAILURE() << "replay with NORVEL_WORLD_SEED=" << *world_->seed() << "; the world's faults:\n" << log;
  }
}

void Journey::closeProgram() {
  // Without a root view there is nothing to close: start() did not find one, or the program was
  // closed before. A journey may therefore close the program itself, and the destructor's call
  // then does nothing.
  if (root_ == nullptr) return;
  // As the program's window closes: the root view goes, each account closes its client and
  // writes its journals, and only then does the journey's profile folder go.
  const std::shared_ptr<SlotLocks> locks = root_->container().read(slotLocksProvider);
  // Read now, because the container is reached through root_, which is let go below.
  Clock* clock = root_->container().read(clockProvider);
  // The flag is shared with the callback because closing may finish after this function has
  // stopped waiting; a plain local would be gone by then.
  auto closed = std::make_shared<bool>(false);
  spawn(closeAccountsThen(QPointer<QWidget>(root_), locks, nullptr, clock, kAccountsCloseLimit,
                          [closed] { *closed = true; }),
        "journey close");
  // Cleared before the wait, since waitUntil() calls watchNotices() each round and that must not
  // look into a view that is going away. The world and the answers keep running during the wait,
  // so requests made while closing are still answered.
  root_ = nullptr;
  if (!waitUntil([&] { return *closed; }, 20000)) ADD_FAILURE() << "the program's accounts did not close";
  settle(2);
}

// Returns false if the program reports an error, if no root view appears, or if the signed-in home
// is not on screen within 20 seconds. With signedIn false it returns as soon as the root view
// exists, and the caller waits for whatever page it expects.
bool Journey::start(bool ghostMode, std::vector<Override> overrides, bool signedIn) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(data);
  // The settings are written and synced before the launch, so the file is complete when the
  // program starts. The locale is fixed to English so that widgets can be found by the texts of
  // en().
  auto preferences = Preferences::open(QDir(data).filePath(QStringLiteral("preferences.json")));
  preferences->setString(settings_keys::locale, QStringLiteral("en"));
  preferences->setBool(QStringLiteral("velq.profileSharing"), false);
  preferences->setBool(settings_keys::ghostMode, ghostMode);
  preferences->sync();

  auto store = std::make_shared<MemorySecureStore>();
  // The credentials go into a store held in memory, which the hooks then hand to the program.
  auto saving = AppConfig::saveCredentials(*store, {12345, "0123456789abcdef0123456789abcdef"});
  (void)saving;
  AppStartHooks hooks{.secureStore = store, .overrides = std::move(overrides)};
  // Calls capture tones, not the machine's devices, and gather candidates on the loopback.
  hooks.callSources = [] { return std::make_unique<webrtc::TestSourceFactory>(0, 440.0); };
  hooks.callAddresses = {"127.0.0.1"};
  if (runNorvelApp(hooks) != 0) return false;
  // The launch returns only a status, so the root view is picked out of the application's
  // top-level windows by its type.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<VelqApp*>(window)) root_ = found;
  }
  if (root_ == nullptr) return false;
  root_->resize(setup_.size);
  // Connected at once, so that notices shown while the home is still loading are recorded too.
  watchNotices();
  if (!signedIn) return true;
  return waitUntil([this] { return shell() != nullptr && shell()->isVisible() && chatList() != nullptr; }, 20000);
}

TdStandIn& Journey::standIn() const { return TdStandIn::instance(); }
Navigator* Journey::navigator() const { return root_ != nullptr ? root_->rootNavigator() : nullptr; }
HomeShell* Journey::shell() const { return root_ != nullptr ? root_->findChild<HomeShell*>() : nullptr; }
// Needs a root view: unlike navigator() and shell(), it does not check for one, so call it only
// between a successful start() and closeProgram().
std::shared_ptr<TelegramAccount> Journey::account() const { return root_->container().read(accountProvider); }
// Gives 0 when no account is there.
int Journey::client() const {
  const std::shared_ptr<TelegramAccount> a = account();
  return a ? a->client().clientId() : 0;
}

// Moves on by a fixed number of rounds without looking at any result, which suits the moment after
// an action. Each round is one step of world time and about 10 ms of real time. The clock goes
// first so that updates now due are queued, then the answers are pumped, and letIn() delivers
// both. Where an outcome is awaited, use waitUntil().
void Journey::settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    world_->advance(kStepMs);
    answers_->pump();
    letIn();
    // qWait() runs the event loop while it waits, so the program's own timers fire here.
    QTest::qWait(10);
  }
  watchNotices();
}

// Runs at least one round before it asks done(), even if the condition already holds, and at least
// one with a limit of 0. The limit counts real milliseconds, not the world's clock. done() is
// asked before the limit is checked, so an outcome that arrives in the last round still counts.
bool Journey::waitUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (true) {
    world_->advance(kStepMs);
    answers_->pump();
    letIn();
    watchNotices();
    if (done()) return true;
    if (waited.elapsed() > limitMs) return false;
    QTest::qWait(10);
  }
}

// Called again and again because dialogs and new pages bring hosts of their own; each host is
// connected once.
void Journey::watchNotices() {
  if (root_ == nullptr) return;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    for (SnackBarHost* host : window->findChildren<SnackBarHost*>()) {
      // The list holds QPointers, which turn null when their host is destroyed. A new host that
      // happens to get the same address is thus not taken for a known one.
      const bool known = std::any_of(watchedHosts_.begin(), watchedHosts_.end(),
                                     [host](const QPointer<QObject>& watched) { return watched == host; });
      if (known) continue;
      watchedHosts_.emplace_back(host);
      // With the host as context object, the connection ends together with it.
      QObject::connect(host, &SnackBarHost::noticeShown, host, [this](const QString& text) { checkNotice(text); });
    }
  }
}

std::vector<std::string> Journey::unhandledLines() const {
  std::lock_guard lock(log_->mutex);
  return log_->unhandled;
}

// Besides the check, the growing list serves as a signal: sendText() and retrying() compare its
// size before and after an action to learn that the program has said something.
void Journey::checkNotice(const QString& text) {
  notices_ << text;
  EXPECT_FALSE(speaksInCode(text)) << "a notice shows a code, not words: " << text.toStdString();
}

// The order is part of the result: windows other than the root view come first, each followed by
// its visible descendants. The lookups below rely on it to prefer a dialog to the page beneath.
std::vector<QWidget*> Journey::shownWidgets() const {
  std::vector<QWidget*> shown;
  QWidgetList windows = QApplication::topLevelWidgets();
  // Popups and dialogs above the root view first.
  std::stable_sort(windows.begin(), windows.end(),
                   [this](QWidget* a, QWidget* b) { return a != root_ && b == root_; });
  for (QWidget* window : windows) {
    if (!window->isVisible()) continue;
    shown.push_back(window);
    for (QWidget* child : window->findChildren<QWidget*>()) {
      if (child->isVisible()) shown.push_back(child);
    }
  }
  return shown;
}

// The text must equal one whole entry of saysOf(); a part of a label does not match.
QWidget* Journey::byText(const QString& text) const {
  QWidget* found = nullptr;
  for (QWidget* widget : shownWidgets()) {
    if (saysOf(widget).contains(text)) {
      // A popup over the root view wins; within one window the widget made last does.
      if (found == nullptr || found->window() == widget->window()) found = widget;
    }
  }
  return found;
}

// Ties are settled as in byText(): the first window with a match keeps it, and within that window
// the last match wins.
QWidget* Journey::byName(const QString& name) const {
  QWidget* found = nullptr;
  for (QWidget* widget : shownWidgets()) {
    if (widget->objectName() == name && (found == nullptr || found->window() == widget->window())) found = widget;
  }
  return found;
}

// Takes the first match, so a popup wins over the root view, but within one window the earliest
// widget does, unlike in byText().
QWidget* Journey::byAccessibleName(const QString& name) const {
  for (QWidget* widget : shownWidgets()) {
    if (widget->accessibleName() == name) return widget;
  }
  return nullptr;
}

QWidget* Journey::byToolTip(const QString& tip) const {
  for (QWidget* widget : shownWidgets()) {
    if (qobject_cast<QAbstractButton*>(widget) != nullptr && widget->toolTip() == tip) return widget;
  }
  return nullptr;
}

QWidget* Journey::waitForText(const QString& text, int limitMs) {
  // Each try assigns the result anew, so after a timeout this holds null and not a widget from an
  // earlier round.
  QWidget* found = nullptr;
  (void)waitUntil([&] { return (found = byText(text)) != nullptr; }, limitMs);
  return found;
}

QWidget* Journey::waitForName(const QString& name, int limitMs) {
  QWidget* found = nullptr;
  (void)waitUntil([&] { return (found = byName(name)) != nullptr; }, limitMs);
  return found;
}

QStringList Journey::shownTexts(QWidget* within) const {
  QStringList texts;
  for (QWidget* widget : shownWidgets()) {
    // isAncestorOf() stays within one window, so a popup opened from the given widget is left out.
    if (within != nullptr && widget != within && !within->isAncestorOf(widget)) continue;
    for (const QString& says : saysOf(widget)) texts << says;
    // Object names are listed with a leading "#" to tell them from visible text; names starting
    // with "qt_" belong to Qt's own inner widgets.
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
      texts << QLatin1Char('#') + widget->objectName();
  }
  texts.removeDuplicates();
  return texts;
}

void Journey::click(QWidget* widget, QPoint at) {
  if (widget == nullptr) return;
  // A null point is exactly (0, 0), so the top left pixel cannot be asked for: it means the
  // centre.
  if (at.isNull()) at = widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  // The click may close the page, so after this the caller must not count on the widget being
  // alive.
  settle(2);
}

// Needs a widget and a point, since unlike click() it neither accepts null nor falls back to the
// centre.
void Journey::rightClick(QWidget* widget, QPoint at) {
  QTest::mousePress(widget, Qt::RightButton, {}, at);
  QTest::mouseRelease(widget, Qt::RightButton, {}, at);
  // Mouse events that QTest sends straight to a widget bring no context menu event with them, so
  // it is sent by hand.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &menu);
  settle(2);
}

// Returns how many characters were begun, which is less than the length if the widget is destroyed
// on the way. With "hey" and a field that goes while it handles "e", the count is 2. It is in
// UTF-16 units, the same units by which send() cuts the text.
qsizetype Journey::type(QWidget* target, const QString& text) {
  const QPointer<QWidget> widget(target);
  widget->setFocus(Qt::MouseFocusReason);
  qsizetype typed = 0;
  for (const QChar ch : text) {
    if (widget == nullptr) return typed;  // gone under the typing
    ++typed;
    if (ch.unicode() < 0x80) {
      QTest::keyClick(widget, ch.toLatin1());
      continue;
    }
    // A letter no key of the test's keyboard has comes as the keyboard layout gives it: a key
    // event carrying its text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
  settle(1);
  return typed;
}

void Journey::key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(widget, key, modifiers);
  settle(2);
}

// Only Qt events are processed between the moves; the world's clock stands still until the settle
// at the end.
void Journey::drag(QWidget* widget, QPoint from, QPoint by, int steps) {
  const auto send = [widget](QEvent::Type type, QPoint at) {
    // Follows Qt's convention: a move names no changed button but reports the left one as held,
    // and a release names it as changed but no longer held.
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), changed, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from);
  for (int step = 1; step <= steps; ++step) {
    // Each position is worked out from the start, so rounding does not add up. With by = (-120, 0)
    // and 12 steps, the third move lies 30 pixels to the left of the start.
    send(QEvent::MouseMove, from + by * step / steps);
    QCoreApplication::processEvents();
  }
  send(QEvent::MouseButtonRelease, from + by);
  settle(2);
}

// An object name goes before a visible text, so a text that is also some widget's name finds that
// widget. True means that something was clicked, not that the click had an effect.
bool Journey::tap(const QString& textOrName) {
  QWidget* widget = byName(textOrName);
  if (widget == nullptr) widget = byText(textOrName);
  if (widget == nullptr) return false;
  click(widget);
  return true;
}

// Looks for the text anywhere in the row, while tapRow() wants the row's whole text. The name must
// be that of the view itself, not of a widget around it.
int Journey::rowIn(const QString& listName, const QString& text) const {
  auto* view = qobject_cast<QAbstractItemView*>(byName(listName));
  if (view == nullptr) return -1;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    if (view->model()->index(row, 0).data(Qt::DisplayRole).toString().contains(text)) return row;
  }
  return -1;
}

bool Journey::tapRow(const QString& listName, const QString& text) {
  auto* view = qobject_cast<QAbstractItemView*>(byName(listName));
  if (view == nullptr) return false;
  QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    if (index.data(Qt::DisplayRole).toString() != text) continue;
    // The row is scrolled in and the view settled before its rectangle is taken, because the click
    // goes to a place in the viewport and a row outside it cannot be hit.
    view->scrollTo(index);
    settle(1);
    click(view->viewport(), view->visualRect(index).center());
    return true;
  }
  return false;
}

// Recognises the list by its model and not by its name. Null means that no such list is on screen,
// which backToList() takes as the sign that it must go back a page.
QAbstractItemView* Journey::chatList() const {
  if (root_ == nullptr) return nullptr;
  for (QListView* view : root_->findChildren<QListView*>()) {
    if (shownNow(view) && qobject_cast<ChatListModel*>(view->model()) != nullptr &&
        view->objectName() != QLatin1String("forward_rows"))
      return view;
  }
  return nullptr;
}

// Gives the first row whose title is equal, or -1 if there is no such row or no list on screen.
int Journey::chatRow(const QString& title) const {
  QAbstractItemView* list = chatList();
  if (list == nullptr) return -1;
  QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    if (model->index(row, 0).data(Qt::DisplayRole).toString() == title) return row;
  }
  return -1;
}

// A chat counts as pinned only if it is pinned in the list now shown: one pinned in a folder but
// not in this list is still returned. Rows without a chat are passed over.
QString Journey::firstUnpinnedTitle() const {
  QAbstractItemView* list = chatList();
  if (list == nullptr) return {};
  const auto* model = qobject_cast<ChatListModel*>(list->model());
  const std::shared_ptr<TelegramAccount> a = account();
  for (const ChatRow& row : model->rows()) {
    if (row.chat == nullptr) continue;
    const bool pinned = std::any_of(row.chat->positions.begin(), row.chat->positions.end(), [&](const auto& position) {
      return position && position->isPinned && position->list && chatListKey(*position->list) == model->listKey().toStdString();
    });
    if (!pinned) return QString::fromStdString(row.chat->title);
  }
  return {};
}

void Journey::backToList() {
  // Back to the home as a person goes: the back button of the page on top, else Escape.
  for (int i = 0; i < 8 && chatList() == nullptr; ++i) {
    if (QWidget* back = byName(QStringLiteral("back"))) {
      click(back);
    } else {
      key(root_, Qt::Key_Escape);
    }
  }
}

QString Journey::chatTileText(std::int64_t chatId) const {
  const int row = chatRow(titleOf(chatId));
  if (row < 0) return {};
  return chatList()->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
}

QWidget* Journey::openChatMenu(std::int64_t chatId) {
  backToList();
  QAbstractItemView* list = chatList();
  const int row = chatRow(titleOf(chatId));
  if (list == nullptr || row < 0) return nullptr;
  const QModelIndex index = list->model()->index(row, 0);
  list->scrollTo(index);
  settle(1);
  // The row is asked for again, because the settle above may have let in an update that moved the
  // chat.
  rightClick(list->viewport(), list->visualRect(list->model()->index(chatRow(titleOf(chatId)), 0)).center());
  return waitForName(QStringLiteral("chat_actions"));
}

bool Journey::openChat(std::int64_t chatId) {
  const QString title = titleOf(chatId);
  // The list may still move as the world's updates come in: a tap that opened another chat is
  // taken back and made again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    backToList();
    if (chatList() == nullptr) return false;
    int row = -1;
    // The row is waited for, since a list that has just come up may not hold the chat yet.
    if (!waitUntil([&] { return (row = chatRow(title)) >= 0; }, 5000)) return false;
    // The list is read again after every wait: a new session's home replaces it.
    QPointer<QAbstractItemView> list = chatList();
    if (list == nullptr) continue;
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    settle(1);
    // Scrolling let the world move on. If the chat went from row 5 to row 0 meanwhile, the old row
    // would open some other chat.
    row = chatRow(title);
    if (list == nullptr || row < 0) continue;
    click(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
    // The page alone is not enough: the input must be there too, since sendText() writes into it
    // next.
    if (waitUntil([&] { return chatScreen(chatId) != nullptr && composerInput(chatId) != nullptr; }, 5000))
      return true;
  }
  return false;
}

QString Journey::titleOf(std::int64_t chatId) const {
  if (const Json* chat = home_->chat(chatId)) return QString::fromStdString(chat->value("title", std::string()));
  // A chat the journey made: as the world holds it.
  const std::optional<Json> made = world_->chat(chatId);
  return made ? QString::fromStdString(made->value("title", std::string())) : QString();
}

QWidget* Journey::chatScreen(std::int64_t chatId) const {
  // The closing underscore keeps chat 5 from matching the page of chat 51. An id of 0 stands for
  // any chat.
  const QString prefix = chatId == 0 ? QStringLiteral("chat_") : QStringLiteral("chat_%1_").arg(chatId);
  QWidget* found = nullptr;
  for (QWidget* widget : shownWidgets()) {
    // A list inside is asked for as well, because other names, such as "chat_actions", share the
    // prefix used for any chat. With several pages that match, the last one is taken.
    if (widget->objectName().startsWith(prefix) && widget->findChild<QListView*>() != nullptr) found = widget;
  }
  return found;
}

QListView* Journey::messageList(std::int64_t chatId) const {
  QWidget* screen = chatScreen(chatId);
  if (screen == nullptr) return nullptr;
  for (QListView* view : screen->findChildren<QListView*>()) {
    if (shownNow(view) && qobject_cast<ChatMessageModel*>(view->model()) != nullptr) return view;
  }
  return nullptr;
}

QTextEdit* Journey::composerInput(std::int64_t chatId) const {
  QWidget* screen = chatScreen(chatId);
  if (screen == nullptr) return nullptr;
  for (QTextEdit* edit : screen->findChildren<QTextEdit*>(QStringLiteral("composer_input"))) {
    if (shownNow(edit)) return edit;
  }
  return nullptr;
}

// Reads the messages out of the bubbles the delegate lays out for the viewport's width, so the
// result is what a person would see and not the raw data. It covers all rows of the model,
// including those scrolled out of view.
std::vector<ShownMessage> Journey::shownMessages(std::int64_t chatId) const {
  std::vector<ShownMessage> shown;
  QListView* list = messageList(chatId);
  if (list == nullptr) return shown;
  auto* model = qobject_cast<ChatMessageModel*>(list->model());
  auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
  if (model == nullptr || delegate == nullptr) return shown;
  const int width = list->viewport()->width();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    const MessageBubble* bubble = delegate->bubbleOf(index, width, list);
    if (bubble == nullptr || !bubble->inputs().message) continue;
    ShownMessage message;
    message.id = bubble->inputs().message->id;
    message.row = row;
    if (const FormattedTextLayout* text = bubble->text()) message.text = text->inputs().text;
    message.outgoing = bubble->layout().outgoing();
    for (const FooterItem& item : bubble->footer()) {
      if (item.kind == FooterItem::Kind::Edited) message.edited = true;
      // The status is filled only if the footer really has a status item; otherwise it stays
      // empty, and sendText() does not count such a message as delivered.
      if (item.kind == FooterItem::Kind::Status && bubble->inputs().chat)
        message.status = footerStatus(*bubble->inputs().message, *bubble->inputs().chat, bubble->inputs().isSavedMessages);
    }
    if (const auto* failed =
            td_api::as<td_api::MessageSendingStateFailed>(bubble->inputs().message->sendingState.get())) {
      message.canRetry = failed->canRetry;
      message.retryAfter = failed->retryAfter;
    }
    message.replyName = bubble->texts().replyName;
    message.replyText = bubble->texts().replyText;
    message.reactions = bubble->reactions();
    // The bubble stands at the bottom of its row, below the day pill or the unread strip.
    const double top = list->visualRect(index).height() - bubble->height();
    // A row 90 high with a bubble 60 high gives a top of 30, so a chip at y 4 in the bubble ends
    // up at y 34. The rectangles are thus relative to the row; a click must still add the row's
    // place in the viewport.
    for (ReactionChip& chip : message.reactions) chip.rect.translate(0, top);
    shown.push_back(std::move(message));
  }
  return shown;
}

// If several messages have the same text, the last row wins, so a text written anew after a
// failure is found rather than the failed one above it.
std::optional<ShownMessage> Journey::shownMessage(std::int64_t chatId, const QString& text) const {
  std::optional<ShownMessage> found;
  for (ShownMessage& message : shownMessages(chatId)) {
    if (message.text == text) found = std::move(message);
  }
  return found;
}

// Scrolls the list although it is const, so rectangles taken earlier for other rows no longer
// hold. The result is in viewport coordinates.
QRect Journey::rowRect(std::int64_t chatId, int row) const {
  QListView* list = messageList(chatId);
  if (list == nullptr) return {};
  const QModelIndex index = list->model()->index(row, 0);
  list->scrollTo(index);
  QCoreApplication::processEvents();
  return list->visualRect(index);
}

QWidget* Journey::openMessageMenu(std::int64_t chatId, const QString& text) {
  const std::optional<ShownMessage> message = shownMessage(chatId, text);
  QListView* list = messageList(chatId);
  if (!message || list == nullptr) return nullptr;
  const QRect rect = rowRect(chatId, message->row);
  // An outgoing bubble sits at the right of its row and an incoming one at the left, so the point
  // is taken near that side to hit the bubble. In a row from x 0 to 479 that is x 439 or x 60.
  const QPoint at(message->outgoing ? rect.right() - 40 : rect.left() + 60, rect.center().y());
  rightClick(list->viewport(), at);
  return waitForName(QStringLiteral("message_menu"));
}

bool Journey::swipeToReply(std::int64_t chatId, const QString& text) {
  const std::optional<ShownMessage> message = shownMessage(chatId, text);
  QListView* list = messageList(chatId);
  if (!message || list == nullptr) return false;
  const QRect rect = rowRect(chatId, message->row);
  // Starts three quarters across the row to leave room for the swipe: in a row 480 wide it goes
  // from x 359 to x 239, in moves of 10 pixels. As with tap(), true only says that the gesture was
  // made.
  const QPoint from(rect.center().x() + rect.width() / 4, rect.center().y());
  drag(list->viewport(), from, QPoint(-120, 0), 12);
  return true;
}

void Journey::send(std::int64_t chatId, const QString& text) {
  // The page may close under the typing (a new session after TDLib started again), before a
  // key was typed or after some: until Enter, what is typed is what the field held when its
  // page went, which the chat's draft keeps.
  typedWhenClosed_ = QString();
  // Held in a QPointer and checked after each step, since click(), key() and type() all let the
  // world run and the page may go during any of them.
  QPointer<QTextEdit> input = composerInput(chatId);
  if (input == nullptr) return;
  click(input);
  if (input == nullptr) return;
  // Whatever the field held (a draft) gives way to the text, as a person selects and types over it.
  if (!input->toPlainText().isEmpty()) key(input, Qt::Key_A, Qt::ControlModifier);
  if (input == nullptr) return;
  const qsizetype typed = type(input, text);
  // If "hello" breaks off after three characters, this keeps "hel", which sendText() then expects
  // to find in the chat's draft.
  typedWhenClosed_ = text.left(typed);
  if (input == nullptr) return;
  // From here on the whole text has been in the field. sendText() reads the empty optional in just
  // that way, so it must be cleared before Enter, which may itself be followed by the page
  // closing.
  typedWhenClosed_.reset();
  key(input, Qt::Key_Return);
}

// Each attempt looks at what is on screen and takes the one step that fits: send, retry from the
// menu, write anew, press Enter again, or open the chat again. Then it waits for something to
// change. It returns the message once it is sent or read, and otherwise reports a failure and
// returns nothing. With entered set, the text is taken to have been typed already and the first
// sending is skipped.
std::optional<ShownMessage> Journey::sendText(std::int64_t chatId, const QString& text, bool entered) {
  const auto shown = [&] { return shownMessage(chatId, text); };
  const auto delivered = [&] {
    const auto now = shown();
    return now && now->status && (*now->status == FooterStatus::Sent || *now->status == FooterStatus::Read);
  };
  for (int attempt = entered ? 1 : 0; attempt < 6; ++attempt) {
    const qsizetype before = notices_.size();
    QTextEdit* input = composerInput(chatId);
    const auto now = shown();
    // The failed message sent again, which stays failed while the program waits to send it.
    std::int64_t retried = 0;
    int waitMs = 15000;
    if (attempt == 0) {
      // Clears what an earlier text may have left, so that the reopening branch sees only this
      // one.
      typedWhenClosed_.reset();
      send(chatId, text);
    } else if (now && now->status == FooterStatus::Failed && now->canRetry) {
      // A message that failed is sent again from its menu, as a person does; the program
      // sends it once TDLib allows.
      if (openMessageMenu(chatId, text) != nullptr && tap(QStringLiteral("retry"))) retried = now->id;
      // The time TDLib asks for is in seconds: with 3 the limit grows from 15000 to 18000 ms. If
      // the retry could not be tapped, retried stays 0, the failed message ends the wait at once,
      // and the next attempt tries again.
      waitMs += static_cast<int>(now->retryAfter * 1000);
    } else if (now && now->status == FooterStatus::Failed) {
      // One TDLib never sends again (its menu offers no retry): the person writes it anew.
      if (QWidget* menu = openMessageMenu(chatId, text)) {
        EXPECT_EQ(byName(QStringLiteral("retry")), nullptr) << "retry offered for a failure TDLib never retries";
        key(menu, Qt::Key_Escape);
      }
      send(chatId, text);
    } else if (input != nullptr && input->toPlainText() == text) {
      // The text is still in the field, so Enter alone is pressed; typing it again would double
      // it.
      key(input, Qt::Key_Return);
    } else if (input == nullptr && !now) {
      // The chat's page closed under the text (TDLib started again and a new session came):
      // the chat is opened again, where its draft keeps what the field held, and the rest is
      // typed there.
      // Nothing set: the page went after the text was entered.
      const std::optional<QString> typed = std::exchange(typedWhenClosed_, std::nullopt);
      if (!openChat(chatId)) {
        ADD_FAILURE() << "the chat does not open again: " << shownTexts().join(" | ").toStdString();
        return std::nullopt;
      }
      // With "hello" broken off after "hel" this is "hel"; if the page went before the first key
      // it is empty, and an empty field then fits. With nothing recorded, the whole text is
      // expected.
      const QString kept = typed ? *typed : text;
      // The chat's messages and its draft come in after the page: the text sent, or the draft
      // that kept it, shows once they have.
      (void)waitUntil(
          [&] {
            const QTextEdit* field = composerInput(chatId);
            return shown() || (field != nullptr && field->toPlainText() == kept);
          },
          5000);
      input = composerInput(chatId);
      // The text had been sent after all. Typing it again would send it twice, so the next attempt
      // only looks at how that message fares.
      if (shown()) continue;
      if (input == nullptr || input->toPlainText() != kept) {
        ADD_FAILURE() << "the text is neither sent nor kept in the chat's draft: " << kept.toStdString()
                      << "; field: " << (input ? input->toPlainText().toStdString() : "none");
        return std::nullopt;
      }
      if (kept != text) {
        // send() selects what the draft kept and types the whole text over it, so the kept part
        // does not appear twice.
        send(chatId, text);
      } else {
        key(input, Qt::Key_Return);
      }
    } else if (!now) {
      ADD_FAILURE() << "the text is neither sent nor kept in the field: " << text.toStdString();
      return std::nullopt;
    }
    const bool settled = waitUntil(
        [&] {
          const auto m = shown();
          // A page closed under the text (a new session) is met by opening the chat again.
          return delivered() || notices_.size() > before ||
                 (m && m->status == FooterStatus::Failed && m->id != retried) || composerInput(chatId) == nullptr;
        },
        waitMs);
    // Asked afresh whatever ended the wait, since a notice may have come while the message was
    // delivered all the same.
    if (delivered()) return shown();
    // None of the awaited outcomes came within the limit, so another attempt would have nothing
    // new to act on.
    if (!settled) break;
  }
  QStringList rows;
  for (const ShownMessage& m : shownMessages(chatId)) {
    rows << QStringLiteral("%1[%2]").arg(m.text).arg(m.status ? int(*m.status) : -1);
  }
  ADD_FAILURE() << "not sent: " << text.toStdString()
                << "; field: " << (composerInput(chatId) ? composerInput(chatId)->toPlainText().toStdString() : "none")
                << "; rows: " << rows.mid(rows.size() - 4).join(" / ").toStdString() << "; notices: "
                << notices_.join(" / ").toStdString() << "; asked: " << lastRequestTypes();
  return std::nullopt;
}

// act() may run up to tries times, so it must be something that can be repeated, even after an
// earlier go had part of its effect. Each attempt can take a little over 8 seconds; three of them
// about 25.
bool Journey::retrying(const std::function<void()>& act, const std::function<bool()>& done, int tries) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    const qsizetype before = notices_.size();
    act();
    // A failure told by a notice, or one the program keeps to itself (a search that finds
    // nothing), is met by doing it again.
    (void)waitUntil([&] { return done() || notices_.size() > before; }, 8000);
    // A notice may come with the outcome as well as instead of it.
    if (waitUntil(done, 300)) return true;
  }
  return false;
}

std::vector<Json> Journey::requests(const std::string& type) const {
  return world_->received(type);
}

std::string Journey::lastRequestTypes(std::size_t n) const {
  const std::vector<Json> all = requests();
  std::string out;
  // The sizes are unsigned, so they are compared before subtracting. Of 10 requests with n = 4 the
  // loop starts at 6; of 3 it starts at 0.
  for (std::size_t i = all.size() > n ? all.size() - n : 0; i < all.size(); ++i) {
    out += all[i].value("@type", std::string()) + " ";
  }
  return out;
}

// Follows the order of the main list and may return fewer chats than asked for. The account's own
// chat, the service chat and the deleted account's chat are left out, and the check of the user's
// type leaves out bots, so what remains are chats with people.
std::vector<std::int64_t> Journey::privateChats(std::size_t count) const {
  std::vector<std::int64_t> chats;
  for (const std::int64_t id : home_->listOrder("main")) {
    const Json* chat = home_->chat(id);
    if (chat == nullptr || (*chat)["type"].value("@type", "") != "chatTypePrivate") continue;
    if (id == home_->myId() || id == fixtures::HomeAccount::serviceChatId || id == home_->deletedAccountChatId())
      continue;
    const std::int64_t userId = (*chat)["type"].value("user_id", std::int64_t{0});
    const auto& users = home_->script().users;
    const bool person = std::any_of(users.begin(), users.end(), [&](const Json& user) {
      return user.value("id", std::int64_t{0}) == userId && user["type"].value("@type", "") == "userTypeRegular";
    });
    if (person && chats.size() < count) chats.push_back(id);
  }
  return chats;
}

// Sign-in options must reach the world before the program starts, because its first requests
// already depend on them. The signed-in home is awaited when the test gives no such options, or
// when they say that the home is signed in.
void JourneyTest::SetUp() {
  journey_ = std::make_unique<Journey>(GetParam());
  const std::optional<world::SignInOptions> signing = signIn();
  if (signing) journey_->world().signIn(*signing);
  ASSERT_TRUE(journey_->start(ghostMode(), overrides(), !signing || signing->homeSignedIn))
      << "the program did not come to its signed-in home";
}

std::vector<Override> JourneyTest::overrides() const { return {}; }

void JourneyTest::TearDown() {
  if (journey_) {
    for (const QString& notice : journey_->notices()) {
      EXPECT_FALSE(notice.contains(QLatin1String("UNSCRIPTED"))) << notice.toStdString();
    }
  }
  // Destroyed here and not with the fixture, so that the program closes, and failures found in
  // closing are reported, while this test is still running.
  journey_.reset();
}

// Built on first use and then shared; the language is the one start() writes into the preferences.
const Strings& en() {
  static const Strings strings(QStringLiteral("en"));
  return strings;
}

std::vector<JourneySetup> calmRuns() {
  return {{.size = {480, 800}, .seed = 0, .name = "narrow"}, {.size = {1280, 800}, .seed = 0, .name = "wide"}};
}

// The seeds are not 0, so the Journey constructor turns the faults on for these runs. Between them
// they cover both window widths.
std::vector<JourneySetup> faultRuns() {
  return {{.size = {480, 800}, .seed = 7, .name = "narrow_seed7"},
          {.size = {1280, 800}, .seed = 19, .name = "wide_seed19"},
          {.size = {480, 800}, .seed = 41, .name = "narrow_seed41"}};
}

// GoogleTest accepts only letters, digits and underscores in such a name and wants it unique
// within the set, which a new setup's name must respect.
std::string runName(const ::testing::TestParamInfo<JourneySetup>& info) { return info.param.name; }

bool openDrawerEntry(Journey& j, const QString& entry) {
  j.backToList();
  QWidget* button = nullptr;
  // The way into the drawer is either a menu button or the folder rail, whichever is on screen, so
  // both names are tried in each round.
  j.waitUntil([&] {
    button = j.byName(QStringLiteral("drawerMenu"));
    if (button == nullptr) button = j.byName(QStringLiteral("folderRail"));
    return button != nullptr;
  });
  if (button == nullptr) return false;
  // On the rail the click goes to the middle of its width, 28 pixels below its top: a rail 72 wide
  // is hit at (36, 28). The menu button gets a null point, which click() takes as its centre.
  j.click(button, button->objectName() == QLatin1String("folderRail") ? QPoint(button->width() / 2, 28) : QPoint());
  return j.waitForName(entry) != nullptr && j.tap(entry);
}

// The rows are tapped in the given order, each one once it has appeared, so they describe a path
// through nested pages. An empty list just opens the settings.
bool openSettings(Journey& j, std::initializer_list<const char*> rows) {
  if (!openDrawerEntry(j, QStringLiteral("settings"))) return false;
  for (const char* row : rows) {
    if (j.waitForName(QString::fromLatin1(row)) == nullptr || !j.tap(QString::fromLatin1(row))) return false;
  }
  return true;
}

void retype(Journey& j, QLineEdit* field, const QString& text) {
  j.click(field);
  j.key(field, Qt::Key_A, Qt::ControlModifier);
  // Clearing is a step of its own, so that an empty text leaves the field empty instead of
  // unchanged.
  j.key(field, Qt::Key_Backspace);
  j.type(field, text);
}

// Reads the updates the world has sent, so chats made during the journey are found too, by the
// title they had when announced. A chat can be announced more than once, so an id already listed
// is skipped.
std::vector<std::int64_t> chatsTitled(Journey& j, const std::string& title) {
  std::vector<std::int64_t> ids;
  for (const Json& update : j.world().sent("updateNewChat")) {
    const std::int64_t id = stand_in::int64Of(update["chat"]["id"]);
    if (update["chat"].value("title", std::string()) == title && std::find(ids.begin(), ids.end(), id) == ids.end())
      ids.push_back(id);
  }
  return ids;
}

}  // namespace norvel::journeys
