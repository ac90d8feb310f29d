#include "app/features/calls/video_chat_messages.h"
#include "app/features/chat/sheet_row.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/state/calls/group_call_session.h"
#include "group_call_fixture.h"
#include "tdlib_ex/td_api.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QMenu>
#include <QToolButton>

namespace norvel::testing {
namespace {

using namespace calls_fixture;

// ---- the messages ----------------------------------------------------------------------------------

TEST(VideoChatMessages, MessagesThatArrivedStayReadableWhenMessagesAreOff) {
  SessionWindow w(Rights{});
  w.session->onMessage(textMessage(1, kSergey, "salom"));
  w.settle();
  auto& panel = *new VideoChatMessagesPanel(w.screen, w.session, w.screen);
  w.settle();
  EXPECT_EQ(panel.model()->rowCount(), 1);
  EXPECT_FALSE(panel.inputOffered());
  EXPECT_FALSE(panel.offLine()->isHidden());
  EXPECT_TRUE(panel.emptyLine()->isHidden());
  EXPECT_EQ(panel.offLine()->text(), ScreenWindow::t(u"video_chat_messages_off"));
}

TEST(VideoChatMessages, StarsAndThePriceHint) {
  EXPECT_TRUE(GroupCallMessageDelegate::starsOf(*textMessage(1, kSergey, "bepul")).isEmpty());
  EXPECT_EQ(GroupCallMessageDelegate::starsOf(*textMessage(2, kSergey, "pullik", 25)), QStringLiteral("25 ⭐"));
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
  QObject::connect(panel.model(), &QAbstractItemModel::modelReset, &panel, [&] { ++resets; });
  QObject::connect(panel.model(), &QAbstractItemModel::rowsInserted, &panel,
                   [&](const QModelIndex&, int first, int) { inserted.push_back(first); });
  w.session->onMessage(textMessage(2, kDilnoza, "ikki"));
  w.session->onMessage(textMessage(3, kSergey, "uch"));
  w.settle();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(panel.model()->rowCount(), 3);
  EXPECT_EQ(inserted.front(), 1);
  EXPECT_EQ(panel.model()->at(2)->messageId, 3);
}

// A long call: the newest messages are shown, with the newest in view; scrolled to the top the
// older ones come in above without moving what is shown; a deletion keeps as many rows.
TEST(VideoChatMessages, ALongCallShowsTheNewestAndBringsOlderOnesInAtTheTop) {
  constexpr int kShown = GroupCallMessagesModel::kFirstRows;
  SessionWindow w({.messagesAllowed = true, .send = true});
  for (int i = 1; i <= 1000; ++i) w.session->onMessage(textMessage(i, i % 2 == 0 ? kSergey : kDilnoza, "salom " + std::to_string(i)));
  auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
  w.settle();
  GroupCallMessagesModel& model = *panel->model();
  ASSERT_EQ(model.rowCount(), kShown);
  EXPECT_EQ(model.at(0)->messageId, 1000 - kShown + 1);
  EXPECT_EQ(model.at(kShown - 1)->messageId, 1000);
  QScrollBar* bar = panel->list()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest message in view";
  w.session->onMessage(textMessage(1001, kSergey, "yangi"));
  w.settle();
  EXPECT_EQ(model.rowCount(), kShown + 1);
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest message still in view";

  const std::int64_t topId = model.at(0)->messageId;
  bar->setValue(0);
  w.settle();
  ASSERT_EQ(model.rowCount(), 2 * kShown + 1);
  EXPECT_EQ(model.at(0)->messageId, topId - kShown);
  EXPECT_EQ(model.at(kShown)->messageId, topId);
  EXPECT_NEAR(panel->list()->visualRect(model.index(kShown)).top(), 0, 2) << "the row that was at the top stays there";
  EXPECT_TRUE(model.hasOlder());

  w.session->onMessagesDeleted({1000});
  w.settle();
  EXPECT_EQ(model.rowCount(), 2 * kShown + 1);
  EXPECT_EQ(model.at(2 * kShown)->messageId, 1001);
  EXPECT_EQ(model.at(2 * kShown - 1)->messageId, 999);
}

TEST(VideoChatMessages, SpacesAreNotSentAndAFailedSendKeepsTheText) {
  SessionWindow w({.messagesAllowed = true, .send = true}, kGroup,
               [](si::TdStandIn& standIn) { standIn.on("sendGroupCallMessage").fail(400, "GROUPCALL_FORBIDDEN"); });
  auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
  panel->field()->setText(QStringLiteral("   "));
  w.run(panel->send());
  EXPECT_EQ(w.sent("sendGroupCallMessage"), 0u);
  EXPECT_EQ(panel->field()->text(), QStringLiteral("   "));
  panel->field()->setText(QStringLiteral(" salom "));
  w.run(panel->send());
  ASSERT_EQ(w.sent("sendGroupCallMessage"), 1u);
  EXPECT_EQ(panel->field()->text(), QStringLiteral(" salom "));
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(VideoChatMessages, TheMessageSheetDeletesOneOrEverythingOfTheSender) {
  struct Case {
    const char* row;
    bool tick;
  };
  for (const Case& c : {Case{"delete", true}, Case{"delete_all_from_user", false}}) {
    SessionWindow w({.deleteAll = true}, kGroup, [](si::TdStandIn& standIn) {
      standIn.on("deleteGroupCallMessages").answer(si::ok());
      standIn.on("deleteGroupCallMessagesBySender").answer(si::ok());
    });
    auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
    w.run(panel->messageMenu(textMessage(8, kSergey, "spam")));
    ASSERT_NE(w.topModal(), nullptr) << c.row;
    if (c.tick) {
      auto* box = w.topModal()->findChild<QCheckBox*>(QStringLiteral("report_spam"));
      ASSERT_NE(box, nullptr);
      box->click();
      EXPECT_TRUE(box->isChecked());
    }
    w.tap(w.topModal()->findChild<SheetRow*>(QString::fromLatin1(c.row)));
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
  w.run(panel->messageMenu(textMessage(9, kSergey, "o'zimniki", 0, true)));
  ASSERT_NE(w.topModal(), nullptr);
  EXPECT_EQ(w.topModal()->findChild<SheetRow*>(QStringLiteral("delete_all_from_user")), nullptr);
}

}  // namespace
}  // namespace norvel::testing
