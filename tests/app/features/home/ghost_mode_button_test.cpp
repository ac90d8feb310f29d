#include "app/features/home/ghost_mode_button.h"

#include "app/features/home/home_list_window.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing::ghost_mode_button_test {
namespace {

namespace si = stand_in;
using si::Json;

QString en(const char* key) { return Strings(QStringLiteral("en")).t(QString::fromLatin1(key)); }

// The first row of `image` with a pixel that is not transparent; -1 when none.
int topmostInkedRow(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) return y;
    }
  }
  return -1;
}

QImage figureIn(int size, bool on, QColor colour = Qt::black) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  GhostPainter(colour, on).paint(p, QRectF(0, 0, size, size));
  return image;
}

TEST(GhostPainter, TheFigureFillsItsBoxWithHolesForEyesWhenOn) {
  // The head's top is 3 / 24 of the height down: at 4 px in a 32 px box.
  const QImage on = figureIn(32, true);
  EXPECT_EQ(topmostInkedRow(on), 4);
  EXPECT_EQ(topmostInkedRow(figureIn(48, true)), 6);
  // On: the eyes are holes in a solid body; off: the body is hollow and the eyes filled.
  const QPoint eye(qRound(9.5 * 32 / 24.0), qRound(10.5 * 32 / 24.0));
  const QPoint belly(16, 22);
  EXPECT_EQ(qAlpha(on.pixel(eye)), 0);
  EXPECT_EQ(qAlpha(on.pixel(belly)), 255);
  const QImage off = figureIn(32, false);
  EXPECT_EQ(qAlpha(off.pixel(eye)), 255);
  EXPECT_EQ(qAlpha(off.pixel(belly)), 0);
  // A box that is not square stretches the figure.
  QImage wide(48, 24, QImage::Format_ARGB32_Premultiplied);
  wide.fill(Qt::transparent);
  {
    QPainter p(&wide);
    GhostPainter(Qt::black, true).paint(p, QRectF(0, 0, 48, 24));
  }
  EXPECT_EQ(qAlpha(wide.pixel(8, 18)), 0);  // left of the body (x 5 of 24 is 10 of 48)
  EXPECT_EQ(qAlpha(wide.pixel(13, 18)), 255);
}

TEST(GhostPainter, RepaintsOnlyForAnotherColourOrState) {
  const GhostPainter base(QColor::fromRgba(0xFF112233), false);
  struct Case {
    const char* name;
    GhostPainter next;
    bool repaint;
  } cases[] = {
      {"same colour and state", GhostPainter(QColor::fromRgba(0xFF112233), false), false},
      {"another colour", GhostPainter(QColor::fromRgba(0xFF112234), false), true},
      {"another alpha", GhostPainter(QColor::fromRgba(0x80112233), false), true},
      {"switched on", GhostPainter(QColor::fromRgba(0xFF112233), true), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.next.shouldRepaint(base), c.repaint) << c.name;
}

struct GhostWindow {
  HomeListWindow w;
  SnackBarHost* snacks = nullptr;
  GhostWindow() {
    w.scope->setStrings(Strings(QStringLiteral("en")));
    snacks = new SnackBarHost(w.window.get(), w.td.clock);
    w.scope->setSnackBarHost(snacks);
  }
  bool ghost() { return w.container->read(settingsProvider).ghostMode; }
};

TEST(GhostModeButton, TheFiguresColourFollowsTheStateAndTheGivenInk) {
  GhostWindow g;
  auto* given = new GhostModeButton(*g.w.container, [](const QWidget*) { return QColor(Qt::red); });
  auto* plain = new GhostModeButton(*g.w.container);
  g.w.show(new QWidget);
  given->setParent(g.w.window.get());
  plain->setParent(g.w.window.get());
  EXPECT_EQ(given->figure().colour(), QColor(Qt::red));
  EXPECT_EQ(plain->figure().colour(), onAppBar(themeOf(plain)));
  EXPECT_FALSE(given->isChecked());
  EXPECT_EQ(given->toolTip(), en("ghost_mode"));
  g.w.container->notifier(settingsProvider).setGhostMode(true);
  g.w.settle(1);
  EXPECT_EQ(given->figure().colour().rgba(), GhostModeButton::kOnColour);
  EXPECT_EQ(plain->figure().colour().rgba(), GhostModeButton::kOnColour);
  EXPECT_TRUE(given->figure().on());
  EXPECT_TRUE(given->isChecked());
}

// Each press stores the opposite of what the settings hold, before the presence is sent; two
// presses come back to the start.
TEST(GhostModeButton, TwoPressesSwitchThereAndBackStoringBeforeThePresence) {
  GhostWindow g;
  std::vector<std::pair<bool, bool>> sent;  // (online asked, ghost stored at that moment)
  ProviderContainer* container = g.w.container.get();
  g.w.td.standIn().handle("setOption", [&sent, container](int, const Json& request) -> std::optional<Json> {
    if (request.value("name", "") != "online") return si::ok();
    sent.emplace_back(request["value"].value("value", false), container->read(settingsProvider).ghostMode);
    return si::ok();
  });
  auto* button = new GhostModeButton(*g.w.container);
  g.w.show(button, {200, 200});
  const bool start = g.ghost();
  ASSERT_FALSE(start);
  // Both presses before anything rebuilt the button.
  QTest::mouseClick(button, Qt::LeftButton);
  const QString firstToast = g.snacks->currentText();
  QTest::mouseClick(button, Qt::LeftButton);
  g.w.settle();
  EXPECT_EQ(g.ghost(), start);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::make_pair(false, true));
  EXPECT_EQ(sent[1], std::make_pair(true, false));
  EXPECT_EQ(firstToast, en("ghost_on"));
  g.w.td.clock.advance(SnackBarHost::kExitTime);
  g.w.settle(1);
  EXPECT_EQ(g.snacks->currentText(), en("ghost_off"));
  EXPECT_FALSE(button->isChecked());
}

