/*
 * Builds one tall page holding the app's shared widgets and renders it four times, in light and
 * dark at text scales 1.0 and 1.2, to PNG files for looking at. The test sets the theme on a fresh
 * window first, then galleryPage fills a single column from top to bottom, reading colours and
 * fonts from that window as it goes. The now-playing item is added after the page exists, and only
 * then is the window rendered. The one pixel check covers the page background; how the widgets
 * themselves look is left to whoever views the pictures. An environment variable is changed for
 * the run and put back after the loops.
 */
#include "app/core/tdlib/td_client.h"
#include "app/state/session/playback.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/custom_emoji_view.h"
#include "app/widgets/emoji_loader.h"
#include "app/widgets/formatted_text_view.h"
#include "app/widgets/icons.h"
#include "app/widgets/map_thumbnail.h"
#include "app/widgets/playback_bar.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/swipe_to_reply.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "support/silent_player.h"
#include "views_account.h"
#include "widget_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The font is read from the parent's theme once, at construction, so the parent needs its theme
// before this is called; a later theme change does not reach the label from here.
QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(themeOf(parent).font(themeOf(parent).typography.labelMedium));
  return label;
}

// Every shared view on one page, in the theme of the window.
QWidget* galleryPage(ProviderContainer& container, Playback& playback, QWidget* window) {
  // The page is a child of the window from the start, but the caller still has to put it into a
  // layout. Several colours below are copied out of the window's theme while building, so calling
  // this before the theme is set would fix the wrong ones.
  auto* page = new QWidget(window);
  page->setObjectName("gallery");
  // A plain child QWidget does not paint its palette's Window colour unless it fills its
  // background, and the test samples exactly that colour.
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, groupedBackground(window));
  page->setPalette(palette);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(6);

  auto* tabBar = new BrandTabBar(QStringLiteral("Contacts"), {}, page);
  column->addWidget(tabBar);

  auto* bar = new BrandBarBackground(page);
  bar->setFixedHeight(56);
  column->addWidget(bar);

  auto* avatars = new QWidget(page);
  auto* avatarRow = new QHBoxLayout(avatars);
  avatarRow->setContentsMargins(16, 0, 16, 0);
  // TDLib gives private chats positive ids and groups negative ones, so the list has both signs.
  for (std::int64_t id : {1, 2, 3, 4, -100, 77}) avatarRow->addWidget(new ChatAvatar(container, id, 48, true, avatars));
  avatarRow->addWidget(new GoldRing(new UserAvatar(container, 4, 48, false), 3, avatars));
  avatarRow->addWidget(new CustomEmojiView(container, 5, 28, QString(), avatars));
  auto status = std::make_shared<td_api::EmojiStatus>();
  status->type = std::make_shared<td_api::EmojiStatusTypeCustomEmoji>(6);
  avatarRow->addWidget(caption(QStringLiteral("Ann"), avatars));
  avatarRow->addWidget(new EmojiStatusBadge(container, status, 17, avatars));
  avatarRow->addStretch(1);
  column->addWidget(avatars);

  auto* brand = new QWidget(page);
  auto* brandRow = new QHBoxLayout(brand);
  brandRow->setContentsMargins(16, 0, 16, 0);
  brandRow->addWidget(new BrandLogoBadge(72, brand));
  // This layout starts without a parent and is adopted by brandRow in addLayout below; its widgets
  // already have brand or plainBack as parent.
  auto* words = new QVBoxLayout;
  words->addWidget(new BrandWordmark(30, brand));
  auto* plainBack = new BrandBarBackground(brand);
  auto* plainLayout = new QHBoxLayout(plainBack);
  plainLayout->setContentsMargins(8, 4, 8, 4);
  plainLayout->addWidget(new BrandWordmark(22, true, plainBack));
  words->addWidget(plainBack);
  brandRow->addLayout(words);
  brandRow->addStretch(1);
  brandRow->addWidget(new BrandFab(
      Icon::Compose, QStringLiteral("New message"), [] {}, brand));
  column->addWidget(brand);

  auto* controls = new QWidget(page);
  auto* controlRow = new QHBoxLayout(controls);
  controlRow->setContentsMargins(16, 0, 16, 0);
  controlRow->addWidget(new QPushButton(QStringLiteral("Continue"), controls));
  auto* flat = new QPushButton(QStringLiteral("Cancel"), controls);
  flat->setFlat(true);
  controlRow->addWidget(flat);
  auto* check = new QCheckBox(QStringLiteral("Sound"), controls);
  check->setChecked(true);
  controlRow->addWidget(check);
  auto* radio = new QRadioButton(QStringLiteral("Dark"), controls);
  radio->setChecked(true);
  controlRow->addWidget(radio);
  auto* edit = new QLineEdit(controls);
  edit->setPlaceholderText(QStringLiteral("Search"));
  // The stretch of 1 gives the line edit the width left over by the buttons, check box and radio
  // button.
  controlRow->addWidget(edit, 1);
  column->addWidget(controls);
  auto* progress = new QProgressBar(page);
  progress->setValue(40);
  progress->setTextVisible(false);
  column->addWidget(progress);

  column->addWidget(new AppBar(QStringLiteral("Privacy and security"), page));
  auto* icons = new QLabel(page);
  {
    int count = 0;
    const IconGlyph* table = iconTable(&count);
    // iconTable writes the number of entries through the pointer, so the strip can only be sized
    // after the call. Each icon gets a 24 px cell and a 2 px gap: the one at index 3 starts at x =
    // 78 and ends at 102. A new table entry widens the strip with no edit here.
    QPixmap strip(count * 26, 24);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int i = 0; i < count; ++i) paintIcon(p, table[i].icon, QRectF(i * 26, 0, 24, 24), themeOf(window).text);
    icons->setPixmap(strip);
    icons->setContentsMargins(16, 4, 16, 4);
  }
  column->addWidget(icons);
  // The rows of this group differ in state and trailing part: a switch on, off and disabled, a
  // ticked check, a chevron, and two rows without a trailing control but with a leading icon in a
  // tone. They are created without a parent and handed to the SettingsGroup together.
  auto* on = new SettingsRow(QStringLiteral("Notifications"), QStringLiteral("Sound, vibration"),
                             SettingsRow::Trailing::Switch);
  on->setOn(true);
  auto* off = new SettingsRow(QStringLiteral("Ghost mode"), QString(), SettingsRow::Trailing::Switch);
  auto* ticked = new SettingsRow(QStringLiteral("Scripts"), QString(), SettingsRow::Trailing::Check);
  ticked->setOn(true);
  auto* more = new SettingsRow(QStringLiteral("Privacy and security"), QStringLiteral("Passcode, sessions"),
                               SettingsRow::Trailing::Chevron);
  auto* blocked = new SettingsRow(QStringLiteral("phish.example"), QString(), SettingsRow::Trailing::None);
  blocked->setLeading(Icon::Warning, SettingsRow::Tone::Error);
  blocked->addRemoveButton(QStringLiteral("Delete"), [] {});
  auto* trusted = new SettingsRow(QStringLiteral("docs.example.org"), QString(), SettingsRow::Trailing::None);
  trusted->setLeading(Icon::Shield, SettingsRow::Tone::Positive);
  auto* disabled = new SettingsRow(QStringLiteral("Auto-delete"), QStringLiteral("Off while the guard is off"),
                                   SettingsRow::Trailing::Switch);
  disabled->setEnabled(false);
  column->addWidget(new SectionHeader(QStringLiteral("Settings"), page));
  column->addWidget(
      new SettingsGroup(QStringLiteral("Account"), {on, off, ticked, more, blocked, trusted, disabled}, page));
  // Tiled rows: a tile per row, a short text at a row's end, a destructive title.
  auto* tiled = new SettingsRow(QStringLiteral("Quick reaction"), QString(), SettingsRow::Trailing::None);
  tiled->setLeadingWidget(new TileIcon(Icon::HeartFilled, tile_colour::pink()));
  tiled->setTrailingText(QString::fromUtf8("\U0001F44D"), 24);
  auto* folders = new SettingsRow(QStringLiteral("Chat folders"), QStringLiteral("Sort chats into folders"),
                                  SettingsRow::Trailing::None);
  folders->setLeadingWidget(new TileIcon(Icon::Folder, tile_colour::green()));
  auto* leave = new SettingsRow(QStringLiteral("Log out"), QString(), SettingsRow::Trailing::None);
  // The other two tiles take fixed tile_colour entries, while this one takes the error colour of
  // the current theme, like the title tone below.
  leave->setLeadingWidget(new TileIcon(Icon::Close, themeOf(page).error));
  leave->setTitleTone(SettingsRow::Tone::Error);
  column->addWidget(new SettingsGroup(QString(), {tiled, folders, leave}, page));
  column->addWidget(new GroupHint(QStringLiteral("These settings apply to this device only."), page));

  auto* media = new QWidget(page);
  auto* mediaRow = new QHBoxLayout(media);
  mediaRow->setContentsMargins(16, 0, 16, 0);
  mediaRow->addWidget(new MapThumbnail(container, 41.31, 69.28, media));
  auto* bubble = new QLabel(QStringLiteral("Swipe me to reply"), media);
  bubble->setMargin(12);
  // name() gives the colour as #rrggbb, so any alpha is dropped, and the style sheet keeps the
  // colours of the theme in force at this moment.
  bubble->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px;")
                            .arg(chatColorsOf(window).outgoingBubble.name(), chatColorsOf(window).outgoingText.name()));
  auto* swipe = new SwipeToReply(
      bubble, [] {}, media);
  swipe->setFixedSize(260, 48);
  // Four drag updates of -18 are sent and nothing here ends the drag, so the row is rendered in
  // the middle of a swipe.
  for (int i = 0; i < 4; ++i) swipe->onDragUpdate(-18);
  mediaRow->addWidget(swipe);
  // The pattern colour is nearly transparent, about 3.5% white (9 of 255) on dark and 5.5% black
  // (14 of 255) on light, so the chat background set below shows through it.
  auto* pattern = new ChatPatternView(themeOf(window).isDark() ? QColor(255, 255, 255, 9) : QColor(0, 0, 0, 14), media);
  pattern->setFixedSize(160, 140);
  pattern->setAutoFillBackground(true);
  QPalette chatBg = pattern->palette();
  chatBg.setColor(QPalette::Window, chatColorsOf(window).background);
  pattern->setPalette(chatBg);
  mediaRow->addWidget(pattern);
  mediaRow->addStretch(1);
  column->addWidget(media);

  auto* text = new FormattedTextView(container, page);
  {
    const QString sample = QStringLiteral(
        "Bold and italic, a link to docs.example.org, @ann, #news, `git status`, "
        "a secret and bank.com at the end.");
    // Finds the first occurrence of a part, counted in UTF-16 units as TDLib entity offsets are. A
    // part that is not in the sample gives -1, so a change to the sample text must keep these
    // words, and keep their first occurrence the intended one.
    auto at = [&](const char* part) { return static_cast<std::int64_t>(sample.indexOf(QString::fromUtf8(part))); };
    using td_api::TextEntity;
    // Offsets and lengths must match the sample: "italic" starts at 9 and has 6 letters, and
    // "docs" is found at 27 with 16 characters up to the comma. The code entity starts after the
    // backtick, so both backticks stay as ordinary text. The last entity shows one host in the
    // text and links to another.
    std::vector<std::shared_ptr<const TextEntity>> entities{
        std::make_shared<TextEntity>(0, 4, std::make_shared<td_api::TextEntityTypeBold>()),
        std::make_shared<TextEntity>(9, 6, std::make_shared<td_api::TextEntityTypeItalic>()),
        std::make_shared<TextEntity>(at("docs"), 16, std::make_shared<td_api::TextEntityTypeUrl>()),
        std::make_shared<TextEntity>(at("@ann"), 4, std::make_shared<td_api::TextEntityTypeMention>()),
        std::make_shared<TextEntity>(at("#news"), 5, std::make_shared<td_api::TextEntityTypeHashtag>()),
        std::make_shared<TextEntity>(at("git"), 10, std::make_shared<td_api::TextEntityTypeCode>()),
        std::make_shared<TextEntity>(at("secret"), 6, std::make_shared<td_api::TextEntityTypeSpoiler>()),
        std::make_shared<TextEntity>(at("bank.com"), 8,
                                     std::make_shared<td_api::TextEntityTypeTextUrl>("https://evil.example/login"))};
    text->setText(std::make_shared<td_api::FormattedText>(sample.toStdString(), std::move(entities)));
  }
  auto* textRow = new QHBoxLayout;
  textRow->setContentsMargins(16, 0, 16, 0);
  textRow->addWidget(text);
  column->addLayout(textRow);

  column->addWidget(new PlaybackBar(playback, page));
  // Being the only item in the column with a stretch, the empty state takes the spare height of
  // the page.
  column->addWidget(
      new EmptyState(Icon::ChatBubble, QStringLiteral("No chats yet"), QStringLiteral("Start a conversation"),
                     new QPushButton(QStringLiteral("New chat")), page),
      1);
  return page;
}

