#include "app/features/calls/video_chat_messages.h"
#include "app/features/chat/sheet_row.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/state/calls/group_call_session.h"
#include "calls_fixture.h"
#include "tdlib_ex/td_api.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QToolButton>

namespace norvel::testing {
namespace {

using namespace calls_fixture;

constexpr std::int64_t kCallId = 91;

struct Rights {
  bool owned = false;
  bool manage = false;
  bool toggleMessages = false;
  bool messagesAllowed = false;
  bool toggleMute = false;
  bool muteNew = false;
  bool send = false;
  bool deleteAll = false;
  std::int64_t recording = 0;
  std::int64_t price = 0;
};

std::shared_ptr<const td_api::GroupCall> groupCall(const Rights& r) {
  auto call = std::make_shared<td_api::GroupCall>();
  call->id = kCallId;
  call->title = "Oila suhbati";
  call->inviteLink = "https://t.me/call/abc";
  call->isOwned = r.owned;
  call->canBeManaged = r.manage;
  call->canToggleAreMessagesAllowed = r.toggleMessages;
  call->areMessagesAllowed = r.messagesAllowed;
  call->canToggleMuteNewParticipants = r.toggleMute;
  call->muteNewParticipants = r.muteNew;
  call->canSendMessages = r.send;
  call->canDeleteMessages = r.deleteAll;
  call->recordDuration = r.recording;
  call->paidMessageStarCount = r.price;
  return call;
}

std::shared_ptr<const td_api::GroupCallMessage> textMessage(std::int64_t id, std::int64_t sender, std::string text,
                                                            std::int64_t stars = 0, bool deletable = false) {
  auto message = std::make_shared<td_api::GroupCallMessage>();
  message->messageId = id;
  message->senderId = std::make_shared<td_api::MessageSenderUser>(sender);
  auto formatted = std::make_shared<td_api::FormattedText>();
  formatted->text = std::move(text);
  message->text = formatted;
  message->paidMessageStarCount = stars;
  message->canBeDeleted = deletable;
  return message;
}

// A page on a session of the stand-in account, not joined.
struct MenuWindow : ScreenWindow {
  explicit MenuWindow(Rights rights, std::int64_t chatId = kGroup, std::function<void(si::TdStandIn&)> script = {},
                      std::optional<std::vector<std::int64_t>> pick = std::nullopt)
      : ScreenWindow({.account = calls_fixture::account(),
                      .destinations =
                          [pick](DestinationTable& table) {
                            table.add(contacts_destination::pickMany,
                                      Destination{nullptr, std::nullopt,
                                                  [pick](DestinationRequest) { return picked(pick); }});
                          },
                      .script = std::move(script)}) {
    session = std::make_shared<calls::GroupCallSession>(*account, chatId, groupCall(rights), calls::CallMedia{});
    screen = push(new QWidget);
    settle();
  }
  ~MenuWindow() {
    window.reset();
    session->dispose();
  }
  std::shared_ptr<calls::GroupCallSession> session;
  QWidget* screen = nullptr;
};

// ---- the messages ----------------------------------------------------------------------------------

TEST(VideoChatMessages, MessagesThatArrivedStayReadableWhenMessagesAreOff) {
  MenuWindow w({});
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
    MenuWindow w({.messagesAllowed = true, .send = true, .price = price});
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
  MenuWindow w({.messagesAllowed = true, .send = true});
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

TEST(VideoChatMessages, SpacesAreNotSentAndAFailedSendKeepsTheText) {
  MenuWindow w({.messagesAllowed = true, .send = true}, kGroup,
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
    MenuWindow w({.deleteAll = true}, kGroup, [](si::TdStandIn& standIn) {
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
  MenuWindow w({});
  auto* panel = w.push(new VideoChatMessagesPanel(w.screen, w.session));
  w.run(panel->messageMenu(textMessage(8, kSergey, "salom")));
  EXPECT_EQ(w.topModal(), nullptr);
  w.run(panel->messageMenu(textMessage(9, kSergey, "o'zimniki", 0, true)));
  ASSERT_NE(w.topModal(), nullptr);
  EXPECT_EQ(w.topModal()->findChild<SheetRow*>(QStringLiteral("delete_all_from_user")), nullptr);
}

}  // namespace
}  // namespace norvel::testing
