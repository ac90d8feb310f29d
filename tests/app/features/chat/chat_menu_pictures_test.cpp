#include "app/features/chat/call_options.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_menu_actions.h"
#include "app/features/chat/chat_menu_window.h"
#include "app/features/chat/chat_slots.h"
#include "app/features/chat/history_import.h"
#include "app/features/chat/message_tools.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The window as a person sees it: the window, and over it the popup menu where it stands; drawn
// as renderPng draws a window (shown at `size`, its events run) and written once.
QImage shoot(MenuWindow& w, ChatScreen* screen, QSize size, const QString& name) {
  // Size, show and events come before the grab, so the layout has reached the asked size when the
  // pixels are taken.
  w.window->resize(size);
  w.window->show();
  spinEvents();
  QImage image = w.window->grab().toImage();
  // A popup is a top-level window of its own, so grabbing the main window leaves it out. Its
  // geometry is in global coordinates and has to be mapped into the window before it is painted
  // there.
  if (ChatMenu* menu = openChatMenu(screen)) {
    QPainter p(&image);
    p.drawPixmap(w.window->mapFromGlobal(menu->geometry().topLeft()), menu->grab());
    p.end();
  }
  // Quality 85 is zlib's fastest level, the one renderPng writes at: lossless all the same,
  // in a fraction of the default level's time.
  image.save(QString::fromUtf8(qgetenv("NORVEL_PNG_DIR")) + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG",
             85);
  return image;
}

