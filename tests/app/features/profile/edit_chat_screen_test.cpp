#include "app/features/profile/edit_chat_screen.h"

#include "app/widgets/picked_photo.h"
#include "profile_window.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// Adds the owner's rights and default answers to ProfileWindow. The base is built first, so its
// account is there when this constructor applies the update.
struct EditWindow : ProfileWindow {
  EditWindow() {
    // The user owns the basic group, so the profile offers its editing.
    test::StandInAccounts::apply(
        *account, Json{{"@type", "updateBasicGroup"},
                       {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusCreator"))}});
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("setChatTitle").answer({{"@type", "ok"}});
    standIn.on("setChatDescription").answer({{"@type", "ok"}});
  }
  EditChatScreen* openEdit() { return push(new EditChatScreen(*container, navigator, ChatId(kGroupChat))); }
  static std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& r : test::StandInAccounts::standIn().requests(0)) {
      const std::string type = r.request.value("@type", "");
      if (type == "setChatTitle" || type == "setChatDescription") out.push_back(type);
    }
    return out;
  }
};

TEST(EditChatScreen, StartsFromTheChatsTitleAndTheGroupsDescription) {
  EditWindow w;
  EditChatScreen* page = w.openEdit();
  EXPECT_EQ(page->titleField()->text(), "Family");
  EXPECT_EQ(page->descriptionField()->toPlainText(), "Our family");
  EXPECT_TRUE(page->titleError()->isHidden());
}

// An unchanged title sends only the description; a changed one goes first, trimmed; both
// read the profile's details again and close the page.
TEST(EditChatScreen, SendsTheChangedTitleThenTheDescriptionAndCloses) {
  struct Case {
    const char* what;
    QString title;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"unchanged title", " Family ", {"setChatDescription"}},
      {"new title", "  Our family  ", {"setChatTitle", "setChatDescription"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The exact comparison with sent() relies on each window starting with an empty request log.
    EditWindow w;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    EditChatScreen* page = w.openEdit();
    // Opening the page may already have read the details, so the check after the save asks for
    // more reads than this.
    const std::size_t fetched = standIn.requests(0, "getBasicGroupFullInfo").size();
    page->titleField()->setText(c.title);
    page->descriptionField()->setPlainText("  Cousins too \n");
    page->saveButton()->click();
    w.settle();
    EXPECT_EQ(EditWindow::sent(), c.sent);
    if (c.sent.size() == 2) {
      EXPECT_EQ(standIn.lastRequest("setChatTitle")->request["title"], "Our family");
    }
    EXPECT_EQ(standIn.lastRequest("setChatDescription")->request["description"], "Cousins too");
    EXPECT_EQ(standIn.lastRequest("setChatDescription")->request["chat_id"], kGroupChat);
    EXPECT_NE(w.navigator->top(), page) << "closed after the save";
    EXPECT_GT(standIn.requests(0, "getBasicGroupFullInfo").size(), fetched) << "details read again";
  }
}

// Details that never came cannot wipe the group's description: without them and without
// typing, no description is sent.
TEST(EditChatScreen, FailedDetailsAndAnUntouchedDescriptionSendNoDescription) {
  EditWindow w;
  // Scripted before the page opens, because opening it is what asks for the details.
  test::StandInAccounts::standIn().on("getBasicGroupFullInfo").fail(500, "INTERNAL");
  EditChatScreen* page = w.openEdit();
  // An empty field here means that the description is unknown, not that the group has none.
  // Sending it would erase the real text.
  EXPECT_TRUE(page->descriptionField()->toPlainText().isEmpty());
  page->titleField()->setText("Kin");
  page->saveButton()->click();
  w.settle();
  EXPECT_EQ(EditWindow::sent(), std::vector<std::string>{"setChatTitle"});
}

TEST(EditChatScreen, TextTypedBeforeTheDetailsArriveIsKept) {
  EditWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Keeps the details unanswered so that the test can type before they arrive.
  standIn.on("getBasicGroupFullInfo").hold();
  EditChatScreen* page = w.openEdit();
  page->descriptionField()->setPlainText("typed first");
  const auto held = standIn.lastRequest("getBasicGroupFullInfo");
  ASSERT_TRUE(held.has_value());
  // The late answer carries "Our family", which must not replace what was typed.
  standIn.reply(*held, {{"@type", "basicGroupFullInfo"},
                        {"description", "Our family"},
                        {"creator_user_id", kMe},
                        {"members", Json::array()}});
  w.settle();
  EXPECT_EQ(page->descriptionField()->toPlainText(), "typed first");
  page->saveButton()->click();
  w.settle();
  EXPECT_EQ(standIn.lastRequest("setChatDescription")->request["description"], "typed first");
}

TEST(EditChatScreen, ABlankTitleIsRefusedBesideTheFieldAndSendsNothing) {
  EditWindow w;
  EditChatScreen* page = w.openEdit();
  // Three spaces trim to nothing, so the title counts as missing.
  page->titleField()->setText("   ");
  page->saveButton()->click();
  w.settle();
  EXPECT_TRUE(EditWindow::sent().empty());
  EXPECT_FALSE(page->titleError()->isHidden());
  EXPECT_EQ(page->titleError()->text(), w.t(u"field_required"));
  EXPECT_EQ(w.navigator->top(), page);
}

// A refused title stops the save before the description; the page stays open and can save again.
TEST(EditChatScreen, ARefusedTitleKeepsThePageOpenAndTheButtonEnabled) {
  EditWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Replaces the default success set by EditWindow. The description would still be accepted, so
  // its absence from sent() shows that the save stopped at the title.
  standIn.on("setChatTitle").fail(400, "CHAT_TITLE_NOT_MODIFIED");
  EditChatScreen* page = w.openEdit();
  page->titleField()->setText("Kin");
  page->saveButton()->click();
  w.settle();
  EXPECT_EQ(EditWindow::sent(), std::vector<std::string>{"setChatTitle"});
  EXPECT_EQ(w.navigator->top(), page);
  EXPECT_TRUE(page->saveButton()->isEnabled());
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

// While a save runs the check button is disabled; a page closed meanwhile does nothing more
// when the answer comes, and the request already sent still completes.
TEST(EditChatScreen, TheButtonWaitsForTheSaveAndAClosedPageIsLeftAlone) {
  EditWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // The title is left unchanged, so the description is the one request of this save, and holding
  // it keeps the save running.
  standIn.on("setChatDescription").hold();
  EditChatScreen* page = w.openEdit();
  // The page may be deleted once it is popped, and this pointer then turns null.
  QPointer<QWidget> shown(page);
  page->saveButton()->click();
  w.settle();
  EXPECT_FALSE(page->saveButton()->isEnabled());
  // QAbstractButton::click() does nothing on a disabled button, so no second request may appear.
  page->saveButton()->click();
  w.settle();
  EXPECT_EQ(standIn.requests(0, "setChatDescription").size(), 1u) << "one save at a time";
  w.navigator->maybePop();
  w.settle();
  const auto held = standIn.lastRequest("setChatDescription");
  ASSERT_TRUE(held.has_value());
  standIn.reply(*held, {{"@type", "ok"}});
  w.settle();
  // Either outcome is fine: the page is deleted, or it still exists but is no longer shown.
  EXPECT_TRUE(shown.isNull() || !isStillShown(shown));
  EXPECT_NE(w.navigator->top(), page);
}

TEST(PickedPhoto, RefusesWhatIsNoPictureBeforeAnythingIsSent) {
  QTemporaryDir dir;
  const QString good = dir.filePath("a.png");
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(good));
  // Named like a picture but filled with text, so the check has to look at the content and not at
  // the ending.
  const QString renamed = dir.filePath("b.png");
  QFile text(renamed);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture at all");
  // Closing writes the buffered text to disk before the check reads the file.
  text.close();
  // No value means no problem; otherwise the result is the key of the message.
  EXPECT_EQ(profilePhotoProblem(good), std::nullopt);
  EXPECT_EQ(profilePhotoProblem(renamed), QStringLiteral("profile_photo_unreadable"));
}

}  // namespace
}  // namespace norvel::testing
