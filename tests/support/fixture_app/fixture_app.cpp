// The real program on the fixture account: the TDLib stand-in plays a signed-in account of
// every chat kind, the test credentials sit in an in-memory secure store, and the program's own
// entry starts as it does for a user. Nothing reaches a network (the stand-in has none).
//
//   fixture_app [--size 480x800] [--lang uz|ru|en] [--theme light|dark] [--chats 300]
//               [--type-tabs] [--hidden] [--connecting] [--tab 2]
//               [--open archive|hidden|chat|drawer|media|posts|saved|polls|bots|video|calendar|contacts|
//                       calls|conference_chat|video_chat|video_chat_menu|video_chat_messages|video_chat_live|compose|new_group|pick_many|contacts_tab|article|own_stickers|checklist|location|
//                       location_denied|rich|rich_full|card_invoice|receipt|search|
//                       forum|forum_menu|forum_icons|forum_pinned|direct_topics|direct_chat|
//                       saved_topics|saved_topic|profile|settings|manage|members|
//                       edit_profile|edit_profile_saving|edit_profile_birthday|edit_profile_photo|
//                       bot_app|bot_app_menu|bot_insecure|bot_profile|bot_write_access|
//                       privacy|sessions|session_sheet|privacy_phone|privacy_status|login_alert|sign_in|settings_tap|
//                       blocked_users|close_friends|new_chat_privacy|gift_privacy|websites|two_step|
//                       norvel_settings|norvel_font|id_finder|contact_changes|online_contacts|
//                       save_photo|appearance|power_saving|wallpaper|profile_colors|
//                       chat_wallpaper|chat_background|chat_edit|language|language_packs|language_strings|my_profile|edit_chat|drawer_hub|
//                       usernames|transfer_ownership|personal_channel|shared_media|profile_photos|
//                       profile_audios|common_groups|similar_channels|data_storage|network_usage|
//                       autosave|web_browser|proxy|storage_usage|downloads|folders|folder_edit|
//                       folder_new|folder_links|folder_menu|folder_new_chats|folder_delete|
//                       pinned_order|add_to_folder|my_gifts|my_gifts_few|my_gifts_empty|gift_menu|gift_more|
//                       gift_info|gift_info_other|gift_collections|collection_gifts|gift_market|
//                       gift_market_empty|gift_auction|gift_auction_finished|gift_craft|gift_owner|
//                       gift_offers|stories_bar|story_viewer|
//                       story_video|biz_info|biz_settings|biz_hours|biz_greeting|
//                       biz_away|biz_links|biz_bot|biz_quick_replies|biz_quick_reply|biz_bar|
//                       incoming_call|incoming_video_call|chat_stories|channel_stories|person_stories|
//                       story_menu|album_reorder|story_album|story_post|story_poster|story_options|
//                       live_start|story_rtmp|live_story|boosts|revenue|revenue_own|affiliate] [--row 1]
//               [--media-tab media|files|links|voice|music]
//               [--query text] [--pick picture]
//               [--compose text] [--record hold|locked|tip|no_mic|video|video_locked|video_light|
//                                         video_back_light|no_camera|camera_refused]
//               [--shot picture.png --after 3000 [--until home|<top page> [--hold]]]
//               [--arrive ms] [--late-start ms] [--no-preview] [--profile folder] [--lock pin|missing [--forgot]] [link]
//
// The profile (preferences and the account's folder) lives in a temporary folder removed at the
// end, or in --profile (kept; a second start on it hands its link to the first and ends with 0).
// A preferences.json there that cannot be read is set aside as the program does, and the window
// tells that the settings were reset. --lock pin starts with the app lock on and the PIN 123456;
// --lock missing with the lock on but no PIN record; --forgot then presses the lock screen's way
// out, which shows its confirmation.
// With --shot, "home: shown" is printed once the signed-in home is first shown; the window is
// saved after --after milliseconds (with --until, as soon as the home or the page named is on
// top; with --hold as well, not before SIGUSR1 has come), the page on top of the root navigator
// is printed ("top: <object name>"), and the program ends: with 0 when the signed-in home is shown, else 3. A link argument is opened as a link from the desktop would be; the
// stand-in reads "tg://resolve?domain=<name>" as the public chat of the second main-list chat.
// The inline bots "@gif" and "@wiki" answer in every chat; --compose puts a text into the open
// chat's input as if typed ("@gif cats"). --open video opens the gallery on a channel's video
// post (a local VP8 clip with two advertisements), --open calendar the media calendar of a chat
// with two years of photos and videos.
// --open video_pip then puts that video into picture-in-picture from the gallery's menu, in the
// program's own window above the others. --open message_menu opens the message menu of the
// newest outgoing text of a chat (chat_edit's), chat_menu_open the chat menu of --row's chat,
// gif_gallery the newest GIF of --row's chat as a tap opens it; music_play a group whose newest
// message is music, its disc tapped (it plays in the program, with the playback bar).
// --open chat_search, scheduled, marked (from the chat menu of a group with 160 messages, three
// scheduled ones and four marks, one of a message gone since; the search typed "hisobot") and
// marked_all (the marks of every chat, as the drawer opens them). --open calls opens the calls
// history as the drawer does; conference_chat the chat whose history holds conference-call
// invitations (active, the user's own, missed, ended) among calls. --open video_chat opens the
// video chat screen of the first group (a call session that never joins), video_chat_menu with
// its menu open, video_chat_messages with its messages panel; video_chat_live joins that video
// chat for real (the test tone as the microphone, the fake media server on 127.0.0.1) with three
// speakers talking and a fourth joining four seconds later.
// --open rich opens a chat with rich messages (a whole one of seven blocks, a partial one and an
// Arabic one), --open rich_full the full screen of the seven-block one; --open card_invoice the
// shop bot's chat and the payment of its card invoice (the order-info dialog first), --open
// receipt that chat and the receipt of the paid invoice. --markup gives the strings other people
// choose (the other devices of the sessions, the shop bot's name and its receipt's product)
// the markup of a link and a line, which every screen shows as its characters.
// --open sign_in starts on a fresh profile: the sign-in screens, from the phone number on.
// --open search opens the search page as the home's search button does, with its recent chats;
// with --query it opens as a tapped hashtag does, searching for that text at once. The stand-in
// answers the searches over the fixture (fixtures::SearchScript), with no free public post
// search left, so the paid row and its confirmation show.
// --open settings opens the settings home as the drawer does (a panel on a wide window);
// settings_tap then taps its row --query ("id_finder"). --open norvel_settings, id_finder,
// contact_changes and online_contacts open the product's tool pages as that home's rows do;
// --open save_photo saves a picture on disk into the gallery as a viewer does (--query missing:
// a file that cannot be had) and shows the toast; norvel_font then the font choice, id_finder with --query searches it, contact_changes first
// has three contacts change their name, username and phone number.
// --open own_stickers opens the user's own sticker sets (two sets with the fixture's pictures,
// kept by the stand-in through every edit); --pick makes the picture picker answer that file, as
// the desktop's would after a choice.
// --open my_gifts opens the own gifts as the settings home's row does (230 gifts, paged as it
// scrolls; my_gifts_few three of them, my_gifts_empty none, with the promotional picture),
// gift_menu and gift_more then the menu and the further actions of the first gift; gift_info the
// sheet of an own upgraded gift and gift_info_other that of another user's; gift_collections the
// collections and collection_gifts the gifts of "Favourites". gift_market opens the resale market
// of a gift with 50 on sale (gift_market_empty none); gift_auction the auction of a gift, in its
// third round of ten with the user's bid, and gift_auction_finished one that
// has ended, with two gifts won. gift_craft opens the crafting list of the regular gift 1,
// gift_owner the gifts of the first person of the main list as that person's profile opens them,
// gift_offers a private chat with four offers to buy a gift.
// --open checklist opens a group with a checklist message of six tasks and its "edit checklist"
// tool; --open location the location picker over a chat, the device located in Tashkent (12 m)
// with the stand-in's street plan, venues and weather; --open location_denied the same on a
// device without a position service.
// --record works the open chat's mic button with the test tone as the microphone: "hold" keeps
// it pressed (the recording overlay, lock hint and timer), "locked" slides up and lets go,
// "tip" taps it; "no_mic" holds it with the machine's own microphone (the toast when none).
// "video" taps it into video mode and then holds it, the two patterned test cameras as the
// machine's (the round preview, its ring, the control pill); "video_locked" slides that up and
// lets go, "video_light" then turns the light on (the front camera's white screen),
// "video_back_light" switches to the back camera first; "no_camera" holds it on a machine
// without cameras and "camera_refused" on one whose camera refuses the user (the toasts).
// --open forum opens the home's forum as its 60 topics (General, pinned, muted, closed and unread
// ones, long names); forum_menu then the menu of its second topic, forum_icons the icon picker of
// a new topic (twelve default icons), forum_pinned the pinned order sheet. --open direct_topics
// opens the home's direct-messages group as its topics (the user administers it), direct_chat
// then the chat of its first topic, with suggested posts. --open saved_topics opens the Saved
// Messages topics (saved from several chats, the own notes, hidden authors, pinned ones),
// saved_topic then the messages of the first with its tags.
// --open profile opens the chat of main-list row --row (1 unless given) and then its profile,
// as a tap on the chat's title does.
// --open stories_bar gives four people of the main list and the user active stories (photos, a
// video, captions, venue and location chips, a live story, one that fails) and expands the
// stories bar; story_viewer opens the viewer over that feed at entry --row (0: the own stories),
// story_video the same on the first person's video.
// --open chat_stories opens the user's own stories as the own profile's "my_stories" does (with
// --query archive or albums, that tab), channel_stories those of a channel the user owns,
// person_stories those of the first of those people as a visitor (fixtures::StoryPages: posted,
// pinned and archived stories and albums, kept through every change); story_menu then the sheet
// of the first own story, album_reorder the album order sheet, story_album the first album.
// --open story_post starts the posting flow as the drawer's entry does, story_poster then asks
// as whom to post (the user or the channel), story_options then the options of a picture the
// picker answers; live_start the live branch's choice; story_rtmp the channel's RTMP address
// and key; live_story the channel's live story screen with its streamer and donors.
// --open edit_profile opens the settings home as the drawer does and then its "account" row;
// edit_profile_saving then saves a changed name that the stand-in keeps waiting for (the check
// button disabled), edit_profile_birthday opens the birthday picker, edit_profile_photo the
// photo source sheet of the avatar's camera.
// --open drawer_hub opens the drawer and taps its hub row (a wide window only has that row).
// --open my_profile selects the home's own profile tab (on a wide window, which has no tabs, it
// opens as a page); edit_chat opens the editing of the first basic group; usernames the own
// usernames page with three active names and one turned off; transfer_ownership the transfer of
// that group to the first person, past its confirmation to the password; personal_channel the
// profile of the first person, whose personal channel is the first channel with three posts.
// --open bot_app opens the chat of the mini-app bot (fixtures::MiniAppBots) and taps its menu
// button: the mini-app screen on a local page at https://miniapp.test/ that asks for the theme
// and shows what it got; bot_app_menu then the screen's menu; bot_insecure a mini-app at an
// http address (the toast). --open bot_profile opens the profile of mini-app bot --row (1: the
// main mini-app, 2: the attachment menu, 3: 30 similar bots), bot_write_access the second's
// profile with its attachment switch tapped. The web engine refuses to run as root with its
// sandbox: run these with QTWEBENGINE_DISABLE_SANDBOX=1 on a test machine.
// --open privacy opens the privacy and security home as the settings home's row does, sessions
// the active sessions (four, one an unconfirmed login), session_sheet that page and the sheet of
// its first other device, privacy_phone and privacy_status the
// editors of those settings with exceptions of the fixture's people; login_alert shows the
// new-login banner above the chat list (fixtures::PrivacyFixture keeps the settings);
// blocked_users, close_friends, new_chat_privacy, gift_privacy, websites and two_step open
// those pages of the home.
// --open folders opens the chat folder list (fixtures::FolderFixture keeps the folders), folder_edit
// the editor of "Ish", folder_new a new folder's, folder_links the invite links of "Ish",
// folder_menu the menu of its tab, folder_new_chats its new chats, folder_delete its deletion,
// pinned_order the pinned chats of the main list, add_to_folder the folder picker of the chat
// of --row.
// --open appearance, power_saving, wallpaper and profile_colors open those settings pages;
// chat_wallpaper opens the chat of --row and its chat menu's background page; chat_background the
// chat of --row with a background of its own (a freeform fill under a pattern of rings at 45 %,
// dimmed by 40 % in the dark theme). --open chat_edit opens the first chat of the main list whose
// newest outgoing message is a text and starts editing it as the message menu's "edit" does
// (Escape then ends the edit, and a second one closes the chat).
// --arrive makes a text from the first unmuted private chat of the main list arrive that many
// milliseconds after the start, as a desktop notification shows it when the chat is not in front;
// --no-preview turns the notification setting "message preview" off first.
// --open language opens the language page as the settings home's row does (with --query uz, ru
// or en, then taps that language's radio), language_packs then
// its network packs (Russian in use, a beta Uzbek pack, Arabic, a custom pack; Russian suggested
// for the user's number), language_strings then the custom pack's strings (kept by the stand-in
// through every edit). The link "tg://setlanguage?lang=uz-beta" asks to install the Uzbek pack.
// --open channel_statistics and group_statistics open the statistics of a channel and a
// supergroup the user owns (fixtures::StatisticsFixture: graphs, one fetched by its token, one
// that zooms into a day, a share chart, top members), post_statistics the first recent post's
// from the channel's page, event_log and channel_event_log their recent actions (a reportable
// anti-spam deletion among them), channel_manage and group_manage the manage-chat hub of either.
// --open boosts and revenue open the boosts and the revenue page of that channel as its
// manage-chat hub's rows do (fixtures::BoostsFixture: level 3, six boosts, a prepaid giveaway,
// two revenue graphs and a pending withdrawal); revenue_own and affiliate the user's own revenue
// and affiliate programs as the Stars page's rows do (one program joined, the fixture's other
// bots and one with a long name offering theirs); with --query none the user has earned
// nothing and joins or is offered no program.
// --open biz_info opens the business row of the settings home (the user has premium), biz_settings
// the business tools' home with the shop of fixtures::BusinessFixture; biz_hours, biz_greeting,
// biz_away, biz_links, biz_bot and biz_quick_replies then tap that home's row, biz_quick_reply
// then the first shortcut of the list; biz_bar opens the first person's chat, which the
// connected bot manages (its bar over the messages).

#include "app/core/async/clock.h"
#include "app/core/async/task_helpers.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/secure_store.h"
#include "app/entry/app_entry.h"
#include "app/features/admin/admin_destinations.h"
#include "app/features/admin/manage_chat_screen.h"
#include "app/features/admin/statistics_screen.h"
#include "app/features/business/business_destinations.h"
#include "app/features/business_tools/business_tools_destinations.h"
#include "app/features/calls/video_chat_menu.h"
#include "app/features/calls/video_chat_screen.h"
#include "app/features/calls/video_chat_start.h"
#include "app/features/chat/bot_keyboard.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_menu_actions.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/chat_search_screen.h"
#include "app/features/chat/direct_topics_screen.h"
#include "app/features/chat/forum_topics_screen.h"
#include "app/features/chat/location_picker.h"
#include "app/features/chat/message_actions.h"
#include "app/features/chat/payment_receipt.h"
#include "app/features/chat/saved_topics_screen.h"
#include "app/features/chat/viewers/media_gallery.h"
#include "app/features/messages/audio_view.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/composer/composer.h"
#include "app/features/composer/composer_input.h"
#include "app/features/composer/voice_notes.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/folders/folder_actions.h"
#include "app/features/folders/folder_destinations.h"
#include "app/features/gifts/gift_collections_screen.h"
#include "app/features/gifts/gift_destinations.h"
#include "app/features/gifts/my_gifts_screen.h"
#include "app/features/gifts/upgraded_gift_info.h"
#include "app/features/home/archive_screen.h"
#include "app/features/home/hidden_chats_screen.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/home_piece.h"
#include "app/features/home/home_screen.h"
#include "app/features/home/home_shell.h"
#include "app/features/home/open_chat.h"
#include "app/features/lock/lock_screen.h"
#include "app/features/hub/hub_destinations.h"
#include "app/features/hub/movie_stream_fixture.h"
#include "app/features/hub/movies_screen.h"
#include "app/features/hub/places_screen.h"
#include "app/features/links/link_router.h"
#include "app/features/market/owner_destinations.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/link_preview_card.h"
#include "app/features/messages/message_media.h"
#include "app/features/premium/stars_screen.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/own_profile_destinations.h"
#include "app/features/profile/profile_media.h"
#include "app/features/profile/profile_members.h"
#include "app/features/profile/shared_media_section.h"
#include "app/features/profile/user_profile_extras.h"
#include "app/features/rich/rich_message_view.h"
#include "app/features/server_admin/admin_panel_screen.h"
#include "app/features/settings/edit_profile_screen.h"
#include "app/features/settings/language_packs_screen.h"
#include "app/features/settings/language_screen.h"
#include "app/features/settings/norvel_settings_screen.h"
#include "app/features/settings/norvel_tools.h"
#include "app/features/settings/profile_photo.h"
#include "app/features/settings/sessions_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/stickers/sticker_destinations.h"
#include "app/features/stories/chat_stories_screen.h"
#include "app/features/stories/live_story.h"
#include "app/features/stories/live_story_screen.h"
#include "app/features/stories/stories_expanded.h"
#include "app/features/stories/story_grid.h"
#include "app/features/stories/story_viewer.h"
#include "app/features/webapp/web_app_flows.h"
#include "app/features/webapp/web_app_page_loader.h"
#include "app/routes/admin.h"
#include "app/routes/business.h"
#include "app/routes/business_tools.h"
#include "app/routes/calls.h"
#include "app/routes/chat.h"
#include "app/routes/contacts.h"
#include "app/routes/folders.h"
#include "app/routes/gifts.h"
#include "app/routes/home.h"
#include "app/routes/hub.h"
#include "app/routes/profile.h"
#include "app/routes/settings.h"
#include "app/routes/stars.h"
#include "app/routes/stickers.h"
#include "app/routes/stories.h"
#include "app/routes/tools.h"
#include "app/shell/velq_app.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/calls/call_service.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/network_credentials.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/session/marked_messages.h"
#include "app/state/session/session_scope.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/widget_search.h"
#include "fake_velq_server.h"
#include "fixtures/boosts_fixture.h"
#include "fixtures/bot_fixture.h"
#include "fixtures/business_fixture.h"
#include "fixtures/channel_posts.h"
#include "fixtures/contacts_script.h"
#include "fixtures/direct_topics.h"
#include "fixtures/folder_fixture.h"
#include "fixtures/forum_topics.h"
#include "fixtures/gift_fixture.h"
#include "fixtures/gift_market_json.h"
#include "fixtures/home_account.h"
#include "fixtures/instant_view_article.h"
#include "fixtures/location_fixture.h"
#include "fixtures/media_fixture.h"
#include "fixtures/message_finder_fixture.h"
#include "fixtures/mini_app_bots.h"
#include "fixtures/own_sticker_sets.h"
#include "fixtures/privacy_fixture.h"
#include "fixtures/rich_messages.h"
#include "fixtures/saved_topics.h"
#include "fixtures/search_script.h"
#include "fixtures/shared_media_fixture.h"
#include "fixtures/statistics_fixture.h"
#include "fixtures/storage_fixture.h"
#include "fixtures/story_fixture.h"
#include "fixtures/story_pages.h"
#include "support/account_cache_access.h"
#include "support/await_task.h"
#include "support/button_mouse.h"
#include "support/fake_media_server.h"
#include "support/markup_probe.h"
#include "support/refusing_camera.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "world/world.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QPointer>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The storage page an --open value names, or null.
std::optional<norvel::RouteOpener> storagePageOf(const QString& what) {
  namespace settings = norvel::routes::settings;
  using norvel::openerOf;
  const std::pair<const char*, norvel::RouteOpener> pages[] = {
      {"data_storage", openerOf(settings::Storage{})}, {"network_usage", openerOf(settings::NetworkUsage{})},
      {"autosave", openerOf(settings::Autosave{})},    {"web_browser", openerOf(settings::WebBrowser{})},
      {"proxy", openerOf(settings::Proxy{})},          {"storage_usage", openerOf(settings::StorageUsage{})},
      {"downloads", openerOf(settings::Downloads{})}};
  for (const auto& [value, page] : pages) {
    if (what == QLatin1String(value)) return page;
  }
  return std::nullopt;
}

using namespace norvel;

// The preferences the program reads at start, written before it opens them. Kept open for the
// program, which then finds them as they were opened (a file that could not be read included).
std::shared_ptr<Preferences> writePreferences(const QString& folder, const QCommandLineParser& args,
                                              const fixtures::HomeAccount& home) {
  QDir().mkpath(folder);
  auto preferences = Preferences::open(QDir(folder).filePath("preferences.json"));
  preferences->setString(settings_keys::locale, args.value("lang"));
  preferences->setInt(settings_keys::themeMode, args.value("theme") == "dark" ? 2 : 1);
  preferences->setBool(settings_keys::chatTypeTabs, args.isSet("type-tabs"));
  if (args.isSet("no-preview")) preferences->setBool(settings_keys::messagePreview, false);
  // Decided already, so the consent question of profile sharing does not stand over every
  // other picture; --open profile_consent shows it as a first start does.
  if (args.value("open") != u"profile_consent") preferences->setBool(QStringLiteral("velq.profileSharing"), false);
  if (args.isSet("hidden")) {
    // A few chats of the main list, hidden.
    QStringList ids;
    const auto& order = home.listOrder("main");
    for (std::size_t i = 3; i < order.size() && ids.size() < 4; i += 7) ids.append(QString::number(order[i]));
    preferences->setStringList(settings_keys::hiddenChats, ids);
  }
  if (args.isSet("lock")) {
    preferences->setBool(lock_keys::enabled, true);
    preferences->setInt(lock_keys::pinLength, 6);
  }
  preferences->sync();
  return preferences;
}

