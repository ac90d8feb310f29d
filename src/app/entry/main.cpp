#include "app/core/async/clock.h"
#include "app/core/async/completion.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/crash_reporting.h"
#include "app/core/desktop_session_watch.h"
#include "app/core/heap_trim.h"
#include "app/core/instance_channel.h"
#include "app/core/keychain_secure_store.h"
#include "app/core/push.h"
#include "app/core/recording/recording_files.h"
#include "app/core/upower_battery.h"
#include "app/entry/account_slot_files.h"
#include "app/entry/app_entry.h"
#include "app/entry/compose_services.h"
#include "app/entry/startup_trace.h"
#include "app/features/auth/auth_screens.h"
#include "app/features/calls/call_screen.h"
#include "app/features/home/home_screen.h"
#include "app/features/home/home_shell.h"
#include "app/features/home/open_chat.h"
#include "app/features/links/incoming_links.h"
#include "app/features/lock/app_lock_gate.h"
#include "app/l10n/strings.h"
#include "app/shell/auth_gate.h"
#include "app/shell/clean_close.h"
#include "app/shell/session_view.h"
#include "app/shell/velq_app.h"
#include "app/state/account_slots.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/calls/call_service.h"
#include "app/state/history/journals.h"
#include "app/state/settings_notifier.h"
#include "app/state/network_credentials.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/stream/td_stream_server.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "engine/engine.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace {

using namespace norvel;

// The process's secure store until the first frame is on the screen: each operation waits for
// that frame, then goes to `inner` in the order asked, so that no keychain exchange (its daemon's
// work, its unlock prompt) comes before the window shows.
class AfterFirstFrameStore final : public SecureStore {
 public:
  AfterFirstFrameStore(std::shared_ptr<SecureStore> inner, Future<void> firstFrame)
      : inner_(std::move(inner)), firstFrame_(std::move(firstFrame)) {}

  QCoro::Task<std::optional<QString>> read(QString key) override {
    co_await firstFrame_;
    auto reading = inner_->read(std::move(key));
    co_return co_await reading;
  }
  QCoro::Task<void> write(QString key, QString value) override {
    co_await firstFrame_;
    auto writing = inner_->write(std::move(key), std::move(value));
    co_await writing;
  }
  QCoro::Task<void> remove(QString key) override {
    co_await firstFrame_;
    auto removing = inner_->remove(std::move(key));
    co_await removing;
  }
  QCoro::Task<void> settled() override { return inner_->settled(); }

 private:
  std::shared_ptr<SecureStore> inner_;
  Future<void> firstFrame_;
};

// The process-wide services: made once here, handed to the holders as overrides, and kept by
// the root view and by the close handler, which outlives it.
struct ProcessServices {
  // `store`: the embedding program's secure store, or null for the keychain; `profile`: the
  // profile folder, whose keychain service the secrets go to; `existing`: the profile holds
  // settings from an earlier run, so values kept before each profile had a service of its own
  // are still read (once) from the shared one. The store is used once `firstFrame` completes.
  ProcessServices(std::shared_ptr<SecureStore> store, const QString& profile, bool existing, Future<void> firstFrame)
      : ownKeychain(!store),
        secureStore(std::make_shared<AfterFirstFrameStore>(store ? std::move(store) : keychainStore(profile, existing),
                                                           std::move(firstFrame))) {}
  SystemClock clock;
  // The secure store is the keychain's, not one the embedding program gave.
  bool ownKeychain;
  // One secure store for the process: the credentials, the slots' database keys and the
  // maker's server tokens.
  std::shared_ptr<SecureStore> secureStore;
  std::shared_ptr<VelqApi> api = std::make_shared<VelqApi>(*secureStore, clock);
  // The loopback server the media player streams TDLib files through, bound on first use. It
  // times its requests on a clock of its own, so a server still serving can outlive the rest.
  std::unique_ptr<TdStreamServer> streamServer = std::make_unique<TdStreamServer>();

  // The settings were found damaged with no good copy left: the window says so.
  bool settingsReset = false;
  // The profile's settings.
  std::shared_ptr<Preferences> preferences;
  // The profile is marked as holding no stored credentials: its credentials screen shows
  // without a read of the secure store, which is read once that screen is on the screen.
  bool credentialsUnread = false;

