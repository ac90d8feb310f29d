// Journeys of writing in a chat: sending a text, replying (by the menu and by a swipe), editing,
// deleting for everyone, reacting and taking the reaction back, scheduling a message, and two
// texts in a row with the chat searched for the first.

#include "journeys/journey_harness.h"

#include "app/l10n/strings.h"
#include "app/widgets/list_model_base.h"



#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTableView>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace norvel::journeys {
namespace {

// The text a sendMessage or editMessageText carried.
std::string textOf(const Json& request) {
  const Json& content = request.value("input_message_content", Json::object());
  return content.value("text", Json::object()).value("text", std::string());
}

// Opens the chat and sends `text`; the message once the world took it and the chat shows it
// sent (the tick). Each step fails the journey where it stops.
struct Chat {
  Journey& j;
  std::int64_t id;
  QString title;

  Chat(Journey& journey, std::int64_t chatId) : j(journey), id(chatId), title(journey.titleOf(chatId)) {}

  bool open() { return j.openChat(id); }

  std::optional<ShownMessage> sendAndSee(const QString& text) { return j.sendText(id, text); }
};

class SendText : public JourneyTest {};

// Typed and sent with Enter: the message shows the pending clock, then the tick; the field is
// empty again; the world received the text once; the chat stands first in the list.
TEST_P(SendText, TheMessageGoesOutTheFieldEmptiesAndTheChatLeadsTheList) {
  Journey& j = journey();
  // A chat well down the list, so its move to the top shows.
  const std::int64_t chatId = j.privateChats(6).back();
  Chat chat(j, chatId);
  ASSERT_FALSE(chat.title.isEmpty());
  ASSERT_NE(j.firstUnpinnedTitle(), chat.title) << "the chat does not lead the list before";
  ASSERT_TRUE(chat.open()) << j.shownTexts().join(" | ").toStdString();

  const QString text = QStringLiteral("Ertaga soat 10 da ko'rishamiz");
  QTextEdit* input = j.composerInput(chatId);
  ASSERT_NE(input, nullptr);
  j.click(input);
  j.type(input, text);
  EXPECT_EQ(input->toPlainText(), text);
  j.key(input, Qt::Key_Return);

  // The world answers after a while: until then the message waits with its clock.
  bool sawPending = false;
  ASSERT_TRUE(j.waitUntil([&] {
    const auto shown = j.shownMessage(chatId, text);
    if (shown && shown->status == FooterStatus::Pending) sawPending = true;
    return sawPending || (shown && shown->status && *shown->status != FooterStatus::Pending);
  })) << "the message never showed";
  EXPECT_TRUE(sawPending) << "the clock showed while the world had not answered";
  ASSERT_TRUE(j.sendText(chatId, text, true)) << "the message never showed its tick";
  EXPECT_TRUE(input->toPlainText().isEmpty());

  const std::vector<Json> sent = j.requests("sendMessage");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().value("chat_id", std::int64_t{0}), chatId);
  EXPECT_EQ(textOf(sent.back()), text.toStdString());
  // A failed send shown and retried by the user may come twice; a calm world takes it once.
  if (GetParam().seed == 0) {
    EXPECT_EQ(sent.size(), 1u);
  }

  // The list: beside the chat on a wide window, the home after going back on a narrow one.
  if (!j.wide() && !j.tap(QStringLiteral("back"))) j.key(j.root(), Qt::Key_Escape);
  ASSERT_TRUE(j.waitUntil([&] { return j.chatList() != nullptr && j.firstUnpinnedTitle() == chat.title; }))
      << "first in the list: " << j.firstUnpinnedTitle().toStdString();
}

NORVEL_JOURNEY(SendText);

class Reply : public JourneyTest {};

