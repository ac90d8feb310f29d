// Opening a chat: from the tap on a row of the chat list to the first painted frame that shows
// the chat's newest page, offscreen at 480x800, over the 300-chat fixture account in the world
// (tests/support/world): 50 chats taken in turn from each kind the list holds (saved messages,
// people, bots, secret chats, basic groups, supergroups, channels; a forum shown as topics opens
// its topics, not a chat, and is left out).
//
// Each open: the row is scrolled into view (untimed), pressed and released; the clock stops at
// the end of the first repaint of the window in which the chat's message list painted with the
// world's newest message of that chat loaded and no page on its way (an empty chat: the list
// with nothing loading). Figures: the UI thread's CPU time over that span (what the user's frame
// budget pays; the world's own thread is not in it) and the wall-clock time (which holds the
// world's answers and, pinned to one core, the world's thread). Before each tap, a pause of 50 ms
// on the list (the event loop waiting, as a person's look before a tap), untimed.
//
// Modes (one process each; without arguments the bench runs the three one after the other):
//   --delay 0   the world answers at once (its clock jumps to the next due answer)
//   --delay N   the world answers N ms of real time after each request (a local database)
//   --arrivals  (with either) a busy account: each chat opened holds kArrivalHistory older
//               messages more, put into the world quietly before the measure (as TDLib's
//               database holds them: no update tells of them), and at each tap messages arrive
//               in kArrivingChats other chats, delivered during the open as TDLib delivers them
//   --per-open  (with any, or alone for the three modes) a line for each open as well: its turn,
//               chat, kind, UI-thread and wall-clock time and the frames it painted
// The baseline, in the same process: for each of the 50 chats, a bare QListView with Qt's own
// delegate made, shown at the same size with the same chat's newest 50 message texts and painted
// once; the ratios are the open's p50 and p99 over the bare list's.
//
// Memory (--memory): opens up to 20 chats of every kind (the fixture has fewer of most kinds),
// scrolls each from the newest message to the oldest (at most 500 messages; the fixture's
// histories are short), back to the list after each, and prints the resident size
// before, after each kind and at the end. Run it under `heaptrack --record-only` for the heap
// by kind.
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_list_view.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "bench/support/bench_window.h"
#include "bench/support/chat_kinds.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fixtures/home_account.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"
#include "world/world.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr QSize kSize(480, 800);
constexpr int kOpens = 50;
constexpr int kPageTexts = 50;
constexpr int kArrivalHistory = 80;
constexpr int kArrivingChats = 5;
constexpr int kMemoryOpensPerKind = 20;
constexpr int kMemoryScrollMessages = 500;
constexpr int kPauseMs = 50;

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Times {
  bench::FrameTimes cpu;
  bench::FrameTimes wall;
};

// The kinds of chat a list row opens, in the order the opens take them.
using Kind = bench::ChatKind;
using bench::kindOf;
using bench::nameOf;

// Stops the clock of an open: it watches the paints of every message list and the repaints of
// the window, and notes the end of the first repaint in which a chat screen's list painted while
// `ready` held for the screen (for a chat with no messages: the first repaint after which it holds).
class FrameWatch final : public QObject {
 public:
  FrameWatch(QWidget* window, std::function<bool(ChatScreen&)> ready, bool emptyChat = false,
             std::function<ChatScreen*()> screen = {})
      : window_(window), ready_(std::move(ready)), emptyChat_(emptyChat), screen_(std::move(screen)) {
    qApp->installEventFilter(this);
  }
  ~FrameWatch() override { qApp->removeEventFilter(this); }

