#pragma once

#include "app/state/holder_container.h"

#include <QString>
#include <QVariantMap>

#include <functional>

#include "tdlib_ex/td_api_fwd.h"

class QWidget;

// The screens the home shows but other areas build: each is a destination of the program's
// table (widgets/destinations.h) with a default here, which the area that builds the screen
// replaces by adding the same name again.
//
//   pages  (a page with an app bar, its back arrow and a title): the hub, contacts and profile
//          tabs, the contacts picker of a new message, the search page;
//   pieces (a box of no size until replaced): the banners above the main list, the stories
//          bar and stack, the ghost-mode button;
//   sheets (nothing opens until registered, so a tap shows no empty panel): the drawer, the
//          folder menu, the account switcher, the profile-sharing consent, a chat's profile
//          and the folder picker of a chat's menu.
// A chat row's menu is the home's own (chat_actions_menu.h), added with the defaults.
// The chat, topics and direct-topics screens are openChat's (open_chat.h).
namespace norvel::home_destination {

inline const QString hubTab = QStringLiteral("home.hub_tab");
inline const QString contactsTab = QStringLiteral("home.contacts_tab");
inline const QString profileTab = QStringLiteral("home.profile_tab");
inline const QString newMessage = QStringLiteral("home.new_message");       // contacts, compose mode
inline const QString search = QStringLiteral("home.search");                // query
inline const QString drawer = QStringLiteral("home.drawer");
inline const QString folderMenu = QStringLiteral("home.folder_menu");       // list_key, label
inline const QString sessionBanner = QStringLiteral("home.unconfirmed_session_banner");
inline const QString suggestedActionBanner = QStringLiteral("home.suggested_action_banner");
inline const QString termsOfService = QStringLiteral("home.terms_of_service_watcher");
inline const QString storiesBar = QStringLiteral("home.stories_bar");
inline const QString storiesStack = QStringLiteral("home.stories_stack");
inline const QString ghostButton = QStringLiteral("home.ghost_button");
inline const QString accountSwitcher = QStringLiteral("home.account_switcher");
inline const QString profileSharingConsent = QStringLiteral("home.profile_sharing_consent");
inline const QString chatActions = QStringLiteral("home.chat_actions");  // chat_id, list_key
inline const QString chatInfo = QStringLiteral("home.chat_info");        // chat_id
// The folder picker of a chat's menu; the menu offers its row only once it is registered.
inline const QString addChatToFolder = QStringLiteral("home.add_chat_to_folder");  // chat_id


// What the settings home opens that other areas build: pages by default titled placeholders,
// which the areas replace (a flow such as the gift sending registers a `run`).
inline const QString premiumInfo = QStringLiteral("premium.info");
inline const QString emojiStatus = QStringLiteral("premium.emoji_status");
inline const QString stars = QStringLiteral("stars.main");
inline const QString businessInfo = QStringLiteral("business.info");
inline const QString sendGift = QStringLiteral("gifts.send");
inline const QString myGifts = QStringLiteral("gifts.mine");
inline const QString norvelSettings = QStringLiteral("tools.norvel_settings");
inline const QString onlineContacts = QStringLiteral("tools.online_contacts");
inline const QString contactChanges = QStringLiteral("tools.contact_changes");
inline const QString idFinder = QStringLiteral("tools.id_finder");
inline const QString askQuestion = QStringLiteral("help.ask_question");

}  // namespace norvel::home_destination

namespace norvel {

class DestinationTable;

// Adds the defaults above to `table` (main calls it before the areas that replace them).
void addHomeDestinations(DestinationTable& table);

// Builds the destination `name` to embed in `from` (a tab page, a banner, a button): the table's
// factory, or a box of no size when nothing is registered or the factory fails (logged). Never
// throws.
QWidget* buildHomePiece(ProviderContainer& container, QWidget* from, const QString& name, QVariantMap params = {});

// Uploads the signed-in user's shared profile when sharing is on; the maker's server area
// replaces the default, which does nothing. Not awaited by the shell.
using SharedProfileSync = std::function<void(ProviderContainer& container, const td_api::User& me)>;
extern const Provider<SharedProfileSync> sharedProfileSyncProvider;

}  // namespace norvel