  // The keychain; its backend library is loaded ahead by the start (loadBackendAhead).
  static std::shared_ptr<SecureStore> keychainStore(const QString& profile, bool existing) {
    return std::make_shared<KeychainSecureStore>(KeychainSecureStore::serviceForProfile(profile),
                                                 existing ? KeychainSecureStore::kSharedService : QString());
  }
  ProcessServices(const ProcessServices&) = delete;
  ProcessServices& operator=(const ProcessServices&) = delete;
  ~ProcessServices() {
    // Its requests are coroutines of the server: one still serving is left to the process's end.
    if (streamServer->activeRequests() > 0) (void)streamServer.release();
  }
};

// The profile: the folder of the preferences and of every account's data.
QString profileFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

std::shared_ptr<Preferences> openPreferences() {
  const QString dir = profileFolder();
  QDir().mkpath(dir);
  return Preferences::open(QDir(dir).filePath(QStringLiteral("preferences.json")));
}

using CredentialsLoad = std::function<QCoro::Task<std::optional<TelegramCredentials>>()>;

QCoro::Task<std::optional<TelegramCredentials>> loadAfter(Future<void> firstFrame, CredentialsLoad load,
                                                          std::function<void()> whileReading) {
  co_await firstFrame;
  startup::mark("keychain-read");
  auto reading = load();
  if (whileReading) whileReading();
  std::optional<TelegramCredentials> credentials = co_await reading;
  startup::mark("keychain-read-done");
  co_return credentials;
}

// The first keychain job starts the exchange with the Secret Service on the UI thread, which
// would hold up the first frame. The credentials are read once the root view (the splash) is on
// the screen; the splash shows until they are there. The backend library itself is loaded on a
// pool thread from the start (ProcessServices::keychainStore), off the UI thread's path.
// `whileReading` runs on the UI thread once the read has been asked for, while its answer is
// on the way.
std::shared_ptr<CredentialsStore> readAfter(Future<void> firstFrame, std::shared_ptr<CredentialsStore> store,
                                            std::function<void()> whileReading) {
  auto out = std::make_shared<CredentialsStore>(*store);
  out->load = [firstFrame, load = store->load, whileReading = std::move(whileReading)] {
    return loadAfter(firstFrame, load, whileReading);
  };
  return out;
}

// True when an account has kept data in this profile.
bool accountDataKept() { return QFileInfo::exists(QFileInfo(TelegramAccount::directoryFor(1)).path()); }

// True when no account has kept any data in this profile and the build carries no credentials
// of its own: then none are stored either, all but certainly, and the credentials screen follows
// the read.
bool credentialsScreenLikely() {
  if (AppConfig::builtInCredentials()) return false;
  return !accountDataKept();
}

// True when the profile is marked as holding no stored credentials and the build carries none
// of its own; a new profile (no settings, no account data) is marked so first.
bool noCredentialsStored(Preferences& preferences) {
  if (AppConfig::builtInCredentials()) return false;
  if (preferences.opened() == Preferences::Opened::Fresh && !accountDataKept()) {
    AppConfig::markNoneStored(preferences);
  }
  return !AppConfig::mayHoldStored(preferences);
}

// The secure store of a profile marked as holding no credentials, read once its credentials
// screen is on the screen: a pair stored there all the same (by a program that keeps no mark)
// takes the place of that screen, unless credentials were given meanwhile.
QCoro::Task<void> readPastMark(QPointer<VelqApp> root, std::shared_ptr<ProcessServices> services) {
  startup::mark("keychain-check");
  auto reading = AppConfig::loadPastMark(*services->secureStore, *services->preferences);
  const std::optional<TelegramCredentials> found = co_await reading;
  startup::mark("keychain-check-done");
  if (!found || !root) co_return;
  const AsyncValue<std::optional<TelegramCredentials>> shown = root->container().read(credentialsProvider);
  if (shown.hasValue() && !shown.value()) root->container().invalidate(credentialsProvider);
}

