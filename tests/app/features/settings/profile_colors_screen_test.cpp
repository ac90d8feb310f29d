#include "app/features/settings/profile_colors_screen.h"

#include "app/routes/settings.h"
#include "settings/appearance_window.h"
#include "support/render_png.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Passing this id to open() makes the page edit the group added by withGroup() instead of the
// signed-in user.
constexpr std::int64_t kGroup = -1001;

// The two colours differ in shape on purpose. Id 0 has one colour per theme, while id 7 has three
// for light and one for dark, so the number of stops alone tells which list was read. Their
// positions, 0 and 1, are also not their ids, which catches an index sent in place of an id.
si::Json accentColours() {
  return {{"@type", "updateAccentColors"},
          {"colors",
           {{{"@type", "accentColor"},
             {"id", 0},
             {"built_in_accent_color_id", 0},
             {"light_theme_colors", {0xCC3333}},
             {"dark_theme_colors", {0xFF8080}},
             {"min_channel_chat_boost_level", 0}},
            {{"@type", "accentColor"},
             {"id", 7},
             {"built_in_accent_color_id", 1},
             {"light_theme_colors", {0x112233, 0x445566, 0x778899}},
             {"dark_theme_colors", {0x010203}},
             {"min_channel_chat_boost_level", 0}}}},
          {"available_accent_color_ids", {0, 7}}};
}

// The second background colour is the first plus one, so 0x336699 is followed by 0x33669A. The
// palette and story lists hold only the first, so a swatch with two colours can only have come
// from the background list.
si::Json profileColours() {
  const auto colours = [](std::int64_t background) {
    return si::Json{{"@type", "profileAccentColors"},
                    {"palette_colors", {background}},
                    {"background_colors", {background, background + 1}},
                    {"story_colors", {background}}};
  };
  return {{"@type", "updateProfileAccentColors"},
          {"colors",
           {{{"@type", "profileAccentColor"},
             {"id", 3},
             {"light_theme_colors", colours(0x336699)},
             {"dark_theme_colors", colours(0x224466)},
             {"min_supergroup_chat_boost_level", 0},
             {"min_channel_chat_boost_level", 0}}}},
          {"available_accent_color_ids", {3}}};
}

// The signed-in user's colours as TDLib reports them after a change.
si::Json meWith(std::int64_t name, std::int64_t nameEmoji, std::int64_t profile, std::int64_t profileEmoji) {
  // A profile colour of -1 means that none is set, and an emoji id of 0 that there is no emoji.
  si::Json me = si::user({.id = AppearanceWindow::kMe, .firstName = "Anvar"});
  me["accent_color_id"] = name;
  // TDLib's JSON writes 64-bit integers as strings, so the emoji ids are converted while the
  // colour ids stay numbers.
  me["background_custom_emoji_id"] = std::to_string(nameEmoji);
  me["profile_accent_color_id"] = profile;
  me["profile_background_custom_emoji_id"] = std::to_string(profileEmoji);
  return {{"@type", "updateUser"}, {"user", me}};
}

// Reads an id from a request whether it was written as a string or as a number, so one comparison
// serves both colour and emoji fields.
std::int64_t number(const si::Json& value) {
  return value.is_string() ? std::stoll(value.get<std::string>()) : value.get<std::int64_t>();
}

// Answers the four colour requests from the start, so that a tap or a call runs to its end. A test
// that wants a refusal replaces the answer with refuse().
struct ColoursWindow : AppearanceWindow {
  explicit ColoursWindow(AppearanceWindowOptions options = {}) : AppearanceWindow(withGroup(options)) {
    for (const char* type :
         {"setAccentColor", "setProfileAccentColor", "setChatAccentColor", "setChatProfileAccentColor"}) {
      answer(type);
    }
  }
  // Runs before the base class is built, because the chats must be in the options when the account
  // starts. The group's values, name colour 0 and no profile colour, differ from the 7 and 3 that
  // tests give the user, so a page that mixed up the two would fail.
  static AppearanceWindowOptions withGroup(AppearanceWindowOptions options) {
    si::Json group = si::chat({.id = kGroup, .type = si::chatTypeSupergroup(1, false), .title = "Club", .order = 5});
    group["accent_color_id"] = 0;
    group["background_custom_emoji_id"] = "0";
    group["profile_accent_color_id"] = -1;
    group["profile_background_custom_emoji_id"] = "0";
    options.chats.push_back(group);
    return options;
  }
  // Without a chat the route is left at its default, which opens the page for the signed-in user.
  ProfileColorsScreen* open(std::optional<std::int64_t> chat = std::nullopt) {
    routes::settings::ProfileColours route;
    if (chat) route.chat = ChatId(*chat);
    return AppearanceWindow::open<ProfileColorsScreen>(route);
  }
};