// A 60-frame VP8 WebM clip of a moving test pattern in `folder`, made with gst-launch-1.0, as a
// complete local file; a remote one of `fallback` bytes when it cannot be made.
stand_in::Json clipFile(const QTemporaryDir& folder, const QString& name, int pattern, std::int32_t id,
                        std::int64_t fallback) {
  const QString path = folder.filePath(name);
  const QStringList args = {QStringLiteral("-q"),
                            QStringLiteral("videotestsrc"),
                            QStringLiteral("num-buffers=60"),
                            QStringLiteral("pattern=%1").arg(pattern),
                            QStringLiteral("!"),
                            QStringLiteral("video/x-raw,width=320,height=240,framerate=30/1"),
                            QStringLiteral("!"),
                            QStringLiteral("vp8enc"),
                            QStringLiteral("!"),
                            QStringLiteral("webmmux"),
                            QStringLiteral("!"),
                            QStringLiteral("filesink"),
                            QStringLiteral("location=%1").arg(path)};
  QProcess make;
  make.start(QStringLiteral("gst-launch-1.0"), args);
  const bool made = make.waitForFinished(30'000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0 &&
                    QFileInfo(path).size() > 0;
  if (!made) return stand_in::file({.id = id, .size = fallback});
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const std::int64_t size = QFileInfo(path).size();
  return stand_in::file(
      {.id = id, .size = size, .localPath = path.toStdString(), .downloadedSize = size, .downloadCompleted = true});
}

// The first basic group of the main list, 0 when there is none.
std::int64_t firstBasicGroup(const fixtures::HomeAccount& home) {
  for (const std::int64_t id : home.listOrder("main")) {
    const stand_in::Json* chat = home.chat(id);
    if (chat != nullptr && (*chat)["type"].value("@type", "") == "chatTypeBasicGroup") return id;
  }
  return 0;
}

// Older messages in the first basic group of the main list, before its last one: photos, an
// album of three, a video and two GIFs (local clips), for --open media. Every other chat keeps
// the fixture's history. Returns the group.
std::int64_t scriptMediaHistory(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home,
                                const QTemporaryDir& clips) {
  namespace si = stand_in;
  const std::int64_t chatId = firstBasicGroup(home);
  if (chatId == 0 || !clips.isValid()) return 0;
  si::ScriptedHistory history;
  history.messages = home.script().messages;
  const si::Json last = history.messages[chatId].front();
  const std::int64_t lastId = last.value("id", std::int64_t{0});
  const std::int32_t lastDate = last.value("date", 0);
  std::int64_t sender = home.myId();
  if (const auto& from = last["sender_id"]; from.value("@type", "") == "messageSenderUser") {
    sender = from.value("user_id", home.myId());
  }
  std::int32_t nextFile = 90'000;
  const auto photoFile = [&](int n) {
    const QString path =
        QDir(QString::fromStdString(home.photoFolder())).filePath(QStringLiteral("photo_%1.jpg").arg(n));
    const std::int64_t size = QFileInfo(path).size();
    return si::file({.id = nextFile++,
                     .size = size,
                     .localPath = path.toStdString(),
                     .downloadedSize = size,
                     .downloadCompleted = true});
  };
  const auto caption = [](const std::string& text) { return si::formattedText(text); };
  const auto photo = [&](int n, const std::string& text) {
    return si::Json{{"@type", "messagePhoto"},
                    {"photo",
                     {{"@type", "photo"},
                      {"has_stickers", false},
                      {"minithumbnail", nullptr},
                      {"sizes", si::Json::array({si::Json{{"@type", "photoSize"},
                                                          {"type", "x"},
                                                          {"photo", photoFile(n)},
                                                          {"width", 160},
                                                          {"height", 160},
                                                          {"progressive_sizes", si::Json::array()}}})}}},
                    {"video", nullptr},
                    {"caption", caption(text)},
                    {"show_caption_above_media", false},
                    {"has_spoiler", false},
                    {"is_secret", false}};
  };
  const auto thumbnail = [&](int n) {
    return si::Json{{"@type", "thumbnail"},
                    {"format", {{"@type", "thumbnailFormatJpeg"}}},
                    {"width", 160},
                    {"height", 160},
                    {"file", photoFile(n)}};
  };
  const auto animation = [&](const QString& name, int pattern, int poster) {
    return si::Json{{"@type", "messageAnimation"},
                    {"animation",
                     {{"@type", "animation"},
                      {"duration", 2},
                      {"width", 320},
                      {"height", 240},
                      {"file_name", name.toStdString()},
                      {"mime_type", "video/webm"},
                      {"has_stickers", false},
                      {"minithumbnail", nullptr},
                      {"thumbnail", thumbnail(poster)},
                      {"animation", clipFile(clips, name, pattern, nextFile++, 310'000)}}},
                    {"caption", caption("")},
                    {"show_caption_above_media", false},
                    {"has_spoiler", false},
                    {"is_secret", false}};
  };
  int step = 0;
  const auto older = [&](si::Json content, std::int64_t album = 0, bool outgoing = false) {
    ++step;
    si::MessageSpec m{.id = lastId - (static_cast<std::int64_t>(step) << 20),
                      .chatId = chatId,
                      .senderUserId = outgoing ? home.myId() : sender,
                      .date = lastDate - step * 95,
                      .isOutgoing = outgoing};
    m.content = std::move(content);
    m.mediaAlbumId = album;
    history.messages[chatId].push_back(si::message(m));
  };
  older(si::messageText("Видео потом скину"));
  older(animation(QStringLiteral("dance.webm"), 18, 3));
  older(photo(4, "Registon, kechqurun"), 0, true);
  for (int i = 0; i < 3; ++i) older(photo(5 + i, i == 0 ? "Samarqand safari" : ""), 88'000);
  older(si::Json{{"@type", "messageVideo"},
                 {"video",
                  {{"@type", "video"},
                   {"duration", 2},
                   {"width", 320},
                   {"height", 240},
                   {"file_name", "walk.webm"},
                   {"mime_type", "video/webm"},
                   {"has_stickers", false},
                   {"supports_streaming", true},
                   {"minithumbnail", nullptr},
                   {"thumbnail", thumbnail(9)},
                   {"video", clipFile(clips, QStringLiteral("walk.webm"), 0, nextFile++, 4'200'000)}}},
                 {"alternative_videos", si::Json::array()},
                 {"storyboards", si::Json::array()},
                 {"cover", nullptr},
                 {"start_timestamp", 0},
                 {"caption", caption("Yo'lda")},
                 {"show_caption_above_media", false},
                 {"has_spoiler", false},
                 {"is_secret", false}});
  older(animation(QStringLiteral("spin.webm"), 1, 10), 0, true);
  older(si::messageText("Mana, kechagi suratlar 👇"));
  history.install(standIn);
  return chatId;
}

// The home's histories and the shop bot's, for --open bots.
void scriptBotHistory(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) {
  stand_in::ScriptedHistory history;
  history.messages = home.script().messages;
  history.messages[fixtures::BotFixture::shopBotId] = fixtures::BotFixture::shopHistory();
  history.install(standIn);
}

// The id and date of the newest message of `chatId` in `history`; a late server id and date when
// the chat has none.
std::pair<std::int64_t, std::int32_t> newestOf(stand_in::ScriptedHistory& history, std::int64_t chatId) {
  const stand_in::Json last = history.messages[chatId].empty() ? stand_in::Json() : history.messages[chatId].front();
  if (last.is_null()) return {std::int64_t{40} << 20, 1'765'000'000};
  return {last.value("id", std::int64_t{0}), last.value("date", 0)};
}

// Older messages in the first supergroup of the main list that is no channel and not shown as
// topics, for --open polls:
// an open anonymous poll, a public multiple-answer poll the user voted in, a closed quiz with
// voters, and stickers (a still WEBP one from the fixture's pictures, a TGS one without a
// thumbnail). The voters, the vote statistics and the option properties are answered too.
// Returns the group.
std::int64_t scriptPollHistory(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) {
  namespace si = stand_in;
  std::int64_t chatId = 0;
  for (const std::int64_t id : home.listOrder("main")) {
    const si::Json* chat = home.chat(id);
    if (chat != nullptr && (*chat)["type"].value("@type", "") == "chatTypeSupergroup" &&
        !(*chat)["type"].value("is_channel", false) && !chat->value("view_as_topics", false)) {
      chatId = id;
      break;
    }
  }
  if (chatId == 0) return 0;
  si::ScriptedHistory history;
  history.messages = home.script().messages;
  const auto [lastId, lastDate] = newestOf(history, chatId);
  std::vector<std::int64_t> people;
  for (const si::Json& user : home.script().users) {
    const std::int64_t id = user.value("id", std::int64_t{0});
    if (id != home.myId() && user["type"].value("@type", "") == "userTypeRegular" &&
        !user.value("first_name", "").empty()) {
      people.push_back(id);
    }
    if (people.size() == 6) break;
  }
  if (people.empty()) people.push_back(home.myId());
  struct Option {
    std::string text;
    int voters;
    int percentage;
    bool chosen;
  };
  int polls = 0;
  const auto poll = [&polls](const std::string& question, const std::vector<Option>& options, bool anonymous,
                             bool multiple, bool closed, bool quiz) {
    si::Json list = si::Json::array();
    int total = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
      const Option& o = options[i];
      total += o.voters;
      list.push_back({{"@type", "pollOption"},
                      {"id", std::to_string(i)},
                      {"text", si::formattedText(o.text)},
                      {"media", nullptr},
                      {"voter_count", o.voters},
                      {"vote_percentage", o.percentage},
                      {"recent_voter_ids", si::Json::array()},
                      {"is_chosen", o.chosen},
                      {"is_being_chosen", false},
                      {"author", nullptr},
                      {"addition_date", 0}});
    }
    si::Json type = quiz ? si::Json{{"@type", "pollTypeQuiz"},
                                    {"correct_option_ids", si::Json::array({0})},
                                    {"explanation", si::formattedText("")},
                                    {"explanation_media", nullptr}}
                         : si::Json{{"@type", "pollTypeRegular"}};
    si::Json body = {{"@type", "poll"},
                     {"id", std::to_string(++polls)},
                     {"question", si::formattedText(question)},
                     {"options", list},
                     {"total_voter_count", total},
                     {"recent_voter_ids", si::Json::array()},
                     {"can_get_voters", !anonymous},
                     {"can_see_results", true},
                     {"is_anonymous", anonymous},
                     {"allows_multiple_answers", multiple},
                     {"allows_revoting", true},
                     {"members_only", false},
                     {"country_codes", si::Json::array()},
                     {"option_order", si::Json::array()},
                     {"type", type},
                     {"open_period", 0},
                     {"close_date", 0},
                     {"is_closed", closed},
                     {"vote_restriction_reason", nullptr}};
    return si::Json{{"@type", "messagePoll"},
                    {"poll", body},
                    {"description", si::formattedText("")},
                    {"media", nullptr},
                    {"can_add_option", !closed}};
  };
  const auto sticker = [&home](const std::string& format, std::int32_t fileId, bool withPicture) {
    si::Json file = si::file({.id = fileId, .size = 30'000});
    if (withPicture) {
      const QString path = QDir(QString::fromStdString(home.photoFolder())).filePath(QStringLiteral("photo_2.jpg"));
      const std::int64_t size = QFileInfo(path).size();
      file = si::file({.id = fileId,
                       .size = size,
                       .localPath = path.toStdString(),
                       .downloadedSize = size,
                       .downloadCompleted = true});
    }
    return si::Json{{"@type", "messageSticker"},
                    {"sticker",
                     {{"@type", "sticker"},
                      {"id", std::to_string(fileId)},
                      {"set_id", "0"},
                      {"width", 512},
                      {"height", 512},
                      {"emoji", "\xF0\x9F\x98\x80"},
                      {"format", {{"@type", "stickerFormat" + format}}},
                      {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
                      {"thumbnail", nullptr},
                      {"sticker", file}}},
                    {"is_premium", false}};
  };
  int step = 0;
  const auto older = [&](si::Json content, bool outgoing = false) {
    ++step;
    si::MessageSpec m{.id = lastId - (static_cast<std::int64_t>(step) << 20),
                      .chatId = chatId,
                      .senderUserId = outgoing ? home.myId() : people[static_cast<std::size_t>(step) % people.size()],
                      .date = lastDate - step * 300,
                      .isOutgoing = outgoing};
    m.content = std::move(content);
    history.messages[chatId].push_back(si::message(m));
  };
  older(sticker("Tgs", 91'001, false));
  older(sticker("Webp", 91'000, true), true);
  older(poll("Which capital is the oldest?",
             {{"Samarkand", 4, 67, false}, {"Bukhara", 2, 33, false}, {"Khiva", 0, 0, false}}, false, false, true,
             true));
  older(poll("Which days suit the trip?", {{"Friday", 3, 60, true}, {"Saturday", 2, 40, true}, {"Sunday", 0, 0, false}},
             false, true, false, false));
  older(poll("Where shall we have lunch?", {{"Plov centre", 0, 0, false}, {"Chorsu bazaar", 0, 0, false}}, true, false,
             false, false));
  history.install(standIn);
  // Everyone who voted, a minute apart.
  standIn.handle("getPollVoters", [people, lastDate](int, const si::Json& request) -> std::optional<si::Json> {
    const int option = request.value("option_id", 0);
    si::Json voters = si::Json::array();
    const int count = option == 0 ? 4 : 2;
    for (int i = 0; i < count; ++i) {
      voters.push_back(
          {{"@type", "pollVoter"},
           {"voter_id", si::messageSenderUser(people[static_cast<std::size_t>(i + option) % people.size()])},
           {"date", lastDate - 3600 + i * 60}});
    }
    return si::Json{{"@type", "pollVoters"}, {"total_count", count}, {"voters", voters}};
  });
  standIn.on("getPollVoteStatistics")
      .answer({{"@type", "pollVoteStatistics"},
               {"vote_graph", {{"@type", "statisticalGraphError"}, {"error_message", "not enough votes"}}}});
  standIn.on("getPollOptionProperties")
      .answer({{"@type", "pollOptionProperties"},
               {"can_be_deleted", false},
               {"can_be_replied", false},
               {"can_be_replied_in_another_chat", false},
               {"can_get_link", false}});
  standIn.on("getStickerOutlineSvgPath").answer({{"@type", "text"}, {"text", "M64 0L448 0L512 256L256 512L0 256Z"}});
  return chatId;
}

// The first basic group of the main list with an outgoing checklist of six tasks (two done) as
// its newest message, for --open checklist. Returns the group and the message.
std::pair<std::int64_t, std::int64_t> scriptChecklistHistory(stand_in::TdStandIn& standIn,
                                                             const fixtures::HomeAccount& home) {
  namespace si = stand_in;
  const std::int64_t chatId = firstBasicGroup(home);
  if (chatId == 0) return {0, 0};
  si::ScriptedHistory history;
  history.messages = home.script().messages;
  const auto [lastId, lastDate] = newestOf(history, chatId);
  const char* texts[] = {"Book the train to Samarkand",
                         "Passports and tickets",
                         "Power bank 🔋",
                         "Ask Dilnoza about the hotel near Registan",
                         "Buy dried apricots at Siyob bazaar",
                         "Photos for the family chat 📸"};
  si::Json tasks = si::Json::array();
  for (int i = 0; i < 6; ++i) {
    const bool done = i == 1 || i == 2;
    tasks.push_back({{"@type", "checklistTask"},
                     {"id", i + 1},
                     {"text", si::formattedText(texts[i])},
                     {"completed_by", done ? si::messageSenderUser(home.myId()) : si::Json()},
                     {"completion_date", done ? lastDate - 600 : 0}});
  }
  si::MessageSpec m{.id = lastId + (std::int64_t{1} << 20),
                    .chatId = chatId,
                    .senderUserId = home.myId(),
                    .date = lastDate + 60,
                    .isOutgoing = true};
  m.content = {{"@type", "messageChecklist"},
               {"list",
                {{"@type", "checklist"},
                 {"title", si::formattedText("Trip to Samarkand")},
                 {"tasks", tasks},
                 {"others_can_add_tasks", true},
                 {"can_add_tasks", true},
                 {"others_can_mark_tasks_as_done", false},
                 {"can_mark_tasks_as_done", true}}}};
  si::Json message = si::message(m);
  message["can_be_edited"] = true;
  history.messages[chatId].insert(history.messages[chatId].begin(), message);
  history.install(standIn);
  standIn.on("editMessageChecklist").answer(message);
  return {chatId, m.id};
}

// The first basic group's history with a music message on top whose file (a short Vorbis tone
// made with gst-launch-1.0) is on disk, for --open music_play; {chat id, message id}, {0, 0}
// without a group or when the tone cannot be made.
std::pair<std::int64_t, std::int64_t> scriptMusicHistory(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home,
                                                         const QTemporaryDir& folder) {
  namespace si = stand_in;
  const std::int64_t chatId = firstBasicGroup(home);
  if (chatId == 0 || !folder.isValid()) return {0, 0};
  const QString path = folder.filePath(QStringLiteral("yoshlik.ogg"));
  QProcess make;
  make.start(QStringLiteral("gst-launch-1.0"),
             {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=400"),
              QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("vorbisenc"),
              QStringLiteral("!"), QStringLiteral("oggmux"), QStringLiteral("!"), QStringLiteral("filesink"),
              QStringLiteral("location=%1").arg(path)});
  if (!make.waitForFinished(30'000) || make.exitCode() != 0 || QFileInfo(path).size() == 0) return {0, 0};
  const std::int64_t size = QFileInfo(path).size();
  constexpr std::int32_t kFileId = 7'700'001;
  const si::Json file = si::file(
      {.id = kFileId, .size = size, .localPath = path.toStdString(), .downloadedSize = size, .downloadCompleted = true});
  si::ScriptedHistory history;
  history.messages = home.script().messages;
  const auto [lastId, lastDate] = newestOf(history, chatId);
  si::MessageSpec m{.id = lastId + (std::int64_t{1} << 20), .chatId = chatId, .date = lastDate + 60};
  m.senderUserId = home.script().users.size() > 2 ? home.script().users[2].value("id", std::int64_t{0}) : home.myId();
  m.content = {{"@type", "messageAudio"},
               {"audio",
                {{"@type", "audio"},
                 {"duration", 9},
                 {"title", "Yoshlik"},
                 {"performer", "Sevara"},
                 {"file_name", "yoshlik.ogg"},
                 {"mime_type", "audio/ogg"},
                 {"external_album_covers", si::Json::array()},
                 {"audio", file}}},
               {"caption", si::formattedText("")}};
  history.messages[chatId].insert(history.messages[chatId].begin(), si::message(m));
  history.install(standIn);
  standIn.on("downloadFile").where({{"file_id", kFileId}}).answer(file);
  return {chatId, m.id};
}

// The first private chat of the main list with a person (no bot, neither the saved messages nor
// the service chat) and that person; {0, 0} when there is none.
std::pair<std::int64_t, std::int64_t> firstPersonChat(const fixtures::HomeAccount& home) {
  namespace si = stand_in;
  for (const std::int64_t id : home.listOrder("main")) {
    const si::Json* chat = home.chat(id);
    if (chat == nullptr || (*chat)["type"].value("@type", "") != "chatTypePrivate") continue;
    if (id == home.savedMessagesChatId() || id == fixtures::HomeAccount::serviceChatId ||
        id == home.deletedAccountChatId())
      continue;
    const std::int64_t user = (*chat)["type"].value("user_id", std::int64_t{0});
    const auto known = std::find_if(home.script().users.begin(), home.script().users.end(),
                                    [&](const si::Json& u) { return u.value("id", std::int64_t{0}) == user; });
    if (known != home.script().users.end() && (*known)["type"].value("@type", "") == "userTypeRegular")
      return {id, user};
  }
  return {0, 0};
}

// That chat with four offers to buy an upgraded gift as its newest messages: received and
// pending, sent and pending, accepted, and one in TON; for --open gift_offers. Returns the chat.
std::int64_t scriptGiftOfferHistory(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home,
                                    const std::vector<std::string>& pictures) {
  namespace si = stand_in;
  namespace gj = fixtures::gift_json;
  const auto [chatId, userId] = firstPersonChat(home);
  if (chatId == 0) return 0;
  si::ScriptedHistory history;
  history.messages = home.script().messages;
  const auto [lastId, lastDate] = newestOf(history, chatId);
  const struct {
    bool outgoing;
    const char* state;
    si::Json price;
    const char* title;
  } offers[] = {
      {false,
       "giftPurchaseOfferStateAccepted",
       {{"@type", "giftResalePriceStar"}, {"star_count", 15000}},
       "Astral Shard"},
      {true, "giftPurchaseOfferStatePending", {{"@type", "giftResalePriceStar"}, {"star_count", 900}}, "Plush Pepe"},
      {false,
       "giftPurchaseOfferStatePending",
       {{"@type", "giftResalePriceGram"}, {"gram_cent_count", 1250}},
       "Lunar Cat"},
      {false,
       "giftPurchaseOfferStatePending",
       {{"@type", "giftResalePriceStar"}, {"star_count", 2500}},
       "Desk Calendar"},
  };
  int n = 0;
  for (const auto& offer : offers) {
    ++n;
    const std::string picture =
        pictures.empty() ? std::string() : pictures[static_cast<std::size_t>(n) % pictures.size()];
    const si::Json gift = gj::upgradedGift({.name = "Offered-" + std::to_string(n),
                                            .title = offer.title,
                                            .number = 300 + n,
                                            .sticker = gj::sticker(31000 + n, "🎁", picture)});
    si::MessageSpec m{.id = lastId + (std::int64_t{n} << 20),
                      .chatId = chatId,
                      .senderUserId = offer.outgoing ? home.myId() : userId,
                      .date = lastDate + 60 * n,
                      .isOutgoing = offer.outgoing};
    m.content = {{"@type", "messageUpgradedGiftPurchaseOffer"},
                 {"gift", gift},
                 {"state", {{"@type", offer.state}}},
                 {"price", offer.price},
                 {"expiration_date", 0}};
    history.messages[chatId].insert(history.messages[chatId].begin(), si::message(m));
  }
  history.install(standIn);
  standIn.on("processGiftPurchaseOffer").answer(si::ok());
  return chatId;
}

// The chat screen shown in `root`, or null.
ChatScreen* shownChatScreen(QWidget* root) {
  // ChatScreen has no meta-object of its own: findChildren<ChatScreen*> would match any widget.
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    auto* screen = dynamic_cast<ChatScreen*>(widget);
    if (screen != nullptr && screen->isVisible()) return screen;
  }
  return nullptr;
}

// A group of the fixture account that the user owns, for --open manage and members: the first
// supergroup that is no channel, its members the user, an administrator, a restricted member
// and plain members. Returns the chat and the update that makes the user its owner, pushed once
// the account runs.
std::pair<std::int64_t, stand_in::Json> scriptOwnedGroup(stand_in::TdStandIn& standIn,
                                                         const fixtures::HomeAccount& home) {
  using stand_in::Json;
  std::int64_t chatId = 0;
  std::int64_t supergroupId = 0;
  for (const auto& chat : home.script().chats) {
    if (chat["type"]["@type"] == "chatTypeSupergroup" && !chat["type"]["is_channel"].get<bool>()) {
      chatId = chat["id"].get<std::int64_t>();
      supergroupId = chat["type"]["supergroup_id"].get<std::int64_t>();
      break;
    }
  }
  const Json owner = {
      {"@type", "chatMemberStatusCreator"}, {"custom_title", ""}, {"is_anonymous", false}, {"is_member", true}};
  Json update = {{"@type", "updateSupergroup"},
                 {"supergroup",
                  {{"@type", "supergroup"},
                   {"id", supergroupId},
                   {"usernames", nullptr},
                   {"date", 1'600'000'000},
                   {"status", owner},
                   {"member_count", 120},
                   {"boost_level", 0},
                   {"is_channel", false},
                   {"has_linked_chat", false},
                   {"sign_messages", false},
                   {"is_forum", false}}}};
  const auto member = [](std::int64_t userId, Json status, std::string tag = {}) {
    return Json{{"@type", "chatMember"}, {"member_id", stand_in::messageSenderUser(userId)},
                {"tag", std::move(tag)}, {"inviter_user_id", 0},
                {"joined_chat_date", 0}, {"status", std::move(status)}};
  };
  Json rights = {{"@type", "chatAdministratorRights"},
                 {"can_manage_chat", true},
                 {"can_delete_messages", true},
                 {"can_invite_users", true},
                 {"can_pin_messages", true}};
  Json members = Json::array({member(home.myId(), owner)});
  const Json plain = {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}};
  for (const auto& user : home.script().users) {
    const std::int64_t id = user["id"].get<std::int64_t>();
    if (id == home.myId() || members.size() >= 12) continue;
    if (members.size() == 1) {
      members.push_back(member(id,
                               {{"@type", "chatMemberStatusAdministrator"},
                                {"custom_title", ""},
                                {"can_be_edited", true},
                                {"rights", rights}},
                               "moderator"));
    } else if (members.size() == 2) {
      members.push_back(
          member(id, {{"@type", "chatMemberStatusRestricted"},
                      {"is_member", true},
                      {"restricted_until_date", 0},
                      {"permissions", {{"@type", "chatPermissions"}, {"can_send_basic_messages", true}}}}));
    } else {
      members.push_back(member(id, plain));
    }
  }
  standIn.on("getSupergroupMembers")
      .answer({{"@type", "chatMembers"}, {"total_count", members.size()}, {"members", members}});
  return {chatId, update};
}

// The network's notification settings of the fixture account: private chats on, groups on with
// two exception chats, channels muted; two saved sounds, the groups' one of them.
void scriptNotificationSettings(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) {
  using stand_in::Json;
  const auto scope = [](std::int64_t muteFor, std::int64_t soundId) {
    return Json{{"@type", "scopeNotificationSettings"},
                {"mute_for", muteFor},
                {"sound_id", std::to_string(soundId)},
                {"show_preview", true},
                {"use_default_mute_stories", true},
                {"mute_stories", false},
                {"story_sound_id", "0"},
                {"show_story_poster", true},
                {"disable_pinned_message_notifications", false},
                {"disable_mention_notifications", false}};
  };
  standIn.on("getScopeNotificationSettings")
      .where({{"scope", {{"@type", "notificationSettingsScopePrivateChats"}}}})
      .answer(scope(0, -1));
  standIn.on("getScopeNotificationSettings")
      .where({{"scope", {{"@type", "notificationSettingsScopeGroupChats"}}}})
      .answer(scope(0, 7001));
  standIn.on("getScopeNotificationSettings")
      .where({{"scope", {{"@type", "notificationSettingsScopeChannelChats"}}}})
      .answer(scope(2147483647, -1));
  const auto& order = home.listOrder("main");
  Json exceptions = Json::array();
  for (std::size_t i = 2; i < order.size() && exceptions.size() < 2; i += 3) exceptions.push_back(order[i]);
  // The later rule is asked first: the groups' exceptions over the empty list of the others.
  standIn.on("getChatNotificationSettingsExceptions")
      .answer({{"@type", "chats"}, {"total_count", 0}, {"chat_ids", Json::array()}});
  standIn.on("getChatNotificationSettingsExceptions")
      .where({{"scope", {{"@type", "notificationSettingsScopeGroupChats"}}}})
      .answer({{"@type", "chats"}, {"total_count", exceptions.size()}, {"chat_ids", exceptions}});
  const auto sound = [](std::int64_t id, const char* title, int duration) {
    return Json{{"@type", "notificationSound"},
                {"id", std::to_string(id)},
                {"duration", duration},
                {"date", 0},
                {"title", title},
                {"data", ""},
                {"sound", stand_in::file({.id = static_cast<std::int32_t>(id), .size = 9000})}};
  };
  standIn.on("getSavedNotificationSounds")
      .answer({{"@type", "notificationSounds"},
               {"notification_sounds", {sound(7001, "Qo'ng'iroq", 2), sound(7002, "Yomg'ir", 4)}}});
}

// The network's language packs of the fixture account: English, Russian (in use), a beta Uzbek
// pack of another translator, Arabic and a custom pack of 300 strings whose edits the stand-in
// keeps; Russian is the language of the user's country.
void scriptLanguagePacks(stand_in::TdStandIn& standIn) {
  using stand_in::Json;
  const auto pack = [](const char* id, const char* name, const char* native, bool official, bool rtl, bool beta,
                       int total, int translated) {
    return Json{{"@type", "languagePackInfo"},
                {"id", id},
                {"base_language_pack_id", ""},
                {"name", name},
                {"native_name", native},
                {"plural_code", "en"},
                {"is_official", official},
                {"is_rtl", rtl},
                {"is_beta", beta},
                {"is_installed", true},
                {"total_string_count", total},
                {"translated_string_count", translated},
                {"local_string_count", 0},
                {"translation_url", ""}};
  };
  const Json packs = {pack("en", "English", "English", true, false, false, 4200, 4200),
                      pack("ru", "Russian", "Русский", true, false, false, 4200, 4200),
                      pack("uz-beta", "Uzbek (Latin)", "Oʻzbekcha (lotin yozuvida)", false, false, true, 4200, 3906),
                      pack("ar", "Arabic", "العربية", true, true, false, 4200, 4200),
                      pack("X1765000000000", "Oila tili", "Oila tili", false, false, false, 0, 0)};
  standIn.on("getLocalizationTargetInfo").answer({{"@type", "localizationTargetInfo"}, {"language_packs", packs}});
  standIn.on("getOption")
      .where({{"name", "language_pack_id"}})
      .answer({{"@type", "optionValueString"}, {"value", "ru"}});
  standIn.on("getPhoneNumberInfo")
      .answer({{"@type", "phoneNumberInfo"},
               {"country",
                {{"@type", "countryInfo"},
                 {"country_code", "UZ"},
                 {"name", "Oʻzbekiston"},
                 {"english_name", "Uzbekistan"},
                 {"is_hidden", false},
                 {"calling_codes", {"998"}}}},
               {"country_calling_code", "998"},
               {"formatted_phone_number", "90 123 45 67"},
               {"is_anonymous", false}});
  // getPhoneNumberInfoSync is the stand-in's own answer: TDLib's offline one for the countries
  // of the fixture's numbers.
  standIn.on("getPreferredCountryLanguage").answer({{"@type", "text"}, {"text", "ru"}});
  standIn.on("getCountryFlagEmoji").answer({{"@type", "text"}, {"text", "\U0001F1FA\U0001F1FF"}});
  standIn.on("getCountry")
      .answer({{"@type", "countryInfo"},
               {"country_code", "UZ"},
               {"name", "Oʻzbekiston"},
               {"english_name", "Uzbekistan"},
               {"is_hidden", false},
               {"calling_codes", {"998"}}});
  // A language pack link names the beta Uzbek pack.
  standIn.on("getLanguagePackInfo").answer(packs[2]);
  standIn.on("setOption").answer({{"@type", "ok"}});
  for (const char* ok : {"synchronizeLanguagePack", "editCustomLanguagePackInfo", "deleteLanguagePack",
                         "setCustomLanguagePack", "addCustomServerLanguagePack"}) {
    standIn.on(ok).answer({{"@type", "ok"}});
  }
  auto strings = std::make_shared<std::map<std::string, std::string>>();
  const char* words[] = {"Chats", "Contacts", "Settings", "Saved Messages", "Search", "New group", "Calls", "Archive"};
  for (int i = 0; i < 300; ++i) {
    (*strings)["lng_key_" + std::to_string(i)] =
        std::string(words[i % 8]) +
        (i % 5 == 0
             ? " — " + std::string(
                           "a longer sentence of the pack that wraps onto a second and a third line in a narrow window")
             : "");
  }
  standIn.handle("getLanguagePackStrings", [strings](int, const Json&) -> std::optional<Json> {
    Json list = Json::array();
    for (const auto& [key, value] : *strings) {
      list.push_back({{"@type", "languagePackString"},
                      {"key", key},
                      {"value", {{"@type", "languagePackStringValueOrdinary"}, {"value", value}}}});
    }
    return Json{{"@type", "languagePackStrings"}, {"strings", list}};
  });
  standIn.handle("setCustomLanguagePackString", [strings](int, const Json& request) -> std::optional<Json> {
    (*strings)[request["new_string"]["key"].get<std::string>()] = request["new_string"]["value"].value("value", "");
    return Json{{"@type", "ok"}};
  });
  standIn.handle("getLanguagePackString", [strings](int, const Json& request) -> std::optional<Json> {
    const auto found = strings->find(request.value("key", ""));
    if (found == strings->end()) return Json{{"@type", "error"}, {"code", 404}, {"message", "Not Found"}};
    return Json{{"@type", "languagePackStringValueOrdinary"}, {"value", found->second}};
  });
}

// The --open values of the pages the privacy home opens, and their destinations.
const QMap<QString, RouteOpener>& privacyPages() {
  static const QMap<QString, RouteOpener> pages = {
      {QStringLiteral("blocked_users"), openerOf(routes::settings::BlockedUsers{})},
      {QStringLiteral("close_friends"), openerOf(routes::settings::CloseFriends{})},
      {QStringLiteral("new_chat_privacy"), openerOf(routes::settings::NewChatPrivacy{})},
      {QStringLiteral("gift_privacy"), openerOf(routes::settings::GiftPrivacy{})},
      {QStringLiteral("websites"), openerOf(routes::settings::ConnectedWebsites{})},
      {QStringLiteral("two_step"), openerOf(routes::settings::TwoStep{})}};
  return pages;
}

// The full information the profile asks for: a bio and a birthday for every user, a
// description and an invite link for every group.
void scriptProfileDetails(stand_in::TdStandIn& standIn) {
  namespace si = stand_in;
  standIn.on("getUserFullInfo")
      .answer(
          {{"@type", "userFullInfo"},
           {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
           {"bio", si::formattedText("Toshkentda yashayman. Kitob, choy va tog'lar.")},
           {"birthdate", {{"@type", "birthdate"}, {"day", 14}, {"month", 3}, {"year", 1994}}}});
  const si::Json link = {
      {"@type", "chatInviteLink"}, {"invite_link", "https://t.me/+q3Xk9yZ2a1"}, {"name", ""}, {"is_primary", true}};
  standIn.on("getBasicGroupFullInfo")
      .answer({{"@type", "basicGroupFullInfo"},
               {"description", "Oila guruhi: bayramlar va rasmlar"},
               {"members", si::Json::array()},
               {"invite_link", link}});
  standIn.on("getSupergroupFullInfo")
      .answer({{"@type", "supergroupFullInfo"},
               {"description", "Har kuni yangiliklar va e'lonlar"},
               {"can_get_members", false},
               {"invite_link", link}});
}

// The settings home as the drawer opens it, then its "account" row, then what `what` asks of
// the profile editing page, each a moment after the one before.
template <typename Screen>
Screen* firstScreen(QWidget* root) {
  // The screens have no meta-object of their own: findChild<Screen*> would match any widget.
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (auto* screen = dynamic_cast<Screen*>(widget)) return screen;
  }
  return nullptr;
}

void openEditProfile(VelqApp* root, const QString& what) {
  auto* shell = root->findChild<HomeShell*>();
  if (shell == nullptr) return;
  QWidget* settings = makePage(root->container(), shell, routes::settings::Main{});
  if (settings == nullptr) return;
  spawn(openPanel(shell, settings), "settings");
  QTimer::singleShot(900, root, [root, what] {
    auto* home = firstScreen<SettingsScreen>(root);
    if (home == nullptr || home->row(QStringLiteral("account")) == nullptr) return;
    home->row(QStringLiteral("account"))->click();
    QTimer::singleShot(900, root, [root, what] {
      auto* page = firstScreen<EditProfileScreen>(root);
      if (page == nullptr) return;
      if (what == u"edit_profile_saving") {
        page->firstNameField()->setText(QStringLiteral("Nodira Aziz qizi"));
        page->saveButton()->click();
      } else if (what == u"edit_profile_birthday") {
        page->row(QStringLiteral("birthday"))->click();
      } else if (what == u"edit_profile_photo") {
        page->avatar()->camera()->click();
      }
    });
  });
}

// The page view of the mini-app screens: the real one, showing the fixture's local page for
// the fixture's mini-app address, since nothing here reaches a network.
class LocalMiniAppPage final : public WebAppPage {
 public:
  explicit LocalMiniAppPage(std::unique_ptr<WebAppPage> page) : page_(std::move(page)) {}
  QWidget* widget() override { return page_->widget(); }
  void load(const QUrl& address) override {
    if (address.host() != u"miniapp.test") return page_->load(address);
    page_->setHtml(QString::fromStdString(fixtures::MiniAppBots::pageHtml()), address);
  }
  void setHtml(const QString& html, const QUrl& base) override { page_->setHtml(html, base); }
  void reload() override { load(QUrl(QString::fromStdString(fixtures::MiniAppBots::pageUrl()))); }
  void runScript(const QString& script) override { page_->runScript(script); }

 private:
  std::unique_ptr<WebAppPage> page_;
};

// What --open bot_* names: a mini-app bot's chat and its menu button, its profile, a refused
// address.
void openMiniAppBot(VelqApp* root, const QString& what, int row) {
  using fixtures::MiniAppBots;
  QWidget* context = chatPaneOf(root->container()).navigator();
  if (context == nullptr) context = root->findChild<HomeShell*>();
  if (context == nullptr) return;
  if (what == u"bot_insecure") {
    spawn(pushWebApp(context, QStringLiteral("http://miniapp.test/app"), MiniAppBots::appBotId), "insecure mini-app");
    return;
  }
  const std::int64_t bots[] = {MiniAppBots::appBotId, MiniAppBots::attachBotId, MiniAppBots::similarBotId};
  const std::int64_t botId = what == u"bot_profile"        ? bots[std::clamp(row, 1, 3) - 1]
                             : what == u"bot_write_access" ? MiniAppBots::attachBotId
                                                           : MiniAppBots::appBotId;
  openChat(context, ChatId(botId));
  QTimer::singleShot(1500, root, [root, what, botId] {
    ChatScreen* chat = shownChatScreen(root);
    if (chat == nullptr) return;
    if (what == u"bot_app" || what == u"bot_app_menu") {
      if (auto* menu = chat->findChild<QToolButton*>(QStringLiteral("bot_menu")); menu && menu->isVisible())
        menu->click();
      if (what == u"bot_app_menu") {
        QTimer::singleShot(2500, root, [root] {
          // The screen has no meta-object of its own: found by its object name.
          for (QWidget* screen : root->findChildren<QWidget*>(QStringLiteral("norvel.webApp"))) {
            if (auto* menu = screen->findChild<QToolButton*>(QStringLiteral("menu"))) menu->click();
          }
        });
      }
      return;
    }
    spawn(open(chat, routes::profile::ChatInfo{.chat = ChatId(botId)}),
          "bot profile");
    if (what != u"bot_write_access") return;
    QTimer::singleShot(1500, root, [root] {
      for (QWidget* extras : root->findChildren<QWidget*>(QStringLiteral("botProfileExtras"))) {
        auto* row = widgetOfType<SettingsRow>(extras, QStringLiteral("bot_attach_menu"));
        if (row != nullptr && row->isVisible()) row->click();
      }
    });
  });
}

// The product's tool pages as the settings home opens them: "norvel_font" the options and then
// their font choice; "id_finder" with --query searched at once; "contact_changes" after three
// contacts changed their name, username and phone number.
void openToolPage(VelqApp* root, const QString& what, const QString& query) {
  auto* shell = root->findChild<HomeShell*>();
  if (shell == nullptr) return;
  if (what == "contact_changes") {
    std::shared_ptr<TelegramAccount> account = root->container().read(accountProvider);
    std::vector<std::shared_ptr<const td_api::User>> contacts;
    for (const auto& [id, user] : account->users) {
      if (user && user->isContact && contacts.size() < 3) contacts.push_back(user);
    }
    int changed = 0;
    for (const auto& user : contacts) {
      td_api::Json j = user->toJson();
      if (changed == 0) j["first_name"] = j.value("first_name", std::string()) + " Jr";
      if (changed == 1)
        j["usernames"] = td_api::Json{{"@type", "usernames"},
                                      {"active_usernames", {"new_name"}},
                                      {"disabled_usernames", td_api::Json::array()},
                                      {"editable_username", "new_name"},
                                      {"collectible_usernames", td_api::Json::array()}};
      if (changed == 2) j["phone_number"] = "998901112233";
      AccountCacheAccess::takeUpdate(
          *account, td_api::ConvertExtensions::toTdObject(td_api::Json{{"@type", "updateUser"}, {"user", j}}));
      ++changed;
    }
  }
  const RouteOpener page = what == "id_finder"         ? openerOf(routes::tools::IdFinder{})
                           : what == "contact_changes" ? openerOf(routes::tools::ContactChanges{})
                           : what == "online_contacts" ? openerOf(routes::tools::OnlineContacts{})
                                                       : openerOf(routes::tools::NorvelSettings{});
  spawn(page.open(shell), "tool page");
  QTimer::singleShot(800, root, [root, what, query] {
    if (what == "norvel_font") {
      if (auto* page = widgetOfType<NorvelSettingsScreen>(root)) page->row(QStringLiteral("font"))->click();
    } else if (what == "id_finder" && !query.isEmpty()) {
      if (auto* page = widgetOfType<IdFinderScreen>(root)) {
        page->field()->setText(query);
        spawn(page->_search(), "id finder");
      }
    }
  });
}

// The user whose private chat the business fixture's bot manages: the fixture's first person.
std::int64_t businessCustomer(const fixtures::HomeAccount& home) {
  const std::int64_t me = home.script().me["id"].get<std::int64_t>();
  for (const auto& user : home.script().users) {
    if (user["id"].get<std::int64_t>() != me) return user["id"].get<std::int64_t>();
  }
  return 0;
}
constexpr std::int64_t kBusinessBot = 990'000'101;

// What --open biz_* names: the business row of the settings home, the tools' home, one of its
// rows, the first shortcut of the quick replies, or the managed chat with the bot's bar.
void openBusinessPage(VelqApp* root, const QString& what, const fixtures::HomeAccount& home) {
  auto* shell = root->findChild<HomeShell*>();
  if (shell == nullptr) return;
  if (what == "biz_info") {
    spawn(open(shell, routes::business::Info{}), "business info");
    return;
  }
  if (what == "biz_bar") {
    QWidget* context = chatPaneOf(root->container()).navigator();
    openChat(context != nullptr ? context : shell, ChatId(businessCustomer(home)));
    return;
  }
  spawn(open(shell, routes::business_tools::Settings{}), "business settings");
  static const QMap<QString, QString> rows = {
      {QStringLiteral("biz_hours"), QStringLiteral("biz_hours")},
      {QStringLiteral("biz_greeting"), QStringLiteral("biz_greeting")},
      {QStringLiteral("biz_away"), QStringLiteral("biz_away")},
      {QStringLiteral("biz_links"), QStringLiteral("biz_links")},
      {QStringLiteral("biz_bot"), QStringLiteral("biz_chatbots")},
      {QStringLiteral("biz_quick_replies"), QStringLiteral("biz_quick_replies")},
      {QStringLiteral("biz_quick_reply"), QStringLiteral("biz_quick_replies")}};
  if (!rows.contains(what)) return;
  QTimer::singleShot(1200, root, [root, what] {
    QWidget* page = root->rootNavigator() ? root->rootNavigator()->top() : nullptr;
    if (page == nullptr) return;
    if (auto* row = widgetOfType<SettingsRow>(page, rows.value(what))) row->click();
    if (what != "biz_quick_reply") return;
    QTimer::singleShot(1200, root, [root] {
      QWidget* list = root->rootNavigator()->top();
      auto* view = list ? list->findChild<QListView*>(QStringLiteral("shortcuts")) : nullptr;
      if (view != nullptr && view->model()->rowCount() > 0) Q_EMIT view->clicked(view->model()->index(0, 0));
    });
  });
}

// Opens what --open names over the home, as a tap would; `mediaChat`: the chat of "media",
// "posts", "saved", "polls", "video" or "calendar".
// The chats the own-profile pages open on: the first contact's (no bot), the first
// basic group and the first channel of the fixture account.
struct OwnProfileChats {
  std::int64_t person = 0;
  std::int64_t group = 0;
  std::int64_t channel = 0;
};

OwnProfileChats ownProfileChats(const fixtures::HomeAccount& home) {
  OwnProfileChats out;
  std::set<std::int64_t> contacts;
  for (const auto& user : home.script().users) {
    if (user.value("is_contact", false) && user["type"].value("@type", "") != "userTypeBot") {
      contacts.insert(user["id"].get<std::int64_t>());
    }
  }
  for (const auto& chat : home.script().chats) {
    const std::string type = chat["type"].value("@type", "");
    const std::int64_t id = chat["id"].get<std::int64_t>();
    if (type == "chatTypePrivate" && out.person == 0) {
      const std::int64_t user = chat["type"]["user_id"].get<std::int64_t>();
      if (user != home.myId() && contacts.count(user)) out.person = id;
    }
    if (type == "chatTypeBasicGroup" && out.group == 0) out.group = id;
    if (type == "chatTypeSupergroup" && chat["type"].value("is_channel", false) && out.channel == 0) out.channel = id;
  }
  return out;
}

bool isOwnProfilePage(const QString& what) {
  return what == u"my_profile" || what == u"edit_chat" || what == u"usernames" || what == u"transfer_ownership" ||
         what == u"personal_channel";
}

// The stand-in's answers for the own-profile pages: the details of the profiles, the person's
// personal channel with three posts, the transfer check, and the usernames' switches and order.
void scriptOwnProfile(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) {
  namespace si = stand_in;
  scriptProfileDetails(standIn);
  const OwnProfileChats chats = ownProfileChats(home);
  si::Json full = {
      {"@type", "userFullInfo"},
      {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
      {"bio", si::formattedText("Dizayner. Har hafta yangi eskizlar kanalimda.")},
      {"personal_chat_id", chats.channel},
      {"incoming_paid_message_star_count", 25}};
  standIn.on("getUserFullInfo").where({{"user_id", chats.person}}).answer(full);
  std::vector<si::Json> posts;
  const char* texts[] = {"Yangi eskizlar to'plami: bahor ranglari", "Jonli efir shanba kuni soat 20:00 da",
                         "Kitob muqovasi uchun uch xil variant"};
  for (int i = 0; i < 3; ++i) {
    posts.push_back(si::message({.id = (30 - i) << 20,
                                 .chatId = chats.channel,
                                 .senderChatId = chats.channel,
                                 .date = 1'700'000'000 - i * 86'400,
                                 .isChannelPost = true,
                                 .text = texts[i]}));
  }
  standIn.on("getPersonalChatHistory").answer(si::messages(posts));
  standIn.on("canTransferOwnership").answer({{"@type", "canTransferOwnershipResultOk"}});
  standIn.on("transferChatOwnership").fail(400, "PASSWORD_HASH_INVALID");
  for (const char* type : {"toggleUsernameIsActive", "reorderActiveUsernames", "setChatTitle", "setChatDescription"}) {
    standIn.on(type).answer({{"@type", "ok"}});
  }
}

// Opens the own-profile page `what` over the home of `root`.
void openOwnProfile(VelqApp* root, const QString& what, const fixtures::HomeAccount& home) {
  auto* shell = root->findChild<HomeShell*>();
  if (shell == nullptr) return;
  const OwnProfileChats chats = ownProfileChats(home);
  if (what == u"my_profile") {
    if (!shell->isWide()) {
      shell->select(HomeShell::ProfileTab);
    } else {
      spawn(open(shell, routes::home::ProfileTab{}), "own profile");
    }
  } else if (what == u"edit_chat") {
    spawn(open(shell, routes::profile::EditChat{.chat = ChatId(chats.group)}),
          "edit chat");
  } else if (what == u"usernames") {
    const auto account = root->container().read(accountProvider);
    const auto names = std::make_shared<const td_api::Usernames>(
        std::vector<std::string>{"nodira_k", "nodira_design", "karimova_n"}, std::vector<std::string>{"nodira_old"},
        "nodira_k", std::vector<std::string>{}, std::nullopt);
    if (Navigator* navigator = Navigator::of(shell)) {
      spawn(navigator->push(new UsernamesScreen(account, names.get(), std::nullopt, shell)), "usernames");
    }
  } else if (what == u"transfer_ownership") {
    const auto account = root->container().read(accountProvider);
    const auto person = account->chats.value(chats.person);
    const std::int64_t user = person ? account->privateUser(*person)->id : 0;
    spawn(transferOwnership(shell, account, ChatId(chats.group), UserId(user)), "transfer ownership");
    // Past the confirmation, as a press of its button does.
    QTimer::singleShot(900, root, [root] {
      QWidget* top = root->rootNavigator()->top();
      if (auto* confirmButton = top ? top->findChild<QPushButton*>(QStringLiteral("confirm")) : nullptr)
        confirmButton->click();
    });
  } else if (what == u"personal_channel") {
    spawn(open(shell, routes::profile::ChatInfo{.chat = ChatId(chats.person)}),
          "profile");
  }
}

bool isStatisticsPage(const QString& what) {
  return what == u"channel_statistics" || what == u"group_statistics" || what == u"post_statistics" ||
         what == u"event_log" || what == u"channel_event_log" || what == u"channel_manage" || what == u"group_manage";
}

// What --open my_shop, my_shop_fee, shop_new, shop_edit, product_new, product_edit, warehouse,
// ad_create and ad_payment name: the owner's pages of the marketplace on the loopback catalogue,
// the first (and the second, which owes its fee) of the user's shops, a new advertisement and the
// payment of the user's advertisement under review.
bool isOwnerPage(const QString& what) {
  return what == u"my_shop" || what == u"my_shop_fee" || what == u"shop_new" || what == u"shop_edit" ||
         what == u"product_new" || what == u"product_edit" || what == u"warehouse" || what == u"ad_create" ||
         what == u"ad_payment";
}

QCoro::Task<void> openOwnerPage(QWidget* shell, QString what) {
  QPointer<QWidget> self(shell);
  const QString id = what == u"my_shop_fee" ? QStringLiteral("shop-mine-2") : QStringLiteral("shop-mine");
  RouteOpener page;
  if (what == u"my_shop" || what == u"my_shop_fee") {
    page = openerOf(routes::business::MyShop{id});
  } else if (what == u"shop_new") {
    page = openerOf(routes::business::ShopEdit{});
  } else if (what == u"product_new") {
    page = openerOf(routes::business::ProductEdit{.shopId = id});
  } else if (what == u"ad_create") {
    page = openerOf(routes::business::AdCreate{});
  } else if (what == u"ad_payment") {
    const std::shared_ptr<VelqApi> api = AppScope::of(shell)->container().read(velqApiProvider);
    std::vector<Ad> ads;
    try {
      auto loading = api->myAds();
      ads = co_await loading;
    } catch (const std::exception& e) {
      qWarning("ad payment page: the advertisements did not load: %s", e.what());
      co_return;
    }
    if (!isStillShown(self)) co_return;
    const auto payable =
        std::find_if(ads.begin(), ads.end(), [](const Ad& ad) { return ad.status != AdStatus::approved; });
    if (payable == ads.end()) co_return;
    page = openerOf(routes::business::AdPayment{*payable});
  } else {
    // The other pages take the shop as the server has it.
    const std::shared_ptr<VelqApi> api = AppScope::of(shell)->container().read(velqApiProvider);
    std::optional<Shop> shop;
    try {
      auto loading = api->myShop(id);
      shop = co_await loading;
    } catch (const std::exception& e) {
      qWarning("owner page: the shop did not load: %s", e.what());
      co_return;
    }
    if (!isStillShown(self)) co_return;
    if (what == u"shop_edit") {
      page = openerOf(routes::business::ShopEdit{*shop});
    } else if (what == u"warehouse") {
      page = openerOf(routes::business::Warehouse{*shop});
    } else {
      if (shop->products.empty()) co_return;
      page = openerOf(routes::business::ProductEdit{.shopId = id, .product = shop->products.front()});
    }
  }
  auto opening = page.open(shell);
  co_await opening;
}

// The resale market of the gift 5 (50 on sale, none for gift_market_empty) and the auction of the
// gift 6 (active, or finished for gift_auction_finished) that the gift pages open; the bids go
// to the user themself.
void scriptGiftMarket(stand_in::TdStandIn& standIn, const QString& what, const std::vector<std::string>& pictures,
                      const std::vector<std::int64_t>& people, std::int64_t now) {
  namespace mj = fixtures::market_json;
  namespace gj = fixtures::gift_json;
  std::vector<stand_in::Json> onSale;
  const std::vector<const char*> models = {"Golden Hour", "Crimson Tide", "Mint", "Blue Moon"};
  for (int i = 0; what == u"gift_market" && i < 50; ++i) {
    const std::string picture =
        pictures.empty() ? std::string() : pictures[static_cast<std::size_t>(i) % pictures.size()];
    stand_in::Json gift = gj::upgradedGift({.name = "Star-" + std::to_string(i + 1),
                                            .title = "Star",
                                            .number = 100 + i * 7,
                                            .sticker = gj::thumbnailedSticker(8800 + i % 8, picture)});
    gift["model"]["name"] = models[static_cast<std::size_t>(i) % models.size()];
    onSale.push_back(mj::forSale(std::move(gift), 25 + i * i * 11));
  }
  standIn.on("searchGiftsForResale").answer(mj::market(std::move(onSale)));
  if (what == u"gift_auction_finished") {
    standIn.on("getGiftAuctionState").answer(mj::state(mj::finished()));
  } else {
    standIn.on("getGiftAuctionState")
        .answer(mj::state(mj::active({.minBid = 1250,
                                      .round = 3,
                                      .rounds = 10,
                                      .left = 412,
                                      .endsAt = now + 5400,
                                      .userBid = mj::Bid{1300, 1350}})));
  }
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> won;
  for (std::size_t i = 0; what == u"gift_auction_finished" && i < std::min<std::size_t>(2, people.size()); ++i) {
    won.emplace_back(people[i], 1300 + 150 * static_cast<std::int64_t>(i), 17 + static_cast<std::int64_t>(i));
  }
  standIn.on("getGiftAuctionAcquiredGifts").answer(mj::won(won));
  for (const char* request : {"openGiftAuction", "closeGiftAuction", "placeGiftAuctionBid", "increaseGiftAuctionBid"}) {
    standIn.on(request).answer(stand_in::ok());
  }
}

// The gift pages an --open value names (see the usage above).
void openGiftPage(VelqApp* root, const QString& what, std::int64_t ownerId) {
  Navigator* navigator = root->rootNavigator();
  std::shared_ptr<TelegramAccount> account = root->container().read(accountProvider);
  if (what.startsWith(u"my_gifts") || what == "gift_menu" || what == "gift_more") {
    spawn(open(navigator, routes::gifts::Mine{}), "my gifts");
    if (what == "gift_menu" || what == "gift_more") {
      QTimer::singleShot(1500, root, [root, what, account] {
        auto* page = firstScreen<MyGiftsScreen>(root);
        if (page == nullptr || page->gifts().empty()) return;
        if (what == "gift_menu") {
          page->tapRow(0);
        } else {
          spawn(giftMoreActions(page, account, page->gifts().at(3)), "gift more");
        }
      });
    }
  } else if (what == "gift_info" || what == "gift_info_other") {
    spawn(
        showUpgradedGiftInfo(navigator, account,
                             what == "gift_info" ? QStringLiteral("DeskCalendar-103") : QStringLiteral("LunarCat-77")),
        "gift info");
  } else if (what == "gift_craft") {
    spawn(open(navigator, routes::gifts::Craft{.regularGiftId = 1}),
          "gift craft");
  } else if (what == "gift_owner") {
    spawn(open(navigator, routes::profile::OwnerGifts{.user = UserId(ownerId)}),
          "owner's gifts");
  } else if (what == "gift_collections") {
    spawn(openGiftCollections(navigator, root->container(), account->myId().value(), std::nullopt), "gift collections");
  } else if (what.startsWith(u"gift_market")) {
    spawn(open(navigator, routes::gifts::Resale{.giftId = 5}),
          "gift market");
  } else if (what.startsWith(u"gift_auction")) {
    spawn(open(navigator, routes::gifts::Auction{.gift = td_api::Gift::fromJson(fixtures::market_json::auctionedGift()), .userId = account->myId().value()}),
          "gift auction");
  } else if (what == "collection_gifts") {
    auto collection = std::make_shared<const td_api::GiftCollection>(1, "Favourites", nullptr, 5);
    auto* page = new CollectionGiftsScreen(root->container(), navigator, account->myId().value(), collection);
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(navigator, page),
        "collection gifts");
  }
}

// The chat whose history holds the home's conference-call invitations; 0 when none does.
std::int64_t conferenceChatOf(const fixtures::HomeAccount& home) {
  for (const auto& [chatId, messages] : home.script().messages) {
    for (const auto& message : messages) {
      if (message["content"].value("@type", "") == "messageGroupCall") return chatId;
    }
  }
  return 0;
}

// The first chat of the main list whose newest outgoing message is a sent text (for --open
// chat_edit), and that message; {0, 0} when there is none.
std::pair<std::int64_t, std::int64_t> editableChatOf(const fixtures::HomeAccount& home) {
  for (const std::int64_t chatId : home.listOrder("main")) {
    const auto found = home.script().messages.find(chatId);
    if (found == home.script().messages.end()) continue;
    const stand_in::Json* newest = nullptr;
    for (const auto& message : found->second) {
      if (!message.value("is_outgoing", false)) continue;
      if (newest == nullptr || message["id"].get<std::int64_t>() > (*newest)["id"].get<std::int64_t>()) {
        newest = &message;
      }
    }
    if (newest != nullptr && (*newest)["content"].value("@type", "") == "messageText" &&
        (*newest)["sending_state"].is_null()) {
      return {chatId, (*newest)["id"].get<std::int64_t>()};
    }
  }
  return {0, 0};
}

// The first private chat of the main list with another person that is not muted (for --arrive).
std::int64_t notifyingChatOf(const fixtures::HomeAccount& home) {
  for (const std::int64_t chatId : home.listOrder("main")) {
    const stand_in::Json* chat = home.chat(chatId);
    if (chat == nullptr || chatId == home.myId() || chatId == fixtures::HomeAccount::serviceChatId) continue;
    if ((*chat)["type"].value("@type", "") != "chatTypePrivate") continue;
    if ((*chat)["notification_settings"].value("mute_for", 0) != 0) continue;
    return chatId;
  }
  return 0;
}

// A chat background of the network with a pattern: a blue-to-violet freeform fill under the
// shapes of `patternPath` (a portrait SVG of rings and dots) at 45 %, dimmed by 40 % in a dark
// theme.
stand_in::Json patternBackgroundUpdate(std::int64_t chatId, const QString& patternPath) {
  const stand_in::Json fill = {{"@type", "backgroundFillFreeformGradient"},
                               {"colors", {0x9FC7F0, 0xC8B4F0, 0x8FD3C8, 0xE6C8F0}}};
  const stand_in::Json type = {{"@type", "backgroundTypePattern"},
                               {"fill", fill},
                               {"intensity", 45},
                               {"is_inverted", false},
                               {"is_moving", false}};
  const stand_in::Json document = {{"@type", "document"},
                                   {"file_name", "pattern.tgv"},
                                   {"mime_type", "application/x-tgwallpattern"},
                                   {"minithumbnail", nullptr},
                                   {"thumbnail", nullptr},
                                   {"document", stand_in::file({.id = 9100,
                                                                .size = QFileInfo(patternPath).size(),
                                                                .localPath = patternPath.toStdString(),
                                                                .downloadedSize = QFileInfo(patternPath).size(),
                                                                .downloadCompleted = true})}};
  const stand_in::Json background = {{"@type", "background"}, {"id", "5"},       {"is_default", false},
                                     {"is_dark", false},      {"name", "rings"}, {"document", document},
                                     {"type", type}};
  return {{"@type", "updateChatBackground"},
          {"chat_id", chatId},
          {"background", {{"@type", "chatBackground"}, {"background", background}, {"dark_theme_dimming", 40}}}};
}

// Writes the pattern of patternBackgroundUpdate into `folder`: rings and dots on a 720x1280 grid.
QString writePattern(const QTemporaryDir& folder) {
  QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="720" height="1280">)");
  for (int y = 0; y < 1280; y += 80) {
    for (int x = (y / 80) % 2 * 40; x < 720; x += 80) {
      svg += QStringLiteral(R"(<circle cx="%1" cy="%2" r="16" fill="none" stroke="#000" stroke-width="5"/>)")
                 .arg(x + 20)
                 .arg(y + 20);
      svg += QStringLiteral(R"(<circle cx="%1" cy="%2" r="5" fill="#000"/>)").arg(x + 60).arg(y + 60);
    }
  }
  svg += QStringLiteral("</svg>");
  const QString path = folder.filePath(QStringLiteral("pattern.svg"));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(svg.toUtf8());
  return path;
}

// Up to `count` people of the home who could take part in a call: regular users other than the
// user, without the service account.
std::vector<std::int64_t> callPeopleOf(const fixtures::HomeAccount& home, std::size_t count) {
  std::vector<std::int64_t> people;
  for (const auto& user : home.script().users) {
    const std::int64_t id = user.value("id", std::int64_t{0});
    if (people.size() < count && id != home.myId() && user["type"].value("@type", "") == "userTypeRegular" &&
        !user.value("is_support", false)) {
      people.push_back(id);
    }
  }
  return people;
}

// The first basic group of the home, whose video chat the fixture's calls open; 0 when none.
std::int64_t videoChatGroupOf(const fixtures::HomeAccount& home) {
  for (const auto& chat : home.script().chats) {
    if (chat["type"]["@type"] == "chatTypeBasicGroup") return chat.value("id", std::int64_t{0});
  }
  return 0;
}

// The video chat of the home's first group joined for real, for --open video_chat_live: the
// fake media server answers the join over 127.0.0.1 and sends three speakers, each a tone of
// its own level under its own source, which the participant list announces once the call asks
// for it. The first speaks all the time, the other two take turns; a fourth joins
// kLateJoinMs after that list and speaks from then on. The client's reports of who speaks come
// back as TDLib sends them, as participant updates. Made before the program starts.
class LiveVideoChat final : public QObject {
 public:
  static constexpr std::int64_t kCallId = 7;
  static constexpr int kLateJoinMs = 4000;
  static constexpr int kTurnMs = 1500;
  static constexpr int kSpeakers = 3;

  LiveVideoChat(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) : standIn_(standIn), me_(home.myId()) {
    people_ = callPeopleOf(home, kSpeakers + 1);
    // Voice -1 is the server's main tone, 0… its further ones; the last is the late joiner's.
    server_.setExtraVoices(kSpeakers);
    const double volumes[] = {0.9, 0.5, 0.25, 0.6};
    for (int voice = -1; voice < kSpeakers; ++voice) server_.setVoiceVolume(voice, volumes[voice + 1]);
    server_.setVoiceOn(kSpeakers - 1, false);
    server_.setVoiceOn(1, false);
    server_.install(standIn, 0, kCallId);
    call_ = {.id = kCallId,
             .title = "Kitob klubi",
             .canBeManaged = true,
             .participantCount = kSpeakers + 1,
             .canSendMessages = true};
    standIn.on("getGroupCall").where({{"group_call_id", kCallId}}).answer(test::groupCallJson(call_));
    for (const char* type : {"leaveGroupCall", "endGroupCall", "toggleGroupCallParticipantIsHandRaised",
                             "setGroupCallParticipantVolumeLevel"}) {
      standIn.on(type).answer(stand_in::ok());
    }
    QPointer<LiveVideoChat> self(this);
    standIn.handle("loadGroupCallParticipants",
                   [self](int client, const stand_in::Json&) -> std::optional<stand_in::Json> {
                     if (self) self->announce(client);
                     return stand_in::ok();
                   });
    standIn.handle("toggleGroupCallParticipantIsMuted",
                   [self](int client, const stand_in::Json& request) -> std::optional<stand_in::Json> {
                     if (!self) return std::nullopt;
                     self->muted(client, request.value("participant_id", stand_in::Json::object()),
                                 request.value("is_muted", false));
                     return stand_in::ok();
                   });
    standIn.handle("setGroupCallParticipantIsSpeaking",
                   [self](int client, const stand_in::Json& request) -> std::optional<stand_in::Json> {
                     if (!self) return std::nullopt;
                     return self->speaking(client, request.value("audio_source", std::int64_t{0}),
                                           request.value("is_speaking", false));
                   });
  }

 private:
  // The participants as TDLib lists them once the call asks: the user and the three speakers;
  // the turns and the late join start then.
  void announce(int client) {
    client_ = client;
    if (people_.size() < std::size_t{kSpeakers + 1} || announced_) return;
    announced_ = true;
    participants_.push_back({.userId = me_,
                             .audioSourceId = server_.lastPayload().value("ssrc", std::int64_t{0}),
                             .isCurrentUser = true,
                             .isMutedForAllUsers = true,
                             .order = "1000"});
    const char* orders[] = {"4000", "3000", "2000"};
    for (int i = 0; i < kSpeakers; ++i) {
      const std::int64_t source = i == 0 ? server_.sendingSsrc() : server_.extraSsrc(i - 1);
      participants_.push_back(
          {.userId = people_[static_cast<std::size_t>(i)], .audioSourceId = source, .order = orders[i]});
    }
    for (const test::ParticipantFields& one : participants_)
      standIn_.push(client, test::updateParticipant(kCallId, one));
    auto* turns = new QTimer(this);
    QObject::connect(turns, &QTimer::timeout, this, [this] {
      turn_ = !turn_;
      server_.setVoiceOn(0, !turn_);
      server_.setVoiceOn(1, turn_);
    });
    turns->start(kTurnMs);
    QTimer::singleShot(kLateJoinMs, this, [this] { joinLate(); });
  }

  void joinLate() {
    const test::ParticipantFields late{
        .userId = people_[kSpeakers], .audioSourceId = server_.extraSsrc(kSpeakers - 1), .order = "5000"};
    participants_.push_back(late);
    server_.setVoiceOn(kSpeakers - 1, true);
    ++call_.participantCount;
    standIn_.push(client_, test::updateGroupCall(call_));
    standIn_.push(client_, test::updateParticipant(kCallId, late));
  }

  // What TDLib does with a mute of the user: the user's participant muted or unmuted, as an
  // update before the answer. The user joins muted.
  void muted(int client, const stand_in::Json& participant, bool isMuted) {
    for (test::ParticipantFields& one : participants_) {
      if (one.isCurrentUser && participant.value("user_id", std::int64_t{0}) == one.userId) {
        one.isMutedForAllUsers = isMuted;
        standIn_.push(client, test::updateParticipant(kCallId, one));
      }
    }
  }

  // What TDLib does with the client's report: the participant of that source (0: the user)
  // speaks or stops, as an update before the answer.
  stand_in::Json speaking(int client, std::int64_t source, bool isSpeaking) {
    for (test::ParticipantFields& one : participants_) {
      if ((source == 0 && one.isCurrentUser) || (source != 0 && one.audioSourceId == source)) {
        if (one.isSpeaking != isSpeaking) {
          one.isSpeaking = isSpeaking;
          standIn_.push(client, test::updateParticipant(kCallId, one));
        }
        return stand_in::messageSenderUser(one.userId);
      }
    }
    return stand_in::error(400, "PARTICIPANT_NOT_FOUND");
  }

  stand_in::TdStandIn& standIn_;
  std::int64_t me_;
  std::vector<std::int64_t> people_;
  test::FakeMediaServer server_;
  test::GroupCallFields call_;
  std::vector<test::ParticipantFields> participants_;
  int client_ = 0;
  bool announced_ = false;
  bool turn_ = false;
};

// Opens the video chat of the home's first group as its bar does; the call service joins it.
void openLiveVideoChat(VelqApp* root, const fixtures::HomeAccount& home) {
  const std::shared_ptr<TelegramAccount> account = root->container().read(accountProvider);
  QWidget* context = root->findChild<HomeShell*>();
  if (account == nullptr || context == nullptr) return;
  spawn(openVideoChat(context, account, videoChatGroupOf(home), LiveVideoChat::kCallId), "live video chat");
}

// The video chat screen of the home's first group on a call session made here, never joined (the
// stand-in has no media server), as a manager of the call: thirty messages of the group's
// people, paid ones among them. video_chat_menu then opens the call's menu, video_chat_messages
// the messages panel. The session is dropped when the program ends.
void openVideoChatPage(VelqApp* root, const QString& what, const fixtures::HomeAccount& home) {
  static std::shared_ptr<calls::GroupCallSession> session;
  const std::shared_ptr<TelegramAccount> account = root->container().read(accountProvider);
  Navigator* navigator = root->rootNavigator();
  if (account == nullptr || navigator == nullptr || session != nullptr) return;
  std::int64_t chatId = 0;
  for (const auto& chat : home.script().chats) {
    if (chat["type"]["@type"] == "chatTypeBasicGroup") {
      chatId = chat.value("id", std::int64_t{0});
      break;
    }
  }
  auto call = std::make_shared<td_api::GroupCall>();
  call->id = 7;
  call->title = "Kitob klubi";
  call->participantCount = 12;
  call->canBeManaged = true;
  call->canToggleAreMessagesAllowed = true;
  call->areMessagesAllowed = true;
  call->canToggleMuteNewParticipants = true;
  call->canSendMessages = true;
  call->canDeleteMessages = true;
  call->recordDuration = 95;
  session = std::make_shared<calls::GroupCallSession>(*account, chatId, call, calls::CallMedia{});
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
    if (session != nullptr) session->dispose();
  });
  const std::vector<std::int64_t> people = callPeopleOf(home, 6);
  const char* texts[] = {"Salom hammaga!",
                         "Привет, слышно хорошо?",
                         "Yes, loud and clear.",
                         "Keyingi bobni qachon o'qiymiz? Men hali boshlamadim, lekin bugun kechqurun boshlayman.",
                         "Pneumonoultramicroscopicsilicovolcanoconiosisandsupercalifragilisticexpialidocious",
                         "+1"};
  for (int i = 0; i < 30 && !people.empty(); ++i) {
    auto message = std::make_shared<td_api::GroupCallMessage>();
    message->messageId = i + 1;
    message->senderId =
        std::make_shared<td_api::MessageSenderUser>(people[static_cast<std::size_t>(i) % people.size()]);
    auto text = std::make_shared<td_api::FormattedText>();
    text->text = texts[i % 6];
    message->text = text;
    message->paidMessageStarCount = i % 5 == 0 ? 25 : 0;
    message->canBeDeleted = true;
    session->onMessage(message);
  }
  auto* screen = new VideoChatScreen(root->container(), session);
  spawn(
      [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
        auto pushing = n->push<bool>(p);
        co_await pushing;
      }(navigator, screen),
      "video chat");
  QTimer::singleShot(600, screen, [screen, what] {
    if (what == u"video_chat_menu") screen->menu()->menuButton()->click();
    if (what == u"video_chat_messages") screen->menu()->messagesButton()->click();
  });
}

// What --open boosts, revenue, revenue_own and affiliate name: the boosts and revenue rows of
// the manage-chat hub of the channel the user owns, and the revenue and affiliate-program rows
// of the Stars page (the account's own), each tapped a moment after its page opens.
bool isBoostsPage(const QString& what) {
  return what == u"boosts" || what == u"revenue" || what == u"revenue_own" || what == u"affiliate";
}

void openBoostsPage(VelqApp* root, const QString& what, std::int64_t channel) {
  const bool own = what == u"revenue_own" || what == u"affiliate";
  const QString key = what == u"boosts"      ? QStringLiteral("boosts")
                      : what == u"affiliate" ? QStringLiteral("affiliate_programs")
                                             : QStringLiteral("revenue");
  if (own) {
    spawn(open(root->rootNavigator(), routes::stars::Main{}), "stars");
  } else if (auto* shell = root->findChild<HomeShell*>()) {
    spawn(open(shell, routes::profile::Manage{.chat = ChatId(channel)}),
          "manage chat");
  }
  QTimer::singleShot(1500, root, [root, own, key] {
    QWidget* page = own ? static_cast<QWidget*>(firstScreen<StarsScreen>(root)) : firstScreen<ManageChatScreen>(root);
    auto* row = page != nullptr ? widgetOfType<SettingsRow>(page, key) : nullptr;
    if (row != nullptr && row->isVisibleTo(page)) row->click();
  });
}

// Runs `then` `afterMs` after the first change of `provider` at which `ready` holds, on a turn
// of its own (not from inside the holder's notification).
class ChangeWait final : public QObject {
 public:
  template <typename P, typename Ready>
  ChangeWait(VelqApp* root, const P& provider, Ready ready, int afterMs, std::function<void()> then)
      : QObject(root), then_(std::move(then)) {
    subscription_ = root->container().listen(
        provider, [this, ready = std::move(ready), afterMs](const auto&, const auto& value) {
          if (done_ || !ready(value)) return;
          done_ = true;
          QTimer::singleShot(afterMs, this, [this] {
            subscription_.cancel();
            then_();
            deleteLater();
          });
        });
  }

 private:
  std::function<void()> then_;
  ProviderContainer::Subscription subscription_;
  bool done_ = false;
};

// Runs `then` `dueMs` after the start when the window's account is ready by then. The steps
// below (pushes to the account's client, then the page) read the ready account and the holders
// made from it; on a loaded machine the account can still be starting when a step is due. Such a
// step then runs once the account is ready, as long after it as it would after an account ready
// at one second, so the steps keep their order and spacing (the feed pushed before a page that
// shows it has arrived when the page opens).
void whenAccountReady(QApplication& application, int dueMs, std::function<void()> then) {
  QTimer::singleShot(dueMs, &application, [dueMs, then = std::move(then)]() mutable {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* root = dynamic_cast<VelqApp*>(window);
      if (root == nullptr) continue;
      if (readyAccountOf(root->container()) == nullptr) {
        auto ready = [root](const auto&) { return readyAccountOf(root->container()) != nullptr; };
        new ChangeWait(root, accountProvider, ready, std::max(dueMs - 1000, 0), std::move(then));
        return;
      }
      break;
    }
    then();
  });
}

// Runs `then` once the story feed holds entry `row`: at once when it already does, else on a
// turn of its own at the feed's first change that brings it.
void whenFeedHolds(VelqApp* root, int row, std::function<void()> then) {
  if (static_cast<int>(root->container().read(storyFeedProvider).size()) > row) {
    then();
    return;
  }
  auto holds = [row](const auto& feed) { return static_cast<int>(feed.size()) > row; };
  new ChangeWait(root, storyFeedProvider, holds, 0, std::move(then));
}

void openPage(const QString& what, const fixtures::HomeAccount& home, std::int64_t mediaChat,
              const fixtures::MediaFixture* media, std::int64_t checklistMessage, const QString& query, int row) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* root = dynamic_cast<VelqApp*>(window);
    if (root == nullptr) continue;
    if (what == "stories_bar") {
      root->container().notifier(storiesExpandedProvider).set(true);
      continue;
    }
    if (what == "story_viewer" || what == "story_video") {
      // As a tile of the bar does: the whole feed, at the feed entry --row (the own story is 0),
      // once the feed shows that entry (on a loaded machine it may come after the page is due).
      whenFeedHolds(root, row, [root, row, video = what == "story_video"] {
        openStoryViewer(root->findChild<HomeShell*>(), root->container().read(storyFeedProvider), row);
        if (!video) return;
        QTimer::singleShot(800, root, [root] {
          if (root->rootNavigator() == nullptr) return;
          if (auto* viewer = dynamic_cast<StoryViewer*>(root->rootNavigator()->top())) viewer->next();
        });
      });
      continue;
    }
    if (what.startsWith(u"biz_")) {
      openBusinessPage(root, what, home);
    } else if (what == "chat") {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      if (context != nullptr) openChat(context, ChatId(home.listOrder("main").at(1)));
    } else if (what == "video_chat" || what == "video_chat_menu" || what == "video_chat_messages") {
      openVideoChatPage(root, what, home);
    } else if (what == "video_chat_live") {
      openLiveVideoChat(root, home);
    } else if (what == "calls") {
      if (auto* shell = root->findChild<HomeShell*>()) spawn(open(shell, routes::calls::List{}), "calls");
    } else if (what == "conference_chat") {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const std::int64_t chatId = conferenceChatOf(home);
      if (context != nullptr && chatId != 0) openChat(context, ChatId(chatId));
    } else if (what == "media" || what == "posts" || what == "saved" || what == "polls" || what == "video" ||
               what == "video_pip" || what == "calendar" || what == "article") {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      if (context != nullptr && mediaChat != 0) openChat(context, ChatId(mediaChat));
      if (media == nullptr || (what != "video" && what != "video_pip" && what != "calendar")) continue;
      // Then, in the chat, what a tap on the post or the chat menu's entry opens.
      QTimer::singleShot(1500, root, [root, what, media] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        if (what == "video" || what == "video_pip") {
          openMediaGallery(chat, td_api::Message::fromJson(media->videoPost()));
          // video_pip: the gallery menu's picture-in-picture once the video plays.
          if (what == "video_pip") {
            QTimer::singleShot(2000, root, [root] {
              auto* gallery =
                  dynamic_cast<MediaGalleryScreen*>(root->findChild<QWidget*>(QStringLiteral("media_gallery")));
              if (gallery != nullptr) spawn(gallery->onMenu(QStringLiteral("pip")), "pip");
            });
          }
        } else {
          spawn(openerOf(routes::chat::MediaCalendar{ChatId(media->calendarChatId())}).open(chat), "media calendar");
        }
      });
    } else if (what == "checklist" || what == "gift_offers" || what == "location" || what == "location_denied") {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const std::int64_t chatId =
          what == "checklist" || what == "gift_offers" ? mediaChat : home.listOrder("main").at(1);
      if (context == nullptr || chatId == 0) continue;
      openChat(context, ChatId(chatId));
      if (what == "gift_offers") continue;
      // Then what the message's tool or the place chooser opens on the chat.
      QTimer::singleShot(1500, root, [root, what, chatId, checklistMessage] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        if (what != "checklist") {
          // The page the destination builds, on a simulated device (or one without a position
          // service).
          auto* picker = new LocationPickerScreen(root->container(), chatId);
          const bool located = what == "location";
          picker->setPositionSource([located]() -> std::unique_ptr<QGeoPositionInfoSource> {
            if (!located) return nullptr;
            return std::make_unique<fixtures::FixedPositionSource>(fixtures::LocationFixture::kLatitude,
                                                                   fixtures::LocationFixture::kLongitude,
                                                                   fixtures::LocationFixture::kAccuracy);
          });
          if (Navigator* navigator = Navigator::of(chat)) spawn(navigator->push(picker), "location picker");
          return;
        }
        for (const auto& message : chat->history().messages()) {
          if (message->id == checklistMessage) {
            spawn(chat->actions()->runAction(QStringLiteral("edit_checklist"), message, nullptr), "edit checklist");
          }
        }
      });
    } else if (what.startsWith(u"forum")) {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      if (context != nullptr) openChat(context, ChatId(home.forumChatId()));
      if (what == u"forum") continue;
      QTimer::singleShot(1200, root, [root, what] {
        TopicsScreen* topics = nullptr;
        for (QWidget* widget : root->findChildren<QWidget*>()) {
          if (auto* found = dynamic_cast<TopicsScreen*>(widget); found && found->isVisible()) topics = found;
        }
        if (topics == nullptr) return;
        if (what == u"forum_menu") spawn(topics->showMenu(4), "topic menu");
        if (what == u"forum_icons") spawn(topics->pickIcon(), "topic icons");
        if (what == u"forum_pinned") spawn(topics->reorderPinned(), "pinned topics");
      });
    } else if (what == u"direct_topics" || what == u"direct_chat") {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      if (context != nullptr)
        spawn(open(context, routes::chat::DirectTopics{ChatId(home.directMessagesGroupChatId())}), "direct topics");
      if (what == u"direct_topics") continue;
      QTimer::singleShot(1200, root, [root] {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
          if (auto* found = dynamic_cast<DirectTopicsScreen*>(widget); found && found->isVisible()) {
            const auto shown = found->shownTopics();
            if (!shown.empty()) found->open(shown.front());
            return;
          }
        }
      });
    } else if (what == u"saved_topics" || what == u"saved_topic") {
      spawn(open(root->rootNavigator(), routes::chat::SavedTopics{}), "saved topics");
      if (what == u"saved_topics") continue;
      QTimer::singleShot(1200, root, [root] {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
          if (auto* found = dynamic_cast<SavedTopicsScreen*>(widget); found && found->isVisible()) {
            const auto shown = found->shownTopics();
            if (!shown.empty()) spawn(found->open(shown.front()), "saved topic");
            return;
          }
        }
      });
    } else if (what == "appearance" || what == "power_saving" || what == "wallpaper" || what == "profile_colors") {
      const RouteOpener page = what == "appearance"     ? openerOf(routes::settings::Appearance{})
                               : what == "power_saving" ? openerOf(routes::settings::PowerSaving{})
                               : what == "wallpaper"    ? openerOf(routes::settings::Wallpaper{})
                                                        : openerOf(routes::settings::ProfileColours{});
      spawn(page.open(root->rootNavigator()), "settings page");
    } else if (what == "language" || what == "language_packs" || what == "language_strings") {
      spawn(open(root->rootNavigator(), routes::settings::Language{}), "language");
      if (what == "language") {
        // With --query, a tap on that app language's radio (the interface switches at once).
        if (!query.isEmpty()) {
          QTimer::singleShot(1000, root, [root, query] {
            auto* page = firstScreen<LanguageScreen>(root);
            if (page != nullptr && page->row(query) != nullptr) page->row(query)->click();
          });
        }
        continue;
      }
      // Then its "telegram_languages" row, and then the custom pack's strings.
      QTimer::singleShot(1000, root, [root, what] {
        auto* page = firstScreen<LanguageScreen>(root);
        if (page == nullptr) return;
        page->row(QStringLiteral("telegram_languages"))->click();
        if (what != "language_strings") return;
        QTimer::singleShot(1500, root, [root] {
          auto* packs = firstScreen<TelegramLanguagesScreen>(root);
          if (packs == nullptr) {
            std::fprintf(stderr, "fixture: no language packs page\n");
            return;
          }
          for (const LanguagePackRow& row : packs->shownRows()) {
            if (row.pack && isCustomLanguagePack(*row.pack)) {
              Navigator* navigator = Navigator::of(packs);
              if (navigator != nullptr) {
                spawn(
                    [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
                      auto pushing = n->push<bool>(p);
                      co_await pushing;
                    }(navigator, new LanguagePackStringsScreen(root->container(), row.pack, packs)),
                    "pack strings");
              }
              return;
            }
          }
        });
      });
    } else if (const std::optional<RouteOpener> page = storagePageOf(what)) {
      spawn(page->open(root->rootNavigator()), "storage page");
    } else if (what == "folders" || what == "folder_edit" || what == "folder_new" || what == "folder_links" ||
               what == "folder_menu" || what == "pinned_order") {
      // The folder pages as the settings home, the folder list and the tab of "Ish" open them.
      const RouteOpener pages[] = {
          openerOf(routes::settings::Folders{}),
          openerOf(routes::folders::Edit{.folderId = 3}),
          openerOf(routes::folders::Edit{}),
          openerOf(routes::folders::Links{.folderId = 3, .name = QStringLiteral("Ish")}),
          openerOf(routes::home::FolderMenu{.listKey = QStringLiteral("folder:3"), .label = QStringLiteral("Ish")}),
          openerOf(routes::folders::PinnedOrder{.listKey = QStringLiteral("main")})};
      const int which = what == "folders"        ? 0
                        : what == "folder_edit"  ? 1
                        : what == "folder_new"   ? 2
                        : what == "folder_links" ? 3
                        : what == "folder_menu"  ? 4
                                                 : 5;
      spawn(pages[which].open(root->rootNavigator()), "folder page");
    } else if (what == "folder_new_chats" || what == "folder_delete") {
      std::shared_ptr<TelegramAccount> account = root->container().read(accountProvider);
      if (what == "folder_new_chats") {
        spawn(addFolderNewChats(root->rootNavigator(), account, 3), "folder new chats");
      } else {
        spawn(deleteChatFolder(root->rootNavigator(), account, 3, QStringLiteral("Ish")), "delete folder");
      }
    } else if (what == "add_to_folder") {
      // The folder picker of the chat menu of main-list row --row.
      const std::vector<std::int64_t>& order = home.listOrder("main");
      if (row < 0 || row >= static_cast<int>(order.size())) continue;
      spawn(open(
                root->rootNavigator(), routes::home::AddChatToFolder{.chat = ChatId(order.at(static_cast<std::size_t>(row)))}),
            "add to folder");
    } else if (what == "chat_background") {
      // The chat of --row, with the background pushed once the account runs.
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const std::vector<std::int64_t>& order = home.listOrder("main");
      if (context == nullptr || row < 0 || row >= static_cast<int>(order.size())) continue;
      openChat(context, ChatId(order.at(static_cast<std::size_t>(row))));
    } else if (what == "chat_edit") {
      // A chat whose newest outgoing message is a text, and that message in the composer as the
      // message menu's "edit" puts it there.
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const auto [chatId, messageId] = editableChatOf(home);
      if (context == nullptr || chatId == 0) continue;
      openChat(context, ChatId(chatId));
      QTimer::singleShot(1500, root, [root, messageId] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        for (const auto& message : chat->history().messages()) {
          if (message->id == messageId)
            spawn(chat->actions()->runAction(QStringLiteral("edit"), message, nullptr), "edit");
        }
      });
    } else if (what == "message_menu") {
      // The message menu of the chat_edit chat's newest outgoing text, as a long press opens it.
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const auto [chatId, messageId] = editableChatOf(home);
      if (context == nullptr || chatId == 0) continue;
      openChat(context, ChatId(chatId));
      QTimer::singleShot(1500, root, [root, messageId] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        for (const auto& message : chat->history().messages()) {
          if (message->id == messageId) spawn(chat->actions()->showMessageMenu(message), "message menu");
        }
      });
    } else if (what == "gif_gallery") {
      // The newest GIF of --row's chat, tapped: it plays in the gallery.
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const std::vector<std::int64_t>& order = home.listOrder("main");
      if (context == nullptr || row < 0 || row >= static_cast<int>(order.size())) continue;
      openChat(context, ChatId(order.at(static_cast<std::size_t>(row))));
      QTimer::singleShot(1500, root, [root] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        for (const auto& message : chat->history().messages()) {
          if (message->content && message->content->getId() == td_api::MessageAnimation::ID) {
            openMediaGallery(chat, message);
            return;
          }
        }
      });
    } else if (what == "music_play") {
      // The music message scriptMusicHistory put on top of the group, its disc tapped: it plays
      // in the program's player, whose bar shows above the chat.
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      if (context == nullptr || mediaChat == 0) continue;
      openChat(context, ChatId(mediaChat));
      QTimer::singleShot(1500, root, [root, checklistMessage] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        chat->list()->layoutNow();
        const QModelIndex index = chat->model()->index(chat->model()->rowOfMessage(checklistMessage));
        const QRect rect = chat->list()->visualRect(index);
        const auto* delegate = dynamic_cast<const ChatMessageDelegate*>(chat->list()->itemDelegate());
        const MessageBubble* bubble = delegate ? delegate->bubbleOf(index, rect.width(), chat->list()) : nullptr;
        if (bubble == nullptr) return;
        const QPointF media = bubble->sectionRect(BubbleSection::Media).topLeft() +
                              QPointF(rect.left(), rect.top() + rect.height() - bubble->height());
        const QPoint disc = (media + QPointF(AudioView::kDiscRadius, 4 + AudioView::kDiscRadius)).toPoint();
        QWidget* viewport = chat->list()->viewport();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
          QMouseEvent event(type, QPointF(disc), viewport->mapToGlobal(QPointF(disc)), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
          QApplication::sendEvent(viewport, &event);
        }
      });
    } else if (what == "chat_menu_open") {
      // The chat menu of the chat of --row, as its button opens it.
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const std::vector<std::int64_t>& order = home.listOrder("main");
      if (context == nullptr || row < 0 || row >= static_cast<int>(order.size())) continue;
      openChat(context, ChatId(order.at(static_cast<std::size_t>(row))));
      QTimer::singleShot(1500, root, [root] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat != nullptr && chat->menuButton() != nullptr) chat->menuButton()->click();
      });
    } else if (what == "chat_wallpaper") {
      // The chat menu's "chat_background" of the chat of --row, over its chat.
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const std::vector<std::int64_t>& order = home.listOrder("main");
      if (context == nullptr || row < 0 || row >= static_cast<int>(order.size())) continue;
      const std::int64_t chatId = order.at(static_cast<std::size_t>(row));
      openChat(context, ChatId(chatId));
      QTimer::singleShot(1500, root, [root] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat != nullptr) spawn(onMenu(chat, QStringLiteral("wallpaper")), "chat menu");
      });
    } else if (what == "own_stickers") {
      spawn(open(root->rootNavigator(), routes::stickers::OwnPacks{}), "own stickers");
    } else if (what == "bots" || what == "card_invoice" || what == "receipt") {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      if (context != nullptr) openUsernameFrom(context, QStringLiteral("shop_bot"));
      if (what == "receipt") {
        // Then the receipt, as a tap on the payment's service line opens it.
        QTimer::singleShot(1500, root, [root] {
          ChatScreen* chat = shownChatScreen(root);
          if (chat == nullptr) return;
          spawn(showPaymentReceipt(chat, root->container().read(accountProvider),
                                   td_api::Message::fromJson(fixtures::BotFixture::paymentMessage())),
                "payment receipt");
        });
      }
      if (what != "card_invoice") continue;
      // Then the invoice's Buy button, as a press pays it.
      QTimer::singleShot(1500, root, [root] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        spawn(payInvoice(chat, root->container().read(accountProvider), fixtures::BotFixture::shopBotId,
                         fixtures::BotFixture::shopCardInvoiceMessageId),
              "card invoice");
      });
    } else if (what == "rich" || what == "rich_full") {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      if (context != nullptr && mediaChat != 0) openChat(context, ChatId(mediaChat));
      if (what != "rich_full") continue;
      // Then the whole article's "read_more", as a tap on the bubble opens it.
      QTimer::singleShot(1500, root, [root, &home] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        const fixtures::RichMessageChat rich(home);
        auto message = td_api::Message::fromJson(rich.message(0));
        auto* content = static_cast<const td_api::MessageRichMessage*>(message->content.get());
        spawn(openFullRichMessage(chat, root->container().read(accountProvider), message, content->message),
              "rich message");
      });
    } else if (what == "profile") {
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      const std::vector<std::int64_t>& order = home.listOrder("main");
      if (context == nullptr || row < 0 || row >= static_cast<int>(order.size())) continue;
      const std::int64_t chatId = order.at(static_cast<std::size_t>(row));
      openChat(context, ChatId(chatId));
      QTimer::singleShot(1500, root, [root, chatId] {
        ChatScreen* chat = shownChatScreen(root);
        if (chat == nullptr) return;
        spawn(open(chat, routes::profile::ChatInfo{.chat = ChatId(chatId)}),
              "profile");
      });
    } else if (what.startsWith(u"bot_")) {
      openMiniAppBot(root, what, row);
    } else if (what == "contacts_tab") {
      if (auto* shell = root->findChild<HomeShell*>()) shell->select(HomeShell::ContactsTab);
    } else if (what == "contacts" || what == "compose" || what == "new_group" || what == "pick_many") {
      const RouteOpener page = what == "contacts"    ? openerOf(routes::contacts::List{})
                               : what == "compose"   ? openerOf(routes::home::NewMessage{})
                               : what == "new_group" ? openerOf(routes::contacts::NewGroup{})
                                                     : openerOf(routes::contacts::PickMany{});
      if (auto* shell = root->findChild<HomeShell*>()) spawn(page.open(shell), "contacts page");
    } else if (what == "search") {
      if (auto* shell = root->findChild<HomeShell*>()) {
        spawn(open(shell, routes::home::Search{.query = query}), "search page");
      }
    } else if (what == "admin_panel" || what == "admin_login") {
      // As the settings' version line opens it: the panel with the stored key, else the login.
      if (auto* shell = root->findChild<HomeShell*>())
        spawn(open(shell, routes::hub::AdminPanel{}), "moderation");
    } else if (isOwnerPage(what)) {
      if (auto* shell = root->findChild<HomeShell*>()) spawn(openOwnerPage(shell, what), "owner page");
    } else if (what == "business" || what == "business_offline") {
      // As the drawer's business row opens it.
      if (auto* shell = root->findChild<HomeShell*>())
        spawn(open(shell, routes::hub::Business{}), "business");
    } else if (what == "shops") {
      // As the hub's shops tile opens it.
      if (auto* shell = root->findChild<HomeShell*>()) spawn(open(shell, routes::business::Shops{}), "shops");
    } else if (what == "shop") {
      if (auto* shell = root->findChild<HomeShell*>()) {
        spawn(open(shell, routes::business::ShopPage{.shopId = QStringLiteral("shop-bazaar"), .name = QStringLiteral("Chorsu Bazaar")}),
              "shop");
      }
    } else if (what == "hub_banners") {
      // The hub's banner strip on a page of its own, as the hub tab will hold it.
      if (root->rootNavigator() != nullptr) {
        auto* page = new SettingsPage(u"tab_hub", root);
        page->setObjectName(QStringLiteral("hub_banners_page"));
        QWidget* strip = makeHomePiece(root->container(), page, routes::hub::Banners{});
        strip->setContentsMargins(0, 0, 0, 0);
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(12, 8, 12, 8);
        column->addWidget(strip);
        page->body()->insertWidget(0, box);
        spawn(root->rootNavigator()->push(page), "hub banners");
      }
    } else if (what.startsWith(u"edit_profile")) {
      openEditProfile(root, what);
    } else if (isOwnProfilePage(what)) {
      openOwnProfile(root, what, home);
    } else if (what.startsWith(u"my_gifts") || what.startsWith(u"gift_") || what == "collection_gifts") {
      openGiftPage(root, what, firstPersonChat(home).second);
    } else if (what == "settings") {
      // As the drawer opens it: a floating panel on a wide window, a pushed page on a narrow one.
      if (auto* shell = root->findChild<HomeShell*>()) {
        if (QWidget* settings = makePage(root->container(), shell, routes::settings::Main{})) {
          spawn(openPanel(shell, settings), "settings");
        }
      }
    } else if (isBoostsPage(what)) {
      openBoostsPage(root, what, mediaChat);
    } else if (isStatisticsPage(what)) {
      const bool manage = what.endsWith(u"_manage");
      const ChatId chat(mediaChat);
      const RouteOpener page = manage                  ? openerOf(routes::profile::Manage{chat})
                               : what.contains(u"log") ? openerOf(routes::admin::EventLog{chat})
                                                       : openerOf(routes::admin::Statistics{chat});
      if (auto* shell = root->findChild<HomeShell*>()) spawn(page.open(shell), "statistics");
      if (what != "post_statistics") continue;
      // Then a tap on the channel's first recent post.
      QTimer::singleShot(1500, root, [root] {
        if (auto* page = firstScreen<ChatStatisticsScreen>(root)) page->openPost(0);
      });
    } else if (what == "manage" || what == "members") {
      const ChatId chat(mediaChat);
      const RouteOpener page = what == "manage" ? openerOf(routes::profile::Manage{chat})
                                                : openerOf(routes::admin::Members{.chat = chat, .filter = QStringLiteral("recent")});
      if (auto* shell = root->findChild<HomeShell*>()) spawn(page.open(shell), "administration page");
    } else if (what == "privacy" || what == "sessions" || what == "session_sheet" || what == "privacy_phone" ||
               what == "privacy_status" || privacyPages().contains(what)) {
      const RouteOpener page = privacyPages().contains(what) ? privacyPages().value(what)
                               : what == "privacy"           ? openerOf(routes::settings::Privacy{})
                               : what == "sessions" || what == "session_sheet"
                                   ? openerOf(routes::settings::Sessions{})
                                   : openerOf(routes::settings::PrivacyRules{what.mid(8)});
      if (auto* shell = root->findChild<HomeShell*>()) spawn(page.open(shell), "privacy page");
      if (what == "session_sheet") {
        // Then the sheet of the first other device, as a tap on its row opens it.
        QTimer::singleShot(1500, root, [root] {
          // dynamic_cast: the page has no meta-object of its own.
          for (QWidget* widget : root->findChildren<QWidget*>()) {
            auto* page = dynamic_cast<SessionsScreen*>(widget);
            if (page != nullptr && page->tiles().size() > 1) {
              page->tiles()[1]->click();
              return;
            }
          }
        });
      }
    } else if (what == "norvel_settings" || what == "norvel_font" || what == "id_finder" || what == "contact_changes" ||
               what == "online_contacts") {
      openToolPage(root, what, query);
    } else if (what == "save_photo") {
      // A viewer's save of a photo on disk into the gallery, and its toast; --query missing: a
      // file that cannot be had.
      if (auto* shell = root->findChild<HomeShell*>()) {
        auto file = std::make_shared<td_api::File>();
        file->id = 990'001;
        auto local = std::make_shared<td_api::LocalFile>();
        if (query != u"missing") {
          const QString path = QDir::temp().filePath(QStringLiteral("norvel_fixture_photo.png"));
          QImage picture(320, 240, QImage::Format_RGB32);
          picture.fill(QColor(0x2e, 0x7d, 0x6b));
          picture.save(path);
          local->path = path.toStdString();
          local->isDownloadingCompleted = true;
        }
        file->local = local;
        spawn(saveMediaToGallery(shell, file, false), "save photo");
      }
    } else if (what == "settings_tap") {
      // The settings home as the drawer opens it, then a tap on its row --query.
      if (auto* shell = root->findChild<HomeShell*>()) {
        if (QWidget* page = makePage(root->container(), shell, routes::settings::Main{})) {
          spawn(openPanel(shell, page), "settings");
          QTimer::singleShot(1200, page, [page, query] {
            if (auto* row = widgetOfType<SettingsRow>(page, query)) row->click();
          });
        }
      }
    } else if (what == "drawer" || what == "drawer_hub") {
      if (auto* shell = root->findChild<HomeShell*>()) {
        spawn(open(shell, routes::home::Drawer{}), "drawer");
        // The wide home's way to the hub: the drawer's hub row, tapped once the drawer is in.
        if (what == "drawer_hub") {
          QTimer::singleShot(1200, shell, [shell] {
            if (auto* row = widgetOfType<SettingsRow>(shell->window(), QStringLiteral("tab_hub"))) row->click();
          });
        }
      }
    } else if (what == "archive" || what == "hidden") {
      QWidget* page = what == "archive" ? static_cast<QWidget*>(new ArchiveScreen(root->container()))
                                        : static_cast<QWidget*>(new HiddenChatsScreen(root->container()));
      spawn(root->rootNavigator()->push(page), "open page");
    }
  }
}

