/*
 * Checks a wallpaper from its setting text to the screen: parsing into a form, conversion to and
 * from TDLib fills, drawing by ChatBackground, and choosing on WallpaperScreen. The fixtures build
 * on each other: BackgroundWindow adds two chats and a background view to AppearanceWindow, and
 * PagesWindow adds a picture picker fed from a queue. Drawing tests change the setting or apply a
 * TDLib update, settle, grab the view, and only then read what it reports. Page tests register an
 * answer or refusal first, tap, then read the requests sent. Picture tests also have to wait for
 * the shared decoding pool.
 */
#include "app/features/settings/wallpaper_screen.h"

#include "app/routes/settings.h"
#include "app/widgets/chat_background.h"
#include "app/widgets/feedback.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "fixtures/gift_fixture.h"
#include "settings/appearance_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace norvel::testing::wallpaper_screen_test {
namespace {

constexpr std::int64_t kFriend = 7;
// The same number as kFriend, because TDLib gives a private chat the id of its user.
constexpr std::int64_t kPrivate = 7;
constexpr std::int64_t kGroup = -1002;

// ---- the setting's forms and the network fills ------------------------------------------------

TEST(WallpaperForms, TextsReadAsTheirFormsAndBadOnesAsTheFallbacks) {
  // The gradient and colour fields are compared only when kind calls for them, so the zeros in
  // other rows are filler and not expectations.
  struct Case {
    const char* setting;
    WallpaperForm::Kind kind;
    int gradient;
    QRgb colour;
  };
  // Out of range and unreadable differ by form. A gradient number is clamped, 9 to 5 and -2 to 0,
  // and text that is no number gives 0, while a bad or empty colour falls back to the theme. Six
  // digits leave the alpha at zero, so "color:112233" is valid but fully transparent.
  const Case cases[] = {
      {"gradient:9", WallpaperForm::Kind::Gradient, 5, 0},
      {"gradient:x", WallpaperForm::Kind::Gradient, 0, 0},
      {"gradient:-2", WallpaperForm::Kind::Gradient, 0, 0},
      {"gradient:3", WallpaperForm::Kind::Gradient, 3, 0},
      {"color:ff112233", WallpaperForm::Kind::Colour, 0, 0xFF112233u},
      {"color:112233", WallpaperForm::Kind::Colour, 0, 0x00112233u},
      {"color:zz", WallpaperForm::Kind::Theme, 0, 0},
      {"color:", WallpaperForm::Kind::Theme, 0, 0},
      {"", WallpaperForm::Kind::Theme, 0, 0},
      {"sunset", WallpaperForm::Kind::Theme, 0, 0},
  };
  for (const Case& c : cases) {
    // Names the setting text in a failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.setting);
    const WallpaperForm form = parseWallpaper(QString::fromLatin1(c.setting));
    EXPECT_EQ(form.kind, c.kind);
    if (c.kind == WallpaperForm::Kind::Gradient) {
      EXPECT_EQ(form.gradient, c.gradient);
    }
    if (c.kind == WallpaperForm::Kind::Colour) {
      EXPECT_EQ(form.colour.rgba(), c.colour);
    }
  }
  // The text form holds eight digits with alpha first. Leading zeros have to stay: 0x0000000F
  // becomes "0000000f", and a shorter text would not show the full width.
  EXPECT_EQ(colourSetting(0xFF0A0B0Cu), QStringLiteral("color:ff0a0b0c"));
  EXPECT_EQ(colourSetting(0x0000000Fu), QStringLiteral("color:0000000f"));
  const QColor theme(0x11, 0x22, 0x33);
  // An unreadable colour parses as the theme form, which draws the colour handed in by the caller,
  // so the first colour must be exactly that one.
  EXPECT_EQ(wallpaperDecoration(parseWallpaper(QStringLiteral("color:zz")), theme).colours.front(), theme);
  const FillDecoration gradient = wallpaperDecoration(parseWallpaper(QStringLiteral("gradient:4")), theme);
  EXPECT_EQ(gradient.kind, FillDecoration::Kind::Diagonal);
  EXPECT_EQ(gradient.colours.front().rgba(), 0xFF1F2A44u);
}

TEST(WallpaperForms, NetworkFillsDecorateAsTheyShould) {
  // A freeform gradient with a single colour has nothing to blend and gives no decoration at all,
  // the same result as a null fill below.
  const td_api::BackgroundFillFreeformGradient one({0x123456});
  EXPECT_EQ(fillDecoration(&one).kind, FillDecoration::Kind::None);
  // The second colour carries 0xFF in its top byte, so the comparison fails if that byte leaks
  // into the QColor.
  const td_api::BackgroundFillFreeformGradient two({0x123456, 0xFF000000 | 0x654321});
  const FillDecoration corner = fillDecoration(&two);
  EXPECT_EQ(corner.kind, FillDecoration::Kind::Diagonal);
  EXPECT_EQ(corner.colours, (std::vector<QColor>{QColor(0x12, 0x34, 0x56), QColor(0x65, 0x43, 0x21)}))
      << "each made opaque, higher bits ignored";
  // Red on top, blue below and an angle of 45, so that an applied rotation would show up both in
  // the kind and in the painted rows.
  const td_api::BackgroundFillGradient turned(0xFF0000, 0x0000FF, 45);
  const FillDecoration down = fillDecoration(&turned);
  EXPECT_EQ(down.kind, FillDecoration::Kind::Vertical) << "the rotation is not applied";
  EXPECT_EQ(down.colours.front(), QColor(Qt::red));
  EXPECT_EQ(fillDecoration(nullptr).kind, FillDecoration::Kind::None);
  // And painted: top to bottom means the top row is the first colour across the whole width.
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it is cleared before anything is painted over it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  down.paint(p, QRectF(0, 0, 40, 40));
  // Painting has to end before the pixels are read, as the painter is still in scope.
  p.end();
  // Equal red at both ends of the top row rules out a slanted gradient, and more red in row 0 than
  // in row 39 rules out a reversed one.
  EXPECT_EQ(image.pixelColor(1, 0).red(), image.pixelColor(38, 0).red());
  EXPECT_GT(image.pixelColor(20, 0).red(), image.pixelColor(20, 39).red());
}

TEST(WallpaperForms, SwatchAndGradientTextsBecomeNetworkFillsWithoutAlpha) {
  const auto gradient = fillOfSetting(QStringLiteral("gradient:2"));
  // Borrowed from the owning pointer above; the cast doubles as the check that a gradient text
  // gives a gradient fill.
  const auto* g = dynamic_cast<const td_api::BackgroundFillGradient*>(gradient.get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->topColor, 0xFFF3E0);
  EXPECT_EQ(g->bottomColor, 0xFFCC80);
  EXPECT_EQ(g->rotationAngle, 0);
  const auto solid = fillOfSetting(QStringLiteral("color:ff1c2733"));
  ASSERT_NE(dynamic_cast<const td_api::BackgroundFillSolid*>(solid.get()), nullptr);
  // The text holds ff1c2733, but the fill keeps only the lower 24 bits, 0x1C2733.
  EXPECT_EQ(static_cast<const td_api::BackgroundFillSolid*>(solid.get())->color, 0x1C2733);
}

// ---- the view -------------------------------------------------------------------------------------

si::Json solidBackground(std::int64_t id, std::int64_t rgb) {
  // The id is written as a string because TDLib's JSON form carries 64-bit integers that way,
  // while the colour is a plain number. Tests that read a background id back therefore compare it
  // with text such as "12".
  return {{"@type", "background"},
          {"id", std::to_string(id)},
          {"is_default", false},
          {"is_dark", false},
          {"name", "bg" + std::to_string(id)},
          {"document", nullptr},
          {"type", {{"@type", "backgroundTypeFill"}, {"fill", {{"@type", "backgroundFillSolid"}, {"color", rgb}}}}}};
}

// Replaces whatever chats the options held, so a test cannot add its own through them. The other
// options pass through unchanged.
AppearanceWindowOptions withChats(AppearanceWindowOptions options = {}) {
  options.chats = {si::chat({.id = kPrivate, .type = si::chatTypePrivate(kFriend), .title = "Dilnoza", .order = 10}),
                   si::chat({.id = kGroup, .type = si::chatTypeSupergroup(2, false), .title = "Club", .order = 9})};
  return options;
}

struct BackgroundWindow : AppearanceWindow {
  explicit BackgroundWindow(AppearanceWindowOptions options = {}) : AppearanceWindow(withChats(options)) {
    // The user is applied once the base class has built the account, since the update needs an
    // account to go to.
    test::StandInAccounts::apply(
        *account, {{"@type", "updateUser"}, {"user", si::user({.id = kFriend, .firstName = "Dilnoza"})}});
  }
  // Adds a shown 200 x 160 view to the window; without a chat it follows the app-wide setting
  // alone. The window is its parent and deletes it, so tests may make several views and never free
  // them. The pixel checks at (100, 80) rely on this size, as that is the middle.
  ChatBackground* view(std::optional<std::int64_t> chat = std::nullopt) {
    auto* bg = new ChatBackground(*container, new QWidget, chat, window.get());
    bg->setGeometry(0, 0, 200, 160);
    bg->show();
    settle();
    return bg;
  }
  // Grabbing renders the widget at once, so the values a view reports about its last paint can be
  // read straight after this call.
  static QImage shot(ChatBackground* bg) { return bg->grab().toImage(); }
  QString writePicture(const QString& dir, const QString& name, QColor colour, QSize size = QSize(400, 300)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(dir).filePath(name);
    // A non-fatal check, because the ASSERT macros cannot be used in a function that returns a
    // value. JPEG also shifts colours slightly, so tests that look at a decoded picture allow a
    // tolerance.
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    return path;
  }
  // The order matters: the pool has to finish first, and then the events it posted to the UI
  // thread are delivered. There is no timeout, so a DecodeHold that is still closed would make
  // this wait forever.
  static void waitForDecodes() {
    PictureCache::pool().waitForDone();
    spinEvents();
  }
};

// Keeps every thread of the picture pool busy until released, so that a test sees what shows
// while a decode is on its way, however fast the machine decodes.
class DecodeHold {
 public:
  // Starts one blocking task per pool thread and returns only when all of them run. A decode
  // requested afterwards stays queued until release().
  DecodeHold() : threads_(PictureCache::pool().maxThreadCount()) {
    for (int i = 0; i < threads_; ++i) {
      PictureCache::pool().start([this] {
        running_.release();
        gate_.acquire();
      });
    }
    // Waits for as many starts as there are threads. Without it a task might still be queued when
    // the test goes on, and a decode could slip into the free thread.
    running_.acquire(threads_);
  }
  // The tasks wait on the semaphores of this very object, so a copy would hold no thread.
  DecodeHold(const DecodeHold&) = delete;
  DecodeHold& operator=(const DecodeHold&) = delete;
  // Opens the gate even when a failed assertion leaves the test early; otherwise the shared pool
  // would stay blocked for the tests that follow.
  ~DecodeHold() { release(); }