TEST(Gallery, EveryViewInLightAndDarkAtTwoTextScales) {
  const QString dir = QStringLiteral(NORVEL_GALLERY_DIR);
  QDir().mkpath(dir);
  // qgetenv returns a null array for an unset variable and an empty, non-null one for a variable
  // set to nothing. The isNull test at the end relies on this to choose between unsetting and
  // writing back.
  const QByteArray previousDir = qgetenv("NORVEL_PNG_DIR");
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    for (const double scale : {1.0, 1.2}) {
      // Every request the views send fails, as offline.
      ViewsAccount f;
      ProviderContainer& container = *f.container;
      QWidget& window = *f.window;
      auto* scope = AppScope::of(&window);
      Theme theme = buildTheme(brightness, QColor::fromRgb(0x0B7A75), QString(), true);
      // The scale has to be in the theme before it is handed to the scope and applied, since the
      // page built below takes its fonts from there.
      theme.textScale = scale;
      scope->setTheme(theme);
      applyTheme(theme, &window);
      Playback playback(std::make_unique<test::SilentPlayer>(40'000, 100'000));
      QWidget* page = galleryPage(container, playback, &window);
      auto item = std::make_shared<NowPlaying>();
      item->title = QStringLiteral("Night drive");
      item->subtitle = QStringLiteral("The Band");
      // The bar was built before this item was set, so it gets the item as a change and not at
      // construction.
      playback.nowPlaying().set(item);
      // A widget accepts only one layout, which works here because each pass has its own window.
      // Zero margins let the page reach the window's edges, as the pixel check needs.
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(page);
      // Gives gallery_light_100, gallery_light_120, gallery_dark_100 and gallery_dark_120, so no
      // picture overwrites another. Comparing the double with == is exact, as scale is a copy of
      // the literal 1.0.
      const QString name = QStringLiteral("gallery_%1_%2")
                               .arg(brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                               .arg(scale == 1.0 ? QStringLiteral("100") : QStringLiteral("120"));
      const QImage image = renderPng(&window, QSize(720, 1500), name);
      // A null image has no pixel to sample, so this comes before pixelColor.
      ASSERT_FALSE(image.isNull());
      // The page takes the grouped background of its brightness.
      EXPECT_EQ(image.pixelColor(710, 1490).rgb(), groupedBackground(&window).rgb()) << name.toStdString();
    }
  }
  // Other tests write their pictures where they did before.
  if (previousDir.isNull()) {
    qunsetenv("NORVEL_PNG_DIR");
  } else {
    qputenv("NORVEL_PNG_DIR", previousDir);
  }
}

}  // namespace
}  // namespace norvel::testing