// What --open chat_stories, channel_stories, person_stories, story_menu, album_reorder,
// story_album, story_post, story_poster, story_options, live_start, story_rtmp and live_story
// name (see the usage above).
bool isStoryPage(const QString& what) {
  static const QStringList pages = {"chat_stories",  "channel_stories", "person_stories", "story_menu",
                                    "album_reorder", "story_album",     "story_post",     "story_poster",
                                    "story_options", "live_start",      "story_rtmp",     "live_story"};
  return pages.contains(what);
}

QAbstractButton* shownButton(QWidget* root, const QString& name) {
  for (auto* button : root->findChildren<QAbstractButton*>(name)) {
    if (button->isVisible() && isStillShown(button)) return button;
  }
  return nullptr;
}

// Presses the shown buttons `names` one after another, a moment apart, as a person would.
void pressInTurn(QWidget* root, QStringList names, int delay = 1500) {
  if (names.isEmpty()) return;
  QTimer::singleShot(delay, root, [root, names]() mutable {
    const QString name = names.takeFirst();
    if (QAbstractButton* button = shownButton(root, name)) {
      button->click();
    } else {
      std::fprintf(stderr, "fixture: no button %s\n", qPrintable(name));
    }
    pressInTurn(root, names);
  });
}

// Opens the story page `what` over the home of `root`: the pages of the user, of the channel
// the user owns and of `person`, the posting flow as the drawer's entry starts it, and the
// channel's live story.
void openStoryPage(VelqApp* root, const QString& what, const QString& query, std::int64_t channel,
                   std::int64_t person) {
  auto* shell = root->findChild<HomeShell*>();
  if (shell == nullptr) return;
  const std::shared_ptr<TelegramAccount> account = root->container().read(accountProvider);
  if (!account) return;
  if (what == u"story_post" || what == u"story_poster" || what == u"story_options" || what == u"live_start") {
    spawn(open(shell, routes::stories::Post{}), "story posting");
    QStringList steps;
    if (what == u"live_start") steps << QStringLiteral("storyChoice:live") << QStringLiteral("storyPoster:me");
    if (what == u"story_poster" || what == u"story_options") steps << QStringLiteral("storyChoice:story");
    if (what == u"story_options") steps << QStringLiteral("storyPoster:me");
    pressInTurn(root, steps);
    return;
  }
  if (what == u"story_rtmp") {
    spawn(showRtmpCredentials(shell, account, channel), "rtmp address");
    return;
  }
  if (what == u"live_story") {
    // As joining the channel's live story opens it; this program joins no call here, so the
    // way to the call's screen stays hidden.
    std::shared_ptr<calls::CallService> calls;
    try {
      if (const auto services = root->container().read(sessionServicesProvider)) {
        calls = std::dynamic_pointer_cast<calls::CallService>(services->calls);
      }
    } catch (...) {
      calls = nullptr;
    }
    if (root->rootNavigator() != nullptr) {
      spawn(root->rootNavigator()->push(
                new LiveStoryScreen(root->container(), fixtures::StoryPages::kLiveCall, channel, std::move(calls))),
            "live story");
    }
    return;
  }
  const std::int64_t chat = what == u"channel_stories"  ? channel
                            : what == u"person_stories" ? person
                                                        : account->myId().value();
  // As the profile's "stories" row and the own profile tab's "my_stories" open it.
  spawn(open(shell, routes::profile::Stories{.chat = ChatId(chat), .mayManage = what != u"person_stories"}),
        "chat stories");
  QTimer::singleShot(1500, root, [root, what, query] {
    auto* screen = firstScreen<ChatStoriesScreen>(root);
    if (screen == nullptr) return;
    using Tab = ChatStoriesScreen::Tab;
    if (query == u"archive") screen->showTab(Tab::Archive);
    if (query == u"albums" || what == u"story_album") screen->showTab(Tab::Albums);
    if (what == u"story_menu" && screen->page(Tab::Posted) != nullptr) screen->page(Tab::Posted)->grid()->menu(0, 0);
    if (what == u"album_reorder") pressInTurn(root, {QStringLiteral("pinned_reorder")});
    if (what == u"story_album") pressInTurn(root, {QStringLiteral("album")});
  });
}

