/*
 * Maps each Icon to a glyph of one icon font and draws it, straight on a painter or into a cached
 * pixmap. Lookups index a constexpr table by the enum value, which compile-time checks keep valid.
 * Filled painting goes from icon to code point to a one-character text, in a font whose family is
 * registered on first use; outlines are handed on by code point. Pixmaps come from running the
 * filled painting on a transparent picture, and a QIcon is built from two of them. The family name
 * and Qt's global pixmap cache are the state that lasts between calls.
 */
#include "app/widgets/icons.h"

#include "app/core/theme.h"
#include "app/widgets/card_painting.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <array>

namespace norvel {

namespace {

// Names and code points as the font's own table gives them.
constexpr std::array kGlyphs = {
    IconGlyph{Icon::ChatBubble, "chat_bubble_outline", 0xe0cb},
    IconGlyph{Icon::HeartOutline, "favorite_border", 0xe87e},
    IconGlyph{Icon::Star, "star_border", 0xe83a},
    IconGlyph{Icon::MusicNote, "music_note", 0xe405},
    IconGlyph{Icon::Camera, "photo_camera", 0xe412},
    IconGlyph{Icon::Smile, "sentiment_satisfied", 0xe813},
    IconGlyph{Icon::Microphone, "mic_none", 0xe02a},
    IconGlyph{Icon::Cake, "cake", 0xe7e9},
    IconGlyph{Icon::Coffee, "local_cafe", 0xe541},
    IconGlyph{Icon::Aeroplane, "flight", 0xe539},
    IconGlyph{Icon::Paw, "pets", 0xe91d},
    IconGlyph{Icon::Sun, "wb_sunny", 0xe430},
    IconGlyph{Icon::Headphones, "headphones", 0xf01f},
    IconGlyph{Icon::Gamepad, "sports_esports", 0xea28},
    IconGlyph{Icon::Flower, "local_florist", 0xe545},
    IconGlyph{Icon::PartyPopper, "celebration", 0xea65},
    IconGlyph{Icon::Send, "send", 0xe163},
    IconGlyph{Icon::Moon, "dark_mode", 0xe51c},
    IconGlyph{Icon::Bookmark, "bookmark", 0xe866},
    IconGlyph{Icon::Reply, "reply", 0xe15e},
    IconGlyph{Icon::Play, "play_arrow", 0xe037},
    IconGlyph{Icon::Pause, "pause", 0xe034},
    IconGlyph{Icon::Previous, "skip_previous", 0xe045},
    IconGlyph{Icon::Next, "skip_next", 0xe044},
    IconGlyph{Icon::Close, "close", 0xe5cd},
    IconGlyph{Icon::MapPin, "place", 0xe55f},
    IconGlyph{Icon::Compose, "edit", 0xe3c9},
    IconGlyph{Icon::Back, "arrow_back", 0xe5c4},
    IconGlyph{Icon::ChevronRight, "chevron_right", 0xe5cc},
    IconGlyph{Icon::Check, "check", 0xe5ca},
    IconGlyph{Icon::OpenInNew, "open_in_new", 0xe89e},
    IconGlyph{Icon::Eye, "visibility", 0xe8f4},
    IconGlyph{Icon::EyeOff, "visibility_off", 0xe8f5},
    IconGlyph{Icon::Backspace, "backspace", 0xe14a},
    IconGlyph{Icon::Key, "vpn_key", 0xe0da},
    IconGlyph{Icon::Sms, "sms", 0xe625},
    IconGlyph{Icon::Lock, "lock", 0xe897},
    IconGlyph{Icon::Person, "person", 0xe7fd},
    IconGlyph{Icon::At, "alternate_email", 0xe0e6},
    IconGlyph{Icon::QrCode, "qr_code", 0xef6b},
    IconGlyph{Icon::Info, "info", 0xe88e},
    IconGlyph{Icon::Warning, "warning", 0xe002},
    IconGlyph{Icon::Shield, "verified_user", 0xe8e8},
    IconGlyph{Icon::Forum, "forum", 0xe0bf},
    IconGlyph{Icon::Archive, "archive", 0xe149},
    IconGlyph{Icon::Campaign, "campaign", 0xef49},
    IconGlyph{Icon::Group, "group", 0xe7ef},
    IconGlyph{Icon::Verified, "verified", 0xef76},
    IconGlyph{Icon::VolumeOff, "volume_off", 0xe04f},
    IconGlyph{Icon::PushPin, "push_pin", 0xf10d},
    IconGlyph{Icon::Done, "done", 0xe876},
    IconGlyph{Icon::DoneAll, "done_all", 0xe877},
    IconGlyph{Icon::Schedule, "schedule", 0xe8b5},
    IconGlyph{Icon::Error, "error", 0xe000},
    IconGlyph{Icon::ChatBubbleFilled, "chat_bubble", 0xe0ca},
    IconGlyph{Icon::Grid, "grid_view", 0xe9b0},
    IconGlyph{Icon::GridOutline, "apps", 0xe5c3},
    IconGlyph{Icon::AccountCircle, "account_circle", 0xe853},
    IconGlyph{Icon::PersonOutline, "person_outline", 0xe7ff},
    IconGlyph{Icon::Menu, "menu", 0xe5d2},
    IconGlyph{Icon::Search, "search", 0xe8b6},
    IconGlyph{Icon::Robot, "smart_toy", 0xf06c},
    IconGlyph{Icon::MarkChatUnread, "mark_chat_unread", 0xf189},
    IconGlyph{Icon::NotificationsActive, "notifications_active", 0xe7f7},
    IconGlyph{Icon::StarFilled, "star", 0xe838},
    IconGlyph{Icon::Briefcase, "work", 0xe8f9},
    IconGlyph{Icon::House, "home", 0xe88a},
    IconGlyph{Icon::HeartFilled, "favorite", 0xe87d},
    IconGlyph{Icon::Book, "menu_book", 0xea19},
    IconGlyph{Icon::Football, "sports_soccer", 0xea2f},
    IconGlyph{Icon::Gear, "settings", 0xe8b8},
    IconGlyph{Icon::LightBulb, "lightbulb", 0xe0f0},
    IconGlyph{Icon::Palette, "palette", 0xe40a},
    IconGlyph{Icon::Folder, "folder", 0xe2c7},
    IconGlyph{Icon::Timer, "timer", 0xe425},
    IconGlyph{Icon::Keyboard, "keyboard", 0xe312},
    IconGlyph{Icon::KeyboardHide, "keyboard_hide", 0xe31a},
    IconGlyph{Icon::Call, "call", 0xe0b0},
    IconGlyph{Icon::MoreVert, "more_vert", 0xe5d4},
    IconGlyph{Icon::AttachFile, "attach_file", 0xe226},
    IconGlyph{Icon::Edit, "mode_edit", 0xe254},
    IconGlyph{Icon::Link, "link", 0xe157},
    IconGlyph{Icon::Mic, "mic", 0xe029},
    IconGlyph{Icon::NotificationsOff, "notifications_off", 0xe7f6},
    IconGlyph{Icon::Download, "file_download", 0xe2c4},
    IconGlyph{Icon::Share, "share", 0xe80d},
    IconGlyph{Icon::VolumeUp, "volume_up", 0xe050},
    IconGlyph{Icon::Unarchive, "unarchive", 0xe169},
    IconGlyph{Icon::CreateNewFolder, "create_new_folder", 0xe2cc},
    IconGlyph{Icon::MarkChatRead, "mark_chat_read", 0xf18b},
    IconGlyph{Icon::Delete, "delete", 0xe872},
    IconGlyph{Icon::AddPhoto, "add_a_photo", 0xe439},
    IconGlyph{Icon::Add, "add", 0xe145},
    IconGlyph{Icon::AddCircle, "add_circle_outline", 0xe148},
    IconGlyph{Icon::RemoveCircle, "remove_circle_outline", 0xe15d},
    IconGlyph{Icon::Clear, "clear", 0xe14c},
    IconGlyph{Icon::ClearAll, "clear_all", 0xe0b8},
    IconGlyph{Icon::Copy, "content_copy", 0xe14d},
    IconGlyph{Icon::Undo, "undo", 0xe166},
    IconGlyph{Icon::Refresh, "refresh", 0xe5d5},
    IconGlyph{Icon::Sync, "sync", 0xe627},
    IconGlyph{Icon::Forward, "forward", 0xe154},
    IconGlyph{Icon::SaveAlt, "save_alt", 0xe171},
    IconGlyph{Icon::Upload, "file_upload", 0xe2c6},
    IconGlyph{Icon::DeleteSweep, "delete_sweep", 0xe16c},
    IconGlyph{Icon::DeleteForever, "delete_forever", 0xe92b},
    IconGlyph{Icon::DeleteOutline, "delete_outline", 0xe92e},
    IconGlyph{Icon::AddLink, "add_link", 0xe178},
    IconGlyph{Icon::LinkOff, "link_off", 0xe16f},
    IconGlyph{Icon::AddComment, "add_comment", 0xe266},
    IconGlyph{Icon::EditNote, "edit_note", 0xe745},
    IconGlyph{Icon::AddTask, "add_task", 0xf23a},
    IconGlyph{Icon::AddPicture, "add_photo_alternate", 0xe43e},
    IconGlyph{Icon::Sort, "sort", 0xe164},
    IconGlyph{Icon::SortByAlpha, "sort_by_alpha", 0xe053},
    IconGlyph{Icon::DragHandle, "drag_handle", 0xe25d},
    IconGlyph{Icon::ToTop, "vertical_align_top", 0xe25a},
    IconGlyph{Icon::FindReplace, "find_replace", 0xe881},
    IconGlyph{Icon::MagicWand, "auto_fix_high", 0xe663},
    IconGlyph{Icon::Brush, "brush", 0xe3ae},
    IconGlyph{Icon::Tune, "tune", 0xe429},
    IconGlyph{Icon::Cancel, "cancel", 0xe5c9},
    IconGlyph{Icon::ArrowForward, "arrow_forward", 0xe5c8},
    IconGlyph{Icon::ArrowUp, "arrow_upward", 0xe5d8},
    IconGlyph{Icon::ArrowDown, "arrow_downward", 0xe5db},
    IconGlyph{Icon::ArrowSouth, "south", 0xf1e3},
    IconGlyph{Icon::ArrowOutgoing, "call_made", 0xe0b2},
    IconGlyph{Icon::ArrowIncoming, "call_received", 0xe0b5},
    IconGlyph{Icon::ReturnArrow, "keyboard_return", 0xe31b},
    IconGlyph{Icon::ChevronLeft, "chevron_left", 0xe5cb},
    IconGlyph{Icon::ChevronUp, "keyboard_arrow_up", 0xe316},
    IconGlyph{Icon::ExpandMore, "expand_more", 0xe5cf},
    IconGlyph{Icon::ExpandLess, "expand_less", 0xe5ce},
    IconGlyph{Icon::MoreHoriz, "more_horiz", 0xe5d3},
    IconGlyph{Icon::Fullscreen, "fullscreen", 0xe5d0},
    IconGlyph{Icon::FullscreenExit, "fullscreen_exit", 0xe5d1},
    IconGlyph{Icon::ZoomIn, "zoom_in", 0xe8ff},
    IconGlyph{Icon::ZoomOut, "zoom_out", 0xe900},
    IconGlyph{Icon::OpenInBrowser, "open_in_browser", 0xe89d},
    IconGlyph{Icon::AspectRatio, "aspect_ratio", 0xe85b},
    IconGlyph{Icon::ScreenRotation, "screen_rotation", 0xe1c1},
    IconGlyph{Icon::PictureInPicture, "picture_in_picture_alt", 0xe911},
    IconGlyph{Icon::MicOff, "mic_off", 0xe02b},
    IconGlyph{Icon::Movie, "movie", 0xe02c},
    IconGlyph{Icon::PlayCircle, "play_circle_filled", 0xe038},
    IconGlyph{Icon::PlaylistAdd, "playlist_add", 0xe03b},
    IconGlyph{Icon::PlaylistRemove, "playlist_remove", 0xeb80},
    IconGlyph{Icon::Repeat, "repeat", 0xe040},
    IconGlyph{Icon::Stop, "stop", 0xe047},
    IconGlyph{Icon::VideoLibrary, "video_library", 0xe04a},
    IconGlyph{Icon::Videocam, "videocam", 0xe04b},
    IconGlyph{Icon::VideocamOff, "videocam_off", 0xe04c},
    IconGlyph{Icon::VolumeDown, "volume_down", 0xe04d},
    IconGlyph{Icon::Forward10, "forward_10", 0xe056},
    IconGlyph{Icon::Replay10, "replay_10", 0xe059},
    IconGlyph{Icon::SlowMotionVideo, "slow_motion_video", 0xe068},
    IconGlyph{Icon::AvTimer, "av_timer", 0xe01b},
    IconGlyph{Icon::CallEnd, "call_end", 0xe0b1},
    IconGlyph{Icon::PhoneInTalk, "phone_in_talk", 0xe61d},
    IconGlyph{Icon::Phone, "phone", 0xe0cd},
    IconGlyph{Icon::Dialpad, "dialpad", 0xe0bc},
    IconGlyph{Icon::GraphicEq, "graphic_eq", 0xe1b8},
    IconGlyph{Icon::Cast, "cast", 0xe307},
    IconGlyph{Icon::LiveTv, "live_tv", 0xe639},
    IconGlyph{Icon::CameraAlt, "camera_alt", 0xe3b0},
    IconGlyph{Icon::SwitchCamera, "switch_camera", 0xe41e},
    IconGlyph{Icon::FlashOn, "flash_on", 0xe3e7},
    IconGlyph{Icon::FlashOff, "flash_off", 0xe3e6},
    IconGlyph{Icon::Picture, "image", 0xe3f4},
    IconGlyph{Icon::PhotoAlbum, "photo_album", 0xe411},
    IconGlyph{Icon::PhotoLibrary, "photo_library", 0xe413},
    IconGlyph{Icon::Gif, "gif", 0xe908},
    IconGlyph{Icon::MotionPhotos, "motion_photos_on", 0xe9c1},
    IconGlyph{Icon::PlusTwo, "exposure_plus_2", 0xe3ce},
    IconGlyph{Icon::File, "insert_drive_file", 0xe24d},
    IconGlyph{Icon::CollectionsBookmark, "collections_bookmark", 0xe431},
    IconGlyph{Icon::Wallpaper, "wallpaper", 0xe1bc},
    IconGlyph{Icon::OpenHand, "pan_tool", 0xe925},
    IconGlyph{Icon::RaisedHand, "front_hand", 0xe769},
    IconGlyph{Icon::WavingHand, "waving_hand", 0xe766},
    IconGlyph{Icon::ChatOutline, "chat", 0xe0b7},
    IconGlyph{Icon::Mail, "mail", 0xe158},
    IconGlyph{Icon::MailOutline, "mail_outline", 0xe0e1},
    IconGlyph{Icon::ForwardToInbox, "forward_to_inbox", 0xf187},
    IconGlyph{Icon::MailUnread, "mark_email_unread", 0xf18a},
    IconGlyph{Icon::MoveToInbox, "move_to_inbox", 0xe168},
    IconGlyph{Icon::Bold, "format_bold", 0xe238},
    IconGlyph{Icon::Quote, "format_quote", 0xe244},
    IconGlyph{Icon::TextFields, "text_fields", 0xe262},
    IconGlyph{Icon::Title, "title", 0xe264},
    IconGlyph{Icon::Notes, "notes", 0xe26c},
    IconGlyph{Icon::Code, "code", 0xe86f},
    IconGlyph{Icon::Translate, "translate", 0xe8e2},
    IconGlyph{Icon::Summarize, "summarize", 0xf071},
    IconGlyph{Icon::Sparkle, "auto_awesome", 0xe65f},
    IconGlyph{Icon::Poll, "poll", 0xe801},
    IconGlyph{Icon::Tag, "tag", 0xe9ef},
    IconGlyph{Icon::Label, "label", 0xe892},
    IconGlyph{Icon::Article, "article", 0xef42},
    IconGlyph{Icon::StickyNote, "sticky_note_2", 0xf1fc},
    IconGlyph{Icon::QuickReply, "quickreply", 0xef6c},
    IconGlyph{Icon::Web, "web", 0xe051},
    IconGlyph{Icon::CheckBox, "check_box", 0xe834},
    IconGlyph{Icon::CheckBoxBlank, "check_box_outline_blank", 0xe835},
    IconGlyph{Icon::RadioOff, "radio_button_unchecked", 0xe836},
    IconGlyph{Icon::RadioOn, "radio_button_checked", 0xe837},
    IconGlyph{Icon::CheckCircle, "check_circle", 0xe86c},
    IconGlyph{Icon::FactCheck, "fact_check", 0xf0c5},
    IconGlyph{Icon::BookmarkAdd, "bookmark_add", 0xe598},
    IconGlyph{Icon::BookmarkRemove, "bookmark_remove", 0xe59a},
    IconGlyph{Icon::Bookmarks, "bookmarks", 0xe98b},
    IconGlyph{Icon::EmojiFace, "emoji_emotions", 0xea22},
    IconGlyph{Icon::FaceRetouching, "face_retouching_natural", 0xef4e},
    IconGlyph{Icon::NotificationsPaused, "notifications_paused", 0xe7f8},
    IconGlyph{Icon::AutoDelete, "auto_delete", 0xea4c},
    IconGlyph{Icon::Flag, "flag", 0xe153},
    IconGlyph{Icon::Gavel, "gavel", 0xe90e},
    IconGlyph{Icon::Block, "block", 0xe14b},
    IconGlyph{Icon::ThumbUp, "thumb_up", 0xe8dc},
    IconGlyph{Icon::ThumbDown, "thumb_down", 0xe8db},
    IconGlyph{Icon::FolderShared, "folder_shared", 0xe2c9},
    IconGlyph{Icon::PersonAdd, "person_add", 0xe7fe},
    IconGlyph{Icon::PersonAddDisabled, "person_add_disabled", 0xe9cb},
    IconGlyph{Icon::PersonOff, "person_off", 0xe510},
    IconGlyph{Icon::PersonSearch, "person_search", 0xf106},
    IconGlyph{Icon::GroupAdd, "group_add", 0xe7f0},
    IconGlyph{Icon::Groups, "groups", 0xf233},
    IconGlyph{Icon::AdminPanel, "admin_panel_settings", 0xef3d},
    IconGlyph{Icon::ManageAccounts, "manage_accounts", 0xf02e},
    IconGlyph{Icon::Badge, "badge", 0xea67},
    IconGlyph{Icon::Logout, "logout", 0xe9ba},
    IconGlyph{Icon::LockOpen, "lock_open", 0xe898},
    IconGlyph{Icon::LockOutline, "lock_outline", 0xe899},
    IconGlyph{Icon::AccessKey, "key", 0xe73c},
    IconGlyph{Icon::Password, "password", 0xf042},
    IconGlyph{Icon::PlainShield, "shield", 0xe9e0},
    IconGlyph{Icon::ShieldCrossed, "gpp_bad", 0xf012},
    IconGlyph{Icon::Policy, "policy", 0xea17},
    IconGlyph{Icon::PremiumBadge, "workspace_premium", 0xe7af},
    IconGlyph{Icon::Money, "attach_money", 0xe227},
    IconGlyph{Icon::Payments, "payments", 0xef63},
    IconGlyph{Icon::CreditCard, "credit_card", 0xe870},
    IconGlyph{Icon::Wallet, "account_balance_wallet", 0xe850},
    IconGlyph{Icon::Receipt, "receipt", 0xe8b0},
    IconGlyph{Icon::Redeem, "redeem", 0xe8b1},
    IconGlyph{Icon::Gift, "card_giftcard", 0xe8f6},
    IconGlyph{Icon::StarPaid, "stars", 0xe8d0},
    IconGlyph{Icon::Storefront, "storefront", 0xea12},
    IconGlyph{Icon::ShopFront, "store_mall_directory", 0xe563},
    IconGlyph{Icon::Store, "store", 0xe8d1},
    IconGlyph{Icon::AddBusiness, "add_business", 0xe729},
    IconGlyph{Icon::ShoppingBag, "shopping_bag", 0xf1cc},
    IconGlyph{Icon::EmptyCart, "remove_shopping_cart", 0xe928},
    IconGlyph{Icon::CartCheckout, "shopping_cart_checkout", 0xeb88},
    IconGlyph{Icon::Box, "inventory_2", 0xe1a1},
    IconGlyph{Icon::Warehouse, "warehouse", 0xebb8},
    IconGlyph{Icon::ClipboardReturn, "assignment_return", 0xe860},
    IconGlyph{Icon::PriceTag, "local_offer", 0xe54e},
    IconGlyph{Icon::TrendingUp, "trending_up", 0xe8e5},
    IconGlyph{Icon::BarChart, "bar_chart", 0xe26b},
    IconGlyph{Icon::PieChart, "pie_chart", 0xe6c4},
    IconGlyph{Icon::Bolt, "bolt", 0xea0b},
    IconGlyph{Icon::Speed, "speed", 0xe9e4},
    IconGlyph{Icon::Infinity, "all_inclusive", 0xeb3d},
    IconGlyph{Icon::LocationOn, "location_on", 0xe0c8},
    IconGlyph{Icon::Map, "map", 0xe55b},
    IconGlyph{Icon::MyLocation, "my_location", 0xe55c},
    IconGlyph{Icon::Navigation, "navigation", 0xe55d},
    IconGlyph{Icon::NearMe, "near_me", 0xe569},
    IconGlyph{Icon::TravelExplore, "travel_explore", 0xe2db},
    IconGlyph{Icon::Globe, "public", 0xe80b},
    IconGlyph{Icon::Language, "language", 0xe894},
    IconGlyph{Icon::City, "location_city", 0xe7f1},
    IconGlyph{Icon::Taxi, "local_taxi", 0xe559},
    IconGlyph{Icon::Hotel, "hotel", 0xe53a},
    IconGlyph{Icon::Restaurant, "restaurant", 0xe56c},
    IconGlyph{Icon::MedicalServices, "medical_services", 0xf109},
    IconGlyph{Icon::MedicalInformation, "medical_information", 0xebed},
    IconGlyph{Icon::Handyman, "handyman", 0xf10b},
    IconGlyph{Icon::Wrench, "build", 0xe869},
    IconGlyph{Icon::School, "school", 0xe80c},
    IconGlyph{Icon::TheaterMasks, "theater_comedy", 0xea66},
    IconGlyph{Icon::Luggage, "luggage", 0xf235},
    IconGlyph{Icon::ShareLocation, "share_location", 0xf05f},
    IconGlyph{Icon::Hub, "hub", 0xe9f4},
    IconGlyph{Icon::Android, "android", 0xe859},
    IconGlyph{Icon::Apple, "apple", 0xea80},
    IconGlyph{Icon::Computer, "computer", 0xe30a},
    IconGlyph{Icon::Laptop, "laptop", 0xe31e},
    IconGlyph{Icon::OtherDevices, "devices_other", 0xe337},
    IconGlyph{Icon::Devices, "devices", 0xe1b1},
    IconGlyph{Icon::Smartphone, "phone_iphone", 0xe325},
    IconGlyph{Icon::SimCard, "sim_card", 0xe32b},
    IconGlyph{Icon::BatteryCharging, "battery_charging_full", 0xe1a3},
    IconGlyph{Icon::BatteryFull, "battery_full", 0xe1a4},
    IconGlyph{Icon::Tethering, "wifi_tethering", 0xe1e2},
    IconGlyph{Icon::CloudOff, "cloud_off", 0xe2c1},
    IconGlyph{Icon::CloudUpload, "cloud_upload", 0xe2c3},
    IconGlyph{Icon::CleaningServices, "cleaning_services", 0xf0ff},
    IconGlyph{Icon::ErrorOutline, "error_outline", 0xe001},
    IconGlyph{Icon::Help, "help", 0xe887},
    IconGlyph{Icon::HelpOutline, "help_outline", 0xe8fd},
    IconGlyph{Icon::InfoOutline, "info_outline", 0xe88f},
    IconGlyph{Icon::History, "history", 0xe889},
    IconGlyph{Icon::Hourglass, "hourglass_empty", 0xe88b},
    IconGlyph{Icon::Event, "event", 0xe878},
    IconGlyph{Icon::DateRange, "date_range", 0xe916},
    IconGlyph{Icon::CalendarMonth, "calendar_month", 0xebcc},
    IconGlyph{Icon::Bedtime, "bedtime", 0xef44},
    IconGlyph{Icon::SearchOff, "search_off", 0xea76},
};

// Runs at compile time and compares each row's icon value with the row's position. Star has the
// value 2, so it must be the third row; with the rows of Star and MusicNote swapped, position 2
// would hold the value 3 and the result would be false. This works because no enumerator is given
// a value by hand, so they count up from 0 without gaps.
constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < kGlyphs.size(); ++i) {
    // An icon inserted in the middle of the enumeration raises the value of every icon after it by
    // one, so its row must go in at the same position in the table, not at the end.
    if (static_cast<std::size_t>(kGlyphs[i].icon) != i) return false;
  }
  return true;
}
// Without this check a misplaced row would still compile, and glyphOf() would quietly return
// another icon's glyph. It rules out duplicate rows too, as a value can equal only one position.
static_assert(inEnumOrder(), "the glyph table is indexed by the enumeration");
// The order check alone passes for a table that stops early, since it visits only the rows that
// are there. Count stands last in the enumeration and so equals the number of icons; an icon added
// just before it without a row makes the two sides differ and stops the build. The array's size is
// deduced from its rows, so there is no length to update by hand.
static_assert(static_cast<std::size_t>(Icon::Count) == kGlyphs.size(), "every icon has a glyph");

