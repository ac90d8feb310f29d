// Memory over a long session: the whole program, started by its own entry on a throw-away
// profile over the 300-chat fixture account in the world (the journeys' harness), walked as a
// person walks it for 30 minutes of the world's clock, at 480x800 on the X display when there is
// one (as under xvfb-run: the platform a desktop session runs the program on), else offscreen.
//
// The walk: up to 20 chats of every kind the list holds (saved messages, people, bots, secret
// chats, basic groups, supergroups, channels; forums shown as topics open no chat and are left
// out), one after another: each opened from its row, scrolled from the newest message to the
// oldest (at most 500 messages), its first photo, video or animation opened in the gallery (as a
// tap on it does) and closed, its profile opened from the header and closed, then back to the
// list; the world's clock moves on by a person's reading time between the steps. The walk starts
// again until 30 minutes of the world's clock have passed. The program's own timers run on real
// time, which the bench passes much faster than the world's.
//
// Figures: the resident size at every minute of the world's clock, with the heap in use
// (mallinfo2), the live QObjects and the program's picture cache, and the program's heap trims so
// far with the idle memory they handed back to the system; the growth from the 10th to
// the 30th minute; at the end, the classes whose live objects grew over that span, and where the
// resident memory is by kind of mapping (heap, threads' stacks, X images, the GL stack, ICU data,
// font files and caches, libraries) at the chat list, at minute 10 and at the end, beside the
// minimal program's.
// Baselines of the same run: a minimal Qt program (this binary with --bare: a window with a list
// of 50 texts, painted), and the program at the chat list before the walk.
//
//   long_session_bench [--minutes N] [--per-kind N] [--live-at-end]   (defaults 30 and 20)
//
// Run it under `heaptrack` for the heap by allocation site (`--minutes 4` reaches the steady state).
// With --live-at-end the process ends as soon as the figures are printed, without tearing the
// program down: what heaptrack then lists as never freed is the heap live at the end, by site.
// Its throw-away profile folders then stay in the temporary folder (read-only: `chmod -R u+w`
// before removing them).
#include "app/core/heap_trim.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/messages/message_media.h"
#include "app/state/history/chat_history.h"
#include "app/state/telegram/telegram_account.h"
#include "app/shell/velq_app.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/chat_kinds.h"
#include "bench/support/list_scroll.h"
#include "bench/support/live_objects.h"
#include "bench/support/resident_map.h"
#include "journeys/journey_harness.h"
#include "tdlib_ex/td_api.h"
#include "world/world.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace norvel;
using bench::ChatKind;

constexpr QSize kSize(480, 800);
constexpr int kScrollMessages = 500;
// A person's pause between two steps of the walk, on the world's clock.
constexpr std::int64_t kReadingMs = 500;

double heapInUseMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The minimal Qt program: a window with a list of 50 texts, shown and painted.
int bare() {
  QStringList texts;
  for (int i = 0; i < 50; ++i) texts << QStringLiteral("message %1 of a bare list").arg(i);
  QStringListModel model(texts);
  QListView list;
  list.setModel(&model);
  list.resize(kSize);
  list.show();
  (void)QTest::qWaitForWindowExposed(&list);
  list.repaint();
  QCoreApplication::processEvents();
  std::printf("%.1f\n", bench::residentMb());
  const bench::ResidentMap map = bench::residentMap();
  for (const auto& [kind, mb] : map.byKind) std::printf("kind\t%s\t%.2f\n", kind.c_str(), mb);
  for (const auto& [file, mb] : map.byFile) std::printf("file\t%s\t%.2f\n", file.c_str(), mb);
  return 0;
}

struct Bare {
  double residentMb = 0;
  std::map<std::string, double> byKind;
  std::map<std::string, double> byFile;
};

// The minimal program's resident size and its resident memory by kind.
Bare bareResident(const QString& program) {
  QProcess child;
  child.start(program, {QStringLiteral("--bare")});
  child.waitForFinished(-1);
  Bare bare;
  const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
  if (lines.isEmpty()) return bare;
  bare.residentMb = lines.first().toDouble();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].split('\t');
    if (fields.size() != 3) continue;
    (fields[0] == "kind" ? bare.byKind : bare.byFile)[fields[1].toStdString()] = fields[2].toDouble();
  }
  return bare;
}