// What --open hub (the hub tab of the home), places (the places list; --query a category),
// places_area (its area picker), places_nearest (nearest mode on a located device), place (one
// place's details; --row which), hub_results (the channels found for the music theme), movies
// (the movie catalogue; --query a search text) and movie (the page of poster --row of the
// catalogue, 0 unless given) show, against the loopback server's catalogue.
bool isHubPage(const QString& what) {
  return what == u"hub" || what.startsWith(u"places") || what == u"place" || what == u"hub_results" ||
         what == u"movies" || what == u"movie";
}

// The movie player on a 20-second clip made at start, posted in the channel its link names.
void openMoviePlayerPage(const MovieTitle& title) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* root = dynamic_cast<VelqApp*>(window);
    if (root == nullptr) continue;
    spawn(open(root->rootNavigator(), routes::hub::MoviePlayer{.title = title, .index = 0}),
          "movie player page");
    return;
  }
}

void openHubPage(const QString& what, const QString& query, int row) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* root = dynamic_cast<VelqApp*>(window);
    if (root == nullptr) continue;
    auto* shell = root->findChild<HomeShell*>();
    if (shell == nullptr) continue;
    if (what == u"hub") {
      shell->select(HomeShell::HubTab);
      return;
    }
    if (what == u"hub_results") {
      spawn(open(shell, routes::hub::Results{.title = stringsOf(shell).t(u"hub_music"), .query = QStringLiteral("musiqa")}),
            "hub results");
      return;
    }
    if (what == u"movies" || what == u"movie") {
      spawn(open(shell, routes::hub::Movies{}), "movies");
      QTimer::singleShot(1200, root, [root, what, query, row] {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
          auto* movies = dynamic_cast<MoviesScreen*>(widget);
          if (movies == nullptr || !movies->isVisible()) continue;
          if (what == u"movies" && !query.isEmpty()) movies->searchField()->setText(query);
          const auto& cards = movies->grid()->cards();
          if (what == u"movie" && row >= 0 && row < int(cards.size())) cards[std::size_t(row)]->click();
        }
      });
      return;
    }
    routes::hub::Places places;
    if (!query.isEmpty() && what != u"place") places.category = query;
    spawn(open(shell, std::move(places)), "places");
    if (what == u"places") return;
    QTimer::singleShot(1200, root, [root, what, row] {
      PlacesScreen* places = nullptr;
      for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<PlacesScreen*>(widget); found && found->isVisible()) places = found;
      }
      if (places == nullptr) return;
      if (what == u"places_area") spawn(places->pickArea(), "area picker");
      if (what == u"places_nearest") {
        places->setPositionSource([]() -> std::unique_ptr<QGeoPositionInfoSource> {
          return std::make_unique<fixtures::FixedPositionSource>(41.2995, 69.2401, 20.0);
        });
        spawn(places->toggleNearest(), "nearest");
      }
      if (what == u"place") places->tapRow(std::max(0, row), QPoint(40, 40));
    });
    return;
  }
}

