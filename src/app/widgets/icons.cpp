#include "app/widgets/icons.h"

#include "app/widgets/card_painting.h"

#include "app/core/theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace norvel {

namespace {

// Names and code points as the font's own table gives them.
constexpr std::array kGlyphs = {
    IconGlyph{Icon::ChatBubble, "chat_bubble_outline", 0xe0cb},
    IconGlyph{Icon::Heart, "favorite_border", 0xe87e},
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
    IconGlyph{Icon::BellRinging, "notifications_active", 0xe7f7},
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
};

constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < kGlyphs.size(); ++i) {
    if (static_cast<std::size_t>(kGlyphs[i].icon) != i) return false;
  }
  return true;
}
static_assert(inEnumOrder(), "the glyph table is indexed by the enumeration");
static_assert(static_cast<std::size_t>(Icon::Count) == kGlyphs.size(), "every icon has a glyph");

const QString& iconFamily() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/norvel/fonts/MaterialIcons-Regular.ttf"));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QStringLiteral("Material Icons") : families.front();
  }();
  return family;
}

}  // namespace

const IconGlyph& glyphOf(Icon icon) { return kGlyphs[static_cast<std::size_t>(icon)]; }

const IconGlyph* iconTable(int* count) {
  *count = static_cast<int>(kGlyphs.size());
  return kGlyphs.data();
}

QFont iconFont(double pixelSize) {
  QFont font(iconFamily());
  font.setPixelSize(std::max(1, qRound(pixelSize)));
  font.setStyleStrategy(QFont::NoFontMerging);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The glyphs fill their em square: a font of the box's height draws one box-sized icon.
  painter.setFont(iconFont(box.height()));
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, QString(QChar(glyphOf(icon).codePoint)));
  painter.restore();
}

void paintIconOutline(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour) {
  paintGlyphOutline(painter, glyphOf(icon).codePoint, box, colour);
}

QPixmap iconPixmap(Icon icon, const QColor& colour, int size) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paintIcon(p, icon, QRectF(0, 0, size, size), colour);
  return pixmap;
}

QIcon icon(Icon which, const QColor& colour, int size) {
  QIcon result;
  result.addPixmap(iconPixmap(which, colour, size), QIcon::Normal);
  result.addPixmap(iconPixmap(which, withOpacity(colour, 0.38), size), QIcon::Disabled);
  return result;
}

}  // namespace norvel