  void release() {
    // A test calls this by hand and the destructor calls it again, and the permits are to be given
    // out once.
    if (released_) return;
    released_ = true;
    gate_.release(threads_);
  }

 private:
  // Read once, so that the tasks started, the starts waited for and the permits released are the
  // same number even if the limit of the pool changes.
  const int threads_;
  // Counts tasks that have begun; it starts at zero and the constructor takes every permit back.
  QSemaphore running_;
  // Starts at zero, so each task blocks on it until release() adds one permit per task.
  QSemaphore gate_;
  bool released_ = false;
};

TEST(ChatBackground, PatternOverEveryFormButAPicture) {
  BackgroundWindow w;
  ChatBackground* bg = w.view();
  // Each row is the setting, the pattern switch and whether the pattern is seen. The fourth row
  // turns the switch off, and the last one leaves it on but names a picture that does not exist.
  const std::tuple<const char*, bool, bool> cases[] = {{"", true, true},
                                                       {"gradient:2", true, true},
                                                       {"color:ffe6ebee", true, true},
                                                       {"gradient:2", false, false},
                                                       {"file:/nowhere/wallpaper_1.jpg", true, false}};
  // The last row stays in force after the loop, and the checks on the missing picture below depend
  // on that, so a new row belongs before it.
  for (const auto& [setting, pattern, shown] : cases) {
    SCOPED_TRACE(setting);
    w.notifier().setWallpaper(QString::fromLatin1(setting));
    w.notifier().setWallpaperPattern(pattern);
    w.settle();
    // The image is not needed here; the grab makes the view paint, so that patternShown() speaks
    // of the new setting.
    BackgroundWindow::shot(bg);
    EXPECT_EQ(bg->patternShown(), shown);
  }
  // A missing picture draws the plain chat background colour; the setting keeps its text.
  EXPECT_EQ(bg->showing(), ChatBackground::Showing::Fill);
  EXPECT_EQ(BackgroundWindow::shot(bg).pixelColor(100, 80), chatColorsOf(bg).background);
  EXPECT_EQ(w.settings().wallpaper, QStringLiteral("file:/nowhere/wallpaper_1.jpg"));
  // A transparent colour shows what lies behind.
  w.notifier().setWallpaper(QStringLiteral("color:112233"));
  w.notifier().setWallpaperPattern(false);
  w.settle();
  BackgroundWindow::shot(bg);
  EXPECT_EQ(bg->decoration().colours.front().alpha(), 0);
}

// What a background that does not cover its pixels shows through: plain red.
class RedBehind final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

TEST(ChatBackground, OnlyABackgroundThatCoversEveryPixelPaintsAsOpaque) {
  BackgroundWindow w;
  auto* behind = new RedBehind(w.window.get());
  behind->setGeometry(0, 0, 200, 160);
  // A child of the red widget, so that whatever it leaves uncovered shows red. It needs no show()
  // of its own, as it appears together with its parent.
  auto* bg = new ChatBackground(*w.container, new QWidget, std::nullopt, behind);
  bg->setGeometry(behind->rect());
  behind->show();
  w.settle();
  // setting, pattern, opaque, the red channel seen at the middle (-1: not red at all)
  const std::tuple<const char*, bool, bool, int> cases[] = {{"", true, true, -1},
                                                            {"gradient:2", true, true, -1},
                                                            {"color:ff10e020", false, true, 0x10},
                                                            {"color:112233", false, false, 255},
                                                            {"color:80102030", false, false, 0x80 + 0x10 / 2}};
  for (const auto& [setting, pattern, opaque, red] : cases) {
    SCOPED_TRACE(setting);
    w.notifier().setWallpaper(QString::fromLatin1(setting));
    w.notifier().setWallpaperPattern(pattern);
    w.settle();
    // Grabs the red widget and not the background itself, because only the two drawn together show
    // what comes through.
    const QColor middle = behind->grab().toImage().pixelColor(100, 80);
    EXPECT_EQ(bg->testAttribute(Qt::WA_OpaquePaintEvent), opaque);
    // Known before the first paint, so the window paints nothing under a chat that opens.
    auto* unpainted = new ChatBackground(*w.container, new QWidget, std::nullopt, w.window.get());
    w.settle();
    EXPECT_EQ(unpainted->testAttribute(Qt::WA_OpaquePaintEvent), opaque);
    // Zero compositions show that the attribute was worked out without painting this view.
    EXPECT_EQ(unpainted->composed(), 0);
    // The window owns it too, but removing it here keeps the views of earlier rows from piling up
    // in the window.
    delete unpainted;
    if (red < 0) {
      EXPECT_NE(middle, QColor(Qt::red));
    } else {
      EXPECT_NEAR(middle.red(), red, 2);
    }
  }
}

TEST(ChatBackground, APictureIsDecodedOffTheUiThreadAndDarkenedInADarkTheme) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    BackgroundWindow w({.dark = dark});
    const QString path = w.writePicture(w.wallpapers.path(), QStringLiteral("wallpaper_1.jpg"), QColor(240, 40, 40));
    // Taken before the setting changes, so that no decode can finish early, whether it is the
    // setting or the view that asks for it.
    DecodeHold hold;
    w.notifier().setWallpaper(QStringLiteral("file:") + path);
    w.settle();
    ChatBackground* bg = w.view();
    // The counter is shared by all views and tests, so only its growth from here on says anything.
    const int before = PictureCache::uiThreadDecodes();
    BackgroundWindow::shot(bg);
    EXPECT_NE(bg->showing(), ChatBackground::Showing::Picture) << "the plain colour while it decodes";
    // Has to come before the wait below, which ends only when the pool is empty.
    hold.release();
    BackgroundWindow::waitForDecodes();
    const QImage image = BackgroundWindow::shot(bg);
    EXPECT_EQ(bg->showing(), ChatBackground::Showing::Picture);
    EXPECT_FALSE(bg->patternShown());
    EXPECT_EQ(PictureCache::uiThreadDecodes(), before);
    const QColor pixel = image.pixelColor(100, 80);
    if (dark) {
      // Black at 45 % leaves 55 % of the red: 240 * 0.55 = 132, give or take 8 for JPEG and
      // rounding.
      EXPECT_NEAR(pixel.red(), 240 * 0.55, 8) << "black at 45 % over it";
    } else {
      EXPECT_NEAR(pixel.red(), 240, 8);
    }
    // Repaints draw the kept picture; it is composed again only when something changed.
    const int composed = bg->composed();
    BackgroundWindow::shot(bg);
    BackgroundWindow::shot(bg);
    // The two extra grabs must not raise the count taken before them.
    EXPECT_EQ(bg->composed(), composed);
  }
}