// The search, scheduled or marked messages of the finder's group as the chat menu opens them
// ("marked_all": every chat's marks, as the drawer opens them), after marking its messages.
void openFinderPage(const QString& what, const fixtures::MessageFinderFixture& finder) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* root = dynamic_cast<VelqApp*>(window);
    if (root == nullptr) continue;
    MarkedMessagesNotifier& marks = root->container().notifier(markedMessagesProvider);
    for (const std::int64_t id : finder.markIds()) {
      if (!marks.isMarked(finder.chatId(), id)) marks.toggle(finder.chatId(), id);
    }
    QWidget* context = chatPaneOf(root->container()).navigator();
    if (context == nullptr) context = root->findChild<HomeShell*>();
    if (what == "marked_all") {
      if (context != nullptr) spawn(open(context, routes::chat::MarkedMessages{}), "marked messages");
      continue;
    }
    if (context != nullptr) openChat(context, ChatId(finder.chatId()));
    QTimer::singleShot(1200, root, [root, what] {
      ChatScreen* chat = shownChatScreen(root);
      if (chat == nullptr) return;
      const QString key = what == "chat_search" ? QStringLiteral("search") : what;
      spawn(onMenu(chat, key), "chat menu");
      if (what != "chat_search") return;
      QTimer::singleShot(400, root, [root] {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
          auto* search = dynamic_cast<ChatSearchScreen*>(widget);
          if (search != nullptr && isStillShown(search)) search->field()->setText(QStringLiteral("hisobot"));
        }
      });
    });
  }
}

