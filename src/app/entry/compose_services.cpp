#include "app/entry/compose_services.h"

#include "app/core/async/task_helpers.h"
#include "app/features/admin/admin_destinations.h"
#include "app/features/boosts/boost_destinations.h"
#include "app/features/boosts/giveaway_card.h"
#include "app/features/business/business_destinations.h"
#include "app/features/business_tools/business_bot_screen.h"
#include "app/features/business_tools/business_chat_links_screen.h"
#include "app/features/business_tools/business_tools_destinations.h"
#include "app/features/calls/calls_destinations.h"
#include "app/features/calls/group_call_message_view.h"
#include "app/features/calls/video_chat_bar.h"
#include "app/features/chat/chat_action_bar.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/forward_picker_screen.h"
#include "app/features/chat/paid_reaction_sheet.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/contacts/new_chat_forms.h"
#include "app/features/folders/folder_destinations.h"
#include "app/features/gifts/gift_destinations.h"
#include "app/features/gifts/gift_purchase_offer_card.h"
#include "app/features/home/open_chat.h"
#include "app/features/hub/hub_destinations.h"
#include "app/features/instant_view/instant_view_screen.h"
#include "app/features/links/link_opener.h"
#include "app/features/links/link_router.h"
#include "app/features/market/market_destinations.h"
#include "app/features/market/owner_destinations.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/payments/payment_services.h"
#include "app/features/premium/premium_destinations.h"
#include "app/features/profile/profile_actions.h"
#include "app/features/profile/profile_destinations.h"
#include "app/features/profile/profile_media.h"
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
#include "app/routes/home.h"
#include "app/state/session/autosave.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/portal_share.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/ui_theme.h"

#include <QObject>