// Name colour 7 is the second entry of its list, so the second swatch must be the selected one.
TEST(ProfileColorsScreen, SwatchesFollowTheAccountListsTheBrightnessAndTheCurrentValues) {
  ColoursWindow w;
  w.apply(accentColours());
  w.apply(profileColours());
  w.apply(meWith(7, 55, 3, 66));
  ProfileColorsScreen* page = w.open();
  ASSERT_NE(page, nullptr);
  const auto& names = page->nameSwatches()->swatches();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].colours, std::vector<QColor>{QColor(0xCC, 0x33, 0x33)}) << "one colour: solid, opaque";
  EXPECT_EQ(names[1].colours.size(), 3u) << "three colours: a three-stop gradient";
  EXPECT_FALSE(names[0].selected);
  EXPECT_TRUE(names[1].selected);
  const auto& profiles = page->profileSwatches()->swatches();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].colours, (std::vector<QColor>{QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x9A)}));
  EXPECT_TRUE(profiles[0].selected);
  EXPECT_FALSE(page->profileSwatches()->noColourSelected());
  EXPECT_EQ(page->nameEmojiTile()->emoji(), 55);
  EXPECT_EQ(page->profileEmojiTile()->emoji(), 66);
  EXPECT_TRUE(page->profileEmojiTile()->isVisibleTo(page));
  EXPECT_TRUE(page->premiumNote()->isVisibleTo(page)) << "the user is not premium";

  // The dark lists in a dark theme, read at the next build.
  w.setTheme(true);
  // The first update repeats the values already shown. The second moves the name colour from 7 to
  // 0, so swatch 0 must be both selected and drawn from the dark list.
  w.apply(meWith(7, 55, 3, 66));
  w.apply(meWith(0, 55, 3, 66));
  EXPECT_EQ(page->nameSwatches()->swatches()[0].colours, std::vector<QColor>{QColor(0xFF, 0x80, 0x80)});
  EXPECT_TRUE(page->nameSwatches()->swatches()[0].selected);
}

// No user colours are applied here, so only the lists are checked. Id 7 shrinks from three colours
// to one, which a page still reading the light list would not show.
TEST(ProfileColorsScreen, APageOpenedInADarkWindowShowsTheDarkLists) {
  ColoursWindow w({.dark = true});
  w.apply(accentColours());
  w.apply(profileColours());
  ProfileColorsScreen* page = w.open();
  ASSERT_EQ(page->nameSwatches()->swatches().size(), 2u);
  EXPECT_EQ(page->nameSwatches()->swatches()[0].colours, std::vector<QColor>{QColor(0xFF, 0x80, 0x80)});
  EXPECT_EQ(page->nameSwatches()->swatches()[1].colours, std::vector<QColor>{QColor(0x01, 0x02, 0x03)});
  EXPECT_EQ(page->profileSwatches()->swatches()[0].colours.front(), QColor(0x22, 0x44, 0x66));
}

// One request carries both the colour and the emoji of its kind, so changing one has to send the
// other's current value along or it would be lost.
TEST(ProfileColorsScreen, EachChangeCarriesTheOtherFieldOfItsKindOverForTheUserAndForAChat) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> chat;
    bool profile;
    std::int64_t colour;
    std::optional<std::int64_t> emoji;
    const char* request;
    const char* colourField;
    const char* emojiField;
    std::int64_t expectedEmoji;
  };
  // Where no emoji is passed, the expected one is the current value: 55 for the user's name, 66
  // for the user's profile and 0 for the group. Where one is passed, 99 or 42, it is sent as
  // given.
  const Case cases[] = {
      {"own name colour", std::nullopt, false, 0, std::nullopt, "setAccentColor", "accent_color_id",
       "background_custom_emoji_id", 55},
      {"own name emoji", std::nullopt, false, 7, 99, "setAccentColor", "accent_color_id", "background_custom_emoji_id",
       99},
      {"own profile colour", std::nullopt, true, 3, std::nullopt, "setProfileAccentColor", "profile_accent_color_id",
       "profile_background_custom_emoji_id", 66},
      {"chat name colour", kGroup, false, 7, std::nullopt, "setChatAccentColor", "accent_color_id",
       "background_custom_emoji_id", 0},
      {"chat profile emoji", kGroup, true, 3, 42, "setChatProfileAccentColor", "profile_accent_color_id",
       "profile_background_custom_emoji_id", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case keeps earlier requests out of the count, which must be exactly
    // one.
    ColoursWindow w;
    w.apply(accentColours());
    w.apply(profileColours());
    w.apply(meWith(7, 55, 3, 66));
    ProfileColorsScreen* page = w.open(c.chat);
    ASSERT_NE(page, nullptr);
    if (c.profile) {
      spawn(page->setProfile(c.colour, c.emoji), "profile");
    } else {
      spawn(page->setName(c.colour, c.emoji), "name");
    }
    // The setters are coroutines, so the request is looked for only after the pending work has
    // run.
    w.settle();
    const auto sent = w.sent(c.request);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(number(sent[0][c.colourField]), c.colour);
    EXPECT_EQ(number(sent[0][c.emojiField]), c.expectedEmoji);
    if (c.chat) {
      EXPECT_EQ(number(sent[0]["chat_id"]), *c.chat);
    }
  }
}