TEST(ChatBackground, ABrokenPictureDrawsThePlainColour) {
  BackgroundWindow w;
  const QString path = QDir(w.wallpapers.path()).filePath(QStringLiteral("wallpaper_2.jpg"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Begins like a JPEG so that a look at the first bytes is not enough to reject it, and then
  // holds text that cannot be decoded. The space after the last escape also ends it, as a hex
  // escape runs on over any further hex digits.
  file.write("\xFF\xD8\xFF not really a picture");
  // Closing flushes the bytes to disk before a decoder opens the file.
  file.close();
  w.notifier().setWallpaper(QStringLiteral("file:") + path);
  w.settle();
  ChatBackground* bg = w.view();
  // By this first paint the view has had its chance to ask for the picture; the outcome of the
  // decode can only be seen in the second grab, after the wait.
  BackgroundWindow::shot(bg);
  BackgroundWindow::waitForDecodes();
  const QImage image = BackgroundWindow::shot(bg);
  EXPECT_NE(bg->showing(), ChatBackground::Showing::Picture);
  EXPECT_EQ(image.pixelColor(100, 80), chatColorsOf(bg).background);
}

TEST(ChatBackground, TheChatsOwnBackgroundIsDimmedOnlyInADarkTheme) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    BackgroundWindow w({.dark = dark});
    w.apply(
        {{"@type", "updateChatBackground"},
         {"chat_id", kGroup},
         {"background",
          {{"@type", "chatBackground"}, {"background", solidBackground(5, 0x00FF00)}, {"dark_theme_dimming", 50}}}});
    ChatBackground* bg = w.view(kGroup);
    const QImage image = BackgroundWindow::shot(bg);
    EXPECT_EQ(bg->showing(), ChatBackground::Showing::Network);
    EXPECT_EQ(bg->decoration().colours, std::vector<QColor>{QColor(0, 255, 0)});
    // Dimming of 50 % is an alpha of 255 * 50 / 100, cut down to 127. Over full green that leaves
    // 255 - 127 = 128, the value expected of the pixel below.
    EXPECT_EQ(bg->dimming().alpha(), dark ? 127 : 0);
    // The geometry is in the coordinates of the window, which is the parent of the view, so this
    // cuts exactly the view out of the window.
    const QColor pixel = w.window->grab(bg->geometry()).toImage().pixelColor(100, 80);
    EXPECT_NEAR(pixel.green(), dark ? 128 : 255, 3);
    (void)image;
  }
}