  bool done() const { return done_; }
  // The window's repaints that painted anything, from the tap to the one that showed the newest
  // page, that one included.
  int frames() const { return frames_; }
  double cpuMs() const { return cpuMs_; }
  qint64 wallNs() const { return wallNs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_) return false;
    if (event->type() == QEvent::Paint) paintedInFrame_ = true;
    if (event->type() == QEvent::Paint && watched->parent() != nullptr) {
      if (auto* list = qobject_cast<MessageListView*>(watched->parent())) {
        QWidget* up = list;
        while (up != nullptr && dynamic_cast<ChatScreen*>(up) == nullptr) up = up->parentWidget();
        auto* screen = dynamic_cast<ChatScreen*>(up);
        if (screen != nullptr && screen->list() == list && screen->model() != nullptr && ready_(*screen))
          readyPainted_ = true;
      }
      return false;
    }
    if (event->type() == QEvent::UpdateRequest && watched == window_ && !inside_) {
      // The window's repaint handled here, so that its end is seen.
      inside_ = true;
      paintedInFrame_ = false;
      static_cast<QObject*>(window_)->event(event);
      inside_ = false;
      if (paintedInFrame_) ++frames_;
      // A chat with no messages shows its empty state over the list, which may never paint.
      if (!readyPainted_ && emptyChat_ && screen_) {
        ChatScreen* screen = screen_();
        readyPainted_ = screen != nullptr && ready_(*screen);
      }
      if (readyPainted_) {
        done_ = true;
        cpuMs_ = threadCpuMs();
        wallNs_ = clock_.nsecsElapsed();
      }
      return true;
    }
    return false;
  }

 public:
  QElapsedTimer clock_;

 private:
  QWidget* window_;
  std::function<bool(ChatScreen&)> ready_;
  bool emptyChat_;
  std::function<ChatScreen*()> screen_;
  bool inside_ = false;
  bool readyPainted_ = false;
  bool done_ = false;
  int frames_ = 0;
  bool paintedInFrame_ = false;
  double cpuMs_ = 0;
  qint64 wallNs_ = 0;
};

QString textOf(const si::Json& message) {
  const si::Json& content = message.value("content", si::Json::object());
  if (content.value("@type", "") == "messageText") {
    return QString::fromStdString(content["text"].value("text", ""));
  }
  if (content.contains("caption") && content["caption"].is_object()) {
    return QString::fromStdString(content["caption"].value("text", ""));
  }
  return QString::fromStdString(content.value("@type", ""));
}

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EndOfTurnQueue::current().drain();
}

struct Pick {
  std::int64_t chatId;
  Kind kind;
};

// `count` chats of the list, taken in turn from each kind (a kind with no chats left is passed).
std::vector<Pick> pickChats(const TelegramAccount& account, const ChatListModel& model, int count, bool perKind) {
  std::map<Kind, std::vector<std::int64_t>> byKind;
  for (int row = 0; row < model.rowCount(); ++row) {
    const ChatRow& chatRow = model.rowAt(row);
    if (chatRow.id == ChatListModel::kArchiveRowId) continue;
    const auto chat = account.chats.value(chatRow.id.value());
    if (!chat) continue;
    const Kind kind = kindOf(account, *chat);
    if (kind == Kind::Forum) continue;
    byKind[kind].push_back(chatRow.id.value());
  }
  std::vector<Pick> picks;
  if (perKind) {
    for (const auto& [kind, ids] : byKind) {
      for (std::size_t i = 0; i < ids.size() && i < static_cast<std::size_t>(count); ++i) picks.push_back({ids[i], kind});
    }
    return picks;
  }
  for (std::size_t round = 0; static_cast<int>(picks.size()) < count; ++round) {
    bool any = false;
    for (const auto& [kind, ids] : byKind) {
      if (round < ids.size() && static_cast<int>(picks.size()) < count) {
        picks.push_back({ids[round], kind});
        any = true;
      }
    }
    if (!any) break;
  }
  return picks;
}

struct Bench {
  test::StandInAccounts& td;
  world::World& world;
  std::shared_ptr<TelegramAccount> account;
  bench::BenchWindow& window;
  QWidget* top;
  ChatListView* view;

  int rowOf(std::int64_t chatId) const {
    for (int row = 0; row < view->model()->rowCount(); ++row) {
      if (view->model()->rowAt(row).id.value() == chatId) return row;
    }
    return -1;
  }

  ChatScreen* openScreen() const {
    for (QWidget* widget : top->findChildren<QWidget*>()) {
      auto* screen = dynamic_cast<ChatScreen*>(widget);
      if (screen != nullptr && screen->isVisible() && screen->model() != nullptr) return screen;
    }
    return nullptr;
  }

  // Private chats with their users, that messages arrive in (--arrivals), and the next to take.
  std::vector<std::pair<std::int64_t, std::int64_t>> senders;
  std::size_t nextSender = 0;