// Hands out a reference to a string that lives until the program ends. Font loading happens inside
// the first call, which therefore costs more than later ones and needs the QGuiApplication to
// exist already; do not reach this from the initialiser of a global object.
const QString& iconFamily() {
  // The lambda runs once, when control first passes here, and its result is kept. A failed load is
  // kept as well: later calls return the fallback name and do not try the resource again.
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/norvel/fonts/MaterialIcons-Regular.ttf"));
    // addApplicationFont() reports failure as -1, and 0 is a valid id, hence the test for >= 0. A
    // failure becomes an empty list, so the next line handles both a font that did not load and
    // one that gave no family.
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    // The name Qt read from the font is preferred, so that the later QFont lookup matches what was
    // registered. With the literal name, the icons appear only if the system has a font of that
    // name installed; otherwise Qt picks a substitute that may lack these glyphs.
    return families.isEmpty() ? QStringLiteral("Material Icons") : families.front();
  }();
  return family;
}

}  // namespace

// A constant-time lookup with no range check, which relies on the order proved by the assertions
// above. Icon::Count is not a valid argument, as it would index one past the last row. The
// reference points into static data, so it may be kept.
const IconGlyph& glyphOf(Icon icon) { return kGlyphs[static_cast<std::size_t>(icon)]; }

