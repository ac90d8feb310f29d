#include "app/features/chat/chat_window.h"
#include "app/features/composer/composer.h"
#include "app/features/composer/composer_input.h"
#include "app/features/composer/reference_bar.h"
#include "app/features/composer/schedule_time.h"
#include "app/features/composer/send_as_sheet.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

QString nameOf(const char* what, const char* language, Brightness brightness, QSize size) {
  return pictureName("composer", what, language, brightness == Brightness::Dark, size);
}

// The bottom of `child` in `composer`'s coordinates.
int bottomIn(const QWidget* child, const QWidget* composer) {
  // The point is one past the child's last pixel row, so two widgets of different heights compare
  // equal exactly when their lower edges line up. mapTo needs `composer` to be an ancestor of
  // `child`.
  return child->mapTo(composer, QPoint(0, child->height())).y();
}

// The composer in a group of the fixture, in each language, brightness and width, drawn to
// build/composer_pictures for a person to look at: empty, six lines and more, replying to a
// long name, editing, with a link preview, the options sheet, the send-as sheet, the sticker
// and GIF confirmations and both schedule steps. The field grows to six lines and no further,
// the buttons stay on its bottom line, the hint fits, the bars' texts keep clear of their
// close buttons.
TEST(ComposerPictures, EveryStateInEachLanguageBrightnessAndWidth) {
  // The folder hangs off the working directory, so the pictures land under build/ only when the
  // test is run from there.
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("composer_pictures"));
  // renderPng is passed a name and no folder. The variable belongs to the process and stays set
  // after this test.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // With an empty state name this identifies which of the twelve passes a failure belongs
        // to.
        SCOPED_TRACE(nameOf("", language, brightness, size).toStdString());
        ChatWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        auto* snacks = new SnackBarHost(w.window.get(), w.td.clock);
        w.scope->setSnackBarHost(snacks);
        const std::int64_t chat = w.pickChat("chatTypeSupergroup");
        const std::int64_t me = w.home.myId();
        const std::int64_t channel = w.pickChannel();
        w.fill(chat, 12);
        w.installHistory();
        // The chat gets its current sender before the screen opens; the send-as button is expected
        // to be visible from the first picture on.
        test::StandInAccounts::apply(*w.account, {{"@type", "updateChatMessageSender"},
                                                  {"chat_id", chat},
                                                  {"message_sender_id", si::messageSenderUser(me)}});
        ChatScreen* screen = w.openScreen(chat, size);
        Composer* composer = screen->composer();
        ASSERT_NE(composer, nullptr);
        auto shot = [&](const char* what) {
          // The action button's icon settled, as a person sees it.
          composer->actionButton()->finishSwitching();
          // An ASSERT inside a lambda returns from the lambda only: a button still switching costs
          // this picture and fails the test, but the pass goes on.
          ASSERT_FALSE(composer->actionButton()->switching());
          renderPng(w.window.get(), size, nameOf(what, language, brightness, size));
        };

        shot("empty");
        const QString hint = composer->input()->placeholderText();
        EXPECT_LT(QFontMetrics(composer->input()->font()).horizontalAdvance(hint),
                  composer->input()->viewport()->width());
        EXPECT_TRUE(composer->sendAsButton()->isVisible());
        EXPECT_TRUE(composer->attachButton()->isVisible());
        // Measured while the field is still empty, as the base for the six-line limit below.
        const int oneLine = composer->input()->height();

        QStringList lines;
        // Eight lines are two more than the field may show, so the height check fails if the limit
        // is lost.
        for (int i = 1; i <= 8; ++i) lines << QStringLiteral("line %1").arg(i);
        composer->setText(lines.join(QLatin1Char('\n')));
        w.settle(2);
        shot("eight_lines");
        const int lineHeight = QFontMetrics(composer->input()->font()).lineSpacing();
        // Six lines are the one-line height plus five line spacings, give or take 2 px for
        // rounding. With a one-line height of 40 and a spacing of 20, 138 to 142 passes, while
        // eight full lines would give 180.
        EXPECT_GE(composer->input()->height(), oneLine + 5 * lineHeight - 2);
        EXPECT_LE(composer->input()->height(), oneLine + 5 * lineHeight + 2) << "taller than six lines";
        EXPECT_EQ(bottomIn(composer->actionButton(), composer), bottomIn(composer->input(), composer))
            << "the send button left the field's last line";
        composer->setText(QString());

        Json longName =
            si::user({.id = me + 900, .firstName = "Bartholomew-Alexander", .lastName = "Konstantinopolsky-Vasquez"});
        // The user is made known before the message that names it as sender, so the bar has a long
        // name to show. The same id returns in the send-as list.
        test::StandInAccounts::apply(*w.account, si::updateUser(longName));
        // If the cast failed, null would be passed, the same value that ends the reply below.
        screen->setReplyTo(
            std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::toTdObject(si::message(
                {.id = serverId(3),
                 .chatId = chat,
                 .senderUserId = me + 900,
                 .text = "A long message that is quoted here and goes on and on and on and on beyond the edge"}))));
        w.settle(2);
        shot("reply");
        const ReferenceBar* bar = composer->referenceBar();
        EXPECT_LE(bar->textRect().right(), bar->closeButton()->geometry().left());
        screen->setReplyTo(nullptr);

        // back() needs a history that is not empty; the messages filled in before the screen
        // opened provide it.
        screen->setEditing(screen->history().messages().back());
        w.settle(2);
        shot("edit");
        EXPECT_EQ(composer->actionButton()->kind(), ActionButton::Kind::Check);
        EXPECT_FALSE(composer->sendAsButton()->isVisible());
        screen->setEditing(nullptr);
        w.settle(2);

        // Registered before the text is set, since the link in the text is what leads to the
        // request. Any URL gets this same answer.
        w.td.standIn().handle("getLinkPreview", [](int, const Json&) -> std::optional<Json> {
          return Json{
              {"@type", "linkPreview"},
              {"url", "https://example.org"},
              {"display_url", "example.org"},
              {"site_name", "Example"},
              {"title", "Example Domain: a page kept for documentation and tests"},
              {"description", si::formattedText("This domain is for use in illustrative examples in documents.")},
              {"author", ""},
              {"type", {{"@type", "linkPreviewTypeUnsupported"}}},
              {"has_large_media", false},
              {"show_large_media", false},
              {"show_media_above_description", false},
              {"skip_confirmation", false},
              {"show_above_text", false},
              {"instant_view_version", 0}};
        });
        composer->setText(QStringLiteral("look: https://example.org"));
        w.settle(16);
        ASSERT_TRUE(composer->previewCard()->isVisible());
        shot("preview");

        // spawn starts the sheet without waiting for its result, so it can be drawn while open. It
        // must be popped and settled before the next one, because later checks look at the
        // navigator's top.
        spawn(composer->sendOptions(), "options");
        w.settle(4);
        shot("options");
        w.navigator->maybePop();
        w.settle(4);

        // One of the three senders needs premium and one has the long name, so the rows differ in
        // what they must fit.
        w.td.standIn()
            .on("getChatAvailableMessageSenders")
            .answer({{"@type", "chatMessageSenders"},
                     {"senders", Json::array({{{"@type", "chatMessageSender"},
                                               {"sender", si::messageSenderUser(me)},
                                               {"needs_premium", false}},
                                              {{"@type", "chatMessageSender"},
                                               {"sender", si::messageSenderChat(channel)},
                                               {"needs_premium", true}},
                                              {{"@type", "chatMessageSender"},
                                               {"sender", si::messageSenderUser(me + 900)},
                                               {"needs_premium", false}}})}});
        spawn(composer->pickSender(), "send as");
        w.settle(4);
        shot("send_as");
        const QList<SendAsRow*> senders = widgetsOfType<SendAsRow>(w.navigator->top());
        // Without this, an empty list would skip the loop below and pass unnoticed.
        EXPECT_FALSE(senders.isEmpty()) << "the sheet shows its senders";
        for (auto* row : senders) {
          // The text keeps 16 px from the row's right edge, and the current sender's row gives up
          // 24 more. In a row 400 wide the text ends by 384, or by 360 when current.
          EXPECT_LE(row->textRect().right(), row->width() - 16 - (row->isCurrent() ? 24 : 0));
        }
        w.navigator->maybePop();
        w.settle(4);

        for (const char* kind : {"sticker", "gif"}) {
          spawn(Composer::confirmSend(composer, true, QString::fromLatin1(kind)), "confirm");
          w.settle(4);
          // The std::string makes this compare the characters; two plain char pointers would
          // compare addresses.
          shot(kind == std::string("sticker") ? "confirm_sticker" : "confirm_gif");
          auto* body = w.navigator->top()->findChild<QLabel*>(QStringLiteral("body"));
          ASSERT_NE(body, nullptr);
          EXPECT_TRUE(body->wordWrap());
          w.navigator->maybePop();
          w.settle(4);
        }

        spawn(pickScheduleTime(composer), "schedule");
        w.settle(4);
        shot("schedule_date");
        auto* calendar = w.window->findChild<QCalendarWidget*>(QString::fromLatin1(kScheduleCalendar));
        ASSERT_NE(calendar, nullptr);
        // The date has to be confirmed to reach the time step. The button is looked up from the
        // calendar's parent, which keeps the search within that step.
        calendar->parentWidget()->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
        w.settle(4);
        shot("schedule_time");
        // The time step is popped, not confirmed, so the pass ends without choosing a time.
        w.navigator->maybePop();
        w.settle(4);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