// While the credentials are read on a profile that is likely to have none, the root view's gate
// prepares the credentials screen (see AuthGate::prepareCredentials).
std::function<void()> prepareWhileReading(const std::shared_ptr<QPointer<QWidget>>& root) {
  if (!credentialsScreenLikely()) return {};
  return [root] {
    if (auto* app = dynamic_cast<VelqApp*>(root->data())) app->authGate()->prepareCredentials();
  };
}

// How long a second start waits for the program that holds its profile to take its request.
constexpr std::chrono::milliseconds kHandOverPatience{15'000};

// Hands `request` over, asking again until the holder answers or `patience` has passed.
bool handOverWithin(const QString& profile, const QJsonObject& request, std::chrono::milliseconds patience) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < patience.count()) {
    if (InstanceChannel::handOver(profile, request)) return true;
    QThread::msleep(200);
  }
  return false;
}

// Raises the window of `root` for a program started later on the same profile.
bool raiseFor(const QPointer<QWidget>& root, const QJsonObject& request) {
  if (request.value(QStringLiteral("command")).toString() != QStringLiteral("activate")) return false;
  QWidget* window = root ? root->window() : nullptr;
  if (window && window->isVisible()) {
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
  }
  return true;
}

// What the steps of the start share: the root view once it exists (null before), and the
// links from outside, which wait until someone is signed in and the app lock is open.
struct Shown {
  std::shared_ptr<QPointer<QWidget>> root = std::make_shared<QPointer<QWidget>>();
  std::shared_ptr<QPointer<IncomingLinks>> incoming = std::make_shared<QPointer<IncomingLinks>>();
  // The profile's channel, whose socket opens once the first frame is on the screen.
  std::shared_ptr<QPointer<InstanceChannel>> channel = std::make_shared<QPointer<InstanceChannel>>();
};

// The command line: the link among the arguments, and what a program already running on the
// profile is asked to do with it (open the link, or show itself).
struct CommandLine {
  std::optional<QString> link;
  QJsonObject request;
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  QStringList texts;
  for (const std::string& argument : arguments) texts.append(QString::fromStdString(argument));
  CommandLine line;
  line.link = IncomingLinks::fromArguments(texts);
  line.request = {{QStringLiteral("command"), QStringLiteral("activate")}};
  if (line.link) {
    line.request = {{QStringLiteral("command"), QStringLiteral("open_link")}, {QStringLiteral("link"), *line.link}};
  }
  return line;
}

// Tells the user why the program does not start: the text of `key` with the profile folder,
// on stderr and, where a screen shows windows, in a dialog. In the desktop's language, since the
// settings are not read yet.
void tellStartFailure(const QString& key, const QString& profile, const QString& reason) {
  const Strings strings(SettingsNotifier::defaultLocale());
  const QString text = strings.t(key, {{QStringLiteral("folder"), QDir::toNativeSeparators(profile)}});
  std::fprintf(stderr, "NORVEL: %s (%s)\n", text.toLocal8Bit().constData(), reason.toLocal8Bit().constData());
  const QString platform = QGuiApplication::platformName();
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && platform != u"offscreen" &&
      platform != u"minimal") {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("NORVEL"), text, QMessageBox::Ok);
    box.exec();
  }
}