// One QChar is enough because every code point in the table lies between 0xe000 and 0xf23a, within
// a single UTF-16 unit. A code point above 0xffff would need a surrogate pair, and a wider field
// in IconGlyph. The range belongs to Unicode's private use area, so the text means nothing in an
// ordinary font.
QString iconText(Icon icon) { return QString(QChar(glyphOf(icon).codePoint)); }

// Gives the table as a pointer and a length, so a caller can walk it without knowing the array's
// type. The count is written unconditionally, so the pointer passed in must not be null.
const IconGlyph* iconTable(int* count) {
  *count = static_cast<int>(kGlyphs.size());
  // This is the static table itself and not a copy: the caller must not free it, and row i
  // describes the icon whose value is i.
  return kGlyphs.data();
}

// Builds a new QFont on each call, while the family behind it is looked up only once. Both
// painting here and labels that show iconText() depend on it, because the private code points need
// this family.
QFont iconFont(double pixelSize) {
  QFont font(iconFamily());
  // Qt accepts only pixel sizes above zero, and whole ones. A height of 17.6 becomes 18, while 0.3
  // rounds to 0 and is raised to 1, as is a negative height, so an empty box still yields a valid
  // font.
  font.setPixelSize(std::max(1, qRound(pixelSize)));
  // Keeps Qt from fetching a missing glyph from another font. Other fonts may use the same private
  // code points for unrelated symbols, so merging could show a wrong picture in place of an icon.
  font.setStyleStrategy(QFont::NoFontMerging);
  // Hinting moves outlines onto the pixel grid, which suits letters but can distort small symbols.
  // Without it an icon keeps its proportions from one size to the next.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Only the height of the box sets the glyph's size; the width just decides where it is centred. A
// box 40 wide and 20 high gives a 20 pixel glyph with about 10 free on either side. As the font
// size is a whole number, a box 15.6 high gets a 16 pixel glyph, slightly larger than itself.
void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour) {
  // The hints, font and pen set below all belong to the saved state, so a view can paint an icon
  // between its own drawing steps without setting them again.
  painter.save();
  // Qt keeps separate switches for the edges of shapes and for text. The glyph is drawn as text,
  // so the second one matters for it even when a caller has already turned on the first.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The glyphs fill their em square: a font of the box's height draws one box-sized icon.
  painter.setFont(iconFont(box.height()));
  // Text takes its colour from the pen, not from the brush. The alpha of the colour applies too,
  // which is how a faded icon is drawn.
  painter.setPen(colour);
  // AlignCenter works in both directions. It uses the font's metrics and not the visible ink, so a
  // glyph drawn off centre within its em square stays off centre in the box.
  painter.drawText(box, Qt::AlignCenter, iconText(icon));
  painter.restore();
}