TEST(ChatBackground, ChatViewsShareABackgroundComposedAtTheirSizeOnly) {
  BackgroundWindow w;
  // Only the group gets a background of its own; the private chat has none and follows the
  // app-wide setting, which is what lets its views share.
  w.apply({{"@type", "updateChatBackground"},
           {"chat_id", kGroup},
           {"background", {{"@type", "chatBackground"}, {"background", solidBackground(5, 0x00FF00)}}}});
  w.notifier().setWallpaper(QStringLiteral("gradient:2"));
  w.settle();
  ChatBackground* first = w.view(kPrivate);
  const QImage firstPixels = BackgroundWindow::shot(first);
  EXPECT_EQ(first->composed(), 1);

  // The same background at the same size: the pixmap the first view composed, not painted again.
  ChatBackground* second = w.view(kPrivate);
  EXPECT_EQ(BackgroundWindow::shot(second), firstPixels);
  // composed() counts the work of this one view, so zero together with equal pixels means it drew
  // the pixmap made for the first.
  EXPECT_EQ(second->composed(), 0);
  EXPECT_EQ(second->showing(), first->showing());
  EXPECT_EQ(second->patternShown(), first->patternShown());
  EXPECT_EQ(second->decoration(), first->decoration());

  // Another size, another chat's own background, another setting: composed anew, each its own.
  ChatBackground* wider = w.view(kPrivate);
  wider->resize(260, 160);
  BackgroundWindow::shot(wider);
  // Anything it painted at 200 x 160 could come from the shared pixmap without counting, so the
  // one composition belongs to the new width.
  EXPECT_EQ(wider->composed(), 1);
  ChatBackground* group = w.view(kGroup);
  EXPECT_NEAR(BackgroundWindow::shot(group).pixelColor(100, 80).green(), 255, 3);
  EXPECT_EQ(group->composed(), 1);
  w.notifier().setWallpaper(QStringLiteral("gradient:4"));
  w.settle();
  EXPECT_NE(BackgroundWindow::shot(second), firstPixels);
  // This view had composed nothing so far; the new setting makes the shared pixmap useless and
  // brings its count from 0 to 1.
  EXPECT_EQ(second->composed(), 1);
}

TEST(ChatBackground, OneColourWithThePatternIsComposedOncePerWidthWhateverTheHeight) {
  // setting, whether a view of another height at the same width shows the first one's pixmap,
  // whether its top part looks the same
  const std::tuple<const char*, bool, bool> cases[] = {{"", true, true},
                                                       {"color:ffe6ebee", true, true},
                                                       {"gradient:2", false, false},
                                                       {"file:/nowhere/wallpaper_1.jpg", false, true}};
  for (const auto& [setting, shared, sameTop] : cases) {
    SCOPED_TRACE(setting);
    // A new window for each row, so that the counts start from zero and belong to one setting.
    BackgroundWindow w;
    w.notifier().setWallpaper(QString::fromLatin1(setting));
    w.settle();
    ChatBackground* tall = w.view();
    const QImage tallPixels = BackgroundWindow::shot(tall);
    EXPECT_EQ(tall->composed(), 1);
    // A chat whose bars take more of the screen: a shorter list at the same width.
    ChatBackground* shorter = w.view();
    shorter->resize(200, 120);
    const QImage shortPixels = BackgroundWindow::shot(shorter);
    // A diagonal gradient depends on the height, so it cannot be shared. The missing picture is
    // not shared either, although its plain colour looks the same at both heights.
    EXPECT_EQ(shorter->composed(), shared ? 0 : 1);
    EXPECT_EQ(shortPixels.size(), QSize(200, 120));
    if (sameTop) {
      EXPECT_EQ(shortPixels, tallPixels.copy(0, 0, 200, 120)) << "the same pattern from the top down";
    } else {
      EXPECT_NE(shortPixels, tallPixels.copy(0, 0, 200, 120)) << "a gradient spans the view's own height";
    }
    // A window made taller composes again, down to its new bottom.
    const int taller = w.window->height() + 200;
    // The new height is 200 more than the window had, so a pixmap composed earlier cannot reach
    // the bottom, even if it was made as tall as the window.
    w.window->resize(w.window->width(), taller);
    tall->resize(200, taller);
    w.settle();
    const QImage grown = BackgroundWindow::shot(tall);
    EXPECT_EQ(tall->composed(), 2);
    EXPECT_EQ(grown.size(), QSize(200, taller));
    // An alpha below 255 in the last row would mean that the old, shorter pixmap was used and the
    // rest left unpainted.
    EXPECT_EQ(grown.pixelColor(3, taller - 1).alpha(), 255) << "painted to the bottom";
    if (sameTop) {
      // The first 160 rows have to match the old view, so the pattern is anchored at the top and
      // growing does not shift it.
      EXPECT_EQ(grown.copy(0, 0, 200, 160), tallPixels);
    }
  }
}