// One program per profile: a second start shows the running one, hands it its link if it was
// given one, and ends. Answers the value the start ends with, or nothing when this program
// holds the profile now (or runs without a channel, as the only one it knows of); then
// `shown.incoming` holds the links the channel takes, and `shown.channel` the channel, whose
// socket is not open yet (later starts find the profile held and wait for it; see run).
std::optional<int> claimProfile(const CommandLine& line, const Shown& shown) {
  const QString profile = profileFolder();
  *shown.incoming = new IncomingLinks;
  QString channelError;
  bool heldElsewhere = false;
  std::unique_ptr<InstanceChannel> channel = InstanceChannel::claim(
      profile,
      [root = shown.root, incoming = shown.incoming](const QJsonObject& asked) {
        if (asked.value(QStringLiteral("command")).toString() == QStringLiteral("open_link")) {
          if (!*incoming) return false;
          const bool taken = (*incoming)->offer(asked.value(QStringLiteral("link")).toString());
          raiseFor(*root, QJsonObject{{QStringLiteral("command"), QStringLiteral("activate")}});
          return taken;
        }
        return raiseFor(*root, asked);
      },
      &channelError, &heldElsewhere);
  if (!channel && heldElsewhere) {
    // Another program holds this profile: it may be starting, or too busy to have answered at
    // once. It is given time to take the request; this one never opens the same data beside it.
    delete shown.incoming->data();
    if (handOverWithin(profile, line.request, kHandOverPatience)) return kNorvelAppHandedOver;
    std::fprintf(stderr, "NORVEL is already running on this profile and did not answer; not starting a second one.\n");
    return kNorvelAppProfileBusy;
  }
  if (!channel) {
    // The profile's lock cannot be made: nothing would keep a second program off the same
    // data, so this one does not start, and says why.
    delete shown.incoming->data();
    tellStartFailure(QStringLiteral("profile_unusable"), profile, channelError);
    return kNorvelAppProfileUnusable;
  }
  *shown.channel = channel.get();
  channel.release()->setParent(QCoreApplication::instance());
  return std::nullopt;
}

// Lets later starts on the profile hand their requests over through `channel`.
void openChannel(InstanceChannel* channel) {
  if (channel == nullptr) return;
  channel->openSocket();
  if (!channel->listening()) {
    // The profile is this program's, but later starts cannot hand their links over (no folder
    // of the user's own for the socket): they are told the profile is busy.
    debugLog("instance channel unavailable: " + channel->socketError().toStdString());
  }
}

// The profile and its accounts: the preferences, the process's services on `secureStore`
// (null: the keychain's), and the overrides through which the root view's container reads the
// preferences and credentials and starts the accounts on those services. The credentials are
// read once `firstFrame` completes; `whileReading` runs while they are on the way.
// 1. The UI binding is the QApplication the host created. 2. Qt's locale data covers every
// locale already, so the formatters need nothing loaded. 3. The preference store, opened
// before the first screen. 4. The push service has no start-up step on this platform.
// 5. Crash reporting is off unless enabled at build time; nothing runs it here.
std::shared_ptr<ProcessServices> openProfile(std::shared_ptr<SecureStore> secureStore, Future<void> firstFrame,
                                             std::function<void()> whileReading, std::vector<Override>& overrides) {
  auto preferences = openPreferences();
  startup::mark("preferences");
  // Voice notes whose send never completed (the program ended before the upload did).
  removeOldRecordings(recordingsFolder(), kRecordingKeepTime, QDateTime::currentDateTime());
  auto services = std::make_shared<ProcessServices>(
      std::move(secureStore), profileFolder(), preferences->opened() != Preferences::Opened::Fresh, firstFrame);
  services->settingsReset = preferences->opened() == Preferences::Opened::Reset;
  services->credentialsUnread = noCredentialsStored(*preferences);
  services->preferences = preferences;
  // The keychain's backend library loads on a pool thread from now on, so that the first job
  // finds it loaded; a profile that reads nothing before its first frame loads it on its check.
  if (services->ownKeychain && !services->credentialsUnread) KeychainSecureStore::loadBackendAhead();
  Clock& clock = services->clock;
  const std::shared_ptr<SecureStore>& store = services->secureStore;
  startup::mark("secure-store");
  overrides.push_back(sharedPreferencesProvider.overrideWithValue(preferences));
  overrides.push_back(clockProvider.overrideWithValue(&clock));
  overrides.push_back(shellSettingsProvider.overrideWith(shellSettingsFrom));
  overrides.push_back(velqApiProvider.overrideWithValue(services->api));
  overrides.push_back(streamServerProvider.overrideWithValue(services->streamServer.get()));
  auto credentials = AppConfig::credentialsStore(store, preferences);
  overrides.push_back(credentialsStoreProvider.overrideWithValue(
      services->credentialsUnread ? std::move(credentials)
                                  : readAfter(std::move(firstFrame), std::move(credentials), std::move(whileReading))));
  overrides.push_back(slotFilesProvider.overrideWithValue(accountSlotFiles(store.get())));
  // The active slot's account: TelegramAccount on the same secure store and clock.
  AccountEnvironment environment;
  environment.secureStore = store.get();
  environment.clock = &clock;
  environment.keeper = services;
  installJournals(environment);
  startup::mark("journals");
  overrides.push_back(accountStarterProvider.overrideWithValue(accountStarter(environment)));
  overrides.push_back(secureStoreProvider.overrideWithValue(store));
  overrides.push_back(accountSlotsProvider.overrideWithNotifier<StoredAccountSlotsNotifier>(
      [] { return std::make_unique<StoredAccountSlotsNotifier>(); }));
  // The battery that power saving follows: UPower's display device on the system bus.
  overrides.push_back(
      batterySourceProvider.overrideWith([](Ref&) { return upowerBatterySource(QDBusConnection::systemBus()); }));
  return services;
}