// Uses the same table as paintIcon() but draws no text itself: it passes the bare code point on,
// so neither iconText() nor iconFont() is called here. The painter's state is not saved at this
// level either.
void paintIconOutline(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour) {
  paintGlyphOutline(painter, glyphOf(icon).codePoint, box, colour);
}

// Returns the cached picture when there is one and otherwise paints, stores and returns a new one.
// The size counts device-independent pixels and must be above zero, since a pixmap of no size is
// null and cannot be painted on.
QPixmap iconPixmap(Icon icon, const QColor& colour, int size) {
  // The application's ratio is the highest among its screens, so with screens of 1.0 and 2.0 the
  // picture is made for the sharper one and scaled down on the other. Without an application
  // object the ratio falls back to 1.0.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // Screens ask for the same few icons each time one opens: drawn once, kept in Qt's bounded
  // picture cache.
  const QString key = QStringLiteral("norvel.icon/%1/%2/%3/%4")
                          .arg(static_cast<int>(icon))
                          .arg(colour.rgba(), 0, 16)
                          .arg(size)
                          .arg(ratio);
  // Everything that changes the pixels is part of the key. Star in opaque black at size 24 and
  // ratio 1.5 gives "norvel.icon/2/ff000000/24/1.5". The colour includes its alpha, so a faded
  // icon never shares an entry with the solid one, and a new screen density leads to a new
  // picture. The prefix matters as well, because the cache is shared by the whole application.
  QPixmap pixmap;
  // Qt may drop entries whenever the cache is full, so a miss is normal even for an icon drawn
  // before, and the code below must always be able to make the picture again.
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  // Multiplying a QSize by a real number rounds each side to a whole pixel: 24 at a ratio of 1.25
  // gives 30, and 21 at 1.5 gives 31.5, rounded to 32.
  pixmap = QPixmap(QSize(size, size) * ratio);
  // This has to come before the painter is opened. It makes the painter scale its coordinates, so
  // a 24 x 24 rectangle covers all 30 x 30 real pixels at 1.25; without it the icon would fill
  // only part of the picture, and the pixmap would show too large.
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap starts with undefined contents, and the glyph covers only some of the pixels, so
  // the rest must be cleared first.
  pixmap.fill(Qt::transparent);
  {
    // The inner block ends the painter's life before the pixmap is stored and returned. A pixmap
    // should not be copied while a painter is still active on it.
    QPainter p(&pixmap);
    paintIcon(p, icon, QRectF(0, 0, size, size), colour);
  }
  // The result of the insertion can be ignored: if Qt refuses a picture as too large for the
  // cache, the local one is still valid and is simply drawn again next time. The cache and the
  // caller share the pixel data until one of them changes it.
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

// The icon holds finished pictures, not the glyph, so after a change of theme or screen density
// the caller has to build a new one. QIcon does not enlarge a pixmap beyond its own size, so the
// size given here is also the largest at which the icon shows.
QIcon icon(Icon which, const QColor& colour, int size) {
  QIcon result;
  result.addPixmap(iconPixmap(which, colour, size), QIcon::Normal);
  // With a disabled picture of its own, the icon stays in the given colour, only fainter, when its
  // button is disabled; otherwise Qt would derive a greyed version from the normal one. Its
  // different alpha gives it a separate cache entry.
  result.addPixmap(iconPixmap(which, withOpacity(colour, 0.38), size), QIcon::Disabled);
  return result;
}

}  // namespace norvel