  // Messages from others arrive in kArrivingChats chats other than `chatId`, now.
  void arriveElsewhere(std::int64_t chatId) {
    for (int sent = 0, tries = 0; sent < kArrivingChats && tries < static_cast<int>(senders.size()); ++tries) {
      const auto [chat, user] = senders[nextSender++ % senders.size()];
      if (chat == chatId) continue;
      world.arrive(chat, user, "Salom! Bugun kechqurun bo'shmisan?");
      ++sent;
    }
  }

  // Taps the chat's row and runs until its newest page is painted; false when it never was.
  bool open(std::int64_t chatId, double& cpuMs, double& wallMs, int* frames = nullptr) {
    const int row = rowOf(chatId);
    if (row < 0) return false;
    const QModelIndex index = view->model()->index(row, 0);
    view->list()->scrollTo(index, QAbstractItemView::PositionAtCenter);
    for (int i = 0; i < 3; ++i) pump();
    const QPoint at = view->list()->visualRect(index).center();
    // Arriving elsewhere, they move rows of the list: the chat's row is not among them.
    if (!senders.empty()) arriveElsewhere(chatId);
    const std::vector<si::Json> held = world.history(chatId);
    const std::int64_t newest = held.empty() ? 0 : held.front().value("id", std::int64_t{0});
    FrameWatch watch(top, [newest](ChatScreen& screen) {
      if (screen.history().loading()) return false;
      const auto& loaded = screen.history().messages();
      if (newest == 0) return loaded.empty();
      return std::any_of(loaded.begin(), loaded.end(), [newest](const auto& m) { return m->id == newest; });
    }, newest == 0, [this] { return openScreen(); });
    watch.clock_.start();
    const double cpuStart = threadCpuMs();
    QTest::mousePress(view->list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->list()->viewport(), Qt::LeftButton, {}, at);
    const bool painted = world.runUntil([&] { return watch.done(); }, 10'000);
    cpuMs = watch.cpuMs() - cpuStart;
    wallMs = static_cast<double>(watch.wallNs()) / 1e6;
    if (frames != nullptr) *frames = watch.frames();
    return painted;
  }

  void back() {
    Navigator::of(view)->popToHome();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    world.runUntil([this] { return world.idle(); }, 2'000);
    for (int i = 0; i < 3; ++i) pump();
    pause();
  }

  // A person's pause on the list before a tap: the event loop waits for a moment, as it does
  // between two taps (what the program does while it waits is not timed).
  static void pause() {
    QEventLoop waiting;
    QTimer::singleShot(kPauseMs, &waiting, &QEventLoop::quit);
    waiting.exec();
    pump();
  }
};

// A bare list shown with `texts` and painted once: the UI thread's CPU and the wall-clock time.
void bareOpen(const QStringList& texts, Times& times) {
  QElapsedTimer clock;
  clock.start();
  const double cpuStart = threadCpuMs();
  {
    QStringListModel model(texts);
    QListView bare;
    bare.setModel(&model);
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.setWordWrap(true);
    bare.resize(kSize);
    bare.show();
    bare.scrollToBottom();
    (void)QTest::qWaitForWindowExposed(&bare);
    bare.repaint();
    times.cpu.ms.push_back(threadCpuMs() - cpuStart);
    times.wall.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  pump();
}

void printRow(const char* name, const Times& t) {
  std::printf("%-22s %8.2f %8.2f %8.2f %10.2f %8.2f\n", name, t.cpu.percentile(0.5), t.cpu.percentile(0.99),
              t.cpu.ms.empty() ? 0 : *std::max_element(t.cpu.ms.begin(), t.cpu.ms.end()), t.wall.percentile(0.5),
              t.wall.percentile(0.99));
}

int runOpens(Bench& b, int delayMs, bool arrivals, bool perOpen) {
  const std::vector<Pick> picks = pickChats(*b.account, *b.view->model(), kOpens, false);
  std::map<Kind, int> kinds;
  for (const Pick& p : picks) ++kinds[p.kind];
  int put = 0;
  if (arrivals) {
    for (const Pick& p : picks) {
      put += b.world.putHistory(p.chatId, kArrivalHistory);
      const auto chat = b.account->chats.value(p.chatId);
      const auto* person = chat ? td_api::as<td_api::ChatTypePrivate>(chat->type.get()) : nullptr;
      if (p.kind == Kind::Person && person != nullptr) b.senders.emplace_back(p.chatId, person->userId);
    }
  }
  std::printf("chat open bench: %zu chats (", picks.size());
  for (const auto& [kind, n] : kinds) std::printf("%s %d ", nameOf(kind), n);
  std::printf("), world answering %s, %dx%d offscreen", delayMs == 0 ? "at once" : qPrintable(QStringLiteral("after %1 ms").arg(delayMs)),
              kSize.width(), kSize.height());
  if (arrivals)
    std::printf(", %d older messages put in quietly, messages arriving in %d other chats at each tap", put,
                kArrivingChats);
  std::printf("; load %s\n", bench::loadAverage().c_str());
  Times opens;
  std::map<Kind, Times> byKind;
  int failed = 0;
  std::vector<int> frames;
  Bench::pause();
  int turn = 0;
  for (const Pick& p : picks) {
    double cpu = 0;
    double wall = 0;
    int painted = 0;
    ++turn;
    if (b.open(p.chatId, cpu, wall, &painted)) {
      if (perOpen)
        std::printf("  open %2d: chat %lld (%s) cpu %.2f ms, wall %.2f ms, %d frame(s)\n", turn,
                    static_cast<long long>(p.chatId), nameOf(p.kind), cpu, wall, painted);
      frames.push_back(painted);
      opens.cpu.ms.push_back(cpu);
      opens.wall.ms.push_back(wall);
      byKind[p.kind].cpu.ms.push_back(cpu);
      byKind[p.kind].wall.ms.push_back(wall);
    } else {
      ++failed;
      ChatScreen* screen = b.openScreen();
      std::printf("  chat %lld (%s): its newest page was never painted (%s; the world holds %zu messages)\n",
                  static_cast<long long>(p.chatId), nameOf(p.kind),
                  screen == nullptr ? "no chat screen shown"
                                    : qPrintable(QStringLiteral("%1 loaded, %2")
                                                     .arg(screen->history().messages().size())
                                                     .arg(screen->history().loading() ? "loading" : "not loading")),
                  b.world.history(p.chatId).size());
    }
    b.back();
  }
  Times bare;
  for (const Pick& p : picks) {
    QStringList texts;
    const std::vector<si::Json> held = b.world.history(p.chatId);
    for (std::size_t i = 0; i < held.size() && i < static_cast<std::size_t>(kPageTexts); ++i)
      texts.prepend(textOf(held[i]));
    bareOpen(texts, bare);
  }
  std::printf("%-22s %8s %8s %8s %10s %8s\n", "", "cpu p50", "cpu p99", "cpu max", "wall p50", "wall p99");
  printRow("open (all)", opens);
  for (const auto& [kind, t] : byKind) printRow(qPrintable(QStringLiteral("  %1").arg(nameOf(kind))), t);
  printRow("bare list, 50 texts", bare);
  if (!frames.empty()) {
    std::sort(frames.begin(), frames.end());
    std::printf("frames painted from the tap to the newest page: median %d, max %d, opens in one frame %zd of %zu\n",
                frames[frames.size() / 2], frames.back(), std::count(frames.begin(), frames.end(), 1), frames.size());
  }
  std::printf("ratio (open / bare), UI-thread CPU: p50 %.2f, p99 %.2f; wall: p50 %.2f, p99 %.2f; %d of %zu never shown\n",
              opens.cpu.percentile(0.5) / bare.cpu.percentile(0.5), opens.cpu.percentile(0.99) / bare.cpu.percentile(0.99),
              opens.wall.percentile(0.5) / bare.wall.percentile(0.5),
              opens.wall.percentile(0.99) / bare.wall.percentile(0.99), failed, picks.size());
  return failed == 0 ? 0 : 1;
}

int runMemory(Bench& b) {
  const std::vector<Pick> picks = pickChats(*b.account, *b.view->model(), kMemoryOpensPerKind, true);
  std::printf("chat memory bench: %zu chats, up to %d of every kind, each scrolled through up to %d messages; load %s\n",
              picks.size(), kMemoryOpensPerKind, kMemoryScrollMessages, bench::loadAverage().c_str());
  std::printf("resident with the list shown: %.1f MB\n", bench::residentMb());
  std::optional<Kind> last;
  int messagesSeen = 0;
  for (const Pick& p : picks) {
    if (last && *last != p.kind) std::printf("  after the %s chats: %.1f MB\n", nameOf(*last), bench::residentMb());
    last = p.kind;
    double cpu = 0;
    double wall = 0;
    if (!b.open(p.chatId, cpu, wall)) {
      std::printf("  chat %lld (%s): never shown\n", static_cast<long long>(p.chatId), nameOf(p.kind));
      b.back();
      continue;
    }
    ChatScreen* screen = b.openScreen();
    if (screen == nullptr) {
      b.back();
      continue;
    }
    MessageListView* list = screen->list();
    QScrollBar* bar = list->verticalScrollBar();
    // Up to the oldest message (or 500 of them), a screen's height a frame.
    for (int frame = 0; frame < 2'000; ++frame) {
      list->layoutNow();
      ChatHistory& history = screen->history();
      const bool atTop = bar->value() <= 0;
      if (static_cast<int>(history.messages().size()) >= kMemoryScrollMessages && atTop) break;
      if (atTop && !history.hasOlder() && !history.loading()) break;
      bar->setValue(bar->value() - kSize.height());
      b.td.clock.advance(std::chrono::milliseconds(16));
      b.world.runUntil([&] { return !history.loading(); }, 2'000);
      pump();
    }
    messagesSeen += static_cast<int>(screen->history().messages().size());
    b.back();
  }
  if (last) std::printf("  after the %s chats: %.1f MB\n", nameOf(*last), bench::residentMb());
  for (int i = 0; i < 10; ++i) {
    b.td.clock.advance(std::chrono::milliseconds(1'000));
    pump();
  }
  std::printf("resident at the end, back on the list: %.1f MB (%d messages loaded over the opens)\n",
              bench::residentMb(), messagesSeen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QStringList args = app.arguments();
  const bool perOpen = args.contains(QStringLiteral("--per-open"));
  if (args.size() == (perOpen ? 2 : 1)) {
    // The three modes, each in a process of its own (the world's clock is chosen when it is made).
    int status = 0;
    const std::vector<QStringList> modes{{QStringLiteral("--delay"), QStringLiteral("0")},
                                         {QStringLiteral("--delay"), QStringLiteral("3")},
                                         {QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("--arrivals")}};
    for (QStringList mode : modes) {
      if (perOpen) mode << QStringLiteral("--per-open");
      std::fflush(stdout);
      QProcess child;
      child.setProcessChannelMode(QProcess::ForwardedChannels);
      child.start(app.applicationFilePath(), mode);
      child.waitForFinished(-1);
      status |= child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
      std::printf("\n");
    }
    return status;
  }
  const bool memory = args.contains(QStringLiteral("--memory"));
  const bool arrivals = args.contains(QStringLiteral("--arrivals"));
  int delayMs = 0;
  if (const qsizetype at = args.indexOf(QStringLiteral("--delay")); at >= 0 && at + 1 < args.size()) {
    bool ok = false;
    delayMs = args[at + 1].toInt(&ok);
    if (!ok || delayMs < 0) {
      std::fprintf(stderr, "--delay takes a number of milliseconds, not \"%s\"\n", qPrintable(args[at + 1]));
      return 2;
    }
  }

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  world::World world(home, {.clock = delayMs == 0 ? world::WorldClock::Automatic : world::WorldClock::RealTime,
                            .answerDelayMs = delayMs});
  world.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();

  auto table = std::make_shared<DestinationTable>();
  addChatDestinations(*table);
  // The settings as the program reads them: defaults, from a file of this run's own folder.
  std::shared_ptr<Preferences> preferences = Preferences::open(td.folder.filePath(QStringLiteral("prefs.json")));
  ProviderContainer container({accountProvider.overrideWithValue(account),
                               sharedPreferencesProvider.overrideWithValue(preferences),
                               motionProvider.overrideWithValue(Motion{}),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
                               destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
  bench::BenchWindow window(container, td.clock);
  auto* view = new ChatListView(container, QStringLiteral("main"), true);
  window.show(view, kSize);
  QWidget* top = view->window();
  // The whole main list loaded, so that every row can be tapped.
  for (int i = 0; i < 200; ++i) {
    world.runUntil([&] { return !view->isLoading(); }, 2'000);
    pump();
    view->loadMore();
    if (!view->isLoading() && i > 5) break;
    td.clock.advance(std::chrono::milliseconds(50));
  }
  Bench b{td, world, account, window, top, view};
  const int status = memory ? runMemory(b) : runOpens(b, delayMs, arrivals, perOpen);
  std::fflush(stdout);
  return status;
}
