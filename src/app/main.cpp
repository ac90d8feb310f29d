#include "app/account_slot_files.h"
#include "app/app_entry.h"
#include "app/auth_gate.h"
#include "app/clean_close.h"
#include "app/core/async/clock.h"
#include "app/core/async/completion.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/crash_reporting.h"
#include "app/core/instance_channel.h"
#include "app/core/keychain_secure_store.h"
#include "app/core/push.h"
#include "app/core/recording/recording_files.h"
#include "app/features/admin/admin_destinations.h"
#include "app/features/auth/auth_screens.h"
#include "app/features/boosts/boost_destinations.h"
#include "app/features/business/business_destinations.h"
#include "app/features/business_tools/business_bot_screen.h"
#include "app/features/business_tools/business_chat_links_screen.h"
#include "app/features/business_tools/business_tools_destinations.h"
#include "app/features/calls/call_screen.h"
#include "app/features/calls/calls_destinations.h"
#include "app/features/calls/group_call_message_view.h"
#include "app/features/calls/video_chat_bar.h"
#include "app/features/chat/chat_action_bar.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/chat_slots.h"
#include "app/features/chat/paid_reaction_sheet.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/contacts/new_chat_forms.h"
#include "app/features/folders/folder_destinations.h"
#include "app/features/gifts/gift_destinations.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_screen.h"
#include "app/features/home/home_shell.h"
#include "app/features/home/open_chat.h"
#include "app/features/hub/hub_destinations.h"
#include "app/features/instant_view/instant_view_screen.h"
#include "app/features/links/incoming_links.h"
#include "app/features/links/link_router.h"
#include "app/features/links/link_services.h"
#include "app/features/lock/app_lock_gate.h"
#include "app/features/market/market_destinations.h"
#include "app/features/market/owner_destinations.h"
#include "app/features/messages/bubble_providers.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/payments/payment_services.h"
#include "app/features/premium/premium_destinations.h"
#include "app/features/profile/profile_actions.h"
#include "app/features/profile/profile_destinations.h"
#include "app/features/rich/rich_message_view.h"
#include "app/features/search/search_screen.h"
#include "app/features/server_admin/admin_panel_screen.h"
#include "app/features/services/external_login_link.h"
#include "app/features/services/service_destinations.h"
#include "app/features/settings/appearance_destinations.h"
#include "app/features/settings/edit_profile_screen.h"
#include "app/features/settings/language_screen.h"
#include "app/features/settings/norvel_tools.h"
#include "app/features/settings/privacy_destinations.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/storage_destinations.h"
#include "app/features/stickers/greeting_sticker_card.h"
#include "app/features/stickers/sticker_destinations.h"
#include "app/features/stories/stories_destinations.h"
#include "app/features/webapp/web_app_flows.h"
#include "app/session_scope.h"
#include "app/startup_trace.h"
#include "app/state/account_slots.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/calls/call_service.h"
#include "app/state/formatting/session_services.h"
#include "app/state/history/journals.h"
#include "app/state/network_credentials.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/autosave.h"
#include "app/state/stream/td_stream_server.h"
#include "app/velq_app.h"
#include "app/widgets/destinations.h"
#include "app/widgets/formatted_text_view.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/ui_theme.h"
#include "engine/engine.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace {

using namespace norvel;

// The session services of the program: programSessionServices, the gallery auto-save
// through the gallery of the desktop and the process's call service.
std::shared_ptr<SessionServices> mainSessionServices(Ref& ref, std::shared_ptr<CallService> calls) {
  auto services = programSessionServices(ref);
  services->autoSaveToGallery = [](TelegramAccount& account, td_api::TdObjectPtr message, QStringList kinds) {
    return autoSaveToGallery(account, std::move(message), std::move(kinds), gallerySaverOf(nullptr));
  };
  services->calls = std::move(calls);
  return services;
}

// The process-wide services: made once here, handed to the holders as overrides, and kept by
// the root view and by the close handler, which outlives it.
struct ProcessServices {
  explicit ProcessServices(std::shared_ptr<SecureStore> store)
      : secureStore(store ? std::move(store) : std::make_shared<KeychainSecureStore>()) {}
  SystemClock clock;
  // One secure store for the process: the credentials, the slots' database keys and the
  // maker's server tokens.
  std::shared_ptr<SecureStore> secureStore;
  std::shared_ptr<VelqApi> api = std::make_shared<VelqApi>(*secureStore, clock);
  // The loopback server the media player streams TDLib files through, bound on first use. It
  // times its requests on a clock of its own, so a server still serving can outlive the rest.
  std::unique_ptr<TdStreamServer> streamServer = std::make_unique<TdStreamServer>();