// "Reply" on a message's menu: the bar above the field names the message; the text sent
// replies to it, and the bubble shows the reply's header.
TEST_P(Reply, ByTheMenuRepliesToTheMessageChosen) {
  Journey& j = journey();
  Chat chat(j, j.privateChats(2).back());
  ASSERT_TRUE(chat.open());
  const QString first = QStringLiteral("Bozorga borasanmi?");
  const auto original = chat.sendAndSee(first);
  ASSERT_TRUE(original) << "the first message was not sent";

  ASSERT_NE(j.openMessageMenu(chat.id, first), nullptr) << "no menu";
  ASSERT_TRUE(j.tap(QStringLiteral("reply")));
  QWidget* bar = j.waitForName(QStringLiteral("reference_bar"));
  ASSERT_NE(bar, nullptr) << "no reply bar";

  const QString answer = QStringLiteral("Ha, soat beshda");
  const auto reply = chat.sendAndSee(answer);
  ASSERT_TRUE(reply);
  // A message sent again after a failure is the world's to answer with its reply kept (the
  // fixture world drops it on resendMessages for now): the header is looked at on a first send.
  if (j.requests("resendMessages").empty()) {
    EXPECT_TRUE(j.waitUntil([&] {
      const auto shown = j.shownMessage(chat.id, answer);
      return shown && shown->replyText == first;
    })) << "the reply's header shows " << j.shownMessage(chat.id, answer)->replyText.toStdString();
  }
  EXPECT_EQ(j.byName(QStringLiteral("reference_bar")), nullptr) << "the bar goes with the send";
  const Json request = j.requests("sendMessage").back();
  const Json& to = request.value("reply_to", Json::object());
  EXPECT_EQ(to.value("@type", std::string()), "inputMessageReplyToMessage");
  EXPECT_EQ(to.value("message_id", std::int64_t{0}), original->id);
}

// A swipe to the left on a message replies to it; a quote chosen for that message before and
// dropped with the bar's close button goes with it, and is never sent unseen.
TEST_P(Reply, ByASwipeCarriesNoQuoteItDoesNotShow) {
  Journey& j = journey();
  Chat chat(j, j.privateChats(3).back());
  ASSERT_TRUE(chat.open());
  const QString first = QStringLiteral("Kitobni olib kelaman, ertaga beraman");
  const auto original = chat.sendAndSee(first);
  ASSERT_TRUE(original);

  // A quote of the message, then the reply given up.
  ASSERT_NE(j.openMessageMenu(chat.id, first), nullptr);
  ASSERT_TRUE(j.tap(QStringLiteral("quote")));
  QWidget* field = j.waitForName(QStringLiteral("field"));
  ASSERT_NE(field, nullptr) << "no quote field";
  auto* edit = qobject_cast<QPlainTextEdit*>(field);
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  j.type(edit, QStringLiteral("ertaga beraman"));
  ASSERT_TRUE(j.tap(en().t(u"ok")));
  QWidget* bar = j.waitForName(QStringLiteral("reference_bar"));
  ASSERT_NE(bar, nullptr) << "no reply bar after the quote";
  ASSERT_TRUE(j.waitUntil([&] {
    QWidget* shown = j.byName(QStringLiteral("reference_bar"));
    QWidget* close = shown != nullptr ? shown->findChild<QWidget*>(QStringLiteral("close")) : nullptr;
    if (close != nullptr && close->isVisible()) j.click(close);
    return j.byName(QStringLiteral("reference_bar")) == nullptr;
  })) << "the bar did not close";

  // The swipe.
  ASSERT_TRUE(j.swipeToReply(chat.id, first));
  ASSERT_NE(j.waitForName(QStringLiteral("reference_bar")), nullptr) << "the swipe started no reply";
  const QString answer = QStringLiteral("Rahmat!");
  ASSERT_TRUE(chat.sendAndSee(answer));
  const Json request = j.requests("sendMessage").back();
  const Json& to = request.value("reply_to", Json::object());
  EXPECT_EQ(to.value("message_id", std::int64_t{0}), original->id);
  EXPECT_TRUE(to.value("quote", Json()).is_null()) << "a quote the bar never showed: " << to.dump();
}

NORVEL_JOURNEY(Reply);

class EditMessage : public JourneyTest {};