TEST(ChatBackground, AnEmojiThemeGivesItsBackgroundForTheBrightnessWithoutDimming) {
  BackgroundWindow w;
  const si::Json light = {{"@type", "themeSettings"},
                          {"base_theme", {{"@type", "builtInThemeClassic"}}},
                          {"accent_color", 1},
                          {"background", solidBackground(8, 0x0000FF)},
                          {"outgoing_message_fill", nullptr},
                          {"animate_outgoing_message_fill", false},
                          {"has_outgoing_message_accent_color", false},
                          {"outgoing_message_accent_color", 0}};
  si::Json darkSettings = light;
  // Changed on a copy, so the light settings keep their blue background and only the brightness
  // decides between the two.
  darkSettings["background"] = nullptr;
  // The list of themes comes first, because the chat refers to its theme only by the emoji name,
  // which is looked up in this list.
  w.apply(
      {{"@type", "updateEmojiChatThemes"},
       {"chat_themes",
        {{{"@type", "emojiChatTheme"}, {"name", "🏠"}, {"light_settings", light}, {"dark_settings", darkSettings}}}}});
  w.apply(
      {{"@type", "updateChatTheme"}, {"chat_id", kPrivate}, {"theme", {{"@type", "chatThemeEmoji"}, {"name", "🏠"}}}});
  ChatBackground* bg = w.view(kPrivate);
  BackgroundWindow::shot(bg);
  EXPECT_EQ(bg->showing(), ChatBackground::Showing::Network);
  EXPECT_EQ(bg->decoration().colours, std::vector<QColor>{QColor(0, 0, 255)});
  // The dark settings have no background: the app form, here the theme colour.
  w.setTheme(true);
  w.settle();
  BackgroundWindow::shot(bg);
  EXPECT_EQ(bg->showing(), ChatBackground::Showing::ThemeColour);
  EXPECT_EQ(bg->dimming().alpha(), 0);
  // A theme the account does not know is no background either.
  w.apply(
      {{"@type", "updateChatTheme"}, {"chat_id", kPrivate}, {"theme", {{"@type", "chatThemeEmoji"}, {"name", "🌋"}}}});
  // Back to light, where the first theme did have a background. In the dark theme the result would
  // be the theme colour anyway and the unknown name would prove nothing.
  w.setTheme(false);
  w.settle();
  BackgroundWindow::shot(bg);
  EXPECT_EQ(bg->showing(), ChatBackground::Showing::ThemeColour);
}

// ---- the app-wide page -------------------------------------------------------------------------------