// Every language, brightness and width of the chat menu of a person, a group and a channel,
// its sheets, the pickers, the call options, the import confirmation and the message tools'
// prompts and sheet, drawn to build/chat_menu_pictures for a person to look at. The menu stays
// inside the window and its delete entry is drawn in the error colour.
TEST(ChatMenuPictures, TheMenuItsSheetsAndTheToolsInEachLanguageBrightnessAndWidth) {
  // Resolved against the working directory, so the pictures land in the build folder only when the
  // test runs from there.
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("chat_menu_pictures"));
  // Saving an image does not create folders, so this one has to exist before the first picture;
  // mkpath also succeeds when it is already there.
  QDir().mkpath(dir);
  // shoot reads this variable for its target folder, so it is set before the first picture. It
  // belongs to the whole process and stays set after the test.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // One window for every case: each chat is opened anew in each language, brightness and width.
  MenuWindow w(
      {overrideRoute<routes::chat::Menu>(runChatMenu), overrideRoute<routes::chat::CallOptions>(runCallOptions)});
  // The pair is the chat's id and then the user's id: the first opens screens, the second names
  // senders and the person called.
  const auto [person, user] = w.privateChat(false);
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  const std::int64_t channel = w.pickChannel();
  // The private chat's messages come from its own user, those of the group and the channel from
  // another person. The private chat must not stay empty, because the first message of its history
  // is used further down.
  for (const std::int64_t chat : {person, group, channel}) w.fill(chat, 6, chat == person ? user : w.person(1));
  w.installHistory();
  test::StandInAccounts::apply(
      *w.account, si::updateUser(si::user(
                      {.id = user, .firstName = "Gulnoza", .lastName = "Karimova", .phoneNumber = "998901234567"})));
  // 3 languages, 2 sizes and 2 brightnesses make 12 passes; with 3 menus and 10 sheets or prompts
  // in each, 156 pictures are taken.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(pictureName("", language, brightness, size).toStdString());
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        // The person types again, as in a window of its own.
        test::StandInAccounts::apply(*w.account, {{"@type", "updateChatAction"},
                                                  {"chat_id", person},
                                                  {"topic_id", nullptr},
                                                  {"sender_id", si::messageSenderUser(user)},
                                                  {"action", {{"@type", "chatActionTyping"}}}});

        const std::pair<std::int64_t, const char*> menus[] = {
            {person, "menu_private"}, {group, "menu_group"}, {channel, "menu_channel"}};
        for (const auto& [chat, what] : menus) {
          ChatScreen* screen = w.openScreen(chat, size);
          // The result is kept in a variable until the iteration ends, so it outlives the menu's
          // closing and the settling after it.
          auto showing = showChatMenu(screen, screen->menuButton());
          w.settle(2);
          ChatMenu* menu = openChatMenu(screen);
          ASSERT_NE(menu, nullptr);
          // Menu position in window coordinates, used both for the bounds check and to find the
          // delete entry in the picture. At 480 by 800 the allowed pixels run from 0 to 479 across
          // and 0 to 799 down.
          const QRect inWindow(w.window->mapFromGlobal(menu->geometry().topLeft()), menu->size());
          EXPECT_TRUE(QRect(QPoint(), size).contains(inWindow)) << what;
          const QImage shot =
              shoot(w, screen, size, pictureName(QString::fromLatin1(what), language, brightness, size));
          // The delete entry's label carries the error colour.
          const QRect last = inWindow.adjusted(0, inWindow.height() - ChatMenu::kEntryHeight - 8, 0, 0);
          bool errorInk = false;
          // Widget coordinates index the image directly, which needs a device pixel ratio of 1.
          // One matching pixel ends both loops, and the first 50 columns are skipped so that ink
          // there cannot pass for the label.
          for (int y = last.top(); y < last.bottom() && !errorInk; ++y) {
            for (int x = last.left() + 50; x < last.right() && !errorInk; ++x) {
              const QColor pixel = shot.pixelColor(x, y);
              // Smoothed text edges blend with the background, so each channel may differ by up to
              // 23: for an error channel of 180, values from 157 to 203 match. All three channels
              // must match in the same pixel.
              errorInk = std::abs(pixel.red() - theme.error.red()) < 24 &&
                         std::abs(pixel.green() - theme.error.green()) < 24 &&
                         std::abs(pixel.blue() - theme.error.blue()) < 24;
            }
          }
          EXPECT_TRUE(errorInk) << what;
          menu->close();
          w.settle(2);
        }

        // The menu loop ended on the channel, so the private chat is opened again; the remaining
        // pictures of this pass all use this screen.
        ChatScreen* screen = w.openScreen(person, size);
        {
          auto running = onMenu(screen, QStringLiteral("mute"));
          w.settle(2);
          renderPng(w.window.get(), size, pictureName("mute_sheet", language, brightness, size));
          w.dismiss();
        }
        {
          auto running = onMenu(screen, QStringLiteral("clear"));
          w.settle(2);
          renderPng(w.window.get(), size, pictureName("clear_sheet", language, brightness, size));
          // A private chat offers two ways to clear, and this row leads on to the calendar; a
          // supergroup would skip the sheet.
          w.tap(QStringLiteral("clear_by_date"));
          if (auto* calendar = w.shown<QCalendarWidget>(QStringLiteral("date_calendar"))) {
            // The last day is read from the calendar's own limit instead of the system clock, so
            // both clicks fall on days it allows. Going back 2 days gives a range of 3, such as 8
            // to 10 March.
            const QDate today = calendar->maximumDate();
            const QDate from = today.addDays(-2);
            Q_EMIT calendar->clicked(from);
            Q_EMIT calendar->clicked(today);
          }
          w.settle(1);
          renderPng(w.window.get(), size, pictureName("range_picker", language, brightness, size));
          w.dismiss();
        }
        {
          auto running = onMenu(screen, QStringLiteral("date"));
          w.settle(2);
          renderPng(w.window.get(), size, pictureName("date_picker", language, brightness, size));
          w.dismiss();
        }
        {
          auto showing = showCallOptions(screen, w.account->users.value(user));
          w.settle(2);
          renderPng(w.window.get(), size, pictureName("call_options", language, brightness, size));
          w.dismiss();
        }
        {
          // The folder is deleted with this variable, so it is declared first in the block and
          // lasts until the import has been dismissed.
          QTemporaryDir folder;
          const QString path = folder.filePath(QStringLiteral("WhatsApp Chat.txt"));
          QFile file(path);
          ASSERT_TRUE(file.open(QIODevice::WriteOnly));
          file.write("12/03/2024, 10:00 - Ann: hi\n");
          // Closing flushes the buffered line to disk, so the import finds it when it reads the
          // file by path.
          file.close();
          // Replaces the file picker with one that answers at once with the file above. The path
          // is captured by value in the stored function, which stays installed after this block
          // until the next pass replaces it.
          w.scope->services().handoff.pickFiles = [path]() -> QCoro::Task<std::optional<QStringList>> {
            co_return QStringList{path};
          };
          // Both answers are registered before the import starts, since it needs them to reach the
          // confirmation.
          w.td.standIn().on("getMessageFileType").answer({{"@type", "messageFileTypeGroup"}, {"title", "Family"}});
          w.td.standIn()
              .on("getMessageImportConfirmationText")
              .answer({{"@type", "text"},
                       {"text", "Are you sure you want to import messages from Family into this chat?"}});
          auto importing = importChatHistory(screen, w.account, ChatId(person));
          w.settle(3);
          renderPng(w.window.get(), size, pictureName("import_confirm", language, brightness, size));
          w.dismiss();
        }
        const ChatHistory::MessagePtr message = screen->history().messages().front();
        {
          // A long source: the field wraps and scrolls.
          Json long_text =
              si::message({.id = serverId(50),
                           .chatId = person,
                           .senderUserId = user,
                           .text = std::string(40, 'x') + " " + "The quick brown fox jumps over the lazy dog. " +
                                   "The quick brown fox jumps over the lazy dog again and again, " +
                                   "until the prompt has to scroll to show all of it to the person."});
          // The message is decoded straight from JSON and handed over, without being added to the
          // chat's history. Its 40 letters without a space test a long word, the sentences after
          // it ordinary wrapping.
          auto quoting = pickReplyQuote(screen, w.account, decodeAs<td_api::Message>(long_text));
          w.settle(2);
          renderPng(w.window.get(), size, pictureName("quote_prompt", language, brightness, size));
          w.dismiss();
        }
        {
          auto editing = editFactCheck(screen, w.account, message);
          w.settle(2);
          renderPng(w.window.get(), size, pictureName("fact_check_prompt", language, brightness, size));
          w.dismiss();
        }
        {
          auto adding = addPollOption(screen, w.account, message);
          w.settle(2);
          renderPng(w.window.get(), size, pictureName("poll_option_prompt", language, brightness, size));
          w.dismiss();
        }
        {
          // A very long name for the user given as the option's author below, applied before the
          // sheet opens so that its row has a name likely to be cut.
          test::StandInAccounts::apply(*w.account,
                                       si::updateUser(si::user({.id = w.person(2),
                                                                .firstName = "Abdurakhmonbek Nurmuhammadovich",
                                                                .lastName = "Ibragimov-Sultonmurodov"})));
          w.td.standIn()
              .on("getPollOptionProperties")
              .answer({{"@type", "pollOptionProperties"},
                       {"can_be_deleted", true},
                       {"can_be_replied", false},
                       {"can_be_replied_in_another_chat", false},
                       {"can_get_link", false}});
          const Json option = {{"@type", "pollOption"},
                               {"id", "o1"},
                               {"text", si::formattedText("Tea with lemon and honey")},
                               {"media", nullptr},
                               {"voter_count", 3},
                               {"vote_percentage", 30},
                               {"recent_voter_ids", Json::array()},
                               {"is_chosen", false},
                               {"is_being_chosen", false},
                               {"author", {{"@type", "messageSenderUser"}, {"user_id", w.person(2)}}},
                               {"addition_date", 0}};
          auto showing = showPollOptionMenu(screen, w.account, message, decodeAs<td_api::PollOption>(option));
          w.settle(3);
          renderPng(w.window.get(), size, pictureName("poll_option_sheet", language, brightness, size));
          auto* addedBy = w.shown<SheetRow>(QStringLiteral("added_by"));
          ASSERT_NE(addedBy, nullptr);
          // On two booleans, less-or-equal reads as "implies": a row that wants 600 pixels, has
          // 400 and carries no tooltip gives 1 <= 0 and fails. A row that fits passes with or
          // without a tooltip.
          EXPECT_LE(addedBy->sizeHint().width() > addedBy->width(), !addedBy->toolTip().isEmpty())
              << "a cut name shows whole on hover";
          w.dismiss();
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