// "Edit" on an own message: the field holds its text; the new text replaces it in the bubble,
// which says "edited"; the world received the edit.
TEST_P(EditMessage, TheBubbleShowsTheNewTextAndEdited) {
  Journey& j = journey();
  Chat chat(j, j.privateChats(4).back());
  ASSERT_TRUE(chat.open());
  const QString before = QStringLiteral("Uchrashuv soat 3 da");
  const auto sent = chat.sendAndSee(before);
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->edited);

  QTextEdit* input = j.composerInput(chat.id);
  const QString after = QStringLiteral("Uchrashuv soat 4 da");
  int tries = 0;
  ASSERT_TRUE(j.retrying(
      [&] {
        if (tries++ > 0) {
          // The edit that failed is still there to send again, never lost.
          EXPECT_EQ(input->toPlainText(), after) << "the edited text was lost";
          if (input->toPlainText() == after) {
            j.key(input, Qt::Key_Return);
            return;
          }
        }
        ASSERT_NE(j.openMessageMenu(chat.id, before), nullptr);
        ASSERT_TRUE(j.tap(QStringLiteral("edit")));
        ASSERT_TRUE(j.waitUntil([&] { return input->toPlainText() == before; })) << input->toPlainText().toStdString();
        j.key(input, Qt::Key_A, Qt::ControlModifier);
        j.type(input, after);
        j.key(input, Qt::Key_Return);
      },
      [&] {
        const auto shown = j.shownMessage(chat.id, after);
        return shown && shown->edited;
      }))
      << "no edited bubble; notices: " << j.notices().join(" / ").toStdString();
  EXPECT_FALSE(j.shownMessage(chat.id, before)) << "the old text is gone";
  EXPECT_EQ(j.shownMessage(chat.id, after)->id, sent->id);
  const std::vector<Json> edits = j.requests("editMessageText");
  ASSERT_FALSE(edits.empty());
  EXPECT_EQ(edits.back().value("message_id", std::int64_t{0}), sent->id);
  EXPECT_EQ(textOf(edits.back()), after.toStdString());
  EXPECT_TRUE(input->toPlainText().isEmpty());
}

NORVEL_JOURNEY(EditMessage);

class DeleteMessage : public JourneyTest {};

// "Delete" on an own message, with the box "also for the other side" ticked: the row goes and
// the world received a deletion for everyone.
TEST_P(DeleteMessage, ForEveryoneTakesItFromTheChat) {
  Journey& j = journey();
  Chat chat(j, j.privateChats(5).back());
  ASSERT_TRUE(chat.open());
  const QString text = QStringLiteral("Bu xabar xato ketdi");
  const auto sent = chat.sendAndSee(text);
  ASSERT_TRUE(sent) << chat.title.toStdString() << ": " << j.lastRequestTypes() << " | "
                    << j.shownTexts().join(" | ").toStdString();

  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_NE(j.openMessageMenu(chat.id, text), nullptr);
        ASSERT_TRUE(j.tap(QStringLiteral("delete:destructive")));
        auto* box = qobject_cast<QCheckBox*>(j.waitForName(QStringLiteral("delete_for_all")));
        ASSERT_NE(box, nullptr) << j.shownTexts().join(" | ").toStdString();
        EXPECT_FALSE(box->isChecked());
        j.click(box);
        EXPECT_TRUE(box->isChecked());
        ASSERT_TRUE(j.tap(QStringLiteral("confirm")));
      },
      [&] { return !j.shownMessage(chat.id, text); }))
      << "the message stays; notices: " << j.notices().join(" / ").toStdString();
  const std::vector<Json> deletions = j.requests("deleteMessages");
  ASSERT_FALSE(deletions.empty());
  EXPECT_EQ(deletions.back().value("message_ids", Json::array()), Json::array({sent->id}));
  EXPECT_TRUE(deletions.back().value("revoke", false));
}

NORVEL_JOURNEY(DeleteMessage);

class React : public JourneyTest {};

// A reaction from the message menu's row: the chip shows it as the user's; a tap on the chip
// takes it back.
TEST_P(React, AndTakeTheReactionBack) {
  Journey& j = journey();
  Chat chat(j, j.privateChats(1).back());
  ASSERT_TRUE(chat.open());
  const QString text = QStringLiteral("Tabriklayman!");
  ASSERT_TRUE(chat.sendAndSee(text));

  QString emoji;
  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_NE(j.openMessageMenu(chat.id, text), nullptr);
        QWidget* row = j.waitForName(QStringLiteral("reaction_row"));
        ASSERT_NE(row, nullptr) << "no reactions offered";
        QWidget* first = nullptr;
        for (QWidget* button : row->findChildren<QWidget*>()) {
          if (!button->accessibleName().isEmpty() && button->isVisible()) {
            first = button;
            break;
          }
        }
        ASSERT_NE(first, nullptr);
        emoji = first->accessibleName();
        j.click(first);
      },
      [&] {
        const auto shown = j.shownMessage(chat.id, text);
        return shown && !shown->reactions.empty() && shown->reactions.front().chosen &&
               shown->reactions.front().emoji == emoji;
      }))
      << "no chosen chip of " << emoji.toStdString();
  const std::vector<Json> added = j.requests("addMessageReaction");
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(added.back()["reaction_type"].value("emoji", std::string()), emoji.toStdString());

  // The chip, tapped.
  ASSERT_TRUE(j.retrying(
      [&] {
        const auto shown = j.shownMessage(chat.id, text);
        ASSERT_TRUE(shown && !shown->reactions.empty());
        QListView* list = j.messageList(chat.id);
        const QRect rect = j.rowRect(chat.id, shown->row);
        j.click(list->viewport(), rect.topLeft() + shown->reactions.front().rect.center().toPoint());
      },
      [&] {
        const auto now = j.shownMessage(chat.id, text);
        return now && now->reactions.empty();
      }))
      << "the reaction stays; asked: " << j.lastRequestTypes();
  const std::vector<Json> removed = j.requests("removeMessageReaction");
  ASSERT_FALSE(removed.empty());
  EXPECT_EQ(removed.back()["reaction_type"].value("emoji", std::string()), emoji.toStdString());
}