struct PagesWindow : BackgroundWindow {
  explicit PagesWindow(AppearanceWindowOptions options = {}) : BackgroundWindow(options) {
    picks = std::make_shared<std::vector<QString>>();
    // Captures the shared pointer and not the window, so the queue lives as long as the service
    // that uses it. Every call also checks the quality and width the page asks for.
    scope->services().pickImage = [picks = picks](int quality, int width) -> QCoro::Task<std::optional<QString>> {
      EXPECT_EQ(quality, 85);
      EXPECT_EQ(width, 2000);
      if (picks->empty()) co_return std::nullopt;
      const QString next = picks->front();
      picks->erase(picks->begin());
      co_return next;
    };
  }
  // Opens the app-wide page without a chat and the form for one chat with it.
  WallpaperScreen* open(std::optional<std::int64_t> chat = std::nullopt) {
    routes::settings::Wallpaper route;
    if (chat) route.chat = ChatId(*chat);
    // Named in full because this method hides the base class template of the same name.
    return AppearanceWindow::open<WallpaperScreen>(route);
  }
  // Hidden and system entries are listed as well, so a leftover temporary file or a dangling link
  // counts towards the number a test expects.
  QStringList wallpaperFiles() const {
    return QDir(wallpapers.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }
  // Source of the picked pictures, kept apart from the wallpaper folder so that only copies made
  // by the page are counted there.
  QTemporaryDir gallery;
  std::shared_ptr<std::vector<QString>> picks;
};

TEST(WallpaperScreen, TilesWriteTheSettingAndTheCurrentOneIsOutlined) {
  PagesWindow w;
  WallpaperScreen* page = w.open();
  ASSERT_NE(page, nullptr);
  WallpaperGrid* grid = page->grid();
  ASSERT_EQ(WallpaperGrid::settings().size(), 12);
  // Evenly sized tiles, portrait.
  const QRect first = grid->tileRect(0);
  for (int i = 0; i < 12; ++i) {
    // Dividing the width into whole pixels may leave a remainder, so tiles may differ from the
    // first by one pixel.
    EXPECT_NEAR(grid->tileRect(i).width(), first.width(), 1) << i;
    EXPECT_GT(grid->tileRect(i).height(), grid->tileRect(i).width());
  }
  w.tap(grid, grid->tileRect(3).center());
  EXPECT_EQ(w.settings().wallpaper, QStringLiteral("gradient:3"));
  EXPECT_EQ(grid->current(), QStringLiteral("gradient:3"));
  // The second tap is on a colour tile, after a gradient tile, so both kinds of text are written
  // by a tap.
  w.tap(grid, grid->tileRect(10).center());
  EXPECT_EQ(w.settings().wallpaper, QStringLiteral("color:ff1c2733"));
  w.tap(page->patternRow());
  // The pattern is on in a new window, so a single tap has to turn it off.
  EXPECT_FALSE(w.settings().wallpaperPattern);
  EXPECT_FALSE(page->patternRow()->isOn());
  w.tap(page->resetButton());
  // Resetting stores an empty text, which parses as the theme form; it does not store the name of
  // some default.
  EXPECT_EQ(w.settings().wallpaper, QString());
  EXPECT_TRUE(page->themeChips().empty()) << "no chips without a chat";
}

TEST(WallpaperScreen, GalleryPicturesReplaceOnlyTheirOwnPredecessor) {
  struct Case {
    const char* name;
    std::vector<const char*> steps;  // "photo" or a tile's setting text
    int files;
  };
  // Only the picture that is the current setting when a new one is picked gets replaced. Two
  // photos in a row leave one file. With a colour or a reset in between, the setting no longer
  // names the first photo, so it stays and two files are found.
  const Case cases[] = {{"photo twice", {"photo", "photo"}, 1},
                        {"photo, colour, photo", {"photo", "color:ffe6ebee", "photo"}, 2},
                        {"photo, reset, photo", {"photo", "", "photo"}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagesWindow w;
    WallpaperScreen* page = w.open();
    QString last;
    for (const char* step : c.steps) {
      if (std::string(step) == "photo") {
        // The tap below empties the queue again, so its size is 0 here each time and the file
        // p0.jpg is simply written anew.
        w.picks->push_back(w.writePicture(w.gallery.path(), QStringLiteral("p%1.jpg").arg(w.picks->size()), Qt::blue));
        // Moves the clock of the test on, so that two picks do not fall on the same moment and the
        // stored files get different names.
        w.td.clock.advance(std::chrono::milliseconds(5));
        w.tap(page->galleryButton());
        last = w.settings().wallpaper;
        EXPECT_TRUE(last.startsWith(QStringLiteral("file:") + w.wallpapers.path())) << last.toStdString();
      } else {
        // Steps are given as setting texts and not as tile numbers, so they go straight to pick();
        // the empty text is the reset.
        spawn(page->pick(QString::fromLatin1(step)), "tile");
        w.settle();
      }
    }
    const QStringList files = w.wallpaperFiles();
    EXPECT_EQ(files.size(), c.files) << files.join(' ').toStdString();
    // Cuts off the five characters of "file:" to get the plain path.
    EXPECT_TRUE(QFileInfo::exists(last.mid(5)));
    for (const QString& name : files) EXPECT_TRUE(QRegularExpression("^wallpaper_\\d+\\.jpg$").match(name).hasMatch());
    // The copy must not be readable by the group or by others, whatever the permissions of the
    // picked file.
    EXPECT_EQ(QFileInfo(last.mid(5)).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  }
}

TEST(WallpaperScreen, APreviousPictureOutsideTheFolderOrNotNamedAsOursIsLeftAlone) {
  PagesWindow w;
  QTemporaryDir elsewhere;
  const QString notes = w.writePicture(elsewhere.path(), QStringLiteral("notes.jpg"), Qt::green);
  const QString parent =
      w.writePicture(QFileInfo(w.wallpapers.path()).absolutePath(), QStringLiteral("wallpaper_1.jpg"), Qt::green);
  const QString target = w.writePicture(elsewhere.path(), QStringLiteral("wallpaper_2.jpg"), Qt::green);
  // Has the right folder and the right kind of name, but is a link to a file elsewhere, so neither
  // the link nor its target may be deleted.
  const QString link = QDir(w.wallpapers.path()).filePath(QStringLiteral("wallpaper_3.jpg"));
  ASSERT_TRUE(QFile::link(target, link));
  // Each text fails in a different way: a file outside the folder with a foreign name, a path that
  // begins with the folder but leaves it through "..", and a link inside it. A check of the prefix
  // or of the name alone would let one of them through.
  const QString olds[] = {QStringLiteral("file:") + notes,
                          QStringLiteral("file:") + w.wallpapers.path() + QStringLiteral("/../wallpaper_1.jpg"),
                          QStringLiteral("file:") + link};
  WallpaperScreen* page = w.open();
  for (const QString& old : olds) {
    SCOPED_TRACE(old.toStdString());
    w.notifier().setWallpaper(old);
    w.picks->push_back(w.writePicture(w.gallery.path(), QStringLiteral("pick.jpg"), Qt::blue));
    w.td.clock.advance(std::chrono::milliseconds(5));
    w.tap(page->galleryButton());
    // The new picture did take over, so the files checked below survived a real replacement and
    // not a pick that failed.
    EXPECT_NE(w.settings().wallpaper, old);
  }
  EXPECT_TRUE(QFileInfo::exists(notes));
  EXPECT_TRUE(QFileInfo::exists(parent));
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  // It lies beside the wallpaper folder and not in one of the temporary folders of this test, so
  // it is removed by hand.
  QFile::remove(parent);
}

TEST(WallpaperScreen, AFailedCopyLeavesTheSettingAndTheOldPicture) {
  PagesWindow w;
  WallpaperScreen* page = w.open();
  w.picks->push_back(w.writePicture(w.gallery.path(), QStringLiteral("first.jpg"), Qt::blue));
  w.tap(page->galleryButton());
  const QString first = w.settings().wallpaper;
  // This path is never written, so the picker succeeds and the copy that follows is what fails.
  w.picks->push_back(w.gallery.filePath(QStringLiteral("gone.jpg")));
  w.td.clock.advance(std::chrono::milliseconds(5));
  w.tap(page->galleryButton());
  EXPECT_EQ(w.settings().wallpaper, first);
  // The old picture has to outlive the failed copy, so it may only be deleted once its replacement
  // is in place.
  EXPECT_TRUE(QFileInfo::exists(first.mid(5)));
  EXPECT_EQ(w.wallpaperFiles().size(), 1) << "no partial copy left behind";
  // A cancelled picker changes nothing either.
  w.tap(page->galleryButton());
  // The queue was empty for this tap, so the picker returned no path and the page had nothing to
  // copy.
  EXPECT_EQ(w.settings().wallpaper, first);
}

TEST(WallpaperScreen, DeletingTheDefaultBackgroundToastsOnlyOnSuccess) {
  PagesWindow w;
  WallpaperScreen* page = w.open();
  AppearanceWindow::answer("deleteDefaultBackground");
  w.tap(page->deleteDefaultRow());
  const auto sent = w.sent("deleteDefaultBackground");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0]["for_dark_theme"].get<bool>());
  EXPECT_EQ(w.snacks->currentText(), w.t(u"done"));
  // Lets the first message run out; if it still showed, the last check would see "done" although
  // the second request failed.
  w.td.clock.advance(std::chrono::seconds(10));
  w.settle();
  // Takes the place of the answer registered above, so the same tap now ends in an error.
  AppearanceWindow::refuse("deleteDefaultBackground", "BACKGROUND_INVALID");
  w.tap(page->deleteDefaultRow());
  EXPECT_NE(w.snacks->currentText(), w.t(u"done"));
}

// ---- the chat form -----------------------------------------------------------------------------------

TEST(WallpaperScreen, AChatTileSetsItsFillOnlyForMeInAPrivateChat) {
  // The two rows differ in the kind of chat, which alone decides only_for_self: true for the
  // private chat and false for the group.
  const std::tuple<const char*, std::int64_t, bool> cases[] = {{"private", kPrivate, true}, {"group", kGroup, false}};
  for (const auto& [name, chat, onlyForSelf] : cases) {
    SCOPED_TRACE(name);
    PagesWindow w;
    AppearanceWindow::answer("setChatBackground");
    WallpaperScreen* page = w.open(chat);
    ASSERT_NE(page, nullptr);
    // The pattern belongs to the app-wide setting, so the chat form has no such row and returns
    // null here.
    EXPECT_EQ(page->patternRow(), nullptr);
    WallpaperGrid* grid = page->grid();
    EXPECT_EQ(grid->current(), QString()) << "no tile outlined for a chat";
    // One tile of each kind: number 6 is a solid colour and number 1 a gradient. The requests are
    // read together afterwards, in the order of the taps.
    w.tap(grid, grid->tileRect(6).center());
    w.tap(grid, grid->tileRect(1).center());
    const auto sent = w.sent("setChatBackground");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["chat_id"].get<std::int64_t>(), chat);
    EXPECT_EQ(sent[0]["only_for_self"].get<bool>(), onlyForSelf);
    // A plain fill is described by type alone, so no background is passed along with it.
    EXPECT_TRUE(sent[0]["background"].is_null());
    EXPECT_EQ(sent[0]["type"]["fill"]["@type"], "backgroundFillSolid");
    EXPECT_EQ(sent[0]["type"]["fill"]["color"].get<std::int64_t>(), 0xE6EBEE);
    EXPECT_EQ(sent[1]["type"]["fill"]["@type"], "backgroundFillGradient");
    EXPECT_EQ(sent[1]["type"]["fill"]["top_color"].get<std::int64_t>(), 0xE8F5E9);
    EXPECT_EQ(sent[0]["dark_theme_dimming"].get<std::int64_t>(), 0);
    EXPECT_EQ(w.settings().wallpaper, QString()) << "the app-wide setting is not touched";
    AppearanceWindow::answer("deleteChatBackground");
    w.tap(page->resetButton());
    const auto reset = w.sent("deleteChatBackground");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_FALSE(reset[0]["restore_previous"].get<bool>());
  }
}