namespace norvel {

namespace {

// Every route of the program, each registered once by the area that owns it (a second
// registration of a name throws), so the order below is only for reading.
std::shared_ptr<const DestinationTable> composeDestinations() {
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
  addGiftDestinations(*destinations);
  addChatDestinations(*destinations);
  // The chat bar's menu, and its call button for the people of private chats.
  addChatMenuDestinations(*destinations);
  addProfileDestinations(*destinations);
  addAdminDestinations(*destinations);
  // The hub's boosts, revenue and affiliate pages, the settings' boost flows.
  addBoostDestinations(*destinations);
  // The hub's business home and banners and the profile-sharing question.
  addBusinessDestinations(*destinations);
  // The marketplace's pages.
  addMarketDestinations(*destinations);
  // The owner's shop, its editors and its warehouse.
  addOwnerShopDestinations(*destinations);
  addStickerDestinations(*destinations);
  addNewChatDestinations(*destinations);
  // The contacts list, its tab, its pickers and the compose button's page.
  addContactsDestinations(*destinations);
  addInstantViewDestinations(*destinations);
  // The search page of both home headers.
  addSearchDestinations(*destinations);
  // The stories bar and stack in the home's boxes of those names.
  addStoryDestinations(*destinations);
  addHubDestinations(*destinations);
  // The calls history of the drawer.
  addCallDestinations(*destinations);
  // The moderation panel that the settings' version line and the drawer open.
  addServerAdminDestinations(*destinations);
  return destinations;
}

// Chat bubbles draw rich messages with the page renderer, conference-call messages, giveaways and
// offers to buy an upgraded gift as cards (with their decision buttons).
std::shared_ptr<const ContentViews> composeContentViews() {
  auto views = std::make_shared<ContentViews>();
  addRichMessageViews(*views);
  addGroupCallMessageViews(*views);
  addGiveawayViews(*views);
  addGiftOfferViews(*views);
  return views;
}

// A mention in a text opens its chat the way every other chat is opened.
FormattedTextServices composeFormattedText() {
  FormattedTextServices services = defaultFormattedTextServices();
  services.openChat = [](QWidget* from, std::int64_t chatId) { openChat(from, ChatId(chatId)); };
  services.openLink = openLinkFrom;
  // A tapped phone number or e-mail address is the user's choice to call or write.
  services.openAddress = [](QWidget* from, const QUrl& address) {
    openOutsideFrom(from, address, OutsideOpen{.dialChosen = true});
  };
  services.openUsernameChat = openUsernameFrom;
  addPaymentTextServices(services);
  // A hashtag or cashtag opens the account-wide search with the tag, its sign included.
  services.openSearch = [](QWidget* from, const QString& tag) {
    spawn(open(from, routes::home::Search{tag}), "tag search");
  };
  // Code is copied to the system clipboard.
  services.copyText = [](QWidget* from, const QString& text) { copyText(from, text); };
  return services;
}

// Sticker-set links open the set's sheet; mini-app links, buttons and guard bots the mini-app.
LinkServices composeLinks() {
  LinkServices services = defaultLinkServices();
  // An address the router or the opener let through goes to the desktop.
  services.launch = launchOnDesktop;
  // Share and message-draft links put their text into a chat chosen in the forward picker.
  services.pickChat = pickOneChat;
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
}

// The empty private chat's card greets with a sticker when TDLib has one.
ChatSlots composeChatSlots() {
  ChatSlots slots;
  // The action bar over the messages and the bar of a bot's pending message over the field.
  addChatBarSlots(slots);
  // The bar of the chat's video chat, and the chat menu's start of one.
  addVideoChatSlots(slots);
  // The connected business bot's strip over a chat it manages.
  slots.businessBotBar = [](ProviderContainer& container, ChatId chatId, QWidget* parent) -> QWidget* {
    return new BusinessBotBar(container, chatId.value(), parent);
  };
  slots.greetingSticker = [](ProviderContainer& container, ChatId chatId, QWidget* fallback,
                             QWidget* parent) -> QWidget* {
    return new GreetingStickerCard(container, chatId.value(), fallback, parent);
  };
  // The message menu puts an audio on the own profile or takes it off.
  slots.isProfileAudio = isProfileAudio;
  slots.toggleProfileAudio = toggleProfileAudio;
  return slots;
}

}  // namespace

ComposedServices composeServices(std::shared_ptr<CallService> calls, QDBusConnection bus) {
  ComposedServices composed;
  composed.destinations = composeDestinations();
  composed.contentViews = composeContentViews();
  composed.formattedText = composeFormattedText();
  composed.links = composeLinks();
  composed.chatSlots = composeChatSlots();
  // A tap on a bubble's paid reaction chip opens the paid reaction sheet.
  composed.paidReaction = [](QWidget* from, std::shared_ptr<TelegramAccount> account,
                             std::shared_ptr<const td_api::Message> message) {
    spawn(sendPaidReaction(from, std::move(account), std::move(message)), "paid reaction");
  };
  // The chat's bubble fonts load while the home is idle, not in front of the first chat.
  composed.homeIdleWork = [](QWidget* shell) { prepareBubbleFonts(themeOf(shell)); };
  // The signed-in user's shared profile follows their changes while sharing is on.
  composed.sharedProfileSync = businessProfileSync();
  // The session services of the program: programSessionServices, the gallery auto-save
  // through the gallery of the desktop and the process's call service.
  composed.sessionServices = [calls = std::move(calls)](Ref& ref) {
    auto services = programSessionServices(ref);
    services->autoSaveToGallery = [](TelegramAccount& account, td_api::TdObjectPtr message, QStringList kinds) {
      return autoSaveToGallery(account, std::move(message), std::move(kinds), gallerySaverOf(nullptr));
    };
    services->calls = calls;
    return services;
  };
  composed.share = desktopShareOn(std::move(bus));
  return composed;
}

void ComposedServices::installPlatform(PlatformServices& services, QObject* window) const {
  services.handoff.share = share.get();
  // The window's services point into the share: it goes with the window.
  QObject::connect(window, &QObject::destroyed, window, [kept = share] {});
}

std::vector<Override> ComposedServices::overrides() const {
  return {
      destinationTableProvider.overrideWithValue(destinations),
      contentViewsProvider.overrideWithValue(contentViews),
      formattedTextServicesProvider.overrideWithValue(formattedText),
      linkServicesProvider.overrideWithValue(links),
      chatSlotsProvider.overrideWithValue(chatSlots),
      paidReactionProvider.overrideWithValue(paidReaction),
      homeIdleWorkProvider.overrideWithValue(homeIdleWork),
      sharedProfileSyncProvider.overrideWithValue(sharedProfileSync),
      sessionServicesProvider.overrideWith(sessionServices),
  };
}

}  // namespace norvel