  ProcessServices() = default;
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

QCoro::Task<std::optional<TelegramCredentials>> loadAfter(Future<void> firstFrame, CredentialsLoad load) {
  co_await firstFrame;
  startup::mark("keychain-read");
  auto reading = load();
  std::optional<TelegramCredentials> credentials = co_await reading;
  startup::mark("keychain-read-done");
  co_return credentials;
}

// The keychain library loads its Secret Service backend (libsecret with GIO) at its first job,
// on the UI thread, which put that load in front of the first frame. The credentials are read
// once the root view (the splash) is on the screen; the splash shows until they are there.
std::shared_ptr<CredentialsStore> readAfter(Future<void> firstFrame, std::shared_ptr<CredentialsStore> store) {
  auto out = std::make_shared<CredentialsStore>(*store);
  out->load = [firstFrame, load = store->load] { return loadAfter(firstFrame, load); };
  return out;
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

int start(const AppStartHooks& hooks) {
  // One program per profile: a second start shows the running one, hands it its link if it
  // was given one, and ends.
  const QString profile = profileFolder();
  QStringList arguments;
  for (const std::string& argument : hooks.arguments) arguments.append(QString::fromStdString(argument));
  const std::optional<QString> link = IncomingLinks::fromArguments(arguments);
  QJsonObject request{{QStringLiteral("command"), QStringLiteral("activate")}};
  if (link) request = {{QStringLiteral("command"), QStringLiteral("open_link")}, {QStringLiteral("link"), *link}};
  if (InstanceChannel::handOver(profile, request)) return kNorvelAppHandedOver;
  auto shown = std::make_shared<QPointer<QWidget>>();
  // Links from outside wait here until someone is signed in and the app lock is open.
  auto incoming = std::make_shared<QPointer<IncomingLinks>>(new IncomingLinks);
  QString channelError;
  bool heldElsewhere = false;
  std::unique_ptr<InstanceChannel> channel = InstanceChannel::listen(
      profile,
      [shown, incoming](const QJsonObject& asked) {
        if (asked.value(QStringLiteral("command")).toString() == QStringLiteral("open_link")) {
          if (!*incoming) return false;
          const bool taken = (*incoming)->offer(asked.value(QStringLiteral("link")).toString());
          raiseFor(*shown, QJsonObject{{QStringLiteral("command"), QStringLiteral("activate")}});
          return taken;
        }
        return raiseFor(*shown, asked);
      },
      &channelError, &heldElsewhere);
  if (!channel && heldElsewhere) {
    // Another program holds this profile: it may be starting, or too busy to have answered at
    // once. It is given time to take the request; this one never opens the same data beside it.
    delete incoming->data();
    if (handOverWithin(profile, request, kHandOverPatience)) return kNorvelAppHandedOver;
    std::fprintf(stderr, "NORVEL is already running on this profile and did not answer; not starting a second one.\n");
    return kNorvelAppProfileBusy;
  }
  if (!channel) {
    // The socket could not be made (no runtime folder to put it in): the program runs without
    // a channel, as the only one it knows of.
    debugLog("instance channel unavailable: " + channelError.toStdString());
  } else {
    channel.release()->setParent(QCoreApplication::instance());
  }

  // 1. The UI binding is the QApplication the host created. 2. Qt's locale data covers every
  // locale already, so the formatters need nothing loaded. 3. The preference store, opened
  // before the first screen. 4. The push service has no start-up step on this platform.
  // 5. Crash reporting is off unless enabled at build time; nothing runs it here.
  startup::mark("app-entry");
  auto preferences = openPreferences();
  startup::mark("preferences");
  // Voice notes whose send never completed (the program ended before the upload did).
  removeOldRecordings(recordingsFolder(), kRecordingKeepTime, QDateTime::currentDateTime());
  auto services = std::make_shared<ProcessServices>(hooks.secureStore);
  Clock& clock = services->clock;
  const std::shared_ptr<SecureStore>& secureStore = services->secureStore;
  startup::mark("secure-store");
  Completion<void> firstFrame;
  VelqApp::Options options;
  options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(preferences));
  options.overrides.push_back(clockProvider.overrideWithValue(&clock));
  options.overrides.push_back(shellSettingsProvider.overrideWith(shellSettingsFrom));
  options.overrides.push_back(velqApiProvider.overrideWithValue(services->api));
  options.overrides.push_back(streamServerProvider.overrideWithValue(services->streamServer.get()));
  options.overrides.push_back(credentialsStoreProvider.overrideWithValue(
      readAfter(firstFrame.future(), AppConfig::credentialsStore(secureStore))));
  options.overrides.push_back(slotFilesProvider.overrideWithValue(accountSlotFiles(secureStore.get())));
  // The active slot's account: TelegramAccount on the same secure store and clock.
  AccountEnvironment environment;
  environment.secureStore = secureStore.get();
  environment.clock = &clock;
  installJournals(environment);
  startup::mark("journals");
  options.overrides.push_back(accountStarterProvider.overrideWithValue(accountStarter(environment)));
  options.overrides.push_back(secureStoreProvider.overrideWithValue(secureStore));
  // The one call service of the process, on the machine's microphone and cameras. A desktop
  // cannot vibrate: an incoming call asks the window manager for attention instead.
  auto callService = std::make_shared<calls::CallService>(calls::CallService::Options{
      .ringer = std::make_shared<calls::SoundRinger>([shown] {
        if (*shown) QApplication::alert((*shown)->window());
      })});
  options.overrides.push_back(sessionServicesProvider.overrideWith(
      [callService](Ref& ref) { return mainSessionServices(ref, callService); }));
  options.lockGate = [](QWidget* child, ProviderContainer& container, Clock& clock) -> QWidget* {
    return new AppLockGate(child, container, clock);
  };
  options.overrides.push_back(accountSlotsProvider.overrideWithNotifier<StoredAccountSlotsNotifier>(
      [] { return std::make_unique<StoredAccountSlotsNotifier>(); }));
  // The session view of a signed-in slot around its home shell, on the root view's container.
  options.screens = signInScreens();
  options.screens.session = [shown, incoming, callService](ProviderContainer& container, int slot) -> QWidget* {
    SessionScope::Options session;
    // The page of the current call, over the process's call service that owns its session.
    session.callScreen = [&container, callService](const std::shared_ptr<CallSessionRef>& call) -> QWidget* {
      if (auto one = std::dynamic_pointer_cast<calls::CallSession>(call)) {
        return new CallScreen(container, std::move(one), callService.get());
      }
      return plainTextPage(QStringLiteral("CallScreen"));
    };
    // A chat of a notification: into the pane of the wide home, else over the home.
    session.openChat = [shown](std::int64_t chatId) {
      QWidget* context = chatPaneNavigatorKey.navigator();
      if (context == nullptr && *shown) context = (*shown)->findChild<HomeShell*>();
      if (context != nullptr) openChat(context, chatId);
    };
    auto* home = new HomeShell(container);
    if (*incoming) (*incoming)->setHome(home);
    return new SessionScope(container, slot, home, std::move(session));
  };
  // The home's playback bar follows the root view's one player, made on first use (the home
  // exists only once the root view does).
  options.overrides.push_back(homePlaybackProvider.overrideWith([shown](Ref&) -> Playback* {
    auto* root = dynamic_cast<VelqApp*>(shown->data());
    return root != nullptr ? &root->playback() : nullptr;
  }));
  // Escape: the chat pane of the wide home, then the narrow home's first tab.
  options.chatPane.navigator = [] { return chatPaneNavigatorKey.navigator(); };
  options.chatPane.closeChat = [](QWidget* inPane) { closeChat(inPane); };
  options.chatPane.backHome = [shown] {
    if (HomeShell* shell = *shown ? (*shown)->findChild<HomeShell*>() : nullptr) shell->back();
  };
  // A mention in a text opens its chat the way every other chat is opened.
  options.overrides.push_back(formattedTextServicesProvider.overrideWith([](Ref&) {
    FormattedTextServices services = defaultFormattedTextServices();
    services.openChat = [](QWidget* from, std::int64_t chatId) { openChat(from, chatId); };
    services.openLink = openLinkFrom;
    services.openUsernameChat = openUsernameFrom;
    addPaymentTextServices(services);
    return services;
  }));
  // Sticker-set links open the set's sheet; mini-app links, buttons and guard bots the mini-app.
  options.overrides.push_back(linkServicesProvider.overrideWith([](Ref&) {
    LinkServices services = defaultLinkServices();
    addStickerLinkServices(services);
    addWebAppLinkServices(services);
    // Language pack links ask to install the pack.
    addLanguageLinkServices(services);
    // A join refused for too many chats offers the inactive ones to leave.
    services.showInactiveChats = showInactiveChats;
    // Web links go past the network's login-link check first.
    addLoginLinkServices(services);
    // Premium gift-code links are redeemed after a confirmation.
    addPremiumLinkServices(services);
    // Boost links open the chat's boost sheet; affiliate-program links the program's chat.
    addBoostLinkServices(services);
    // Business chat links name the chat and the text to prepare in its field.
    services.businessChatLink = businessChatLinkTarget;
    return services;
  }));
  // The empty private chat's card greets with a sticker when TDLib has one.
  options.overrides.push_back(chatSlotsProvider.overrideWith([](Ref&) {
    ChatSlots slots;
    // The bar's chat menu, and its call button for the people of private chats.
    addChatMenuSlots(slots);
    // The action bar over the messages and the bar of a bot's pending message over the field.
    addChatBarSlots(slots);
    // The bar of the chat's video chat, and the chat menu's start of one.
    addVideoChatSlots(slots);
    // The connected business bot's strip over a chat it manages.
    slots.businessBotBar = [](ProviderContainer& container, std::int64_t chatId, QWidget* parent) -> QWidget* {
      return new BusinessBotBar(container, chatId, parent);
    };
    slots.greetingSticker = [](ProviderContainer& container, std::int64_t chatId, QWidget* fallback,
                               QWidget* parent) -> QWidget* {
      return new GreetingStickerCard(container, chatId, fallback, parent);
    };
    return slots;
  }));
  // A tap on a bubble's paid reaction chip opens the paid reaction sheet.
  options.overrides.push_back(paidReactionProvider.overrideWithValue(PaidReactionHook(
      [](QWidget* from, std::shared_ptr<TelegramAccount> account, std::shared_ptr<const td_api::Message> message) {
        spawn(sendPaidReaction(from, std::move(account), std::move(message)), "paid reaction");
      })));
  // The chat's bubble fonts load while the home is idle, not in front of the first chat.
  options.overrides.push_back(homeIdleWorkProvider.overrideWithValue(
      HomeIdleWork([](QWidget* shell) { prepareBubbleFonts(themeOf(shell)); })));
  // The signed-in user's shared profile follows their changes while sharing is on.
  options.overrides.push_back(sharedProfileSyncProvider.overrideWithValue(businessProfileSync()));
  // Every screen opened by name, from the features that register them.
  auto destinations = std::make_shared<DestinationTable>();
  addHomeDestinations(*destinations);
  addBusinessToolsDestinations(*destinations);
  addSettingsDestinations(*destinations);
  // The terms-of-service prompt above the chat list and the question to the support chat.
  addServiceDestinations(*destinations);
  // The premium and stars pages of the settings home.
  addPremiumDestinations(*destinations);
  addLanguageDestinations(*destinations);
  addEditProfileDestinations(*destinations);
  addPrivacyDestinations(*destinations);
  addToolDestinations(*destinations);
  addAppearanceDestinations(*destinations);
  addStorageDestinations(*destinations);
  addFolderDestinations(*destinations);
  // The own gifts take over the settings home's placeholder page.
  addGiftDestinations(*destinations);
  addChatDestinations(*destinations);
  addProfileDestinations(*destinations);
  addAdminDestinations(*destinations);
  // The hub's boosts, revenue and affiliate pages, the settings' boost flows, giveaway bubbles.
  addBoostDestinations(*destinations);
  // The marketplace's screens, the hub's banners and the profile-sharing question.
  addBusinessDestinations(*destinations);
  // The marketplace's pages take over the business area's titled stand-ins.
  addMarketDestinations(*destinations);
  // The owner's shop, its editors and its warehouse take over the business home's titled pages.
  addOwnerShopDestinations(*destinations);
  addStickerDestinations(*destinations);
  addNewChatDestinations(*destinations);
  // After the forms: the contacts list takes over the compose button's page.
  addContactsDestinations(*destinations);
  addInstantViewDestinations(*destinations);
  // Chat bubbles draw rich messages with the page renderer.
  installRichMessageViews();
  // The search page of both home headers.
  addSearchDestinations(*destinations);
  // The stories bar and stack in the home's boxes of those names.
  addStoryDestinations(*destinations);
  addHubDestinations(*destinations);
  // The calls history of the drawer; chat bubbles draw conference-call messages as cards.
  addCallDestinations(*destinations);
  installGroupCallMessageViews();
  // The moderation panel that the settings' version line and the drawer open.
  addServerAdminDestinations(*destinations);
  options.overrides.push_back(
      destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(std::move(destinations))));
  options.services = services;
  startup::mark("screens");
  startup::watchScreens();
  for (const Override& extra : hooks.overrides) options.overrides.push_back(extra);
  auto* root = new VelqApp(std::move(options), clock);
  startup::mark("root-view");
  startup::afterFirstFrame(root, [firstFrame]() mutable {
    startup::mark("first-frame");
    firstFrame.complete();
  });
  *shown = root;
  if (*incoming) {
    (*incoming)->setParent(root);
    (*incoming)->followLock(root->container());
    if (link) (*incoming)->offer(*link);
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
                                 services](std::function<void()> done) {
    spawn(closeAccountsThen(view, locks, &services->clock, kAccountsCloseLimit, std::move(done)), "closing");
  });
  startup::mark("attached");
  return 0;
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
