/*
 * Checks that the program's composition step connects the areas to one another: screens to the
 * destination table, functions to the hook tables, makers to the message contents, and services to
 * the session. composeServices gathers all this into one value, whose overrides go into a provider
 * container, where the tests read it back as widgets would. What belongs to a window is installed
 * separately with installPlatform, and the last test follows a share from there to the clipboard
 * and to a portal double on a private bus.
 */
#include "app/entry/compose_services.h"

#include "app/core/async/clock.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "support/desktop_portal_double.h"
#include "support/private_bus.h"
#include "tdlib_ex/td_api.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace norvel {
namespace {

// The names of a hook table's members that are still what `defaults` holds for them (the same
// function object type: the default's own lambda) or empty.
template <typename Table>
struct Hook {
  // Shown when a check fails. It is typed by hand, so it has to be kept equal to the member it
  // stands for.
  const char* name;
  // Whether `table`'s hook is the one of `defaults`, or empty.
  std::function<bool(const Table& table, const Table& defaults)> unset;
};

// Both the table type and the function type are deduced from the member pointer, so one helper
// serves hooks of different signatures. Each lambda expression has a type of its own, so equal
// target types mean the default is still there. Plain function pointers of one signature share a
// type, though, and would be taken for the default.
template <typename Table, typename Function>
Hook<Table> hook(const char* name, Function Table::*member) {
  return {name, [member](const Table& table, const Table& defaults) {
            // Emptiness has to be tested separately: an empty function reports the type void,
            // which differs from a default's lambda and would pass as installed.
            const auto& installed = table.*member;
            return !installed || installed.target_type() == (defaults.*member).target_type();
          }};
}

// Collects the names instead of stopping at the first, so that comparing the result with an empty
// list prints all the hooks left unset at once.
template <typename Table>
std::vector<std::string> unsetHooks(const Table& table, const Table& defaults, const std::vector<Hook<Table>>& hooks) {
  std::vector<std::string> names;
  for (const Hook<Table>& one : hooks) {
    if (one.unset(table, defaults)) names.emplace_back(one.name);
  }
  return names;
}

// Every member of FormattedTextServices and LinkServices.
const std::vector<Hook<FormattedTextServices>> kTextHooks = {
    hook("openLink", &FormattedTextServices::openLink),
    hook("openUsernameChat", &FormattedTextServices::openUsernameChat),
    hook("showBankCardInfo", &FormattedTextServices::showBankCardInfo),
    hook("openSearch", &FormattedTextServices::openSearch),
    hook("openChat", &FormattedTextServices::openChat),
    hook("openAddress", &FormattedTextServices::openAddress),
    hook("copyText", &FormattedTextServices::copyText),
};
// Nothing ties these lists to the structs: a member added to a table goes unchecked until it gets
// a row here.
const std::vector<Hook<LinkServices>> kLinkHooks = {
    hook("launch", &LinkServices::launch),
    hook("openExternalLoginLink", &LinkServices::openExternalLoginLink),
    hook("applyGiftCode", &LinkServices::applyGiftCode),
    hook("boostLinkChat", &LinkServices::boostLinkChat),
    hook("showBoostSheet", &LinkServices::showBoostSheet),
    hook("openAffiliateLink", &LinkServices::openAffiliateLink),
    hook("businessChatLink", &LinkServices::businessChatLink),
    hook("showStickerSetSheet", &LinkServices::showStickerSetSheet),
    hook("openWebAppLink", &LinkServices::openWebAppLink),
    hook("installLanguagePack", &LinkServices::installLanguagePack),
    hook("pickChat", &LinkServices::pickChat),
    hook("openGuardBotWebApp", &LinkServices::openGuardBotWebApp),
    hook("showInactiveChats", &LinkServices::showInactiveChats),
    hook("openInlineWebApp", &LinkServices::openInlineWebApp),
    hook("openKeyboardWebApp", &LinkServices::openKeyboardWebApp),
};

// A call service that calls nothing, told apart by its address.
class Calls final : public CallService {};

// A container holding what the program installs, as the root view's does (no account).
struct Installed {
  // Declared before the container so that the directory, which holds the preferences file, is
  // removed only after the container is gone.
  QTemporaryDir dir;
  std::unique_ptr<ProviderContainer> container;