TEST(ProfileColorsScreen, TheNoColourTileClearsTheProfileColourKeepsItsEmojiAndHidesTheEmojiTile) {
  ColoursWindow w;
  w.apply(accentColours());
  w.apply(profileColours());
  w.apply(meWith(7, 55, 3, 66));
  ProfileColorsScreen* page = w.open();
  SwatchFlow* flow = page->profileSwatches();
  // In the profile flow tile 0 is the no-colour tile, and the swatches come after it.
  w.tap(flow, flow->tileRect(0).center());
  const auto sent = w.sent("setProfileAccentColor");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(number(sent[0]["profile_accent_color_id"]), -1);
  EXPECT_EQ(number(sent[0]["profile_background_custom_emoji_id"]), 66);
  EXPECT_TRUE(page->profileEmojiTile()->isVisibleTo(page)) << "nothing changes before TDLib reports it";
  // This update stands for TDLib confirming the change. Only now does the emoji tile go, although
  // emoji 66 is still set.
  w.apply(meWith(7, 55, -1, 66));
  EXPECT_FALSE(page->profileEmojiTile()->isVisibleTo(page));
  EXPECT_TRUE(page->nameEmojiTile()->isVisibleTo(page));
  EXPECT_TRUE(flow->noColourSelected());
  for (const auto& swatch : flow->swatches()) EXPECT_FALSE(swatch.selected);
  // A swatch tap sends its id with the current emoji.
  w.tap(page->nameSwatches(), page->nameSwatches()->tileRect(0).center());
  // The name flow has no such extra tile, so its tile 0 is the first swatch, with id 0.
  const auto names = w.sent("setAccentColor");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(number(names[0]["accent_color_id"]), 0);
  EXPECT_EQ(number(names[0]["background_custom_emoji_id"]), 55);
}

// No colour lists are applied, so the name flow is empty and the profile flow is left with its
// no-colour tile, which must still send a request when tapped.
TEST(ProfileColorsScreen, EmptyListsShowTheHeadingsAndTheTilesStillWork) {
  ColoursWindow w({.premium = true});
  ProfileColorsScreen* page = w.open();
  EXPECT_TRUE(page->nameSwatches()->swatches().empty());
  EXPECT_EQ(page->profileSwatches()->tileCount(), 1) << "only the no-colour tile";
  EXPECT_FALSE(page->premiumNote()->isVisibleTo(page)) << "a premium user";
  EXPECT_TRUE(page->nameEmojiTile()->isVisibleTo(page));
  EXPECT_EQ(page->nameEmojiTile()->emoji(), 0);
  EXPECT_TRUE(page->nameEmojiTile()->noneLabel()->isVisibleTo(page));
  EXPECT_FALSE(page->profileEmojiTile()->isVisibleTo(page)) << "no profile colour";
  w.tap(page->profileSwatches(), page->profileSwatches()->tileRect(0).center());
  EXPECT_EQ(w.sent("setProfileAccentColor").size(), 1u);
}

// The user has colours 7 and 3 while the group has 0 and none, so the selection shows whose values
// the page reads.
TEST(ProfileColorsScreen, AChatShowsItsOwnValuesAndNoPremiumNote) {
  ColoursWindow w;
  w.apply(accentColours());
  w.apply(profileColours());
  w.apply(meWith(7, 55, 3, 66));
  ProfileColorsScreen* page = w.open(kGroup);
  EXPECT_FALSE(page->premiumNote()->isVisibleTo(page));
  EXPECT_TRUE(page->nameSwatches()->swatches()[0].selected);
  EXPECT_TRUE(page->profileSwatches()->noColourSelected()) << "a chat without a profile colour";
  EXPECT_FALSE(page->profileEmojiTile()->isVisibleTo(page));
  // A refusal is shown and the values stay.
  w.refuse("setChatAccentColor", "BOOST_LEVEL_REQUIRED");
  w.tap(page->nameSwatches(), page->nameSwatches()->tileRect(1).center());
  EXPECT_TRUE(page->nameSwatches()->swatches()[0].selected);
}

// Makes six pictures, three languages in two themes, for looking at. The test itself only checks
// that each one was drawn.
TEST(ProfileColorsPictures, LightAndDark) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      AppearanceWindowOptions options;
      options.language = language;
      options.dark = dark;
      options.size = QSize(400, 720);
      ColoursWindow w(options);
      w.apply(accentColours());
      w.apply(profileColours());
      w.apply(meWith(7, 0, 3, 0));
      ProfileColorsScreen* page = w.open();
      ASSERT_NE(page, nullptr);
      const QImage shot = renderPng(w.window.get(), w.window->size(),
                                    QStringLiteral("profile_colors_%1_%2").arg(language, dark ? "dark" : "light"));
      EXPECT_FALSE(shot.isNull());
    }
  }
}

}  // namespace
}  // namespace norvel::testing