// Where the resident memory is, by kind of mapping, for the minimal program and at each moment
// of `maps`; then the largest files and the threads' stacks at the last moment.
void printResidentMaps(const Bare& bare, const std::vector<std::pair<std::string, bench::ResidentMap>>& maps) {
  if (maps.empty()) return;
  std::printf("\nresident memory by kind of mapping (MB; the process's, the world's heap in it):\n");
  std::printf("%-40s %9s", "", "minimal");
  for (const auto& [when, map] : maps) std::printf(" %12s", when.c_str());
  std::printf("\n");
  std::map<std::string, double> order = maps.back().second.byKind;
  for (const auto& [kind, mb] : bare.byKind) order.try_emplace(kind, 0.0);
  for (const auto& [kind, last] : bench::largest(order, order.size())) {
    const auto bareKind = bare.byKind.find(kind);
    std::printf("%-40s %9.1f", kind.c_str(), bareKind != bare.byKind.end() ? bareKind->second : 0.0);
    for (const auto& [when, map] : maps) {
      const auto found = map.byKind.find(kind);
      std::printf(" %12.1f", found != map.byKind.end() ? found->second : 0.0);
    }
    std::printf("\n");
  }
  std::printf("%-40s %9.1f", "all", bare.residentMb);
  for (const auto& [when, map] : maps) std::printf(" %12.1f", map.totalMb);
  std::printf("\n%-40s %9s", "  of which the process's own pages", "");
  for (const auto& [when, map] : maps) std::printf(" %12.1f", map.anonymousMb);
  std::printf("\n%-40s %9s", "  file pages (code, fonts, X images)", "");
  for (const auto& [when, map] : maps) std::printf(" %12.1f", map.totalMb - map.anonymousMb);
  std::printf("\n");
  const bench::ResidentMap& last = maps.back().second;
  std::printf("largest files of the minimal program (MB):");
  for (const auto& [file, mb] : bench::largest(bare.byFile, 16)) std::printf(" %s %.1f;", file.c_str(), mb);
  std::printf("\nlargest files at %s (MB):", maps.back().first.c_str());
  for (const auto& [file, mb] : bench::largest(last.byFile, 16)) std::printf(" %s %.1f;", file.c_str(), mb);
  std::printf("\nthreads' stacks at %s (MB):", maps.back().first.c_str());
  for (const auto& [thread, mb] : bench::largest(last.stacks, 12)) std::printf(" %s %.2f;", thread.c_str(), mb);
  std::printf("\n");
}

struct Pick {
  std::int64_t chatId;
  ChatKind kind;
};

// The namespaces of the code in this binary that is not the program's: the world, the fixture
// account, the stand-in's scripts, the journeys' harness, the bench and the test framework.
const std::vector<std::string> kHarnessNamespaces{"6norvel5world",    "6norvel8fixtures", "6norvel8stand_in",
                                                  "6norvel8journeys", "6norvel5bench",    "7testing"};

struct Sample {
  double residentMb = 0;
  double harnessCodeMb = 0;  // of residentMb: the resident code of kHarnessNamespaces
  double heapMb = 0;
  std::size_t objects = 0;
  qsizetype widgets = 0;
  qint64 pictureBytes = 0;
  HeapTrim::Totals trims;
};

class Walk {
 public:
  explicit Walk(journeys::Journey& j, const bench::LiveObjects& live) : j_(j), live_(live) {}

  // Scrolls the chat list to its end until every chat of the main list is a row.
  void loadWholeList() {
    for (int round = 0; round < 100; ++round) {
      QAbstractItemView* list = j_.chatList();
      if (list == nullptr) return;
      const int before = list->model()->rowCount();
      list->scrollToBottom();
      j_.settle(3);
      if (list->model()->rowCount() == before && round > 3) break;
    }
    j_.chatList()->scrollToTop();
    j_.settle(2);
  }

  std::vector<Pick> pick(int perKind) const {
    std::map<ChatKind, std::vector<std::int64_t>> byKind;
    const std::shared_ptr<TelegramAccount> account = j_.account();
    for (const std::int64_t id : j_.world().chatList("main")) {
      const auto chat = account->chats.value(id);
      if (!chat || j_.titleOf(id).isEmpty()) continue;
      const ChatKind kind = bench::kindOf(*account, *chat);
      if (kind != ChatKind::Forum && static_cast<int>(byKind[kind].size()) < perKind) byKind[kind].push_back(id);
    }
    std::vector<Pick> picks;
    for (const auto& [kind, ids] : byKind) {
      for (const std::int64_t id : ids) picks.push_back({id, kind});
    }
    return picks;
  }