// What --open shared_media (its tab --media-tab), profile_photos, profile_audios (the first one
// playing), common_groups and similar_channels show: the profile of the fixture's contact, or of
// the first channel, scrolled to its section, or the page a tap there opens.
void openSharedMediaPage(const QString& what, const QString& tab, const fixtures::SharedMediaFixture& shared) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* root = dynamic_cast<VelqApp*>(window);
    if (root == nullptr) continue;
    QWidget* context = chatPaneOf(root->container()).navigator();
    if (context == nullptr) context = root->findChild<HomeShell*>();
    if (context == nullptr) return;
    const std::int64_t chatId = what == u"similar_channels" ? shared.channelId() : shared.chatId();
    openChat(context, ChatId(chatId));
    QTimer::singleShot(1200, root, [root, what, tab, chatId, &shared] {
      ChatScreen* chat = shownChatScreen(root);
      if (chat == nullptr) return;
      if (what == u"profile_photos") {
        spawn(open(
                  chat, routes::profile::Photos{.user = UserId(shared.userId()), .chat = ChatId(chatId)}),
              "profile photos");
        return;
      }
      if (what == u"common_groups") {
        spawn(open(chat, routes::profile::CommonGroups{.user = UserId(shared.userId())}),
              "groups in common");
        return;
      }
      spawn(open(chat, routes::profile::ChatInfo{.chat = ChatId(chatId)}), "profile");
      QTimer::singleShot(900, root, [root, what, tab] {
        ChatInfoScreen* profile = firstScreen<ChatInfoScreen>(root);
        if (profile == nullptr) return;
        if (what == u"profile_audios") {
          if (SettingsRow* row = profile->row(QStringLiteral("profile_audio")); row && row->isVisible()) row->click();
          QTimer::singleShot(700, root, [root] {
            if (auto* audios = firstScreen<ProfileAudiosScreen>(root)) audios->press(0);
          });
          return;
        }
        QWidget* section = what == u"similar_channels" ? static_cast<QWidget*>(profile->similarChannels())
                                                       : static_cast<QWidget*>(profile->mediaSection());
        if (what == u"shared_media" && !tab.isEmpty()) profile->mediaSection()->selectTab(tab);
        QTimer::singleShot(300, root, [profile, section] {
          profile->scrollArea()->ensureWidgetVisible(section, 0, 0);
          const int top = section->mapTo(profile->scrollArea()->widget(), QPoint(0, 0)).y();
          profile->scrollArea()->verticalScrollBar()->setValue(top - 120);
        });
      });
    });
    return;
  }
}

// Opens the preview of the channel post that links the fixture article, as a tap on it does.
void tapArticlePreview(const stand_in::ScriptedHistory& history, std::int64_t channelId) {
  const auto found = history.messages.find(channelId);
  if (found == history.messages.end()) return;
  for (const stand_in::Json& message : found->second) {
    const stand_in::Json& content = message["content"];
    if (!content.contains("link_preview") || content["link_preview"].is_null()) continue;
    if (content["link_preview"].value("url", "") != fixtures::kArticleUrl) continue;
    auto preview = std::dynamic_pointer_cast<const td_api::LinkPreview>(
        td_api::ConvertExtensions::toTdObject(content["link_preview"]));
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* root = dynamic_cast<VelqApp*>(window);
      if (root == nullptr || preview == nullptr) continue;
      QWidget* context = chatPaneOf(root->container()).navigator();
      if (context == nullptr) context = root->findChild<HomeShell*>();
      if (context != nullptr) spawn(openLinkPreview(context, root->container(), preview), "article preview");
    }
    return;
  }
}

