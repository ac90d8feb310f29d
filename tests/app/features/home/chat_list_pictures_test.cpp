/*
 * Draws the chat list, the archive page and the empty hidden list into PNG files and checks coarse
 * facts about the resulting images. Each test points NORVEL_PNG_DIR at one directory, builds a
 * fresh HomeListWindow for each combination, sets the theme before the view is created, and only
 * then shows, settles and renders. Pixels are compared within one image or between two images of
 * the same run, never with stored references. Coordinates therefore have to be in window space,
 * because renderPng draws the whole window.
 */
#include "app/features/home/archive_screen.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_list_view.h"
#include "app/features/home/home_list_window.h"
#include "app/features/home/open_chat.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"

#include <QDir>
#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// The dominant colour of a strip: where a row's background shows.
QRgb backgroundAt(const QImage& image, int x, int y) { return image.pixelColor(x, y).rgb(); }

// Every combination of language, brightness and width, drawn to build/home_pictures for a
// person to look at; each picture has the theme's page colour behind its rows, rows of 66 px
// with text in them, and the light and dark pictures differ.
TEST(ChatListPictures, TheMainListInEachLanguageBrightnessAndWidth) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("home_pictures"));
  // The path follows the working directory of the test process, and the variable stays set for
  // tests that run later in the same process.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(360, 800), QSize(480, 800), QSize(1280, 800)}) {
      // Index 0 is light and 1 is dark; both are filled before the comparison after the inner
      // loop.
      QImage pictures[2];
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // The archive is loaded page by page until loadChats gives false, before the list is
        // built, so the archive row asserted below has its chats from the start.
        HomeListWindow w;
        while (test::awaitTask(w.account->loadChats(chatListFromKey("archive"), 100))) w.settle(1);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        auto* home = new QWidget;
        home->setAutoFillBackground(true);
        auto* list = new ChatListView(*w.container, QStringLiteral("main"), true, home);
        Navigator* pane = nullptr;
        const bool wide = size.width() >= kWideLayoutWidth;
        if (wide) {
          // The wide layout gives the list the left 412 px and the pane the rest: 1280 - 412 = 868
          // px.
          list->setGeometry(0, 0, 412, size.height());
          pane = new Navigator(home);
          pane->setGeometry(412, 0, size.width() - 412, size.height());
          pane->setHome(new QLabel);
          // The builder returns an empty label, so opening a chat needs no real chat page. The
          // pane must be attached before openChat runs.
          chatPaneOf(*w.container).attach(pane, [] { return new QLabel; });
        } else {
          list->setGeometry(0, 0, size.width(), size.height());
        }
        w.show(home, size);
        if (wide) {
          // Row 0 is the archive row, so row 3 is the third chat; the wide pictures show the list
          // with a chat open.
          openChat(list, ChatId(list->model()->rowAt(3).id));
          w.settle();
        }
        // Only narrow names carry the width, as in chat_list_uz_light_narrow360. A second wide
        // size would get the same name as the first.
        const QString name = QStringLiteral("chat_list_%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow%1").arg(size.width()));
        const QImage image = renderPng(w.window.get(), size, name);
        // Detached before the assertions, because a failing ASSERT returns from the test at once
        // and would skip this.
        if (pane != nullptr) chatPaneOf(*w.container).detach(pane);
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(list->model()->hasArchiveRow());
        EXPECT_EQ(list->list()->visualRect(list->model()->index(1)).height(), ChatListView::kRowHeight);
        // The second row's title area holds text: some of its pixels are not the background.
        const QRect second = list->list()
                                 ->visualRect(list->model()->index(1))
                                 .translated(list->list()->viewport()->mapTo(w.window.get(), QPoint()));
        // Sampled 2 px inside the top right corner of the row, which must stay free of text and
        // badges for the count below to mean anything.
        const QRgb back = backgroundAt(image, second.right() - 2, second.top() + 2);
        int inked = 0;
        // Scans one line of 130 pixels, 22 px below the row's top. The comparison is exact, so the
        // soft edges of letters count as ink too.
        for (int x = second.left() + 70; x < second.left() + 200; ++x) {
          if (image.pixelColor(x, second.top() + 22).rgb() != back) ++inked;
        }
        EXPECT_GT(inked, 3) << name.toStdString();
        pictures[brightness == Brightness::Dark ? 1 : 0] = image;
      }
      // More than half of all pixels must differ, for example over 144000 of the 288000 at 360 x
      // 800.
      EXPECT_GT(differingPixels(pictures[0], pictures[1]), size.width() * size.height() / 2);
    }
  }
}