  // One chat: opened, scrolled, its media and its profile opened and closed, back to the list.
  // False when the chat never showed.
  bool visit(std::int64_t chatId) {
    ChatScreen* screen = open(chatId);
    if (screen == nullptr) {
      j_.backToList();
      return false;
    }
    read();
    scroll(*screen);
    read();
    openMedia(*screen);
    openProfile(chatId);
    j_.backToList();
    j_.waitUntil([&] { return j_.chatList() != nullptr && j_.chatScreen(chatId) == nullptr; }, 3000);
    read();
    return true;
  }

  Sample sample() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Sample s;
    s.residentMb = bench::residentMb();
    s.harnessCodeMb = bench::residentCodeMb(kHarnessNamespaces);
    s.heapMb = heapInUseMb();
    s.objects = live_.total();
    s.widgets = QApplication::allWidgets().size();
    if (const auto cache = j_.root()->container().read(pictureCacheProvider)) s.pictureBytes = cache->bytesUsed();
    if (const auto* trim = j_.root()->findChild<HeapTrim*>(QString(), Qt::FindDirectChildrenOnly)) s.trims = trim->totals();
    return s;
  }

  int media() const { return media_; }
  int profiles() const { return profiles_; }
  int messages() const { return messages_; }

 private:
  void read() {
    j_.world().advance(kReadingMs);
    j_.settle(2);
  }

  ChatScreen* shownScreen(std::int64_t chatId) const {
    return dynamic_cast<ChatScreen*>(j_.chatScreen(chatId));
  }

  // The chat's row in the list shown (by id: a secret chat has its person's title), -1 when none.
  int rowOf(std::int64_t chatId) const {
    QAbstractItemView* list = j_.chatList();
    const auto* model = list != nullptr ? qobject_cast<const ChatListModel*>(list->model()) : nullptr;
    if (model == nullptr) return -1;
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->rowAt(row).id.value() == chatId) return row;
    }
    return -1;
  }

  ChatScreen* open(std::int64_t chatId) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      j_.backToList();
      QAbstractItemView* list = j_.chatList();
      if (list == nullptr) return nullptr;
      int row = -1;
      if (!j_.waitUntil([&] { return (row = rowOf(chatId)) >= 0; }, 3000)) return nullptr;
      list->scrollTo(list->model()->index(row, 0));
      j_.settle(1);
      row = rowOf(chatId);
      j_.click(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
      ChatScreen* screen = nullptr;
      if (j_.waitUntil([&] { return (screen = shownScreen(chatId)) != nullptr && screen->model() != nullptr; }, 5000))
        return screen;
    }
    return nullptr;
  }

  // From the newest message up to the oldest, or 500 of them, a screen's height a step.
  void scroll(ChatScreen& screen) {
    MessageListView* list = screen.list();
    QScrollBar* bar = list->verticalScrollBar();
    for (int step = 0; step < 2'000; ++step) {
      list->layoutNow();
      ChatHistory& history = screen.history();
      const bool atTop = bar->value() <= 0;
      if (static_cast<int>(history.messages().size()) >= kScrollMessages && atTop) break;
      if (atTop && !history.hasOlder() && !history.loading()) break;
      bar->setValue(bar->value() - kSize.height());
      j_.waitUntil([&] { return !history.loading(); }, 3000);
    }
    messages_ += static_cast<int>(screen.history().messages().size());
  }

  // The chat's first photo, video or animation in the gallery, as a tap on it opens it; closed
  // by its back button.
  void openMedia(ChatScreen& screen) {
    ChatHistory::MessagePtr shown;
    for (const ChatHistory::MessagePtr& message : screen.history().messages()) {
      const td_api::MessageContent* content = message->content.get();
      if (td_api::as<td_api::MessagePhoto>(content) || td_api::as<td_api::MessageVideo>(content) ||
          td_api::as<td_api::MessageAnimation>(content)) {
        shown = message;
        break;
      }
    }
    if (shown == nullptr) return;
    openMediaGallery(screen.list(), shown);
    const auto viewer = [&] {
      QWidget* found = j_.byName(QStringLiteral("media_gallery"));
      return found != nullptr ? found : j_.byName(QStringLiteral("photoViewer"));
    };
    if (!j_.waitUntil([&] { return viewer() != nullptr; }, 3000)) return;
    ++media_;
    read();
    for (int i = 0; i < 4 && viewer() != nullptr; ++i) {
      if (!j_.tap(QStringLiteral("gallery_back")) && !j_.tap(QStringLiteral("back"))) j_.key(viewer(), Qt::Key_Escape);
      j_.settle(2);
    }
  }

  // The profile from the chat's header, scrolled to its end, closed by its back button.
  void openProfile(std::int64_t chatId) {
    if (!j_.tap(QStringLiteral("chat_title"))) return;
    QWidget* profile = j_.waitForName(QStringLiteral("norvel.chatInfo"), 3000);
    if (profile == nullptr) return;
    ++profiles_;
    read();
    for (QScrollBar* bar : profile->findChildren<QScrollBar*>()) {
      if (bar->isVisible() && bar->orientation() == Qt::Vertical) bar->setValue(bar->maximum());
    }
    read();
    for (int i = 0; i < 4 && j_.byName(QStringLiteral("norvel.chatInfo")) != nullptr; ++i) {
      if (!j_.tap(QStringLiteral("back"))) break;
      j_.settle(2);
    }
    (void)chatId;
  }

  journeys::Journey& j_;
  const bench::LiveObjects& live_;
  int media_ = 0;
  int profiles_ = 0;
  int messages_ = 0;
};