// The home forum's topics and twelve default topic icons (custom emoji without pictures: their
// emoji show), for --open forum.
void scriptForum(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) {
  std::vector<std::int64_t> senders;
  for (const stand_in::Json& user : home.script().users) {
    const std::int64_t id = user.value("id", std::int64_t{0});
    if (id != home.myId() && user["type"].value("@type", "") == "userTypeRegular" &&
        !user.value("first_name", "").empty()) {
      senders.push_back(id);
    }
    if (senders.size() == 8) break;
  }
  auto forum = fixtures::ForumTopics::sample(home.forumChatId(), 60, senders,
                                             static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch()));
  stand_in::Json icons = stand_in::Json::array();
  const char* const emoji[] = {"🔥", "💡", "📚", "🎉", "✈️", "📷", "🎵", "⚽", "🍲", "💬", "❤️", "⭐"};
  for (int i = 0; i < 12; ++i) {
    icons.push_back({{"@type", "sticker"},
                     {"id", std::to_string(8800 + i)},
                     {"set_id", "0"},
                     {"width", 100},
                     {"height", 100},
                     {"emoji", emoji[i]},
                     {"format", {{"@type", "stickerFormatTgs"}}},
                     {"full_type",
                      {{"@type", "stickerFullTypeCustomEmoji"},
                       {"custom_emoji_id", std::to_string(7700 + i)},
                       {"needs_repainting", false}}},
                     {"thumbnail", nullptr},
                     {"sticker", stand_in::file({.id = 88'000 + i, .size = 1000})}});
  }
  forum.setIcons({{"@type", "stickers"}, {"stickers", icons}});
  forum.install(standIn);
}

// The home's direct-messages group as its administrator sees it: twelve topics of people who
// wrote to the channel (unread ones, one only marked unread, one with 1,234 unread), the first
// with a conversation and three suggested posts, for --open direct_topics.
void scriptDirectTopics(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) {
  std::vector<std::int64_t> people;
  for (const stand_in::Json& user : home.script().users) {
    const std::int64_t id = user.value("id", std::int64_t{0});
    if (id != home.myId() && user["type"].value("@type", "") == "userTypeRegular" &&
        !user.value("first_name", "").empty()) {
      people.push_back(id);
    }
    if (people.size() == 12) break;
  }
  if (people.empty()) return;
  static fixtures::DirectTopics topics(home.directMessagesGroupChatId(), home.myId());
  const auto now = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch());
  const char* const texts[] = {"Hello! Can I advertise my bakery in your channel?",
                               "Thank you for the last issue 🙏",
                               "Is the design meetup still on Friday?",
                               "Sent you the sketches",
                               "How much is a post?",
                               "Great article about typography"};
  for (std::size_t i = 0; i < people.size(); ++i) {
    const auto id = static_cast<std::int64_t>(i + 1);
    topics.add({.id = id,
                .senderUserId = people[i],
                .order = 1000 - id,
                .canSendUnpaid = i % 3 == 0,
                .markedUnread = i == 3,
                .unread = i == 1   ? 1'234
                          : i == 2 ? 2
                                   : 0});
    if (i > 0)
      topics.addMessage(
          id, {.id = (id << 20) + 1, .date = now - static_cast<std::int32_t>(i) * 7'200, .text = texts[i % 6]});
  }
  topics.addMessage(1, {.id = (1 << 20) + 1, .date = now - 9'000, .text = texts[0]});
  topics.addMessage(
      1,
      {.id = (1 << 20) + 2, .date = now - 8'800, .outgoing = true, .text = "Hi! Yes, send the post as a suggestion."});
  topics.addMessage(1, {.id = (1 << 20) + 3,
                        .date = now - 8'000,
                        .text = "🥐 Fresh croissants every morning at Non Uyi, Chilonzor 9. Order by phone!",
                        .suggestedPost = fixtures::DirectTopics::suggestedPost(250, 0)});
  topics.addMessage(
      1, {.id = (1 << 20) + 4,
          .date = now - 7'000,
          .text = "The autumn menu is out: pumpkin soup and plov on Thursdays.",
          .suggestedPost = fixtures::DirectTopics::suggestedPost(0, now + 86'400, "Approved", false, false)});
  topics.addMessage(1, {.id = (1 << 20) + 5,
                        .date = now - 6'000,
                        .text = "Fifty per cent off for the readers of the channel",
                        .suggestedPost = fixtures::DirectTopics::suggestedPost(1'000, 0, "Declined", false, false)});
  topics.addMessage(
      1,
      {.id = (1 << 20) + 6, .date = now - 5'000, .outgoing = true, .text = "The first one goes out tomorrow morning."});
  topics.install(standIn);
}

// The Saved Messages topics: six saved from chats of the main list (two pinned), the own notes
// and hidden authors; the first with messages and tags of long labels, for --open saved_topics.
void scriptSavedTopics(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) {
  static fixtures::SavedTopics saved(home.myId());
  const auto now = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch());
  const char* const texts[] = {
      "Recipe: plov with quince, for six people.\nRice, carrots, lamb, chickpeas and a whole head of garlic.",
      "Tickets for the train on Friday",
      "The address of the new office",
      "Photos to print",
      "A quote worth keeping",
      "Wi-Fi password of the cottage"};
  const auto& order = home.listOrder("main");
  std::int64_t topicId = 1;
  for (std::size_t i = 4; i < order.size() && topicId <= 6; i += 5, ++topicId) {
    saved.add({.id = topicId, .fromChatId = order[i], .pinned = topicId <= 2, .order = 1000 - topicId});
  }
  saved.add({.id = 50, .order = 990});
  saved.add({.id = 51, .authorHidden = true, .order = 400});
  for (std::int64_t id : {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4}, std::int64_t{5},
                          std::int64_t{6}, std::int64_t{50}, std::int64_t{51}}) {
    for (int m = 0; m < 6; ++m) {
      saved.addMessage(id, {.id = (id << 24) + ((m + 1) << 20),
                            .date = now - static_cast<std::int32_t>((6 - m) * 3'600 + id * 600),
                            .text = texts[(static_cast<std::size_t>(id) + static_cast<std::size_t>(m)) % 6],
                            .tag = m % 2 == 0 ? "🔥"
                                   : m == 3   ? "❤"
                                              : ""});
    }
  }
  saved.addTag(1, "🔥", "", 3);
  saved.addTag(1, "❤", "Family photos from the summer holidays at the lake", 1);
  saved.addTag(1, "👍", "Work", 7);
  saved.addTag(1, "🎉", "Birthdays and anniversaries of the whole family", 2);
  saved.install(standIn);
}

// The folder named by --profile, read before Qt is set up (it decides where Qt's folders are).
QString profileArgument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--profile") return QString::fromLocal8Bit(argv[i + 1]);
  }
  return {};
}

// The stand-in's answers for the links of this program's tests.
void scriptLinks(stand_in::TdStandIn& standIn, const fixtures::HomeAccount& home) {
  const stand_in::Json chat = *home.chat(home.listOrder("main").at(1));
  standIn.handle("getInternalLinkType", [](int, const stand_in::Json& request) -> std::optional<stand_in::Json> {
    const QUrl link(QString::fromStdString(request.value("link", "")));
    const QString domain = QUrlQuery(link).queryItemValue(QStringLiteral("domain"));
    const QString pack = QUrlQuery(link).queryItemValue(QStringLiteral("lang"));
    if (link.scheme() == u"tg" && link.host() == u"setlanguage" && !pack.isEmpty()) {
      return stand_in::Json{{"@type", "internalLinkTypeLanguagePack"}, {"language_pack_id", pack.toStdString()}};
    }
    if (link.scheme() != u"tg" || link.host() != u"resolve" || domain.isEmpty()) {
      return stand_in::error(400, "Not an internal link");
    }
    return stand_in::Json{{"@type", "internalLinkTypePublicChat"},
                          {"chat_username", domain.toStdString()},
                          {"draft_text", ""},
                          {"open_profile", false}};
  });
  standIn.on("searchPublicChat").answer(chat);
}

// The mouse on the open chat's mic button as a person would use it (see --record).
void workMicButton(const QString& how) {
  ActionButton* button = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      auto* composer = dynamic_cast<Composer*>(widget);
      if (composer != nullptr && composer->isVisible()) button = composer->actionButton();
    }
  }
  if (button == nullptr) {
    std::fprintf(stderr, "no open composer to record in\n");
    return;
  }
  QPointer<ActionButton> target(button);
  auto mouse = [target](QEvent::Type type, QPoint offset) {
    if (target) testing::mouseAtCentre(target, type, offset);
  };
  if (how.startsWith(u"video") || how == u"no_camera" || how == u"camera_refused") {
    // A tap into video mode, then the hold once the tip is gone.
    mouse(QEvent::MouseButtonPress, {});
    mouse(QEvent::MouseButtonRelease, {});
    QTimer::singleShot(3100, target, [target, mouse, how] {
      mouse(QEvent::MouseButtonPress, {});
      if (how == u"video") return;
      QTimer::singleShot(1500, target, [target, mouse, how] {
        mouse(QEvent::MouseMove, QPoint(0, -90));
        mouse(QEvent::MouseButtonRelease, QPoint(0, -90));
        QWidget* window = target ? target->window() : nullptr;
        auto click = [window](const char* name) {
          if (auto* button = window ? window->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr) {
            button->click();
          }
        };
        if (how == u"video_back_light") click("switch_camera");
        if (how == u"video_light" || how == u"video_back_light") click("toggle_flash");
      });
    });
    return;
  }
  mouse(QEvent::MouseButtonPress, {});
  if (how == u"tip") {
    mouse(QEvent::MouseButtonRelease, {});
  } else if (how == u"locked") {
    QTimer::singleShot(1500, target, [mouse] {
      mouse(QEvent::MouseMove, QPoint(0, -90));
      mouse(QEvent::MouseButtonRelease, QPoint(0, -90));
    });
  }
}

}  // namespace

namespace {

// Whether --until may end the program: at once, or with --hold once SIGUSR1 has come.
volatile std::sig_atomic_t untilReleased = 0;

}  // namespace

namespace {

// The desktop's document portal, which the session bus Qt may start activates, mounts its file
// system on the profile's run/doc and outlives the program; a mounted folder cannot be removed,
// so the throw-away profile stayed behind. Let go of it once the program has ended.
struct PortalMountRelease {
  QString runFolder;
  ~PortalMountRelease() {
    const QString doc = runFolder + QStringLiteral("/doc");
    struct stat mounted {};
    struct stat parent {};
    if (::stat(QFile::encodeName(doc).constData(), &mounted) != 0 ||
        ::stat(QFile::encodeName(runFolder).constData(), &parent) != 0 || mounted.st_dev == parent.st_dev) {
      return;
    }
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), doc});
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A profile of its own, before Qt reads where its folders are.
  QTemporaryDir scratch;
  const QString given = profileArgument(argc, argv);
  if (given.isEmpty() && !scratch.isValid()) return 2;
  const QString profilePath = given.isEmpty() ? scratch.path() : QDir(given).absolutePath();
  // Destroyed after the application, before the profile.
  const PortalMountRelease portalMount{QDir(profilePath).filePath(QStringLiteral("run"))};
  QDir().mkpath(profilePath);
  qputenv("XDG_DATA_HOME", QDir(profilePath).filePath("data").toUtf8());
  qputenv("XDG_CONFIG_HOME", QDir(profilePath).filePath("config").toUtf8());
  qputenv("XDG_CACHE_HOME", QDir(profilePath).filePath("cache").toUtf8());
  qputenv("XDG_RUNTIME_DIR", QDir(profilePath).filePath("run").toUtf8());
  QDir().mkpath(QDir(profilePath).filePath("run"));
  QFile::setPermissions(QDir(profilePath).filePath("run"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("norvel-fixture"));
  QCommandLineParser args;
  args.addOptions(
      {{"size", "window size", "WxH", "480x800"},
       {"lang", "interface language", "code", "en"},
       {"theme", "light or dark", "theme", "light"},
       {"chats", "number of chats", "n", "300"},
       {"type-tabs", "chat-type tabs on"},
       {"markup", "the strings other people choose (other devices, the shop bot's name and receipt) are markup"},
       {"hidden", "a few chats hidden"},
       {"connecting", "the connection stays in connecting"},
       {"tab", "the list tab to show (0: the first)", "index", "0"},
       {"open",
        "after the start: archive, hidden, drawer, chat (the first chat of the main list) or media (a group with "
        "photos, an album, a video and GIFs), posts (a channel with link previews, comments and a sponsored message), "
        "saved (a note with phone numbers), polls (a group with polls and stickers), checklist (a group's checklist "
        "and its edit tool), location or location_denied (the location picker, located or without a position service), "
        "bots (a bot's chat with both keyboards, a Stars and a card invoice), card_invoice (that chat and the card "
        "invoice's payment), receipt (that chat and the paid invoice's receipt), rich (a chat with rich messages), "
        "rich_full (the full screen of one), contacts, compose, new_group, pick_many (the contacts pages), "
        "contacts_tab (the narrow home's tab), article (the posts, then the instant view of one post's preview), video "
        "(the gallery on a channel's video post with advertisements), own_stickers (the user's own sticker sets), "
        "search (the search page; with --query, searching that text), settings (the settings home as the drawer opens "
        "it), settings_tap (that, then a tap on its row --query), norvel_settings, norvel_font, id_finder, "
        "contact_changes, online_contacts (the product's tool pages), save_photo (a picture saved into the gallery and "
        "its toast; --query missing: one that cannot be had), appearance, power_saving, wallpaper, profile_colors "
        "(those settings pages), chat_wallpaper (the chat of --row and its background page), chat_background (the "
        "chat of --row with a patterned background of its own), chat_edit (a chat with the user's newest outgoing "
        "text being edited), language, language_packs, "
        "language_strings (the language page, then the network's packs, then a custom pack's strings), folders, "
        "folder_edit, folder_new, folder_links, folder_menu, folder_new_chats, folder_delete, pinned_order, "
        "add_to_folder (the chat folder pages), channel_statistics, group_statistics, post_statistics, event_log, "
        "channel_event_log, channel_manage, group_manage (the statistics, post statistics, recent actions and hub of a "
        "channel and a supergroup the user owns), privacy (the privacy and security home, and blocked_users, "
        "close_friends, new_chat_privacy, gift_privacy, websites and two_step, its pages), sessions (the active "
        "sessions), session_sheet (those and the sheet of one), privacy_phone or privacy_status (a privacy editor), "
        "login_alert (the new-login banner), profile (the profile of the chat of --row) or calendar (the media "
        "calendar of a chat with two years of photos and videos), incoming_call or incoming_video_call (a call ringing "
        "from the first private chat's user), video_chat, video_chat_menu, video_chat_messages (the first group's "
        "video chat screen, its menu, its messages), video_chat_live (that video chat joined over 127.0.0.1: three "
        "speakers talking, a fourth joining 4 s later), hub (the hub tab), places (the hub's places; --query a "
        "category), "
        "places_area, places_nearest, place (the details of the place of --row), hub_results (the channels of the "
        "music theme), movies (the movie catalogue; with --query, searching that text), movie (the page of catalogue "
        "poster --row, 0 unless given), business (the business home on the loopback server's catalogue), shops (the "
        "shops of the hub's region, as its tile opens them), shop (a shop of 26 products), business_offline (the same "
        "with the build's unreachable server), my_shop, my_shop_fee, shop_new, shop_edit, product_new, product_edit, "
        "warehouse (the owner's pages of the user's first shop, the second for the fee), ad_create, ad_payment (a new "
        "advertisement, the payment of the user's advertisement under review), admin_panel or admin_login (the "
        "moderation panel on the loopback server's queues, with the key stored or without it), hub_banners (the hub's "
        "banner strip), profile_consent (the first start's profile-sharing question), chat_stories, channel_stories, "
        "person_stories, story_menu, album_reorder, story_album (the stories pages of the user, a channel and a "
        "person; --query archive or albums: that tab), story_post, story_poster, story_options, live_start (the "
        "posting flow's steps), story_rtmp (a channel's RTMP address), live_story (its live story screen), boosts, "
        "revenue (the boosts and revenue pages of a channel the user owns), revenue_own or affiliate (the user's own "
        "revenue and affiliate programs, from the Stars page; --query none: none)",
        "what"},
       {"pick", "the picture the picture picker answers", "file"},
       {"media-tab", "the shared media tab --open shared_media shows: media, files, links, voice or music", "tab"},
       {"query", "the text the search page opens with (--open search)", "text"},
       {"row", "the main-list row whose profile --open profile shows", "index", "1"},
       {"shot", "save the window to this picture and end", "file"},
       {"after", "milliseconds before the picture", "ms", "3000"},
       {"until",
        "take the picture sooner, once the signed-in home is shown (home) or the page on top's "
        "object name starts with this; --after is then the latest",
        "page"},
       {"hold",
        "with --until, look for the page only once SIGUSR1 has come: a script can look at the "
        "running program first"},
       {"compose", "a text put into the open chat's input", "text"},
       {"send", "with --compose, Enter pressed in the chat's input then, as a person sends the text"},
       {"record",
        "work the open chat's mic button: hold, locked, tip, no_mic, video, video_locked, video_light, "
        "video_back_light, no_camera or camera_refused",
        "how"},
       {"arrive",
        "a text message from the first unmuted private chat of the main list arrives this many milliseconds after "
        "the start (a desktop notification when that chat is not open in front)",
        "ms"},
       {"no-preview", "the notification setting \"message preview\" off"},
       {"late-start",
        "the stand-in hands the program nothing for this many milliseconds after the start, so the account "
        "becomes ready that late (as on a loaded machine); pages open only once it is",
        "ms"},
       {"profile", "the profile folder, kept", "folder"},
       {"lock", "the app lock on: with the PIN 123456 (pin) or with no PIN record (missing)", "how"},
       {"forgot", "with --lock, press the lock screen's way out of a forgotten PIN"}});
  args.addPositionalArgument("link", "a link to open, as the desktop hands one over");
  args.process(application);

  fixtures::HomeAccount home({.chatCount = args.value("chats").toInt()});
  stand_in::TdStandIn& standIn = stand_in::TdStandIn::instance();
  home.install(standIn);
  if (args.isSet("late-start")) {
    standIn.pause();
    QTimer::singleShot(args.value("late-start").toInt(), &application, [&standIn] { standIn.resume(); });
  }
  scriptLinks(standIn, home);
  fixtures::ContactsScript(home.script().users).install(standIn);
  standIn.on("hideContactCloseBirthdays").answer(stand_in::ok());
  standIn.on("getApplicationDownloadLink").answer({{"@type", "httpUrl"}, {"url", "https://telegram.org/dl"}});
  {
    std::vector<std::string> pictures;
    for (int i = 0; i < 8; ++i) {
      const QString path =
          QDir(QString::fromStdString(home.photoFolder())).filePath(QStringLiteral("photo_%1.jpg").arg(i));
      if (QFileInfo::exists(path)) pictures.push_back(path.toStdString());
    }
    fixtures::BotFixtureOptions bots{.pictures = pictures};
    if (args.isSet("markup")) bots.shopBotName = bots.receiptTitle = norvel::testing::kMarkup;
    fixtures::BotFixture(bots).install(standIn);
  }
  QTemporaryDir clips;
  std::int64_t mediaChat = 0;
  if (args.value("open") == u"media") mediaChat = scriptMediaHistory(standIn, home, clips);
  std::unique_ptr<fixtures::ChannelPosts> posts;
  const bool article = args.value("open") == u"article";
  if (args.value("open") == u"posts" || args.value("open") == u"saved" || article) {
    posts = std::make_unique<fixtures::ChannelPosts>(home);
    posts->install(standIn);
    mediaChat = args.value("open") == u"saved" ? posts->savedChatId() : posts->channelId();
    // The post whose preview has an instant view: the fixture article.
    fixtures::installInstantView(standIn, fixtures::kArticleUrl, fixtures::instantViewArticle(home.photoFolder()));
  }
  if (args.value("open") == u"bots" || args.value("open") == u"card_invoice") scriptBotHistory(standIn, home);
  if (args.value("open") == u"rich" || args.value("open") == u"rich_full") {
    const fixtures::RichMessageChat rich(home);
    rich.install(standIn);
    mediaChat = rich.chatId();
  }
  std::unique_ptr<fixtures::SearchScript> search;
  if (args.value("open") == u"search") {
    search = std::make_unique<fixtures::SearchScript>(home, fixtures::SearchScriptOptions{.freeQueries = 0});
    search->install(standIn);
  }
  if (args.value("open").startsWith(u"forum")) scriptForum(standIn, home);
  if (args.value("open").startsWith(u"direct_")) scriptDirectTopics(standIn, home);
  if (args.value("open").startsWith(u"saved_t")) scriptSavedTopics(standIn, home);
  if (args.value("open") == u"profile" || args.value("open").startsWith(u"edit_profile") ||
      args.value("open").startsWith(u"bot_")) {
    scriptProfileDetails(standIn);
  }
  if (isOwnProfilePage(args.value("open"))) scriptOwnProfile(standIn, home);
  if (args.value("open") == u"settings_tap") {
    // The Stars page's balance, with no history and no subscriptions.
    const stand_in::Json stars = {{"@type", "starAmount"}, {"star_count", 1250}, {"nanostar_count", 0}};
    standIn.on("getStarTransactions")
        .answer({{"@type", "starTransactions"},
                 {"star_amount", stars},
                 {"transactions", stand_in::Json::array()},
                 {"next_offset", ""}});
    standIn.on("getStarSubscriptions")
        .answer({{"@type", "starSubscriptions"},
                 {"star_amount", stars},
                 {"subscriptions", stand_in::Json::array()},
                 {"required_star_count", 0},
                 {"next_offset", ""}});
  }
  // The name change waits for an answer that never comes: the page stays in its saving state.
  if (args.value("open") == u"edit_profile_saving") standIn.on("setName").hold();
  if (args.value("open").startsWith(u"bot_")) {
    fixtures::MiniAppBots().install(standIn);
    stand_in::ScriptedHistory history;
    history.messages = home.script().messages;
    history.messages[fixtures::MiniAppBots::appBotId] = {fixtures::MiniAppBots::greeting()};
    history.install(standIn);
  }
  std::vector<std::int64_t> people;
  for (const auto& user : home.script().users) {
    if (people.size() < 3 && user["id"].get<std::int64_t>() != home.script().me["id"].get<std::int64_t>()) {
      people.push_back(user["id"].get<std::int64_t>());
    }
  }
  std::vector<std::int64_t> groups;
  for (const auto& chat : home.script().chats) {
    if (groups.empty() && chat["type"]["@type"] == "chatTypeBasicGroup")
      groups.push_back(chat["id"].get<std::int64_t>());
  }
  fixtures::PrivacyFixture privacy({.users = people,
                                    .chats = groups,
                                    .now = QDateTime::currentSecsSinceEpoch(),
                                    .me = home.script().me["id"].get<std::int64_t>(),
                                    .deviceText = args.isSet("markup") ? norvel::testing::kMarkup : std::string()});
  privacy.install(standIn);
  // After the privacy fixture: the business one answers the user's own full information then.
  std::unique_ptr<fixtures::BusinessFixture> business;
  if (args.value("open").startsWith(u"biz_")) {
    business = std::make_unique<fixtures::BusinessFixture>(fixtures::BusinessFixtureOptions{
        .me = home.script().me["id"].get<std::int64_t>(), .bot = kBusinessBot, .managedChat = businessCustomer(home)});
    business->install(standIn);
    standIn.on("searchPublicChat")
        .where({{"username", "shop_helper_bot"}})
        .answer(stand_in::chat(
            {.id = kBusinessBot, .type = stand_in::chatTypePrivate(kBusinessBot), .title = "Shop Helper"}));
  }
  std::vector<std::int64_t> autosaveChats = {people.empty() ? 0 : people.front()};
  if (!groups.empty()) autosaveChats.push_back(groups.front());
  fixtures::StorageFixture storage({.chats = autosaveChats, .now = QDateTime::currentSecsSinceEpoch()});
  storage.install(standIn);
  fixtures::FolderFixture folders(home);
  folders.install(standIn);
  // Stories of four people of the main list and the user's own, played by the story viewer; the
  // feed gets them only for the story pages, so the home keeps its own stories otherwise.
  QTemporaryDir storyClips;
  std::unique_ptr<fixtures::StoryFixture> stories;
  {
    std::vector<std::int64_t> posters;
    for (const std::int64_t id : home.listOrder("main")) {
      const stand_in::Json* chat = home.chat(id);
      if (chat == nullptr || (*chat)["type"].value("@type", "") != "chatTypePrivate") continue;
      if (id == home.myId() || id == fixtures::HomeAccount::serviceChatId || id == home.deletedAccountChatId())
        continue;
      if (posters.size() < 4) posters.push_back(id);
    }
    std::string clip;
    if (args.value("open").startsWith(u"stor") && storyClips.isValid()) {
      const stand_in::Json made = clipFile(storyClips, QStringLiteral("story.webm"), 18, 1, 0);
      clip = made["local"].value("path", "");
    }
    stories = std::make_unique<fixtures::StoryFixture>(
        fixtures::StoryFixtureOptions{.me = home.myId(),
                                      .chats = posters,
                                      .now = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch()),
                                      .clip = clip});
    stories->install(standIn);
  }
  // The story pages of the user, of a channel the user owns and of the first poster, with the
  // posting and live-story answers, for the story pages.
  std::unique_ptr<fixtures::StatisticsFixture> ownedChannel;
  std::unique_ptr<fixtures::StoryPages> storyPages;
  std::int64_t storyPerson = 0;
  if (isStoryPage(args.value("open"))) {
    ownedChannel = std::make_unique<fixtures::StatisticsFixture>(
        home, fixtures::StatisticsFixtureOptions{.now = QDateTime::currentSecsSinceEpoch()});
    storyPerson = stories->options().chats.empty() ? 0 : stories->options().chats.front();
    storyPages = std::make_unique<fixtures::StoryPages>(
        *stories, fixtures::StoryPagesOptions{.me = home.myId(),
                                              .channel = ownedChannel->channelChatId(),
                                              .visited = storyPerson,
                                              .donors = stories->options().chats,
                                              .now = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch())});
    storyPages->install(standIn);
  }
  std::vector<std::string> giftPictures;
  for (int i = 0; i < 8; ++i) {
    const QString path =
        QDir(QString::fromStdString(home.photoFolder())).filePath(QStringLiteral("photo_%1.jpg").arg(i));
    if (QFileInfo::exists(path)) giftPictures.push_back(path.toStdString());
  }
  const QString giftsOpened = args.value("open");
  fixtures::GiftFixture gifts({.me = home.script().me["id"].get<std::int64_t>(),
                               .senders = people,
                               .count = giftsOpened == u"my_gifts_empty" ? 0
                                        : giftsOpened == u"my_gifts_few" ? 3
                                                                         : 230,
                               .pictures = giftPictures,
                               .now = QDateTime::currentSecsSinceEpoch()});
  gifts.install(standIn);
  if (giftsOpened.startsWith(u"gift_market") || giftsOpened.startsWith(u"gift_auction")) {
    scriptGiftMarket(standIn, giftsOpened, giftPictures, people, QDateTime::currentSecsSinceEpoch());
  }
  scriptNotificationSettings(standIn, home);
  scriptLanguagePacks(standIn);
  if (args.value("open") == u"polls") mediaChat = scriptPollHistory(standIn, home);
  stand_in::Json ownedGroupUpdate;
  if (args.value("open") == u"manage" || args.value("open") == u"members") {
    std::tie(mediaChat, ownedGroupUpdate) = scriptOwnedGroup(standIn, home);
  }
  std::unique_ptr<fixtures::StatisticsFixture> statistics;
  if (isStatisticsPage(args.value("open"))) {
    statistics = std::make_unique<fixtures::StatisticsFixture>(
        home, fixtures::StatisticsFixtureOptions{.now = QDateTime::currentSecsSinceEpoch()});
    statistics->install(standIn);
    const QString open = args.value("open");
    mediaChat = open.startsWith(u"channel") || open == u"post_statistics" ? statistics->channelChatId()
                                                                          : statistics->supergroupChatId();
  }
  // The channel of the statistics fixture, the user's, with its boosts and revenue, and the
  // user's own revenue and affiliate programs: the first bot of the fixture boosts it and runs the
  // program joined, the first person boosts it, the other bots and one with a long name offer
  // programs.
  std::unique_ptr<fixtures::StatisticsFixture> boostedChannel;
  std::unique_ptr<fixtures::BoostsFixture> boosts;
  stand_in::Json longNamedBot;
  if (isBoostsPage(args.value("open"))) {
    boostedChannel = std::make_unique<fixtures::StatisticsFixture>(
        home, fixtures::StatisticsFixtureOptions{.now = QDateTime::currentSecsSinceEpoch()});
    mediaChat = boostedChannel->channelChatId();
    std::vector<std::int64_t> bots;
    for (const stand_in::Json& user : home.script().users) {
      if (user["type"].value("@type", "") == "userTypeBot") bots.push_back(user.value("id", std::int64_t{0}));
    }
    constexpr std::int64_t kLongNamedBot = 990'020;
    longNamedBot =
        stand_in::updateUser(stand_in::user({.id = kLongNamedBot,
                                             .firstName = "Samarqand viloyati kommunal to'lovlar va xizmatlar boti",
                                             .username = "samarqand_kommunal_bot",
                                             .isBot = true}));
    fixtures::BoostsFixtureOptions options{
        .bot = bots.empty() ? kLongNamedBot : bots.front(),
        .person = firstPersonChat(home).second,
        .graphStartMs = (QDateTime::currentSecsSinceEpoch() / 86'400 - 30) * 86'400'000,
        .empty = args.value("query") == u"none"};
    options.offering.assign(bots.size() > 1 ? bots.begin() + 1 : bots.end(), bots.end());
    options.offering.push_back(kLongNamedBot);
    boosts = std::make_unique<fixtures::BoostsFixture>(std::move(options));
    boosts->install(standIn);
  }
  std::int64_t checklistMessage = 0;
  if (args.value("open") == u"checklist") std::tie(mediaChat, checklistMessage) = scriptChecklistHistory(standIn, home);
  if (args.value("open") == u"music_play") std::tie(mediaChat, checklistMessage) = scriptMusicHistory(standIn, home, clips);
  if (args.value("open") == u"gift_offers") mediaChat = scriptGiftOfferHistory(standIn, home, giftPictures);
  const bool locating = args.value("open") == u"location" || args.value("open") == u"location_denied";
  if (locating) fixtures::LocationFixture(clips.path().toStdString()).install(standIn);
  std::unique_ptr<fixtures::MediaFixture> media;
  if ((args.value("open") == u"video" || args.value("open") == u"video_pip" || args.value("open") == u"calendar") &&
      clips.isValid()) {
    media =
        std::make_unique<fixtures::MediaFixture>(home, clips.path().toStdString(), QDateTime::currentSecsSinceEpoch());
    media->install(standIn);
    mediaChat = args.value("open") == u"calendar" ? media->calendarChatId() : media->channelId();
  }
  std::unique_ptr<fixtures::SharedMediaFixture> shared;
  const QString opened = args.value("open");
  if ((opened == u"shared_media" || opened == u"profile_photos" || opened == u"profile_audios" ||
       opened == u"common_groups" || opened == u"similar_channels") &&
      clips.isValid()) {
    scriptProfileDetails(standIn);
    shared = std::make_unique<fixtures::SharedMediaFixture>(home, clips.path().toStdString());
    shared->install(standIn);
  }
  std::unique_ptr<fixtures::MessageFinderFixture> finder;
  const QString open = args.value("open");
  if (open == u"chat_search" || open == u"scheduled" || open == u"marked" || open == u"marked_all") {
    finder = std::make_unique<fixtures::MessageFinderFixture>(home, QDateTime::currentSecsSinceEpoch());
    finder->install(standIn);
  }
  fixtures::OwnStickerSets ownStickers;
  if (args.value("open") == u"own_stickers") {
    std::vector<std::string> pictures;
    for (int i = 0; i < 8; ++i) {
      const QString path =
          QDir(QString::fromStdString(home.photoFolder())).filePath(QStringLiteral("photo_%1.jpg").arg(i));
      if (QFileInfo::exists(path)) pictures.push_back(path.toStdString());
    }
    ownStickers.addSet(
        {.id = 501, .title = "Samarkand cats", .name = "samarkand_cats", .stickers = 7, .pictures = pictures});
    ownStickers.addSet({.id = 502, .title = "Office moods", .name = "office_moods", .stickers = 2});
    ownStickers.install(standIn);
    standIn.on("getStickerOutlineSvgPath").answer({{"@type", "text"}, {"text", "M64 0L448 0L512 256L256 512L0 256Z"}});
  }
  const std::shared_ptr<Preferences> preferences =
      writePreferences(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), args, home);

  auto store = std::make_shared<MemorySecureStore>();
  // The in-memory store completes at once, so the credentials are there before the start.
  auto saving = AppConfig::saveCredentials(*store, {12345, "0123456789abcdef0123456789abcdef"});
  (void)saving;
  if (args.value("lock") == u"pin") {
    // A PIN set in an earlier run.
    SystemClock lockClock;
    ProviderContainer setup({sharedPreferencesProvider.overrideWithValue(preferences),
                             clockProvider.overrideWithValue(static_cast<Clock*>(&lockClock)),
                             secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(store))});
    test::awaitTask(setup.notifier(appLockProvider).enable(QStringLiteral("123456")));
  }
  if (args.isSet("forgot")) {
    QTimer::singleShot(1500, &application, [] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        // LockScreen declares no meta-object of its own: found by its name.
        if (auto* screen = dynamic_cast<LockScreen*>(window->findChild<QWidget*>(QStringLiteral("norvel.lockScreen")))) {
          QAbstractButton* way = screen->panel() == LockScreen::Panel::Missing ? screen->missingSignOutButton()
                                                                               : screen->forgotButton();
          way->click();
        }
      }
    });
  }
  AppStartHooks hooks{.secureStore = store};
  for (const QString& argument : args.positionalArguments()) hooks.arguments.push_back(argument.toStdString());
  if (args.isSet("record") && args.value("record") != u"no_mic") {
    RecordingServices recording = defaultRecordingServices();
    const QString how = args.value("record");
    recording.sources = [how]() -> std::shared_ptr<webrtc::MediaSourceFactory> {
      if (how == u"no_camera") return std::make_shared<webrtc::TestSourceFactory>(0);
      if (how == u"camera_refused") return std::make_shared<test::RefusingCameras>();
      return std::make_shared<webrtc::TestSourceFactory>();
    };
    hooks.overrides.push_back(recordingServicesProvider.overrideWithValue(recording));
  }
  // The fixtures' mini-app address is served from memory on every page: the world's first bot
  // opens it from its menu button too.
  hooks.overrides.push_back(webAppPageMakerProvider.overrideWithValue(
      WebAppPageMaker([](const WebAppPageSetup& setup) -> std::unique_ptr<WebAppPage> {
        std::unique_ptr<WebAppPage> page = makeEngineWebAppPage(setup);
        if (!page) return nullptr;
        return std::make_unique<LocalMiniAppPage>(std::move(page));
      })));
  // The maker's server for its screens: the loopback fake with its catalogue of places, shops
  // and ads; business_offline keeps the build's unreachable address.
  std::unique_ptr<test::FakeVelqServer> velqServer;
  static SystemClock velqClock;
  const bool moderation = open == u"admin_panel" || open == u"admin_login";
  if (isHubPage(open) || isOwnerPage(open) || open == u"business" || open == u"hub_banners" ||
      open == u"profile_consent" || moderation || open == u"shops" || open == u"shop") {
    velqServer = std::make_unique<test::FakeVelqServer>();
    velqServer->seedPlaces();
    velqServer->seedCatalogue();
    if (open == u"movies" || open == u"movie") velqServer->seedMovies();
    // A shop a person can scroll through, for the marketplace's pages.
    if (open == u"shops" || open == u"shop") velqServer->addProducts(QStringLiteral("shop-bazaar"), 24);
    if (isOwnerPage(open)) velqServer->seedOwnerShop();
    if (moderation) velqServer->seedModeration();
    if (open == u"admin_panel") {
      auto keeping = store->write(QStringLiteral("velq.api.admin_key"), test::FakeVelqServer::adminKey());
      spawn(std::move(keeping), "the moderation key");
    }
    hooks.overrides.push_back(
        velqApiProvider.overrideWithValue(std::make_shared<VelqApi>(*store, velqClock, velqServer->baseUrl())));
  }
  if (isHubPage(open)) {
    // The public chats the music theme finds: the fixture's groups and channels.
    stand_in::Json found = stand_in::Json::array();
    for (const auto& chat : home.script().chats) {
      if (chat["type"]["@type"] == "chatTypeSupergroup" && found.size() < 8) found.push_back(chat["id"]);
    }
    standIn.on("searchPublicChats").answer({{"@type", "chats"}, {"total_count", found.size()}, {"chat_ids", found}});
  }
  QTemporaryDir movieDir;
  norvel::testing::MovieChannel movieChannel;
  if (open == u"movie_player") {
    const QString clip = movieDir.filePath(QStringLiteral("film.webm"));
    if (norvel::testing::makeMovieClip(clip, 20)) {
      movieChannel.posts[1] = {.fileId = 88'001, .path = clip.toStdString()};
      movieChannel.posts[2] = {.fileId = 88'002, .path = clip.toStdString()};
    }
    movieChannel.install(standIn);
  }
  std::unique_ptr<LiveVideoChat> liveVideoChat;
  if (args.value("open") == u"video_chat_live") {
    hooks.callSources = [] { return std::make_unique<webrtc::TestSourceFactory>(0, 520.0); };
    hooks.callAddresses = {"127.0.0.1"};
    liveVideoChat = std::make_unique<LiveVideoChat>(standIn, home);
  }
  // Last: the world answers every request from its own thread, over what the fixtures above
  // answer, and keeps what the person writes (NORVEL_WORLD_SEED=<n> turns its faults on).
  world::World world(home, {.clock = world::WorldClock::RealTime,
                            .answerDelayMs = 15,
                            .sendDelayMs = 450,
                            .fileStepMs = 250,
                            .fixtures = false});
  // A fresh profile: the sign-in screens, from the phone number on.
  if (open == u"sign_in") world.signIn();
  world.install(standIn);
  const int started = runNorvelApp(hooks);
  if (started == kNorvelAppHandedOver) return 0;
  if (started != 0) return started;

  const QStringList size = args.value("size").split('x');
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && size.size() == 2) window->resize(size[0].toInt(), size[1].toInt());
  }
  if (args.value("open").startsWith(u"bot_")) {
    // Once the account runs: the bots and their chats, as TDLib would know them.
    QTimer::singleShot(1000, &application,
                       [&standIn] { fixtures::MiniAppBots().pushTo(standIn, standIn.stats().lastClientId); });
  }
  if (args.isSet("connecting")) {
    // After the account's own start updates, so the last state it saw is "connecting".
    QTimer::singleShot(1500, &application, [&standIn] {
      standIn.push(standIn.stats().lastClientId, stand_in::updateConnectionState("connectionStateConnecting"));
    });
  }
  if (boostedChannel) {
    QTimer::singleShot(1000, &application, [&standIn, &boostedChannel, &longNamedBot] {
      std::vector<stand_in::Json> updates = boostedChannel->ownerUpdates();
      updates.push_back(longNamedBot);
      standIn.pushAll(standIn.stats().lastClientId, updates);
    });
  }
  if (statistics) {
    QTimer::singleShot(1000, &application, [&standIn, &statistics] {
      standIn.pushAll(standIn.stats().lastClientId, statistics->ownerUpdates());
    });
  }
  if (business) {
    // Once the account runs: the bot, its chat and its bar over the managed chat.
    QTimer::singleShot(1000, &application, [&standIn, &business] {
      const int client = standIn.stats().lastClientId;
      standIn.push(client, stand_in::updateUser(business->botUser()));
      standIn.push(client,
                   stand_in::updateNewChat(stand_in::chat(
                       {.id = kBusinessBot, .type = stand_in::chatTypePrivate(kBusinessBot), .title = "Shop Helper"})));
      const stand_in::Json managed = business->managedChat(0);
      standIn.push(client, stand_in::Json{{"@type", "updateChatBusinessBotManageBar"},
                                          {"chat_id", managed["id"]},
                                          {"business_bot_manage_bar", managed["business_bot_manage_bar"]}});
    });
  }
  if (!ownedGroupUpdate.is_null()) {
    QTimer::singleShot(1000, &application,
                       [&standIn, &ownedGroupUpdate] { standIn.push(standIn.stats().lastClientId, ownedGroupUpdate); });
  }
  if (args.value("open") == u"chat_background") {
    const std::vector<std::int64_t>& order = home.listOrder("main");
    const int row = args.value("row").toInt();
    if (row >= 0 && row < static_cast<int>(order.size())) {
      const stand_in::Json update =
          patternBackgroundUpdate(order.at(static_cast<std::size_t>(row)), writePattern(clips));
      QTimer::singleShot(1000, &application,
                         [&standIn, update] { standIn.push(standIn.stats().lastClientId, update); });
    }
  }
  if (args.isSet("arrive")) {
    // A new text in a chat of the main list, after its newest message.
    const std::int64_t chatId = notifyingChatOf(home);
    std::int64_t newest = 0;
    if (const auto found = home.script().messages.find(chatId); found != home.script().messages.end()) {
      for (const auto& message : found->second) newest = std::max(newest, message["id"].get<std::int64_t>());
    }
    const stand_in::Json message = stand_in::message(
        {.id = (newest >> 20 << 20) + (std::int64_t{1} << 20),
         .chatId = chatId,
         .senderUserId =
             home.chat(chatId) != nullptr ? (*home.chat(chatId))["type"].value("user_id", std::int64_t{0}) : 0,
         .date = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch()),
         .text = "Salom! Привет! Hello! Ertaga soat 10 da uchrashamizmi?"});
    QTimer::singleShot(args.value("arrive").toInt(), &application, [&standIn, message, chatId] {
      standIn.push(standIn.stats().lastClientId, stand_in::updateNewMessage(message));
      standIn.push(standIn.stats().lastClientId, stand_in::updateChatLastMessage(chatId, message));
    });
  }
  if (args.value("open") == u"login_alert" || args.value("open") == u"sessions") {
    QTimer::singleShot(1500, &application,
                       [&standIn, &privacy] { standIn.push(standIn.stats().lastClientId, privacy.pendingLogin()); });
  }
  {
    // The browser settings and the downloaded files as TDLib reports them after the start.
    QTimer::singleShot(1500, &application, [&standIn, &storage] {
      standIn.push(standIn.stats().lastClientId, storage.browserSettings());
      standIn.pushAll(standIn.stats().lastClientId, storage.downloadedFiles());
    });
  }
  if (args.value("open") == u"incoming_call" || args.value("open") == u"incoming_video_call") {
    // A call from the user of the first private chat, ringing once the account runs.
    const bool video = args.value("open") == u"incoming_video_call";
    std::int64_t caller = 0;
    for (const auto& chat : home.script().chats) {
      if (chat["type"]["@type"] == "chatTypePrivate" && chat["id"] != home.myId()) {
        caller = chat["type"].value("user_id", std::int64_t{0});
        break;
      }
    }
    QTimer::singleShot(1500, &application, [&standIn, caller, video] {
      const stand_in::Json pending{{"@type", "callStatePending"}, {"is_created", true}, {"is_received", true}};
      standIn.push(standIn.stats().lastClientId, {{"@type", "updateCall"},
                                                  {"call",
                                                   {{"@type", "call"},
                                                    {"id", 7},
                                                    {"unique_id", "0"},
                                                    {"user_id", caller},
                                                    {"is_outgoing", false},
                                                    {"is_video", video},
                                                    {"state", pending}}}});
    });
  }
  if (args.value("open").startsWith(u"stor")) {
    whenAccountReady(application, 1500, [&standIn, &stories] {
      standIn.pushAll(standIn.stats().lastClientId, stories->activeStories());
    });
  }
  if (args.value("tab").toInt() > 0) {
    QTimer::singleShot(1800, &application, [&args] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* shell = window->findChild<HomeShell*>(); shell && shell->homeScreen()) {
          shell->homeScreen()->selectTab(args.value("tab").toInt());
        }
      }
    });
  }
  if (args.isSet("pick")) {
    const QString picture = QFileInfo(args.value("pick")).absoluteFilePath();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* root = dynamic_cast<VelqApp*>(window); root != nullptr && root->scope() != nullptr) {
        root->scope()->services().pickImage = [picture](int, int) -> QCoro::Task<std::optional<QString>> {
          co_return picture;
        };
      }
    }
  }
  if (args.isSet("open")) {
    whenAccountReady(application, 2000, [&args, &home, mediaChat, &media, checklistMessage] {
      openPage(args.value("open"), home, mediaChat, media.get(), checklistMessage, args.value("query"),
               args.value("row").toInt());
    });
  }
  if (storyPages) {
    // The channel becomes the user's once the account runs; the picker answers a picture.
    whenAccountReady(application, 1000, [&standIn, &ownedChannel] {
      standIn.pushAll(standIn.stats().lastClientId, ownedChannel->ownerUpdates());
    });
    const QString picture =
        args.isSet("pick") ? QFileInfo(args.value("pick")).absoluteFilePath()
                           : QDir(QString::fromStdString(home.photoFolder())).filePath(QStringLiteral("photo_0.jpg"));
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* root = dynamic_cast<VelqApp*>(window); root != nullptr && root->scope() != nullptr) {
        root->scope()->services().handoff.pickMedia = [picture]() -> QCoro::Task<std::optional<PickedMedia>> {
          co_return PickedMedia{picture, QStringLiteral("image/jpeg")};
        };
      }
    }
    whenAccountReady(application, 2000, [&args, &ownedChannel, storyPerson] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* root = dynamic_cast<VelqApp*>(window)) {
          openStoryPage(root, args.value("open"), args.value("query"), ownedChannel->channelChatId(), storyPerson);
        }
      }
    });
  }
  if (args.value("open") == u"movie_player") {
    MovieTitle title = norvel::testing::movieTitleOf(movieChannel, 2, QStringLiteral("Samarqand kechalari"));
    title.videos[0].name = QStringLiteral("Registonda uchrashuv");
    whenAccountReady(application, 2000, [title] { openMoviePlayerPage(title); });
  }
  if (isHubPage(args.value("open"))) {
    whenAccountReady(application, 2000,
                     [&args] { openHubPage(args.value("open"), args.value("query"), args.value("row").toInt()); });
  }
  if (finder) {
    whenAccountReady(application, 2000, [&args, &finder] { openFinderPage(args.value("open"), *finder); });
  }
  if (shared) {
    whenAccountReady(application, 2000,
                     [&args, &shared] { openSharedMediaPage(args.value("open"), args.value("media-tab"), *shared); });
  }
  if (article) {
    // A tap on the preview of the post that links the article, as the chat's bubble hands it on.
    QTimer::singleShot(3000, &application, [&posts] { tapArticlePreview(posts->history(), posts->channelId()); });
  }
  if (args.isSet("compose")) {
    QTimer::singleShot(2600, &application, [&args] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        // Composer has no meta-object of its own: findChildren<Composer*> would match any widget.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
          auto* composer = dynamic_cast<Composer*>(widget);
          if (composer == nullptr || !composer->isVisible()) continue;
          composer->setText(args.value("compose"));
          composer->input()->setFocus();
          if (args.isSet("send")) {
            // Enter as the keyboard gives it: the world answers the send (pending, then sent).
            QWidget* input = composer->input();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(input, &press);
            QApplication::sendEvent(input, &release);
          }
        }
      }
    });
  }
  if (args.isSet("record")) {
    QTimer::singleShot(2600, &application, [&args] { workMicButton(args.value("record")); });
  }
  if (args.isSet("hold")) {
    // The page waited for counts from the signal on; checked by the 20 ms look below.
    std::signal(SIGUSR1, [](int) { untilReleased = 1; });
  } else {
    untilReleased = 1;
  }
  if (args.isSet("shot")) {
    auto shot = [&args, taken = std::make_shared<bool>(false)] {
      if (std::exchange(*taken, true)) return;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        if (!window->grab().save(args.value("shot"))) std::fprintf(stderr, "cannot save the picture\n");
        break;
      }
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* root = dynamic_cast<VelqApp*>(window);
            root && root->rootNavigator() && root->rootNavigator()->top()) {
          std::printf("top: %s\n", qPrintable(root->rootNavigator()->top()->objectName()));
          std::fflush(stdout);
        }
      }
      // The program ends with 3 when no signed-in home is shown by then.
      bool home = false;
      for (QWidget* window : QApplication::topLevelWidgets()) home = home || window->findChild<HomeShell*>() != nullptr;
      QApplication::exit(home ? 0 : 3);
    };
    QTimer::singleShot(args.value("after").toInt(), &application, shot);
    // Looks every 20 ms: the home's first showing is announced, and with --until the picture is
    // taken as soon as the page waited for is on top.
    auto* looking = new QTimer(&application);
    looking->setInterval(20);
    QObject::connect(
        looking, &QTimer::timeout, &application,
        [looking, shot, until = args.value("until"), announced = false]() mutable {
          for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* root = dynamic_cast<VelqApp*>(window);
            if (root == nullptr || !root->isVisible() || root->findChild<HomeShell*>() == nullptr) continue;
            if (!std::exchange(announced, true)) {
              std::printf("home: shown\n");
              std::fflush(stdout);
            }
            if (until.isEmpty() || untilReleased == 0) return;
            const QWidget* top = root->rootNavigator() ? root->rootNavigator()->top() : nullptr;
            if (until == QLatin1String("home") || (top != nullptr && top->objectName().startsWith(until))) {
              looking->stop();
              shot();
            }
            return;
          }
        });
    looking->start();
  }
  const int status = QApplication::exec();
  // The program's end, as its host has it: the windows go, then the events their teardown
  // posted are delivered, so that work abandoned with them ends rather than being dropped.
  QList<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) windows.push_back(window);
  for (const QPointer<QWidget>& window : windows) delete window.data();
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return status;
}