// The one call service of the process, on the machine's microphone and cameras unless `hooks`
// put others in place. A desktop cannot vibrate: an incoming call asks the window manager for
// attention instead.
std::shared_ptr<calls::CallService> makeCallService(const Shown& shown, const AppStartHooks& hooks) {
  calls::CallService::Options options;
  options.sources = hooks.callSources;
  for (const std::string& address : hooks.callAddresses) options.localAddresses.append(QString::fromStdString(address));
  options.ringer = std::make_shared<calls::SoundRinger>([root = shown.root] {
    if (*root) QApplication::alert((*root)->window());
  });
  // Joining a group call during a one-to-one call asks over the root view first.
  options.confirmEndingCall = [root = shown.root] { return confirmEndingCallToJoin(*root); };
  return std::make_shared<calls::CallService>(std::move(options));
}

// The root view: the sign-in screens, the session view of a signed-in slot around its home
// shell, the app lock's gate, the home's playback bar and the Escape path, on `overrides`
// (the profile's and the composed services') and then the embedding program's `extra`.
VelqApp* buildWindow(const Shown& shown, std::shared_ptr<calls::CallService> callService,
                     std::shared_ptr<ProcessServices> services, std::vector<Override> overrides,
                     const std::vector<Override>& extra) {
  VelqApp::Options options;
  options.overrides = std::move(overrides);
  options.lockGate = [](QWidget* child, ProviderContainer& container, Clock& clock) -> QWidget* {
    auto* gate = new AppLockGate(child, container, clock);
    // The session's idle and lock state count as the user's absence where the desktop tells it;
    // the buses are asked once the first frame is on the screen.
    startup::afterFirstFrame(gate, [gate = QPointer<AppLockGate>(gate), &clock] {
      if (gate) {
        gate->watchSession(
            std::make_unique<DesktopSessionWatch>(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), clock));
      }
    });
    return gate;
  };
  // The session view of a signed-in slot around its home shell, on the root view's container.
  options.screens = signInScreens();
  options.screens.session = [root = shown.root, incoming = shown.incoming, callService](ProviderContainer& container,
                                                                                        int slot) -> QWidget* {
    SessionView::Options session;
    // The page of the current call, over the process's call service that owns its session.
    session.callScreen = [&container, callService](const std::shared_ptr<CallSessionRef>& call) -> QWidget* {
      if (auto one = std::dynamic_pointer_cast<calls::CallSession>(call)) {
        return new CallScreen(container, std::move(one), callService.get());
      }
      return plainTextPage(QStringLiteral("CallScreen"));
    };
    // A chat of a notification: into the pane of the wide home, else over the home.
    session.openChat = [root, &container](std::int64_t chatId) {
      QWidget* context = chatPaneOf(container).navigator();
      if (context == nullptr && *root) context = (*root)->findChild<HomeShell*>();
      if (context != nullptr) openChat(context, ChatId(chatId));
    };
    auto* home = new HomeShell(container);
    if (*incoming) (*incoming)->setHome(home);
    return new SessionView(container, slot, home, std::move(session));
  };
  // The home's playback bar follows the root view's one player, made on first use (the home
  // exists only once the root view does).
  options.overrides.push_back(homePlaybackProvider.overrideWith([root = shown.root](Ref&) -> Playback* {
    auto* app = dynamic_cast<VelqApp*>(root->data());
    return app != nullptr ? &app->playback() : nullptr;
  }));
  // Escape: the chat pane of the wide home, then the narrow home's first tab.
  options.chatPane.navigator = [](ProviderContainer& container) { return chatPaneOf(container).navigator(); };
  options.chatPane.closeChat = [](QWidget* inPane) { closeChat(inPane); };
  options.chatPane.backHome = [root = shown.root] {
    if (HomeShell* shell = *root ? (*root)->findChild<HomeShell*>() : nullptr) shell->back();
  };
  Clock& clock = services->clock;
  if (services->settingsReset) options.startNotices.append(QStringLiteral("settings_reset"));
  options.services = std::move(services);
  startup::watchScreens();
  for (const Override& one : extra) options.overrides.push_back(one);
  auto* root = new VelqApp(std::move(options), clock);
  startup::mark("root-view");
  *shown.root = root;
  return root;
}