NORVEL_JOURNEY(React);

class ScheduleMessage : public JourneyTest {};

// A text typed, the send button's options (a right click), "schedule", tomorrow and the time
// offered: the world received the text to send at that date, the field is empty, and the notice
// says it is scheduled.
TEST_P(ScheduleMessage, ForTomorrow) {
  Journey& j = journey();
  Chat chat(j, j.privateChats(2).front());
  ASSERT_TRUE(chat.open());
  const QString text = QStringLiteral("Tug'ilgan kuning bilan!");
  QTextEdit* input = j.composerInput(chat.id);
  j.click(input);
  if (!input->toPlainText().isEmpty()) j.key(input, Qt::Key_A, Qt::ControlModifier);
  j.type(input, text);

  const auto scheduled = [&] {
    for (const Json& asked : j.requests("sendMessage")) {
      const Json& options = asked.value("options", Json());
      if (textOf(asked) == text.toStdString() && options.is_object() &&
          options.value("scheduling_state", Json()).value("@type", std::string()) == "messageSchedulingStateSendAtDate")
        return true;
    }
    return false;
  };
  const qint64 tomorrow = QDateTime::currentDateTime().addDays(1).date().startOfDay().toSecsSinceEpoch();
  ASSERT_TRUE(j.retrying(
      [&] {
        // The text stays in the field until it is scheduled.
        ASSERT_EQ(input->toPlainText(), text) << "the text was lost";
        QWidget* send = j.byName(QStringLiteral("composer_action"));
        ASSERT_NE(send, nullptr);
        j.rightClick(send, send->rect().center());
        ASSERT_NE(j.waitForName(QStringLiteral("send_scheduled")), nullptr) << j.shownTexts().join(" | ").toStdString();
        ASSERT_TRUE(j.tap(QStringLiteral("send_scheduled")));
        QWidget* calendar = j.waitForName(QStringLiteral("schedule_calendar"));
        ASSERT_NE(calendar, nullptr);
        QWidget* days = calendar->findChild<QTableView*>();
        ASSERT_NE(days, nullptr);
        days->setFocus(Qt::MouseFocusReason);
        j.key(days, Qt::Key_Right);
        ASSERT_TRUE(j.tap(QStringLiteral("confirm")));
        ASSERT_NE(j.waitForName(QStringLiteral("schedule_clock")), nullptr);
        ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("schedule_calendar")) == nullptr; }));
        ASSERT_TRUE(j.tap(QStringLiteral("confirm")));
      },
      [&] { return scheduled() && input->toPlainText().isEmpty(); }))
      << "asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  Json request;
  for (const Json& asked : j.requests("sendMessage")) request = asked;
  const std::int64_t at = request["options"]["scheduling_state"].value("send_date", std::int64_t{0});
  EXPECT_GE(at, tomorrow) << "not tomorrow";
  EXPECT_LT(at, tomorrow + 86'400) << "not tomorrow";
  EXPECT_TRUE(j.waitUntil([&] { return j.notices().contains(en().t(u"message_scheduled")); }))
      << j.notices().join(" / ").toStdString();
  // The message waits in the chat's scheduled list: the history shows it neither while it is
  // being scheduled nor once the world has taken it.
  EXPECT_FALSE(j.waitUntil([&] { return j.shownMessage(chat.id, text).has_value(); }, 2000))
      << "the scheduled message shows in the history";
}

NORVEL_JOURNEY(ScheduleMessage);

class SendTwoTexts : public JourneyTest {};