// Emoji in chats' names and in the previews of their last messages are in colour, next to the
// plain rows around them; light and dark, narrow and wide.
TEST(ChatListPictures, EmojiInNamesAndPreviewsAreInColour) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("home_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString heart = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F");
  for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
      const bool dark = brightness == Brightness::Dark;
      SCOPED_TRACE(::testing::Message() << size.width() << (dark ? " dark" : " light"));
      HomeListWindow w;
      const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
      w.scope->setTheme(theme);
      applyTheme(theme, w.window.get());
      ChatListView* list = w.showList(QStringLiteral("main"), false, size);
      // Two chats at the top: one with emoji in its name and its last message, one without.
      const std::int64_t emojiChat = list->model()->rowAt(4).id.value();
      // Both ids are read before the first update, since the updates reorder the rows and the same
      // indexes would then give other chats.
      const std::int64_t plainChat = list->model()->rowAt(5).id.value();
      const auto toTop = [&](std::int64_t chat, const QString& title, const QString& text, const char* order) {
        test::StandInAccounts::apply(*w.account, {{"@type", "updateChatTitle"}, {"chat_id", chat}, {"title", title.toStdString()}});
        test::StandInAccounts::apply(
            *w.account,
            {{"@type", "updateChatLastMessage"},
             {"chat_id", chat},
             {"last_message",
              si::message({.id = std::int64_t(900) << 20, .chatId = chat, .date = 1'900'000'000, .text = text.toStdString()})},
             {"positions",
              Json::array({{{"@type", "chatPosition"},
                            {"list", {{"@type", "chatListMain"}}},
                            {"order", order},
                            {"is_pinned", false},
                            {"source", nullptr}}})}});
      };
      // The higher order comes first, so the emoji chat lands directly above the plain one. Both
      // titles and texts begin alike, which leaves the emoji as the main difference between the
      // rows.
      toTop(emojiChat, QStringLiteral("Dilnoza ") + smile, QStringLiteral("Kelaman ") + heart + u' ' + smile,
            "9000000000000000001");
      toTop(plainChat, QStringLiteral("Dilnoza xx"), QStringLiteral("Kelaman xx xx"), "9000000000000000000");
      w.settle();
      const QImage image =
          renderPng(w.window.get(), size, QStringLiteral("chat_list_emoji_%1_%2").arg(dark ? "dark" : "light").arg(size.width()));
      ASSERT_FALSE(image.isNull());
      // The rows' texts, right of the avatars.
      const auto textArea = [&](std::int64_t chat) {
        const int row = list->model()->rowOf(chat);
        EXPECT_GE(row, 0);
        const QRect rect = list->list()->visualRect(list->model()->index(row));
        // Maps the row from viewport to window coordinates, then moves its left edge 72 px in to
        // leave out the avatar, whose colours could count as warm.
        return QRect(list->list()->viewport()->mapTo(w.window.get(), rect.topLeft()), rect.size()).adjusted(72, 0, 0, 0);
      };
      const int withEmoji = warmPixels(image, textArea(emojiChat));
      const int without = warmPixels(image, textArea(plainChat));
      // Subtracting the plain row's count cancels warm pixels that both rows share, such as those
      // of the theme.
      EXPECT_GT(withEmoji - without, 100) << withEmoji << " against " << without;
    }
  }
}

// The empty state, the archive page and the hidden list, once each brightness, in English.
TEST(ChatListPictures, TheArchivePageAndTheEmptyHiddenList) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("home_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    const QString tone = brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    HomeListWindow w;
    const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
    w.scope->setTheme(theme);
    w.scope->setStrings(Strings(QStringLiteral("en")));
    applyTheme(theme, w.window.get());
    auto* archive = w.show(new ArchiveScreen(*w.container), {480, 800});
    // Nothing loaded the archive beforehand here, so the page needs these turns to fetch its own
    // chats.
    w.settle(10);
    const QImage archived = renderPng(w.window.get(), {480, 800}, QStringLiteral("archive_en_") + tone);
    EXPECT_GT(archive->listView()->model()->chatCount(), 0);
    EXPECT_FALSE(archived.isNull());

    // Takes the place of the archive page in the same window, so the archive pointer is not used
    // after this; the image already taken is kept.
    auto* hidden = w.showList(QStringLiteral("hidden"));
    // No chat is hidden, but the list shows a spinner until the main list has been paged to its
    // end, hence the longer wait.
    w.settle(20);
    const QImage empty = renderPng(w.window.get(), {480, 800}, QStringLiteral("hidden_empty_en_") + tone);
    EXPECT_EQ(hidden->shown(), ChatListView::Shown::Empty);
    EXPECT_GT(differingPixels(archived, empty), 0);
  }
}

}  // namespace
}  // namespace norvel::testing