// Runs the root view: the links from outside follow its app lock (the command line's link is
// offered first), and it goes into the engine's window, or, started without an engine, becomes
// a window of its own. With the engine, the window's close ends the accounts first. Answers
// the start's return value, 0.
int run(VelqApp* root, const Shown& shown, const CommandLine& line, std::shared_ptr<ProcessServices> services,
        Completion<void> firstFrame) {
  startup::afterFirstFrame(root, [firstFrame, root = QPointer<VelqApp>(root), services,
                                  channel = shown.channel]() mutable {
    startup::mark("first-frame");
    firstFrame.complete();
    openChannel(*channel);
    if (services->credentialsUnread) spawn(readPastMark(root, services), "reading the stored credentials");
  });
  // What the pages that went freed goes back to the system, off the UI thread.
  trimHeapWhileRunning(services->clock, root);
  if (*shown.incoming) {
    (*shown.incoming)->setParent(root);
    (*shown.incoming)->followLock(root->container());
    if (line.link) (*shown.incoming)->offer(*line.link);
  }
  if (!velq::engine::attachRootView(root)) {
    // Started without an engine: the root view is a window of its own.
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->resize(480, 640);
    root->show();
    return 0;
  }
  // TDLib has to flush and close its databases before the process ends: the window hides
  // and the program quits once every account has closed.
  // The handler holds the process services too: the root view goes first, while its accounts
  // are still closing on the same clock and secure store.
  velq::engine::setCloseHandler([view = QPointer<QWidget>(root), locks = root->container().read(slotLocksProvider),
                                 services = std::move(services)](std::function<void()> done) {
    spawn(closeAccountsThen(view, locks, services->secureStore.get(), &services->clock, kAccountsCloseLimit,
                            std::move(done)),
          "closing");
  });
  startup::mark("attached");
  return 0;
}

int start(const AppStartHooks& hooks) {
  const CommandLine line = parseCommandLine(hooks.arguments);
  const Shown shown;
  if (std::optional<int> ended = claimProfile(line, shown)) return *ended;
  startup::mark("app-entry");
  Completion<void> firstFrame;
  std::vector<Override> overrides;
  std::shared_ptr<ProcessServices> services =
      openProfile(hooks.secureStore, firstFrame.future(), prepareWhileReading(shown.root), overrides);
  std::shared_ptr<calls::CallService> callService = makeCallService(shown, hooks);
  const ComposedServices composed = composeServices(callService);
  for (Override& one : composed.overrides()) overrides.push_back(std::move(one));
  startup::mark("screens");
  VelqApp* root = buildWindow(shown, callService, services, std::move(overrides), hooks.overrides);
  composed.installPlatform(root->scope()->services(), root);
  return run(root, shown, line, std::move(services), std::move(firstFrame));
}

}  // namespace

int norvel::runNorvelApp(const AppStartHooks& hooks) {
  try {
    PushService::instance().startUp();
    return CrashReporting::run([&hooks] { return start(hooks); });
  } catch (...) {
    reportUnhandled(std::current_exception(), "start-up");
    return 1;
  }
}

int norvel_app_main(int argc, const char* const* argv) {
  norvel::AppStartHooks hooks;
  for (int i = 0; i < argc && argv != nullptr; ++i) {
    if (argv[i] != nullptr) hooks.arguments.emplace_back(argv[i]);
  }
  return norvel::runNorvelApp(hooks);
}