TEST(WallpaperScreen, AChatPhotoIsSentAsALocalWallpaper) {
  PagesWindow w;
  AppearanceWindow::answer("setChatBackground");
  WallpaperScreen* page = w.open(kGroup);
  const QString picked = w.writePicture(w.gallery.path(), QStringLiteral("chat.jpg"), Qt::blue);
  w.picks->push_back(picked);
  w.tap(page->galleryButton());
  const auto sent = w.sent("setChatBackground");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"]["@type"], "backgroundTypeWallpaper");
  EXPECT_EQ(sent[0]["background"]["@type"], "inputBackgroundLocal");
  // TDLib is given the picked path itself, unlike the app-wide page, which first copies the
  // picture into its own folder.
  EXPECT_EQ(sent[0]["background"]["background"]["path"], picked.toStdString());
  EXPECT_TRUE(w.wallpaperFiles().isEmpty()) << "nothing copied for a chat";
}

TEST(WallpaperScreen, ThemeChipsFollowTheChatsThemeAndSendTheChoice) {
  PagesWindow w;
  const si::Json settings = {{"@type", "themeSettings"},
                             {"base_theme", {{"@type", "builtInThemeClassic"}}},
                             {"accent_color", 1},
                             {"background", nullptr},
                             {"outgoing_message_fill", nullptr},
                             {"animate_outgoing_message_fill", false},
                             {"has_outgoing_message_accent_color", false},
                             {"outgoing_message_accent_color", 0}};
  w.apply(
      {{"@type", "updateEmojiChatThemes"},
       {"chat_themes",
        {{{"@type", "emojiChatTheme"}, {"name", "🏠"}, {"light_settings", settings}, {"dark_settings", settings}},
         {{"@type", "emojiChatTheme"}, {"name", "🐱"}, {"light_settings", settings}, {"dark_settings", settings}}}}});
  AppearanceWindow::answer("setChatTheme");
  // Refused before the page opens, so that the emoji chips are seen to work without the gift list.
  AppearanceWindow::refuse("getGiftChatThemes");
  WallpaperScreen* page = w.open(kGroup);
  const auto chips = page->themeChips();
  // Two themes and a leading chip for no theme, which is checked as long as the chat has none.
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[0]->text(), QStringLiteral("\u2716"));
  EXPECT_EQ(chips[2]->text(), QStringLiteral("🐱"));
  EXPECT_TRUE(chips[0]->isChecked());
  EXPECT_TRUE(page->giftChips().empty()) << "a failed list of gift themes hides its chips";
  w.tap(chips[2]);
  auto sent = w.sent("setChatTheme");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["theme"]["@type"], "inputChatThemeEmoji");
  EXPECT_EQ(sent[0]["theme"]["name"], "🐱");
  EXPECT_TRUE(chips[0]->isChecked()) << "selected only once TDLib reports it";
  EXPECT_FALSE(chips[2]->isChecked());
  w.apply({{"@type", "updateChatTheme"}, {"chat_id", kGroup}, {"theme", {{"@type", "chatThemeEmoji"}, {"name", "🐱"}}}});
  // The same chip pointers are read after the update, so the page has to change the chips in
  // place; building new ones would leave these pointers dangling.
  EXPECT_FALSE(chips[0]->isChecked());
  EXPECT_TRUE(chips[2]->isChecked());
  w.tap(chips[0]);
  sent = w.sent("setChatTheme");
  // sent() returns all requests of this kind so far, so the second tap is entry 1.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[1]["theme"].is_null());
}