// Two texts sent one right after the other (each sent with its sound), then the chat's search
// from its menu: the first text is found, and choosing it closes the search on the chat with
// that message in view.
TEST_P(SendTwoTexts, ThenSearchTheChatForTheFirstAndJumpToIt) {
  Journey& j = journey();
  Chat chat(j, j.privateChats(3).back());
  ASSERT_TRUE(chat.open());
  const QString first = QStringLiteral("Kitobni ertaga olib kel");
  const QString second = QStringLiteral("Soat sakkizda kutaman");
  // The second goes as soon as the program took the first (the field empties), before the first
  // is sent; a first refused outright stays in the field and is sent again from there.
  j.send(chat.id, first);
  QTextEdit* input = j.composerInput(chat.id);
  ASSERT_NE(input, nullptr);
  if (!j.waitUntil([&] { return input->toPlainText().isEmpty(); })) {
    ASSERT_TRUE(j.sendText(chat.id, first, true)) << "the first text was not sent";
  }
  const auto sentSecond = chat.sendAndSee(second);
  ASSERT_TRUE(sentSecond) << "the second text was not sent";
  const auto sentFirst = j.sendText(chat.id, first, true);
  ASSERT_TRUE(sentFirst) << "the first text was not sent";
  j.settle();

  QWidget* searchPage = nullptr;
  ASSERT_TRUE(j.retrying(
      [&] {
        QWidget* menu = j.byName(QStringLiteral("chat_menu"));
        ASSERT_NE(menu, nullptr);
        j.click(menu);
        QWidget* popup = j.waitForName(QStringLiteral("chat_menu_popup"));
        ASSERT_NE(popup, nullptr) << "no chat menu";
        QWidget* entry = popup->findChild<QWidget*>(QStringLiteral("search"));
        ASSERT_NE(entry, nullptr) << j.shownTexts(popup).join(" | ").toStdString();
        j.click(entry);
      },
      [&] { return (searchPage = j.byName(QStringLiteral("chat_search"))) != nullptr; }))
      << "the chat's search did not open";
  auto* field = qobject_cast<QLineEdit*>(j.waitForName(QStringLiteral("chat_search_field")));
  ASSERT_NE(field, nullptr);
  j.click(field);
  j.type(field, QStringLiteral("kitobni"));

  // The list shows once it has rows.
  auto* results = searchPage->findChild<QListView*>(QStringLiteral("chat_search_results"));
  ASSERT_NE(results, nullptr);
  const auto rowOfFirst = [&] {
    for (int row = 0; row < results->model()->rowCount(); ++row) {
      if (results->model()->index(row, 0).data(ListModelBase::IdRole).toLongLong() == sentFirst->id) return row;
    }
    return -1;
  };
  const auto asked = [&] {
    for (const Json& request : j.requests("searchChatMessages")) {
      if (request.value("chat_id", std::int64_t{0}) == chat.id &&
          QString::fromStdString(request.value("query", std::string())).compare("kitobni", Qt::CaseInsensitive) == 0)
        return true;
    }
    return false;
  };
  // A failed search says so and is asked again with Enter, as a person does.
  ASSERT_TRUE(j.retrying([&] { j.key(field, Qt::Key_Return); }, [&] { return asked() && rowOfFirst() >= 0; }))
      << "found: " << results->model()->rowCount() << "; asked: " << j.lastRequestTypes()
      << "; shown: " << j.shownTexts(searchPage).join(" | ").toStdString();
  for (int row = 0; row < results->model()->rowCount(); ++row) {
    EXPECT_NE(results->model()->index(row, 0).data(ListModelBase::IdRole).toLongLong(), sentSecond->id)
        << "the second text does not match";
  }

  const QModelIndex found = results->model()->index(rowOfFirst(), 0);
  results->scrollTo(found);
  j.settle(1);
  j.click(results->viewport(), results->visualRect(found).center());
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("chat_search")) == nullptr; })) << "the search stayed";
  QListView* list = j.messageList(chat.id);
  ASSERT_NE(list, nullptr) << "not back in the chat";
  EXPECT_TRUE(j.waitUntil([&] {
    const auto shown = j.shownMessage(chat.id, first);
    return shown && list->viewport()->rect().intersects(list->visualRect(list->model()->index(shown->row, 0)));
  })) << "the first text is not in view";
  EXPECT_EQ(input->toPlainText(), QString()) << "the field keeps nothing";
}

NORVEL_JOURNEY(SendTwoTexts);

}  // namespace
}  // namespace norvel::journeys
