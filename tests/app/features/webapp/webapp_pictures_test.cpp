// The three fixture bots' extra blocks on cards, and the mini-app screen of the bot with the
// long name, in each language, brightness and width, drawn to webapp_pictures/ for a person to
// look at: strip items 76 wide with their names cut, switches at the rows' ends, the header on
// one line, the bar's name cut before the menu button.
#include "app/features/webapp/bot_extras.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "webapp_window.h"

#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Sets theme and language on the scope, then styles the window. A plain child widget paints no
// background of its own, so the page is told to fill itself from its palette, or the picture would
// show whatever lies beneath it.
void dress(WebAppWindow& t, const char* language, Brightness brightness) {
  const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
  t.w->scope->setTheme(theme);
  t.w->scope->setStrings(Strings(QString::fromLatin1(language)));
  applyTheme(theme, t.w->window.get());
  t.page->setAutoFillBackground(true);
}

// Three languages, two sizes and two brightnesses make 12 rounds with two pictures each. The
// checks cover only positions and widths; colours and wording are left to the eye.
TEST(WebAppPictures, ExtrasAndTheScreenInEachLanguageBrightnessAndWidth) {
  // A directory given in the environment wins. The default is made absolute, so it doesn't depend
  // on the working directory later on.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("webapp_pictures")).toUtf8());
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const bool dark = brightness == Brightness::Dark;
        SCOPED_TRACE(::testing::Message() << language << " " << size.width() << (dark ? " dark" : " light"));
        // Each round has its own window, dressed before the cards are built, so nothing carries
        // over from the previous language or theme.
        WebAppWindow t(size);
        dress(t, language, brightness);
        auto* column = new QVBoxLayout(t.page);
        std::vector<BotProfileExtras*> blocks;
        // The order of the ids fixes the indexes used below: `blocks[1]` is the attach bot and
        // `blocks[2]` the similar one.
        for (const std::int64_t id : {MiniAppBots::appBotId, MiniAppBots::attachBotId, MiniAppBots::similarBotId}) {
          auto* card = new SettingsGroup(QString(), {});
          auto info = td_api::UserFullInfo::fromJson(
              {{"@type", "userFullInfo"},
               {"gift_settings",
                {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
               {"bot_info",
                {{"@type", "botInfo"},
                 {"commands", si::Json::array()},
                 {"can_manage_emoji_status", id == MiniAppBots::attachBotId}}}});
          // The app bot gets no full info, so the block is also drawn in that state. Only the
          // attach bot may manage the emoji status, which is why that row is looked for in its
          // block.
          auto* extras = new BotProfileExtras(*t.w->container, td_api::User::fromJson(MiniAppBots::botUser(id)), id,
                                              id == MiniAppBots::appBotId ? nullptr : info, card);
          card->insertChild(0, extras);
          column->addWidget(card);
          blocks.push_back(extras);
        }
        // The stretch takes the spare height, so the cards keep their own.
        column->addStretch(1);
        t.settle();
        renderPng(t.w->window.get(), size, pictureName("webapp", "extras", language, dark, size));
        BotProfileExtras* similar = blocks[2];
        QListView* strip = similar->similarStrip();
        ASSERT_FALSE(strip->isHidden());
        EXPECT_EQ(strip->visualRect(strip->model()->index(0, 0)).width(), 76);
        auto* header = similar->findChild<QLabel*>(QStringLiteral("similar_bots"));
        ASSERT_NE(header, nullptr);
        // A label at least as wide as its size hint has room for its whole text.
        EXPECT_GE(header->width(), header->sizeHint().width()) << header->text().toStdString();
        for (const char* key : {"bot_attach_menu", "bot_emoji_status_access"}) {
          SettingsRow* row = blocks[1]->row(QString::fromLatin1(key));
          ASSERT_FALSE(row->isHidden()) << key;
          // The row's right edge is mapped to window coordinates, so margins of the card and page
          // count too.
          EXPECT_LE(row->mapTo(t.w->window.get(), QPoint(row->width(), 0)).x(), size.width()) << key;
        }

        t.run(pushWebApp(t.page, QString::fromStdString(MiniAppBots::pageUrl()), MiniAppBots::attachBotId));
        WebAppScreen* screen = t.screen();
        ASSERT_NE(screen, nullptr);
        // `setup` is filled when the recording page is made, so this works only after the push has
        // settled. Calling the hook stands for a message from the page and gives the second
        // picture a main button.
        t.pages->setup->hooks.message(QStringLiteral("web_app_setup_main_button"),
                                      QJsonObject{{"is_visible", true}, {"text", "Buyurtma berish"}});
        renderPng(t.w->window.get(), size, pictureName("webapp", "screen", language, dark, size));
        auto* menu = screen->findChild<QToolButton*>(QStringLiteral("menu"));
        auto* title = screen->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(title, nullptr);
        // `right()` is the last pixel inside the rectangle, so a title that just touches the menu
        // button ends one below the button's `left()`.
        EXPECT_LE(title->geometry().right(), menu->geometry().left());
        EXPECT_LE(menu->mapTo(t.w->window.get(), QPoint(menu->width(), 0)).x(), size.width());
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