// The chat themes made of upgraded gifts: the first 50 asked for, one chip each named by the
// gift's title and number; a chip sets the theme of that gift by its name.
TEST(WallpaperScreen, GiftThemesAreOfferedAndSet) {
  PagesWindow w;
  const si::Json settings = {{"@type", "themeSettings"},
                             {"base_theme", {{"@type", "builtInThemeNight"}}},
                             {"accent_color", 2},
                             {"background", nullptr},
                             {"outgoing_message_fill", nullptr},
                             {"animate_outgoing_message_fill", false},
                             {"has_outgoing_message_accent_color", false},
                             {"outgoing_message_accent_color", 0}};
  // Name and title differ on purpose in the second gift: "Lunar Cat" and 77 make up the chip text
  // "Lunar Cat #77", while "LunarCat-77" is what must be sent.
  const auto theme = [&](const std::string& name, const std::string& title, std::int64_t number) {
    return si::Json{{"@type", "giftChatTheme"},
                    {"gift", fixtures::gift_json::upgradedGift({.name = name, .title = title, .number = number})},
                    {"light_settings", settings},
                    {"dark_settings", settings}};
  };
  // The answer names a next offset, so a page that kept loading would send a second request and
  // fail the count below.
  AppearanceWindow::answer("getGiftChatThemes",
                           {{"@type", "giftChatThemes"},
                            {"themes", {theme("Star-12", "Star", 12), theme("LunarCat-77", "Lunar Cat", 77)}},
                            {"next_offset", "2"}});
  AppearanceWindow::answer("setChatTheme");
  WallpaperScreen* page = w.open(kGroup);
  const auto asked = w.sent("getGiftChatThemes");
  ASSERT_EQ(asked.size(), 1u) << "one page only";
  EXPECT_EQ(asked[0]["offset"], "");
  EXPECT_EQ(asked[0]["limit"], 50);
  const auto chips = page->giftChips();
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0]->text(), QStringLiteral("Star #12"));
  EXPECT_EQ(chips[1]->text(), QStringLiteral("Lunar Cat #77"));
  w.tap(chips[1]);
  const auto sent = w.sent("setChatTheme");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["chat_id"], kGroup);
  EXPECT_EQ(sent[0]["theme"]["@type"], "inputChatThemeGift");
  EXPECT_EQ(sent[0]["theme"]["name"], "LunarCat-77");
}

TEST(WallpaperScreen, InstalledBackgroundsAreChosenResetAndHiddenWhenTheListFails) {
  PagesWindow w;
  // Registered before the page opens, because the list is already expected right after open().
  AppearanceWindow::answer(
      "getInstalledBackgrounds",
      {{"@type", "backgrounds"}, {"backgrounds", {solidBackground(11, 0xFF0000), solidBackground(12, 0x00FF00)}}});
  AppearanceWindow::answer("setChatBackground");
  WallpaperScreen* page = w.open(kGroup);
  ASSERT_TRUE(page->installedSection()->isVisibleTo(page));
  QListView* list = page->installedList();
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_FALSE(w.sent("getInstalledBackgrounds")[0]["for_dark_theme"].get<bool>());
  // The rectangle is in the coordinates of the viewport, which is why the mouse events go there
  // and not to the list.
  const QRect second = list->visualRect(list->model()->index(1, 0));
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second.center());
  w.settle();
  const auto sent = w.sent("setChatBackground");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["background"]["@type"], "inputBackgroundRemote");
  // The second row was clicked, so its id is expected, and as text, like every 64-bit id in
  // TDLib's JSON.
  EXPECT_EQ(sent[0]["background"]["background_id"], "12");
  EXPECT_EQ(sent[0]["type"]["fill"]["color"].get<std::int64_t>(), 0x00FF00);

  // Reset asks first, then sends and reads the list again.
  AppearanceWindow::answer("resetInstalledBackgrounds");
  // Makes the read that follows the reset fail, which tests in one go that the list is read again
  // and that a failure hides the section.
  AppearanceWindow::refuse("getInstalledBackgrounds", "INTERNAL");
  w.tap(page->installedReset());
  ASSERT_TRUE(w.navigator->topIsModal());
  // The dialog is open, yet nothing may be sent before it is confirmed.
  EXPECT_TRUE(w.sent("resetInstalledBackgrounds").empty());
  QAbstractButton* sure = w.dialogButton(w.t(u"ok"));
  ASSERT_NE(sure, nullptr);
  w.tap(sure);
  EXPECT_EQ(w.sent("resetInstalledBackgrounds").size(), 1u);
  // One read from opening the page and one after the reset.
  EXPECT_EQ(w.sent("getInstalledBackgrounds").size(), 2u);
  EXPECT_FALSE(page->installedSection()->isVisibleTo(page));
}

TEST(WallpaperScreen, TheSheetOfAnInstalledBackgroundDeletesAtOnce) {
  PagesWindow w;
  AppearanceWindow::answer("getInstalledBackgrounds",
                           {{"@type", "backgrounds"}, {"backgrounds", {solidBackground(11, 0xFF0000)}}});
  AppearanceWindow::answer("removeInstalledBackground");
  WallpaperScreen* page = w.open(kGroup);
  td_api::Background background;
  auto item = td_api::Background::fromJson(solidBackground(11, 0xFF0000));
  // Started without waiting for its end, since the menu stays open until a row is chosen and the
  // test has to tap that row itself.
  spawn(page->backgroundMenu(item), "menu");
  w.settle();
  ASSERT_TRUE(w.navigator->topIsModal());
  SettingsRow* remove = widgetOfType<SettingsRow>(w.navigator->top(), QStringLiteral("delete"));
  ASSERT_NE(remove, nullptr);
  w.tap(remove);
  const auto sent = w.sent("removeInstalledBackground");
  // The request is there after a single tap, so no second question stands between the row and the
  // deletion.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["background_id"], "11");
  // The list is read again after the deletion, on top of the read at opening.
  EXPECT_EQ(w.sent("getInstalledBackgrounds").size(), 2u);
}

TEST(WallpaperPictures, PreviewAndGridLightAndDarkNarrowAndWide) {
  // Twelve pictures in all: three languages, two themes and two widths. Each needs its own window,
  // as these options are passed at construction.
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (int width : {360, 1280}) {
        AppearanceWindowOptions options;
        options.language = language;
        options.dark = dark;
        options.size = QSize(width, 1000);
        PagesWindow w(options);
        w.notifier().setWallpaper(QStringLiteral("gradient:4"));
        WallpaperScreen* page = w.open();
        ASSERT_NE(page, nullptr);
        // File names carry the combination, for example wallpaper_uz_dark_360. Only the fact that
        // an image came out is checked, not how it looks.
        const QImage shot =
            renderPng(w.window.get(), w.window->size(),
                      QStringLiteral("wallpaper_%1_%2_%3").arg(language, dark ? "dark" : "light").arg(width));
        EXPECT_FALSE(shot.isNull());
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::wallpaper_screen_test
