/*
 * Renders the chat search, scheduled and marked message pages to image files, checking just enough
 * state that each picture shows what its name says. One round per language, size and brightness
 * builds its own window, feeds it a scripted history and walks through the pages in turn. The
 * rounds share nothing but the output folder. Within a round the order matters: marks and
 * scheduled messages are added, then cleared, and a handler is replaced for good, so each picture
 * depends on the steps before it.
 */
#include "app/features/chat/message_finder_window.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QListView>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The three pages in every language, brightness and width, with rows, empty and failed, drawn
// to build/message_finder_pictures for a person to look at: long names and two-line previews
// cut with an ellipsis, the send date in the language's own order, the star in the primary
// colour.
TEST(MessageFinderPictures, EachPageInEachLanguageBrightnessAndWidth) {
  // The folder lies under the working directory of the run. The variable is set before the first
  // renderPng call and stays set for the rest of the process.
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("message_finder_pictures"));
  QDir().mkpath(dir);
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(pictureName("", language, brightness, size).toStdString());
        // A window per round: marks left from an earlier one would be toggled off below, and the
        // failing handler would still answer.
        FinderWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        const std::int64_t group = w.pickChat("chatTypeBasicGroup");
        const std::int64_t person = w.privateChat(false).first;
        test::StandInAccounts::apply(
            *w.account, {{"@type", "updateChatTitle"},
                         {"chat_id", group},
                         {"title", "Samarqand viloyati bo'yicha yirik loyihalar va hamkorlik guruhi (rasmiy)"}});
        auto& list = w.history.messages[group];
        const std::string texts[] = {
            "Ertaga soat 10:00 da yig'ilish bo'ladi, hamma o'z hisobotini olib kelsin va taqdimotni oldindan yuborsin",
            "Yig'ilish xonasi o'zgardi: ikkinchi qavat",
            "Meeting notes are in the shared folder",
            "Встреча переносится на пятницу, прошу подтвердить участие до четверга, чтобы забронировать зал",
        };
        // Ids and dates rise together, an hour apart, so serverId(4) is the newest. The history is
        // filled before installHistory, as in the other finder tests.
        for (int i = 0; i < 4; ++i) {
          list.push_back(si::message({.id = serverId(i + 1),
                                      .chatId = group,
                                      .senderUserId = w.person(i),
                                      .date = localTime(10, 8, 0) + i * 3600,
                                      .text = texts[i]}));
        }
        w.installHistory();

        auto* search = w.pushPage(new ChatSearchScreen(*w.container, group), size);
        search->field()->setText(QStringLiteral("a"));
        // Setting the text only starts the typing pause; the request leaves when 350 ms have
        // passed, and settling lets the answer reach the list.
        w.advance(350);
        w.settle(2);
        ASSERT_FALSE(search->shownIds().empty());
        renderPng(w.window.get(), size, pictureName("search_results", language, brightness, size));
        // None of the four texts contains this string, so the search ends without a result.
        search->field()->setText(QStringLiteral("qwxz"));
        w.advance(350);
        w.settle(2);
        renderPng(w.window.get(), size, pictureName("search_nothing", language, brightness, size));
        Navigator::close(search);
        w.settle(2);

        // Built in local time, so the row reads 14:05 in whatever zone the test runs.
        const std::int64_t march14 = QDateTime(QDate(2026, 3, 14), QTime(14, 5)).toSecsSinceEpoch();
        w.schedule(person, serverId(1), "Tug'ilgan kuning bilan!\nSog'lik, baxt va omad tilayman.\nKo'p yasha!",
                   march14);
        // A send date of 0 stands for sending once the other side comes online.
        w.schedule(person, serverId(2), "Don't forget the tickets", 0);
        // Forty days on is 23 April, in another month than the first row.
        w.schedule(person, serverId(3), "Напоминание: оплатить интернет", march14 + 86400 * 40);
        auto* scheduled = w.pushPage(new ScheduledMessagesScreen(*w.container, person), size);
        ASSERT_EQ(scheduled->bodyState(), "list");
        renderPng(w.window.get(), size, pictureName("scheduled_list", language, brightness, size));
        Navigator::close(scheduled);
        // The closed page had loaded its list already; a new page asks again and gets none.
        w.scheduled.clear();
        auto* empty = w.pushPage(new ScheduledMessagesScreen(*w.container, person), size);
        ASSERT_EQ(empty->bodyState(), "empty");
        renderPng(w.window.get(), size, pictureName("scheduled_empty", language, brightness, size));
        Navigator::close(empty);
        // This answer stays for the rest of the round, so the error picture has to come after the
        // list and the empty one.
        w.td.standIn().handle("getChatScheduledMessages", [](int, const Json&) -> std::optional<Json> {
          return si::error(400, "CHANNEL_PRIVATE");
        });
        auto* failed = w.pushPage(new ScheduledMessagesScreen(*w.container, person), size);
        ASSERT_EQ(failed->bodyState(), "error");
        renderPng(w.window.get(), size, pictureName("scheduled_error", language, brightness, size));
        Navigator::close(failed);

        // The newest mark comes first, so the rows are group 1, group 4, then person 77, for which
        // no message was put in the history.
        w.marks().toggle(person, serverId(77));
        w.marks().toggle(group, serverId(4));
        w.marks().toggle(group, serverId(1));
        auto* marked = w.pushPage(new MarkedMessagesScreen(*w.container, std::nullopt), size);
        ASSERT_EQ(marked->model()->rowCount(), 3);
        const QImage shot = renderPng(w.window.get(), size, pictureName("marked_list", language, brightness, size));
        // The star of the first row is drawn in the primary colour.
        const QRect row = marked->list()->visualRect(marked->model()->index(0, 0));
        // starRect is in viewport coordinates, while the picture covers the whole window, so the
        // rectangle is shifted by the viewport's place in it.
        const QRect star = MarkedMessageDelegate::starRect(row).translated(
            marked->list()->viewport()->mapTo(w.window.get(), QPoint()));
        bool primary = false;
        for (int y = star.top(); y < star.bottom() && !primary; ++y) {
          for (int x = star.left(); x < star.right() && !primary; ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // Smoothing blends colours, so a channel may differ by up to 19: a primary red of 100
            // accepts 81 to 119. One matching pixel ends the scan.
            primary = std::abs(pixel.red() - theme.scheme.primary.red()) < 20 &&
                      std::abs(pixel.green() - theme.scheme.primary.green()) < 20 &&
                      std::abs(pixel.blue() - theme.scheme.primary.blue()) < 20;
          }
        }
        EXPECT_TRUE(primary);
        Navigator::close(marked);
        // Toggling a marked message unmarks it and changes the state, so the loop runs over a
        // copy.
        for (const auto& [chat, message] : std::vector<std::pair<std::int64_t, std::int64_t>>(w.marks().state())) {
          w.marks().toggle(chat, message);
        }
        auto* none = w.pushPage(new MarkedMessagesScreen(*w.container, group), size);
        EXPECT_FALSE(none->emptyText().isEmpty());
        renderPng(w.window.get(), size, pictureName("marked_empty", language, brightness, size));
        Navigator::close(none);
        w.settle(2);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
