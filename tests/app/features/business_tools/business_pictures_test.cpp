/*
 * Renders the business pages to pictures in three languages, two brightness modes and two window
 * sizes, and checks that the weekday chips fit a narrow window. A table pairs each picture name
 * with a function that builds the page, and the parameterized test receives an index into that
 * table. One window serves all variants of an entry: the old page is closed, theme, strings and
 * size are set, and only then is a new page built and captured.
 */
#include "app/features/business_tools/auto_message_screen.h"
#include "app/features/business_tools/business_bot_screen.h"
#include "app/features/business_tools/business_chat_links_screen.h"
#include "app/features/business_tools/business_hours_screen.h"
#include "app/features/business_tools/business_info_screen.h"
#include "app/features/business_tools/business_settings_screen.h"
#include "app/features/business_tools/quick_replies_screen.h"
#include "app/widgets/settings_row.h"
#include "business_window.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using PageMaker = std::function<QWidget*(BusinessWindow&)>;

struct Shot {
  const char* what;
  PageMaker make;
  // False opens the window for an account without business data, which gives the home page its
  // empty variant.
  bool withBusiness = true;
};

// The entries hold functions and not widgets, because a page has to be built afresh for each of
// the 3 x 2 x 2 = 12 variants and needs the window that exists only inside the test.
std::vector<Shot> shots() {
  return {
      {"info", [](BusinessWindow& w) -> QWidget* { return new BusinessInfoScreen(*w.container, w.navigator); }},
      {"home", [](BusinessWindow& w) -> QWidget* { return new BusinessSettingsScreen(*w.container, w.navigator); }},
      {"home_empty",
       [](BusinessWindow& w) -> QWidget* { return new BusinessSettingsScreen(*w.container, w.navigator); }, false},
      {"hours",
       [](BusinessWindow& w) -> QWidget* {
         return new BusinessHoursScreen(
             *w.container, w.navigator,
             td_api::BusinessOpeningHours::fromJson(w.business->businessInfo()["opening_hours"]));
       }},
      {"greeting",
       [](BusinessWindow& w) -> QWidget* {
         // The shortcuts are loaded before the page is built, so it starts with them present. The
         // quick_replies_empty entry leaves this step out to show the page without them.
         w.loadShortcuts();
         return new AutoMessageScreen(
             *w.container, w.navigator, AutoMessageKind::Greeting,
             td_api::BusinessGreetingMessageSettings::fromJson(w.business->businessInfo()["greeting_message_settings"]),
             nullptr);
       }},
      {"away",
       [](BusinessWindow& w) -> QWidget* {
         w.loadShortcuts();
         return new AutoMessageScreen(
             *w.container, w.navigator, AutoMessageKind::Away, nullptr,
             td_api::BusinessAwayMessageSettings::fromJson(w.business->businessInfo()["away_message_settings"]));
       }},
      {"links", [](BusinessWindow& w) -> QWidget* { return new BusinessChatLinksScreen(*w.container, w.navigator); }},
      {"bot", [](BusinessWindow& w) -> QWidget* { return new BusinessBotScreen(*w.container, w.navigator); }},
      {"quick_replies",
       [](BusinessWindow& w) -> QWidget* {
         w.loadShortcuts();
         return new QuickRepliesScreen(*w.container, w.navigator);
       }},
      {"quick_replies_empty",
       [](BusinessWindow& w) -> QWidget* { return new QuickRepliesScreen(*w.container, w.navigator); }},
      {"quick_reply",
       [](BusinessWindow& w) -> QWidget* {
         w.loadShortcuts();
         return new QuickReplyMessagesScreen(*w.container, w.navigator, w.business->shortcutId("narxlar"));
       }},
      {"bot_bar",
       [](BusinessWindow& w) -> QWidget* {
         // The bar is not a page of its own, so a bare widget hosts it. Zero margins let it span
         // the full width, and the stretch below keeps it at the top at its natural height.
         auto* host = new QWidget;
         auto* column = new QVBoxLayout(host);
         column->setContentsMargins(0, 0, 0, 0);
         column->addWidget(new BusinessBotBar(*w.container, kManagedChat, host));
         column->addStretch(1);
         return host;
       }},
  };
}

class BusinessPictures : public ::testing::TestWithParam<int> {};

TEST_P(BusinessPictures, InEveryLanguageThemeAndWidth) {
  const Shot shot = shots()[static_cast<std::size_t>(GetParam())];
  // One window for every case: the page is opened anew in each language, brightness and width.
  BusinessWindow w({.withBusiness = shot.withBusiness});
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(360, 720), QSize(1000, 760)}) {
        // The trace adds the picture name to any failure inside this variant, since all twelve
        // share one test.
        SCOPED_TRACE(pictureName("business", shot.what, language, dark, size).toStdString());
        w.navigator->popToHome();
        // The closed page goes now, and with it what only it watched.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Theme theme =
            buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
        // The theme goes to the window as well as to the scope, and both happen before the page is
        // made, so the page is built with the final colours and texts.
        applyTheme(theme, w.window.get());
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        w.window->resize(size);
        // Lets the resize and theme change take effect while no page is open, so the new page is
        // laid out at the final size from the start.
        w.settle();
        w.open(shot.make(w));
        const QImage picture = w.picture(pictureName("business", shot.what, language, dark, size));
        // The image is measured in device pixels: at a ratio of 2 a 360 x 720 window has to give
        // 720 x 1440.
        EXPECT_EQ(picture.size(), size * picture.devicePixelRatio()) << shot.what;
      }
    }
  }
}

// Range leaves out its end, so the indexes run from 0 to the last entry, and a new table entry
// gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(Pages, BusinessPictures, ::testing::Range(0, static_cast<int>(shots().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The entry's name becomes part of the test name, where GoogleTest
                           // accepts only letters, digits and underscores, and it has to be unique
                           // within the table.
                           return std::string(shots()[static_cast<std::size_t>(info.param)].what);
                         });

TEST(BusinessChips, TheSevenWeekdayChipsFitANarrowWindow) {
  for (const char* language : {"uz", "ru", "en"}) {
    BusinessWindow w({.language = language, .size = QSize(320, 640)});
    auto* page = w.open(new BusinessHoursScreen(*w.container, w.navigator, nullptr));
    page->enabledRow()->click();
    w.settle();
    // Right edge of the previous chip. A chip from 10 with width 40 moves it to 50, so the next
    // one may start at 50 but not before.
    int right = 0;
    for (QAbstractButton* chip : page->dayChips()) {
      ASSERT_TRUE(chip->isVisible()) << language;
      // A chip narrower than its text would cut the label off, so the text width in the chip's own
      // font is the lower limit.
      EXPECT_GE(chip->width(), QFontMetrics(chip->font()).horizontalAdvance(chip->text())) << language;
      EXPECT_GE(chip->x(), right) << "no chip covers the one before it";
      right = chip->x() + chip->width();
    }
    // The last right edge is compared with the chips' parent, in whose coordinates x() is given,
    // so the row must end inside it.
    EXPECT_LE(right, page->dayChips()[0]->parentWidget()->width()) << language;
  }
}

}  // namespace
}  // namespace norvel::testing