TEST(GhostModeButton, OtherSettingsDoNotRepaintIt) {
  GhostWindow g;
  auto* button = new GhostModeButton(*g.w.container);
  g.w.show(button, {200, 200});
  spinEvents(5);
  const int painted = button->figureRepaints();
  ASSERT_GT(painted, 0);
  g.w.container->notifier(settingsProvider).setAvatarOpensProfile(true);
  g.w.container->notifier(settingsProvider).setChatTypeTabs(true);
  g.w.settle(1);
  spinEvents(5);
  EXPECT_EQ(button->figureRepaints(), painted);
  g.w.container->notifier(settingsProvider).setGhostMode(true);
  g.w.settle(1);
  spinEvents(5);
  EXPECT_GT(button->figureRepaints(), painted);
}

TEST(GhostTileIcon, AmberWhenOnSlateWhenOffWithRoundCorners) {
  for (const bool on : {true, false}) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      GhostTileIcon::paintTile(p, QRectF(0, 0, 32, 32), on);
    }
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << on;  // the 9 px corner
    const QColor state = QColor::fromRgba(on ? GhostTileIcon::kOnColour : GhostTileIcon::kOffColour);
    const QColor bottomRight = image.pixelColor(29, 24);
    EXPECT_LE(std::abs(bottomRight.red() - state.red()), 12) << on;
    EXPECT_LE(std::abs(bottomRight.green() - state.green()), 12) << on;
    // The white figure inset by 6: its head's top at 6 + 20 * 3 / 24, solid below it when on,
    // a stroke across it when off.
    EXPECT_EQ(image.pixelColor(16, on ? 11 : 8), QColor(Qt::white)) << on;
    EXPECT_NE(image.pixelColor(16, 6), QColor(Qt::white)) << on;
  }
}

// The buttons in both headers, on and off, light and dark, and the drawer tiles.
TEST(GhostModeButton, Pictures) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("home_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    GhostWindow g;
    const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
    g.w.scope->setTheme(theme);
    applyTheme(theme, g.w.window.get());
    // On the app bar's colour, as in the narrow header.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette bar = page->palette();
    bar.setColor(QPalette::Window, theme.appBar.background);
    page->setPalette(bar);
    auto* disc = new GhostModeButton(
        *g.w.container, [](const QWidget* w) { return brandHeaderInk(themeOf(w)); }, GhostModeButton::Style::Disc,
        page);
    auto* plain = new GhostModeButton(
        *g.w.container, [](const QWidget* w) { return themeOf(w).hint; }, GhostModeButton::Style::Plain, page);
    auto* tileOff = new GhostTileIcon(false, page);
    auto* tileOn = new GhostTileIcon(true, page);
    disc->move(10, 10);
    plain->move(70, 11);
    tileOff->move(130, 17);
    tileOn->move(180, 17);
    g.w.show(page, {240, 70});
    const QString tone = brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    const QImage off = renderPng(g.w.window.get(), {240, 70}, QStringLiteral("ghost_off_") + tone);
    // The disc stands out from the header: its rim and its fill beside the figure.
    const QColor header = off.pixelColor(4, 4);
    EXPECT_EQ(header, theme.appBar.background);
    if (brightness == Brightness::Dark) {
      const QColor fill = off.pixelColor(10 + 9, 10 + 23);
      EXPECT_GT(contrastRatio(fill, header), 1.15)
          << "disc " << fill.name().toStdString() << " on " << header.name().toStdString();
    } else {
      // White on the white bar: its shadow below it sets it apart.
      EXPECT_NE(off.pixelColor(10 + 23, 10 + 47), header);
    }
    g.w.container->notifier(settingsProvider).setGhostMode(true);
    g.w.settle(1);
    const QImage on = renderPng(g.w.window.get(), {240, 70}, QStringLiteral("ghost_on_") + tone);
    EXPECT_GT(differingPixels(off, on), 50);
  }
}

}  // namespace
}  // namespace norvel::testing::ghost_mode_button_test
