#include "app/entry/compose_services.h"
#include "app/state/settings_notifier.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvel {
namespace {

// The names of a hook table's members that are still what `defaults` holds for them (the same
// function object type: the default's own lambda) or empty.
template <typename Table>
struct Hook {
  const char* name;
  // Whether `table`'s hook is the one of `defaults`, or empty.
  std::function<bool(const Table& table, const Table& defaults)> unset;
};

template <typename Table, typename Function>
Hook<Table> hook(const char* name, Function Table::*member) {
  return {name, [member](const Table& table, const Table& defaults) {
            const auto& installed = table.*member;
            return !installed || installed.target_type() == (defaults.*member).target_type();
          }};
}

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
  QTemporaryDir dir;
  std::unique_ptr<ProviderContainer> container;

  explicit Installed(const ComposedServices& composed) {
    std::vector<Override> overrides = composed.overrides();
    overrides.push_back(sharedPreferencesProvider.overrideWithValue(Preferences::open(dir.filePath("prefs.json"))));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
  }
};

TEST(ComposeServices, EveryAreasScreensAreInTheDestinationTable) {
  const ComposedServices composed = composeServices(nullptr);
  ASSERT_NE(composed.destinations, nullptr);
  // Names that several areas register: the home, settings, business tools, administration,
  // folders, gifts, calls, search and the server's moderation panel.
  for (const char* name : {"settings.main", "settings.passcode", "business_tools.settings", "admin.members",
                           "folders.edit", "gifts.craft", "calls.video_chat", "search.stories_by_tag",
                           "business.shops", "hub.banners"}) {
    const Destination* destination = composed.destinations->find(QString::fromLatin1(name));
    ASSERT_NE(destination, nullptr) << name;
    EXPECT_TRUE(destination->build || destination->run) << name;
  }
}

TEST(ComposeServices, TheTablesAreTheProgramsNotTheDefaults) {
  const ComposedServices composed = composeServices(nullptr);
  // The hooks left on their defaults: the system hand-off of addresses and the clipboard, whose
  // defaults are the program's behaviour, and two whose default only logs (the search of a
  // tapped hashtag or cashtag, the chat picker of a message draft link). Every other hook is
  // an area's; a text's phone numbers and mail addresses go to the link opener.
  EXPECT_EQ(unsetHooks(composed.formattedText, defaultFormattedTextServices(), kTextHooks),
            (std::vector<std::string>{"openSearch", "copyText"}));
  EXPECT_EQ(unsetHooks(composed.links, defaultLinkServices(), kLinkHooks),
            (std::vector<std::string>{"launch", "pickChat"}));
  EXPECT_TRUE(composed.chatSlots.businessBotBar);
  EXPECT_TRUE(composed.chatSlots.greetingSticker);
  EXPECT_TRUE(composed.paidReaction);
  EXPECT_TRUE(composed.homeIdleWork);
  EXPECT_TRUE(composed.sharedProfileSync);
  EXPECT_TRUE(composed.sessionServices);
}

TEST(ComposeServices, TheOverridesPutEachTableOnItsProvider) {
  const auto calls = std::make_shared<Calls>();
  const ComposedServices composed = composeServices(calls);
  Installed installed(composed);
  ProviderContainer& container = *installed.container;
  EXPECT_EQ(container.read(destinationTableProvider), composed.destinations);
  EXPECT_EQ(container.read(formattedTextServicesProvider).openChat.target_type(),
            composed.formattedText.openChat.target_type());
  EXPECT_EQ(container.read(linkServicesProvider).businessChatLink.target_type(),
            composed.links.businessChatLink.target_type());
  EXPECT_TRUE(container.read(chatSlotsProvider).greetingSticker);
  EXPECT_TRUE(container.read(paidReactionProvider));
  EXPECT_TRUE(container.read(homeIdleWorkProvider));
  const std::shared_ptr<SessionServices> session = container.read(sessionServicesProvider);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->calls, calls);
  EXPECT_TRUE(session->autoSaveToGallery);
}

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

}  // namespace
}  // namespace norvel