  explicit Installed(const ComposedServices& composed) {
    // The composition's overrides do not bring the preferences along, so they are added here, kept
    // in a file in the temporary directory. The list must be complete before the container is made
    // from it.
    std::vector<Override> overrides = composed.overrides();
    overrides.push_back(sharedPreferencesProvider.overrideWithValue(Preferences::open(dir.filePath("prefs.json"))));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
  }
};

TEST(ComposeServices, EveryAreasScreensAreInTheDestinationTable) {
  // The table does not depend on a call service, so null is enough here.
  const ComposedServices composed = composeServices(nullptr);
  ASSERT_NE(composed.destinations, nullptr);
  // Names that several areas register: the home, settings, business tools, administration,
  // folders, gifts, calls, search and the server's moderation panel.
  for (const char* name : {"settings.main", "settings.passcode", "business_tools.settings", "admin.members",
                           "folders.edit", "gifts.craft", "calls.video_chat", "search.stories_by_tag", "business.shops",
                           "hub.banners", "chat.menu", "chat.call_options", "home.open_chat"}) {
    // A name that no area registered gives null, and the assertion ends the test before the
    // pointer is used.
    const auto* destination = composed.destinations->find(QString::fromLatin1(name));
    ASSERT_NE(destination, nullptr) << name;
    // A destination either builds a screen or runs an action, so one of the two is enough; an
    // entry with neither would be found by name and then do nothing.
    EXPECT_TRUE(destination->build || destination->run) << name;
  }
}

// Goes through the composition piece by piece: hook tables that have working defaults are compared
// with them, while slots and single hooks, empty by default, need only be filled. The session
// services exist only once a container builds them, so they come last.
TEST(ComposeServices, TheTablesAreTheProgramsNotTheDefaults) {
  const auto calls = std::make_shared<Calls>();
  const ComposedServices composed = composeServices(calls);
  // Every hook is an area's: none is left on its default (which logs, or does the plain thing
  // without the program's checks) or empty.
  EXPECT_EQ(unsetHooks(composed.formattedText, defaultFormattedTextServices(), kTextHooks), std::vector<std::string>{});
  EXPECT_EQ(unsetHooks(composed.links, defaultLinkServices(), kLinkHooks), std::vector<std::string>{});
  // The chat screen's slots and the single hooks have empty defaults.
  const std::vector<std::pair<const char*, bool>> filled = {
      {"chatSlots.videoChatBar", static_cast<bool>(composed.chatSlots.videoChatBar)},
      {"chatSlots.actionBar", static_cast<bool>(composed.chatSlots.actionBar)},
      {"chatSlots.businessBotBar", static_cast<bool>(composed.chatSlots.businessBotBar)},
      {"chatSlots.pendingBotBar", static_cast<bool>(composed.chatSlots.pendingBotBar)},
      {"chatSlots.greetingSticker", static_cast<bool>(composed.chatSlots.greetingSticker)},
      {"chatSlots.isProfileAudio", static_cast<bool>(composed.chatSlots.isProfileAudio)},
      {"chatSlots.toggleProfileAudio", static_cast<bool>(composed.chatSlots.toggleProfileAudio)},
      {"paidReaction", static_cast<bool>(composed.paidReaction)},
      {"homeIdleWork", static_cast<bool>(composed.homeIdleWork)},
      {"sharedProfileSync", static_cast<bool>(composed.sharedProfileSync)},
      {"sessionServices", static_cast<bool>(composed.sessionServices)},
  };
  // Expectations rather than assertions, so that one run names every slot left empty.
  for (const auto& [name, set] : filled) EXPECT_TRUE(set) << name;
  // The bubbles draw the contents that areas above the messages own.
  ASSERT_NE(composed.contentViews, nullptr);
  // Makers are looked up by the TDLib type id of the message content. An entry can exist and still
  // hold an empty function, hence the check of both the pointer and what it points to.
  for (const auto& [name, kind] : std::vector<std::pair<const char*, std::int32_t>>{
           {"rich message", td_api::MessageRichMessage::ID},
           {"group call", td_api::MessageGroupCall::ID},
           {"giveaway", td_api::MessageGiveaway::ID},
           {"gift purchase offer", td_api::MessageUpgradedGiftPurchaseOffer::ID}}) {
    const ContentViewMaker* make = composed.contentViews->find(kind);
    EXPECT_TRUE(make != nullptr && *make) << name;
  }
  // The session services as a container builds them: every member is the program's.
  Installed installed(composed);
  const std::shared_ptr<SessionServices> session = installed.container->read(sessionServicesProvider);
  ASSERT_NE(session, nullptr);
  // The last row differs from the others: it asks not just for a call service but for the very
  // object passed to composeServices, since sharing the pointer is what makes the comparison true.
  const std::vector<std::pair<const char*, bool>> sessionHooks = {
      {"checkMessage", static_cast<bool>(session->checkMessage)},
      {"autoSaveToGallery", static_cast<bool>(session->autoSaveToGallery)},
      {"playSound", static_cast<bool>(session->playSound)},
      {"messageIdChanged", static_cast<bool>(session->messageIdChanged)},
      {"setNotificationOpen", static_cast<bool>(session->setNotificationOpen)},
      {"notifierStartUp", static_cast<bool>(session->notifierStartUp)},
      {"showNotification", static_cast<bool>(session->showNotification)},
      {"clearNotifications", static_cast<bool>(session->clearNotifications)},
      {"notificationChatRead", static_cast<bool>(session->notificationChatRead)},
      {"notificationMessagesDeleted", static_cast<bool>(session->notificationMessagesDeleted)},
      {"registerPush", static_cast<bool>(session->registerPush)},
      {"appLockEnabled", static_cast<bool>(session->appLockEnabled)},
      {"chatTitle", static_cast<bool>(session->chatTitle)},
      {"calls", session->calls == calls},
  };
  for (const auto& [name, set] : sessionHooks) EXPECT_TRUE(set) << name;
}

// The test above looks mostly at the composed value itself; this one shows that overrides()
// carries it to the providers. An override left out would leave a provider on its default while
// the composed value still looked right.
TEST(ComposeServices, TheOverridesPutEachTableOnItsProvider) {
  const auto calls = std::make_shared<Calls>();
  const ComposedServices composed = composeServices(calls);
  Installed installed(composed);
  ProviderContainer& container = *installed.container;
  EXPECT_EQ(container.read(destinationTableProvider), composed.destinations);
  // std::function has no equality between two functions, so the hooks are compared by target type.
  // Tables held by pointer, such as the destinations, can be compared directly.
  EXPECT_EQ(container.read(formattedTextServicesProvider).openChat.target_type(),
            composed.formattedText.openChat.target_type());
  EXPECT_EQ(container.read(linkServicesProvider).businessChatLink.target_type(),
            composed.links.businessChatLink.target_type());
  EXPECT_TRUE(container.read(chatSlotsProvider).greetingSticker);
  EXPECT_EQ(container.read(contentViewsProvider), composed.contentViews);
  EXPECT_TRUE(container.read(paidReactionProvider));
  EXPECT_TRUE(container.read(homeIdleWorkProvider));
  const std::shared_ptr<SessionServices> session = container.read(sessionServicesProvider);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->calls, calls);
  EXPECT_TRUE(session->autoSaveToGallery);
}