int argument(const QStringList& args, const QString& name, int fallback) {
  const qsizetype at = args.indexOf(name);
  if (at < 0 || at + 1 >= args.size()) return fallback;
  bool ok = false;
  const int value = args[at + 1].toInt(&ok);
  if (!ok || value <= 0) {
    std::fprintf(stderr, "%s takes a positive number, not \"%s\"\n", qPrintable(name), qPrintable(args[at + 1]));
    std::exit(2);
  }
  return value;
}

void printSample(const char* when, const Sample& s) {
  std::printf("%-28s %9.1f %9.1f %9zu %8lld %10.1f %6d %9.1f\n", when, s.residentMb, s.heapMb, s.objects,
              static_cast<long long>(s.widgets), static_cast<double>(s.pictureBytes) / (1024.0 * 1024.0),
              s.trims.trims, static_cast<double>(s.trims.handedBackBytes) / (1024.0 * 1024.0));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  }
  static bench::LiveObjects live;
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QStringList args = app.arguments();
  if (args.contains(QStringLiteral("--bare"))) return bare();
  const int minutes = argument(args, QStringLiteral("--minutes"), 30);
  const int perKind = argument(args, QStringLiteral("--per-kind"), 20);

  const Bare bareRun = bareResident(app.applicationFilePath());
  const double bareMb = bareRun.residentMb;
  std::vector<std::pair<std::string, bench::ResidentMap>> maps;
  int status = 0;
  {
    const double heapBeforeMb = heapInUseMb();
    journeys::Journey j({.size = kSize, .seed = 0, .name = "long session"});
    // The fixture account and the world, made in this process before the program starts.
    const double harnessMb = heapInUseMb() - heapBeforeMb;
    if (!j.start()) {
      std::fprintf(stderr, "the program did not reach its chat list\n");
      return 1;
    }
    Walk walk(j, live);
    walk.loadWholeList();
    const std::vector<Pick> picks = walk.pick(perKind);
    // Each chat's older history, as the database of earlier sessions holds it: enough to scroll.
    // The world keeps it in this process; its share is measured here and taken off the program's.
    const Sample beforeHistories = walk.sample();
    for (const Pick& p : picks) (void)j.world().putHistory(p.chatId, kScrollMessages);
    const Sample afterHistories = walk.sample();
    const double worldMb = harnessMb + afterHistories.heapMb - beforeHistories.heapMb;
    std::map<ChatKind, int> kinds;
    for (const Pick& p : picks) ++kinds[p.kind];
    std::printf("long session bench: %d minutes of the world's clock over %zu chats (", minutes, picks.size());
    for (const auto& [kind, n] : kinds) std::printf("%s %d, ", bench::nameOf(kind), n);
    std::printf("at most %d of a kind), %dx%d on %s; load %s\n", perKind, kSize.width(), kSize.height(),
                qPrintable(QGuiApplication::platformName()),
                bench::loadAverage().c_str());
    std::printf("%-28s %9s %9s %9s %8s %10s %6s %9s\n", "", "resident", "heap", "QObjects", "widgets", "pictures",
                "trims", "trimmed");
    std::printf("%-28s %9.1f\n", "minimal Qt program", bareMb);
    const Sample start = afterHistories;
    maps.emplace_back("chat list", bench::residentMap());
    printSample("at the chat list, before", start);
    std::printf("%-28s %9s %9.1f   (the fixture account and the world with its %d-message histories, in this "
                "process: taken off the program's figures below)\n",
                "  of which the world", "", worldMb, kScrollMessages);
    std::printf("%-28s %9.1f             (the resident code of the world, the fixture, the stand-in's scripts, "
                "the harness and the test framework in this binary: taken off as well, at each moment)\n",
                "  and the world's code", start.harnessCodeMb);

    // The figures below are the process's: the world's share above is in each of them.
    const std::int64_t startMs = j.world().now();
    const auto minute = [&] { return static_cast<int>((j.world().now() - startMs) / 60'000); };
    std::map<int, Sample> byMinute;
    QHash<QString, int> objectsAtTenth;
    int rounds = 0;
    int visits = 0;
    int failed = 0;
    while (minute() < minutes) {
      for (const Pick& p : picks) {
        const bool shown = walk.visit(p.chatId);
        // What the world and the stand-in log of the run grows without bound; nothing reads it.
        j.world().forgetLogs();
        j.standIn().forgetRequests();
        if (!shown) {
          ++failed;
          std::printf("  round %d: chat %lld (%s) never showed\n", rounds + 1, static_cast<long long>(p.chatId),
                      bench::nameOf(p.kind));
        }
        ++visits;
        for (int m = byMinute.empty() ? 1 : byMinute.rbegin()->first + 1; m <= std::min(minute(), minutes); ++m) {
          byMinute[m] = walk.sample();
          if (m == 10) {
            objectsAtTenth = live.count();
            maps.emplace_back("minute 10", bench::residentMap());
          }
          printSample(qPrintable(QStringLiteral("minute %1 (round %2)").arg(m).arg(rounds + 1)), byMinute[m]);
        }
        if (minute() >= minutes) break;
      }
      ++rounds;
    }
    std::printf("%d rounds, %d visits (%d never shown), %d messages loaded, %d media and %d profiles opened\n", rounds,
                visits, failed, walk.messages(), walk.media(), walk.profiles());
    const Sample& last = byMinute.rbegin()->second;
    std::printf("heap trims: %d, %.1f MB of idle heap handed back together, the longest %.2f ms (on the trimming "
                "thread)\n",
                last.trims.trims, static_cast<double>(last.trims.handedBackBytes) / (1024.0 * 1024.0),
                static_cast<double>(last.trims.longestTrim.count()) / 1000.0);
    if (byMinute.rbegin()->first != 10) {
      maps.emplace_back("minute " + std::to_string(byMinute.rbegin()->first), bench::residentMap());
    }
    const int from = std::min(10, minutes);
    const Sample& tenth = byMinute.count(from) ? byMinute[from] : start;
    const auto program = [&](const Sample& s) { return s.residentMb - worldMb - s.harnessCodeMb; };
    std::printf("the program's resident size (the world's heap and code taken off): start %.1f MB, minute %d %.1f MB, "
                "minute %d %.1f MB; growth from minute %d: %.2f %%; %.2fx the minimal Qt program, %.2fx the "
                "program at its chat list\n",
                program(start), from, program(tenth), byMinute.rbegin()->first, program(last), from,
                100.0 * (program(last) - program(tenth)) / program(tenth), program(last) / bareMb,
                program(last) / program(start));
    if (!objectsAtTenth.isEmpty()) {
      std::printf("live objects grown since minute 10 (class: count):");
      int shown = 0;
      for (const auto& [name, by] : bench::LiveObjects::growth(objectsAtTenth, live.count())) {
        if (shown++ == 15) break;
        std::printf(" %s %d;", qPrintable(name), by);
      }
      std::printf("\n");
    }
    printResidentMaps(bareRun, maps);
    status = failed == 0 ? 0 : 1;
    if (args.contains(QStringLiteral("--live-at-end"))) {
      std::fflush(stdout);
      std::_Exit(status);
    }
  }
  std::fflush(stdout);
  return status;
}
