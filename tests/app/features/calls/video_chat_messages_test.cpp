#include "app/features/calls/video_chat_messages.h"

#include "app/features/contacts/contacts_screen.h"
#include "app/state/calls/group_call_session.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/widget_search.h"
#include "group_call_fixture.h"
#include "tdlib_ex/td_api.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

namespace norvel::testing {
namespace {

using namespace calls_fixture;

// ---- the messages ----------------------------------------------------------------------------------

TEST(VideoChatMessages, MessagesThatArrivedStayReadableWhenMessagesAreOff) {
  // Neither sending nor messages are allowed, yet the one message must stay: the panel then shows
  // the line for messages being off, not the one for an empty list.
  SessionWindow w(Rights{});
  w.session->onMessage(textMessage(1, kSergey, "salom"));
  w.settle();
  auto& panel = *new VideoChatMessagesPanel(w.screen, w.session, w.screen);
  w.settle();
  EXPECT_EQ(panel.model()->rowCount(), 1);
  EXPECT_FALSE(panel.inputOffered());
  // `isHidden()` tells whether the line itself was hidden, whatever the state of its parents.
  EXPECT_FALSE(panel.offLine()->isHidden());
  EXPECT_TRUE(panel.emptyLine()->isHidden());
  EXPECT_EQ(panel.offLine()->text(), ScreenWindow::t(u"video_chat_messages_off"));
}

TEST(VideoChatMessages, StarsAndThePriceHint) {
  // A message without stars gets an empty text rather than "0 ⭐"; one with 25 gets "25 ⭐".
  EXPECT_TRUE(GroupCallMessageList::starsOf(*textMessage(1, kSergey, "bepul")).isEmpty());
  EXPECT_EQ(GroupCallMessageList::starsOf(*textMessage(2, kSergey, "pullik", 25)), QStringLiteral("25 ⭐"));
  // The hint is the plain one at a price of 0; at 5 it names the cost, with the call's price put
  // in for "n".
  for (const std::int64_t price : {std::int64_t{0}, std::int64_t{5}}) {
    SessionWindow w({.messagesAllowed = true, .send = true, .price = price});
    auto& panel = *new VideoChatMessagesPanel(w.screen, w.session, w.screen);
    w.settle();
    ASSERT_TRUE(panel.inputOffered());
    EXPECT_EQ(panel.field()->placeholderText(),
              price == 0 ? ScreenWindow::t(u"message_hint")
                         : ScreenWindow::t(u"paid_messages_cost", {{QStringLiteral("n"), QStringLiteral("5")}}));
    EXPECT_EQ(panel.field()->maxLength(), VideoChatMessagesPanel::kMaxLength);
  }
}

TEST(VideoChatMessages, ArrivingMessagesAreAppendedNotRebuilt) {
  SessionWindow w({.messagesAllowed = true, .send = true});
  w.session->onMessage(textMessage(1, kSergey, "bir"));
  auto& panel = *new VideoChatMessagesPanel(w.screen, w.session, w.screen);
  w.settle();
  int resets = 0;
  std::vector<int> inserted;
  // Connected only after the panel has taken in the first message, so filling it at the start is
  // not counted.
  QObject::connect(panel.model(), &QAbstractItemModel::modelReset, &panel, [&] { ++resets; });
  QObject::connect(panel.model(), &QAbstractItemModel::rowsInserted, &panel,
                   [&](const QModelIndex&, int first, int) { inserted.push_back(first); });
  w.session->onMessage(textMessage(2, kDilnoza, "ikki"));
  w.session->onMessage(textMessage(3, kSergey, "uch"));
  w.settle();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(panel.model()->rowCount(), 3);
  // Row 0 holds message 1, so the first insertion must start at 1. Whether messages 2 and 3 come
  // in one insertion or two is left open.
  EXPECT_EQ(inserted.front(), 1);
  EXPECT_EQ(panel.model()->at(2)->messageId, 3);
}

// A long call: the newest messages are shown, with the newest in view; scrolled to the top the
// older ones come in above without moving what is shown; a deletion keeps as many rows.
TEST(VideoChatMessages, ALongCallShowsTheNewestAndBringsOlderOnesInAtTheTop) {
  constexpr int kShown = GroupCallMessagesModel::kFirstRows;
  SessionWindow w({.messagesAllowed = true, .send = true});
  // All of these arrive before the panel exists, so it has to choose which rows to begin with.
  for (int i = 1; i <= 1000; ++i)
    w.session->onMessage(textMessage(i, i % 2 == 0 ? kSergey : kDilnoza, "salom " + std::to_string(i)));
  auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
  w.settle();
  GroupCallMessagesModel& model = *panel->model();
  ASSERT_EQ(model.rowCount(), kShown);
  // Ids run with the rows: were `kShown` 100, the rows would be 901 to 1000.
  EXPECT_EQ(model.at(0)->messageId, 1000 - kShown + 1);
  EXPECT_EQ(model.at(kShown - 1)->messageId, 1000);
  QScrollBar* bar = panel->list()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest message in view";
  w.session->onMessage(textMessage(1001, kSergey, "yangi"));
  w.settle();
  // The new row is added without one being dropped at the top, so the count grows past the first
  // batch.
  EXPECT_EQ(model.rowCount(), kShown + 1);
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest message still in view";

  const std::int64_t topId = model.at(0)->messageId;
  // Reaching the top brings in another `kShown` rows: `kShown + 1` and `kShown` make `2 * kShown +
  // 1`. The row that was first moves to index `kShown`, and the list must scroll by the height of
  // the new ones to keep it in place.
  bar->setValue(0);
  w.settle();
  ASSERT_EQ(model.rowCount(), 2 * kShown + 1);
  EXPECT_EQ(model.at(0)->messageId, topId - kShown);
  EXPECT_EQ(model.at(kShown)->messageId, topId);
  EXPECT_NEAR(panel->list()->rowRect(kShown).top(), 0, 2) << "the row that was at the top stays there";
  // There are 1001 messages by now, so this holds only while `2 * kShown + 1` is below that, which
  // means a `kFirstRows` under 500.
  EXPECT_TRUE(model.hasOlder());

  // The count must not change, so an older message fills the gap at the top. At the end 1001 is
  // still last and 999 now comes right before it.
  w.session->onMessagesDeleted({1000});
  w.settle();
  EXPECT_EQ(model.rowCount(), 2 * kShown + 1);
  EXPECT_EQ(model.at(2 * kShown)->messageId, 1001);
  EXPECT_EQ(model.at(2 * kShown - 1)->messageId, 999);
}

// A few messages sit at the bottom, over the field; a right click opens the sheet of the row
// under the pointer, and nothing where no row is.
TEST(VideoChatMessages, AFewRowsSitAtTheBottomAndARightClickPicksTheRowUnderIt) {
  // `deleteAll` is needed for the sheet to open at all, since these messages are not deletable by
  // themselves.
  SessionWindow w({.deleteAll = true}, kGroup,
                  [](si::TdStandIn& standIn) { standIn.on("deleteGroupCallMessages").answer(si::ok()); });
  for (int i = 1; i <= 3; ++i) w.session->onMessage(textMessage(i, kSergey, "salom " + std::to_string(i)));
  auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
  w.settle();
  GroupCallMessageList* list = panel->list();
  const int bottom = list->viewport()->height();
  EXPECT_NEAR(list->rowRect(2).bottom(), bottom - 1, 1) << "the newest row ends at the bottom";
  EXPECT_GT(list->rowRect(0).top(), bottom / 2) << "the rows do not start at the top";
  // `QRect::bottom()` is the last pixel inside the row, so rows that touch differ by one; for the
  // same reason the newest row ends at `bottom - 1` above.
  EXPECT_EQ(list->rowRect(1).top(), list->rowRect(0).bottom() + 1);

  // Sends the event straight to the viewport, whose coordinates `rowRect()` uses too, so the
  // centre of a row can be passed as it is.
  auto rightClick = [&](QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &event);
    w.settle();
  };
  // Three rows take up less than the lower half of the list, so a point 5 px from the top lies
  // over none of them.
  rightClick(QPoint(20, 5));
  EXPECT_EQ(w.topModal(), nullptr) << "above the rows";
  rightClick(list->rowRect(1).center());
  ASSERT_NE(w.topModal(), nullptr);
  w.tap(widgetOfType<SheetRow>(w.topModal(), QStringLiteral("delete")));
  // Row 1 holds message 2, as rows count from 0 and ids from 1.
  EXPECT_EQ(w.last("deleteGroupCallMessages")["message_ids"], Json::array({2}));
}

// A message that arrives is measured alone, whatever is shown; the list follows it only while
// the newest row is in view; a narrower list wraps its rows anew.
TEST(VideoChatMessages, AnArrivingMessageIsMeasuredAloneAndFollowedOnlyFromTheBottom) {
  SessionWindow w({.messagesAllowed = true, .send = true});
  // No spaces, so wrapping this text has to break it inside the word.
  const std::string longText(300, 'a');
  for (int i = 1; i <= 300; ++i) w.session->onMessage(textMessage(i, kSergey, i == 300 ? longText : "salom"));
  auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
  w.settle();
  GroupCallMessageList* list = panel->list();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_EQ(bar->value(), bar->maximum());
  // Read after the first layout. One more measurement for one more message means that the heights
  // already known were kept and not worked out again.
  const std::uint64_t measured = list->measurements();
  w.session->onMessage(textMessage(301, kDilnoza, "yangi"));
  w.settle();
  EXPECT_EQ(list->measurements(), measured + 1);
  EXPECT_EQ(bar->value(), bar->maximum());
  const int last = panel->model()->rowCount() - 1;
  EXPECT_NEAR(list->rowRect(last).bottom(), list->viewport()->height() - 1, 1);

  // Away from the bottom the list must stay put, so the scroll value, a row in view and its place
  // are noted before the next message arrives.
  bar->setValue(bar->maximum() / 2);
  w.settle();
  const int value = bar->value();
  const int row = list->rowAt(QPoint(10, 10));
  const QRect shown = list->rowRect(row);
  w.session->onMessage(textMessage(302, kDilnoza, "yana"));
  w.settle();
  EXPECT_EQ(bar->value(), value) << "scrolled up: the view stays";
  EXPECT_EQ(list->rowRect(row), shown);
  EXPECT_LT(bar->value(), bar->maximum());

  // The last three rows are now 300, 301 and 302, which puts the long message third from the end.
  const int longRow = panel->model()->rowCount() - 3;
  ASSERT_EQ(panel->model()->at(longRow)->messageId, 300);
  const int wide = list->rowRect(longRow).height();
  w.window->resize(300, w.window->height());
  w.settle();
  EXPECT_GT(list->rowRect(longRow).height(), wide) << "the long message wraps onto more lines";
}

TEST(VideoChatMessages, SpacesAreNotSentAndAFailedSendKeepsTheText) {
  SessionWindow w({.messagesAllowed = true, .send = true}, kGroup,
                  [](si::TdStandIn& standIn) { standIn.on("sendGroupCallMessage").fail(400, "GROUPCALL_FORBIDDEN"); });
  auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
  // Spaces alone send nothing, and the field is not cleared either.
  panel->field()->setText(QStringLiteral("   "));
  w.run(panel->send());
  EXPECT_EQ(w.sent("sendGroupCallMessage"), 0u);
  EXPECT_EQ(panel->field()->text(), QStringLiteral("   "));
  panel->field()->setText(QStringLiteral(" salom "));
  w.run(panel->send());
  ASSERT_EQ(w.sent("sendGroupCallMessage"), 1u);
  // The refused text stays just as it was typed, spaces included, so it can be sent again, and a
  // toast tells of the failure.
  EXPECT_EQ(panel->field()->text(), QStringLiteral(" salom "));
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(VideoChatMessages, TheMessageSheetDeletesOneOrEverythingOfTheSender) {
  struct Case {
    const char* row;
    bool tick;
  };
  // The report box is ticked in one case and left alone in the other, so `report_spam` is seen as
  // true and as false, each with its own kind of request.
  for (const Case& c : {Case{"delete", true}, Case{"delete_all_from_user", false}}) {
    SessionWindow w({.deleteAll = true}, kGroup, [](si::TdStandIn& standIn) {
      standIn.on("deleteGroupCallMessages").answer(si::ok());
      standIn.on("deleteGroupCallMessagesBySender").answer(si::ok());
    });
    auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
    // The message goes straight to the menu and never passes through the session, so the id and
    // the sender in the requests must come from this object.
    w.run(panel->messageMenu(textMessage(8, kSergey, "spam")));
    ASSERT_NE(w.topModal(), nullptr) << c.row;
    if (c.tick) {
      auto* box = w.topModal()->findChild<QCheckBox*>(QStringLiteral("report_spam"));
      ASSERT_NE(box, nullptr);
      box->click();
      EXPECT_TRUE(box->isChecked());
    }
    w.tap(widgetOfType<SheetRow>(w.topModal(), QString::fromLatin1(c.row)));
    if (std::string(c.row) == "delete") {
      const Json sent = w.last("deleteGroupCallMessages");
      EXPECT_EQ(sent["group_call_id"], kCallId);
      EXPECT_EQ(sent["message_ids"], Json::array({8}));
      EXPECT_EQ(sent["report_spam"], true);
    } else {
      const Json sent = w.last("deleteGroupCallMessagesBySender");
      EXPECT_EQ(sent["sender_id"]["user_id"], kSergey);
      EXPECT_EQ(sent["report_spam"], false);
    }
  }
}

TEST(VideoChatMessages, NoSheetForAMessageNobodyMayDelete) {
  SessionWindow w(Rights{});
  auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
  w.run(panel->messageMenu(textMessage(8, kSergey, "salom")));
  EXPECT_EQ(w.topModal(), nullptr);
  // The last argument makes this one message deletable. The sheet opens for it, but without the
  // row that deletes everything of the sender, since the call does not give that right.
  w.run(panel->messageMenu(textMessage(9, kSergey, "o'zimniki", 0, true)));
  ASSERT_NE(w.topModal(), nullptr);
  EXPECT_EQ(widgetOfType<SheetRow>(w.topModal(), QStringLiteral("delete_all_from_user")), nullptr);
}

}  // namespace
}  // namespace norvel::testing