// Guards against tables or services kept in a static: each call must make its own destination
// table with the same names in it, and each container must build its own session services around
// the call service given to its composition.
TEST(ComposeServices, TwoCompositionsShareNothing) {
  const auto firstCalls = std::make_shared<Calls>();
  const auto secondCalls = std::make_shared<Calls>();
  const ComposedServices first = composeServices(firstCalls);
  const ComposedServices second = composeServices(secondCalls);
  ASSERT_NE(first.destinations, nullptr);
  ASSERT_NE(second.destinations, nullptr);
  EXPECT_NE(first.destinations, second.destinations);
  EXPECT_EQ(first.destinations->names(), second.destinations->names());
  Installed one(first);
  Installed other(second);
  EXPECT_EQ(one.container->read(sessionServicesProvider)->calls, firstCalls);
  EXPECT_EQ(other.container->read(sessionServicesProvider)->calls, secondCalls);
  EXPECT_NE(one.container->read(sessionServicesProvider), other.container->read(sessionServicesProvider));
}

// The window shares through the desktop once the composition is installed on it, so the message
// menu's "share" (offered while the window has a share) is there in the program: a file goes to
// the portal's "open with", the user choosing the application; a text goes to the clipboard
// with the toast "copied".
TEST(ComposeServices, TheWindowSharesThroughTheDesktopPortal) {
  // Everything that connects to the bus is declared after it and so is destroyed before it.
  test::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  test::DesktopPortalDouble portal(bus.connect(QStringLiteral("portal")));
  ASSERT_TRUE(portal.registered());
  // The program gets a connection of its own, so its request crosses the bus to the portal double
  // as it would between two processes.
  const ComposedServices composed = composeServices(nullptr, bus.connect(QStringLiteral("program")));
  ASSERT_NE(composed.share, nullptr);

  Installed installed(composed);
  ManualClock clock;
  // Declared after the container and the clock that its scope refers to, and after the composition
  // whose share it will use, so the window is destroyed before any of them.
  QWidget window;
  auto* scope = new AppScope(&window, *installed.container, clock);
  // The language is fixed so that the toast can be compared below with the English text of the
  // same key.
  scope->setStrings(Strings(QStringLiteral("en")));
  auto* snacks = new SnackBarHost(&window, clock);
  scope->setSnackBarHost(snacks);
  window.resize(480, 800);
  window.show();
  // The check before installing matters: without it the next expectation could not show that
  // installPlatform is what puts the share in place.
  ASSERT_EQ(scope->services().handoff.share, nullptr) << "a window of its own has no share until it is installed";
  composed.installPlatform(scope->services(), &window);
  // The window gets a plain pointer to the share while the composition goes on owning it, so the
  // composition has to live as long as the window can share.
  EXPECT_EQ(scope->services().handoff.share, composed.share.get());

  // Text is handled within the call, so the clipboard and the toast can be read on the next lines
  // without running the event loop.
  shareText(&window, QStringLiteral("words to pass on"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("words to pass on"));
  EXPECT_EQ(snacks->currentText(), Strings(QStringLiteral("en")).t(u"copied"));
  EXPECT_TRUE(portal.openCalls.empty()) << "a text never goes to the portal";

  QTemporaryDir dir;
  const QString photo = dir.filePath(QStringLiteral("lake.jpg"));
  QFile file(photo);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\xff\xd8\xff\xe0");
  // Closing writes out what is still buffered, so the file is complete on disk before it is handed
  // over.
  file.close();
  shareFile(&window, photo);
  // The request reaches the portal double over D-Bus, which needs the event loop to run. The
  // assertion also makes sure there is a call before front() is used.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.openCalls.empty(); }, 10000));
  EXPECT_EQ(portal.openCalls.front().what, photo);
  EXPECT_TRUE(portal.openCalls.front().ask) << "the user chooses the application";
}

}  // namespace
}  // namespace norvel
