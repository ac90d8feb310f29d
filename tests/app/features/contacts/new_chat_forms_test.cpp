#include "app/features/contacts/new_chat_forms.h"

#include "app/core/async/task_helpers.h"
#include "app/core/network_links.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_list_window.h"
#include "app/features/home/open_chat.h"
#include "app/routes/contacts.h"
#include "app/routes/home.h"
#include "app/widgets/avatar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "support/render_png.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// The request types that sent() keeps. Requests of other types, such as those a newly opened chat
// page may make, are dropped, so a form that starts sending a new type needs it added here before
// a test can see it.
const std::set<std::string> kFormTypes{
    "createNewBasicGroupChat",      "createNewSupergroupChat", "setChatPhoto",     "setSupergroupUsername",
    "checkCreatedPublicChatsLimit", "getCreatedPublicChats",   "checkChatUsername"};

constexpr std::int64_t kNewGroup = 880001;
constexpr std::int64_t kNewChannel = 880002;
// A supergroup has an id of its own beside its chat id: the photo request names the chat 880002,
// the link request names the supergroup 9900. Different values make a mix-up of the two show in
// the tests.
constexpr std::int64_t kNewSupergroupId = 9900;

// The fixture account in a window whose home page stands for the shell; the forms are pushed
// on the root navigator above a stand-in contacts page. Creation requests are answered as
// TDLib does: the new chat's updateNewChat first, then the answer.
struct FormWindow {
  // Declared first, so it is destroyed after the other members, and it is still whole while the
  // destructor's body uses its container.
  HomeListWindow w;
  SnackBarHost* snacks = nullptr;
  QWidget* home = nullptr;
  std::size_t sentBefore = 0;
  QString picked;  // what the image picker yields ("" for nothing)
  // Makes the creation handler step aside. It needs a hold() rule for createNewBasicGroupChat next
  // to it, since the handler then leaves the request to the rules.
  bool holdCreation = false;

  explicit FormWindow(QSize size = {480, 800}) {
    // The handler captures this, as the image picker below does, so a FormWindow must stay at one
    // address for its whole life. A plain rule would not do here, because the answer carries just
    // the chat's id and the chat itself has to arrive as an update before it.
    w.td.standIn().handle("createNewBasicGroupChat", [this](int client, const Json&) -> std::optional<Json> {
      if (holdCreation) return std::nullopt;  // to the rules, which hold it
      si::TdStandIn::instance().push(
          client, si::updateNewChat(si::chat({.id = kNewGroup, .type = si::chatTypeBasicGroup(77), .title = "G"})));
      return Json{
          {"@type", "createdBasicGroupChat"},
          {"chat_id", kNewGroup},
          {"failed_to_add_members", {{"@type", "failedToAddMembers"}, {"failed_to_add_members", Json::array()}}}};
    });
    // Here the answer is the chat itself, and its type holds the supergroup id that the later link
    // request needs.
    w.td.standIn()
        .on("createNewSupergroupChat")
        .answer(si::chat({.id = kNewChannel, .type = si::chatTypeSupergroup(kNewSupergroupId, true), .title = "C"}));
    // The later steps succeed by default. A test that wants a failure sets another rule for the
    // same type, which takes the place of this one.
    for (const char* type : {"setChatPhoto", "setSupergroupUsername", "checkCreatedPublicChatsLimit"}) {
      w.td.standIn().on(type).answer(si::ok());
    }
    w.td.standIn().on("checkChatUsername").answer({{"@type", "checkChatUsernameResultOk"}});
    snacks = new SnackBarHost(w.window.get(), w.td.clock);
    w.scope->setSnackBarHost(snacks);
    // Stands in for the system's image dialog. The path is read when the picker is opened, not
    // when this is installed, so a test can change it between picks; an empty path gives nullopt,
    // the answer for nothing chosen.
    w.scope->services().pickImage = [this](int, int) -> QCoro::Task<std::optional<QString>> {
      const QString path = picked;
      if (path.isEmpty()) co_return std::nullopt;
      co_return path;
    };
    home = new QWidget;
    home->setObjectName(QStringLiteral("home_page"));
    w.show(home, size);
  }
  // Runs before the members are destroyed, so the pane is taken off the container's chat pane
  // while both the container and the pane's parent widget still exist.
  ~FormWindow() { chatPaneOf(*w.container).detach(pane); }
  void apply(const Json& update) {
    test::StandInAccounts::apply(*w.account, update);
    w.settle();
  }

  // Puts a contacts page and then the form on the root navigator, so a finished form has two pages
  // to leave behind. It returns the form with its own type, which lets a test reach fields that
  // just one of the forms has.
  template <typename Form>
  Form* push(Form* form) {
    auto* contacts = new QWidget;
    contacts->setObjectName(QStringLiteral("contacts_page"));
    spawn(w.navigator->push(contacts), "contacts");
    spawn(w.navigator->push(form), "form");
    w.settle();
    // Taken after settling, so requests made while the pages open are left out, and so is what
    // earlier forms in the same test sent.
    sentBefore = w.td.standIn().requests().size();
    return form;
  }
  NewGroupScreen* group(std::vector<std::int64_t> ids = {}) {
    return push(new NewGroupScreen(*w.container, std::move(ids), home));
  }
  NewChannelScreen* channel() { return push(new NewChannelScreen(*w.container, home)); }

  // Gives the form's requests since the mark, oldest first, so tests can check the order by index.
  // The log is read anew on each call, so a result kept from before a later submission doesn't
  // grow.
  std::vector<Json> sent() const {
    std::vector<Json> list;
    const auto all = w.td.standIn().requests();
    for (std::size_t i = sentBefore; i < all.size(); ++i) {
      Json r = all[i].request;
      if (!kFormTypes.count(r.value("@type", ""))) continue;
      // @extra is the tag that pairs a TDLib answer with its request. It is no part of what the
      // form asked for and would spoil a comparison of whole requests.
      r.erase("@extra");
      list.push_back(r);
    }
    return list;
  }
  std::vector<std::string> sentTypes() const {
    std::vector<std::string> types;
    for (const auto& r : sent()) types.push_back(r.value("@type", ""));
    return types;
  }
  // Clicks and then settles, so on return the chain of requests has run until it finished, failed
  // or reached a held answer.
  void submit(NewChatForm* form) {
    form->submitButton()->click();
    w.settle();
  }
  // The path must be in place before the click, because the fake picker reads it as soon as the
  // form asks.
  void pickPhoto(NewChatForm* form, const QString& path) {
    picked = path;
    form->findChild<QAbstractButton*>(QStringLiteral("photo_picker"))->click();
    w.settle();
  }
  // Writes a real 300 by 200 image, since the forms refuse a file that can't be read as a picture.
  // The file lies in the account's own folder.
  QString picture(const char* name = "photo.png") {
    const QString path = w.td.folder.filePath(QString::fromLatin1(name));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    return path;
  }
  // The page on top of the root navigator and whether a chat page shows `chatId` there.
  QString topName() const { return w.navigator->top() ? w.navigator->top()->objectName() : QString(); }
  // The object name a chat page carries, by which tests recognise it: 880001 gives
  // "chat_880001_null".
  static QString chatPage(std::int64_t id) { return QStringLiteral("chat_%1_null").arg(id); }

  Navigator* pane = nullptr;
};

using Types = std::vector<std::string>;

// Key order does not matter; every key and value does.
nlohmann::json unordered(const Json& json) { return nlohmann::json::parse(json.dump()); }

// The caption counts the account as a member too, in the language's plural forms.
TEST(NewGroupScreen, TheCaptionCountsTheUserToo) {
  FormWindow f;
  // Russian has three plural forms, and totals of 1, 3 and 5 reach one each: two chosen people
  // plus the user make 3, hence "3 участника". English needs just 1 and 2.
  const struct {
    const char* language;
    int chosen;
    const char* caption;
  } cases[] = {{"ru", 0, "1 участник"},
               {"ru", 2, "3 участника"},
               {"ru", 4, "5 участников"},
               {"en", 0, "1 member"},
               {"en", 1, "2 members"}};
  const auto& people = f.w.home.script().users;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    f.w.scope->setStrings(Strings(QString::fromLatin1(c.language)));
    std::vector<std::int64_t> ids;
    for (int i = 0; i < c.chosen; ++i) ids.push_back(people[static_cast<std::size_t>(i)].value("id", std::int64_t{0}));
    // The form is built on the stack and not pushed, as just its contents are read. The language
    // is set before it is built, and the form is gone before the next case.
    NewGroupScreen form(*f.w.container, ids, f.home);
    auto* header = form.findChild<QWidget*>(QStringLiteral("members_caption"));
    ASSERT_NE(header, nullptr);
    auto* label = header->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
    // The user is counted in the caption but has no row, so the rows match the chosen count. The
    // pattern asks for digits to the end, which keeps "members_caption" and "member_name" out of
    // the count.
    EXPECT_EQ(form.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^member_\\d+$"))).size(),
              static_cast<qsizetype>(c.chosen));
  }
}

TEST(NewGroupScreen, WithNobodyChosenTheGroupIsCreatedEmptyAndOpens) {
  FormWindow f;
  auto* form = f.group();
  // The spaces around the name must not reach the request: the title expected below is "Oila".
  form->nameField()->setText(QStringLiteral("  Oila  "));
  f.submit(form);
  ASSERT_EQ(f.sent().size(), 1u);
  EXPECT_EQ(unordered(f.sent()[0]), unordered(Json{{"@type", "createNewBasicGroupChat"},
                                                   {"user_ids", Json::array()},
                                                   {"title", "Oila"},
                                                   {"message_auto_delete_time", 0}}));
  // Depth counts the pages above the home page, so 1 means the new chat's page stands alone there.
  EXPECT_EQ(f.w.navigator->depth(), 1) << "the form and the contacts page are gone";
  EXPECT_EQ(f.topName(), FormWindow::chatPage(kNewGroup));
}

// A blank name sends nothing and says nothing, in either form; Enter in the group's name
// submits, in the channel's it does not.
TEST(NewChatForms, ABlankNameDoesNothing) {
  FormWindow f;
  auto* group = f.group();
  group->nameField()->setText(QStringLiteral("   "));
  f.submit(group);
  QTest::keyClick(group->nameField(), Qt::Key_Return);
  f.w.settle();
  EXPECT_TRUE(f.sent().empty());
  EXPECT_TRUE(f.snacks->currentText().isEmpty());
  EXPECT_FALSE(group->isBusy());

  // Clears the group form and its contacts page away, so the channel form starts from the home
  // page too.
  f.w.navigator->popToHome();
  auto* channel = f.channel();
  channel->nameField()->setText(QStringLiteral("\t "));
  f.submit(channel);
  // The name is valid this time, so if nothing is sent, it is the Enter key that was ignored and
  // not a blank name.
  channel->nameField()->setText(QStringLiteral("News"));
  QTest::keyClick(channel->nameField(), Qt::Key_Return);
  f.w.settle();
  EXPECT_TRUE(f.sent().empty());
  EXPECT_TRUE(f.snacks->currentText().isEmpty());
}

// The photo travels in a request of its own, because it needs the chat id that the creation's
// answer brings. The test covers both forms and then a form without a photo.
TEST(NewChatForms, APhotoIsSetRightAfterTheCreation) {
  FormWindow f;
  const QString path = f.picture();
  auto* group = f.group();
  f.pickPhoto(group, path);
  EXPECT_EQ(group->photoPath(), path);
  group->nameField()->setText(QStringLiteral("G"));
  f.submit(group);
  const Json photo = {{"@type", "inputChatPhotoStatic"},
                      {"photo", {{"@type", "inputFileLocal"}, {"path", path.toStdString()}}}};
  ASSERT_EQ(f.sentTypes(), (Types{"createNewBasicGroupChat", "setChatPhoto"}));
  EXPECT_EQ(unordered(f.sent()[1]),
            unordered(Json{{"@type", "setChatPhoto"}, {"chat_id", kNewGroup}, {"photo", photo}}));

  // This form opens above the new group's page. push() moves the mark, so index 0 below is the
  // channel's creation and not the group's.
  auto* channel = f.channel();
  f.pickPhoto(channel, path);
  channel->nameField()->setText(QStringLiteral(" Yangiliklar "));
  // The description is trimmed at both ends, line break included: "Har kuni" is what must arrive.
  channel->descriptionField()->setPlainText(QStringLiteral("  Har kuni  \n"));
  f.submit(channel);
  ASSERT_EQ(f.sentTypes(), (Types{"createNewSupergroupChat", "setChatPhoto"})) << "no link, so no link checks";
  EXPECT_EQ(unordered(f.sent()[0]), unordered(Json{{"@type", "createNewSupergroupChat"},
                                                   {"title", "Yangiliklar"},
                                                   {"is_forum", false},
                                                   {"is_channel", true},
                                                   {"description", "Har kuni"},
                                                   {"location", nullptr},
                                                   {"message_auto_delete_time", 0},
                                                   {"for_import", false}}));
  EXPECT_EQ(f.sent()[1]["chat_id"], kNewChannel);
  EXPECT_EQ(f.topName(), FormWindow::chatPage(kNewChannel));

  // The fake picker still holds the earlier path, but its button isn't pressed here. A second
  // request would mean that a photo had leaked from one form to the next.
  auto* plain = f.group();
  plain->nameField()->setText(QStringLiteral("No photo"));
  f.submit(plain);
  EXPECT_EQ(f.sentTypes(), Types{"createNewBasicGroupChat"});
}

// The file is named like a picture but holds text, so the refusal must come from reading it and
// not from its suffix. It comes at picking time, before any chat exists.
TEST(NewChatForms, AnUnreadablePictureIsRefusedAtOnce) {
  FormWindow f;
  const QString path = f.w.td.folder.filePath(QStringLiteral("notes.jpg"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is no picture at all");
  file.close();
  auto* group = f.group();
  f.pickPhoto(group, path);
  EXPECT_EQ(f.snacks->currentText(), stringsOf(group).t(u"err_GENERIC"));
  EXPECT_TRUE(group->photoPath().isEmpty());
  // The refused file must leave the form usable and leave no trace: the group is created with one
  // request and no photo step.
  group->nameField()->setText(QStringLiteral("G"));
  f.submit(group);
  EXPECT_EQ(f.sentTypes(), Types{"createNewBasicGroupChat"});
}

// The full path with a link: room for another public chat, then the name, then the creation, then
// the link. Both checks come first, so a refusal leaves no chat behind.
TEST(NewChannelScreen, ALinkIsCheckedThenSetWithTheNewSupergroup) {
  FormWindow f;
  auto* channel = f.channel();
  EXPECT_EQ(channel->linkPrefix()->text(), publicLinkPrefix());
  channel->nameField()->setText(QStringLiteral("C"));
  channel->linkField()->setText(QStringLiteral(" norvel_news "));
  f.submit(channel);
  EXPECT_EQ(f.sentTypes(), (Types{"checkCreatedPublicChatsLimit", "checkChatUsername", "createNewSupergroupChat",
                                  "setSupergroupUsername"}));
  const auto sent = f.sent();
  // The name is checked with chat id 0 because the chat does not exist yet. The spaces typed
  // around the link are gone.
  EXPECT_EQ(unordered(sent[1]),
            unordered(Json{{"@type", "checkChatUsername"}, {"chat_id", 0}, {"username", "norvel_news"}}));
  // This is the supergroup's id, 9900, taken from the type of the created chat; the chat id 880002
  // would be wrong here.
  EXPECT_EQ(unordered(sent[3]),
            unordered(Json{
                {"@type", "setSupergroupUsername"}, {"supergroup_id", kNewSupergroupId}, {"username", "norvel_news"}}));
  EXPECT_EQ(f.topName(), FormWindow::chatPage(kNewChannel));
}

// A name the network refuses is toasted and nothing is created; the button stays available.
TEST(NewChannelScreen, ARefusedLinkNameCreatesNothing) {
  const struct {
    const char* result;
    const char* key;
  } cases[] = {{"checkChatUsernameResultUsernameOccupied", "username_taken"},
               {"checkChatUsernameResultUsernameInvalid", "username_invalid"},
               {"checkChatUsernameResultUsernamePurchasable", "username_purchasable"},
               {"checkChatUsernameResultPublicChatsTooMany", "public_chats_limit"},
               {"checkChatUsernameResultPublicGroupsUnavailable", "public_groups_unavailable"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A new window for each case, so neither a toast nor a request of the case before can satisfy
    // the checks.
    FormWindow f;
    f.w.td.standIn().on("checkChatUsername").answer({{"@type", c.result}});
    auto* channel = f.channel();
    channel->nameField()->setText(QStringLiteral("C"));
    channel->linkField()->setText(QStringLiteral("taken"));
    f.submit(channel);
    EXPECT_EQ(f.snacks->currentText(), stringsOf(channel).t(QString::fromLatin1(c.key)));
    EXPECT_EQ(f.sentTypes(), (Types{"checkCreatedPublicChatsLimit", "checkChatUsername"}));
    EXPECT_FALSE(channel->isBusy());
    f.submit(channel);
    // Each press runs both checks again, so two presses make 2 + 2 = 4 requests. The earlier
    // refusal is not remembered.
    EXPECT_EQ(f.sentTypes().size(), 4u) << "the button still works";
  }
}

// No room for another public chat and nothing freed: the action ends without a message of its
// own; the sheet of public chats offers the account's public chats, and freeing one goes on.
TEST(NewChannelScreen, WithoutARoomForAPublicChatNothingIsCreated) {
  FormWindow f;
  // The failed limit check is what leads to the request for the account's public chats. With an
  // empty list there is nothing to free and the submission ends there.
  f.w.td.standIn().on("checkCreatedPublicChatsLimit").fail(400, "CHANNELS_ADMIN_PUBLIC_TOO_MUCH");
  f.w.td.standIn()
      .on("getCreatedPublicChats")
      .answer({{"@type", "chats"}, {"total_count", 0}, {"chat_ids", Json::array()}});
  auto* channel = f.channel();
  channel->nameField()->setText(QStringLiteral("C"));
  channel->linkField()->setText(QStringLiteral("mine"));
  f.submit(channel);
  EXPECT_EQ(f.sentTypes(), (Types{"checkCreatedPublicChatsLimit", "getCreatedPublicChats"}));
  EXPECT_TRUE(f.snacks->currentText().isEmpty());
  EXPECT_FALSE(channel->isBusy());

  // With a public channel of the fixture listed: the user frees its link, then the channel is made.
  std::int64_t owned = 0;
  std::int64_t ownedSupergroup = 0;
  // Finds the first chat in the main list that is a supergroup with a username. The cast gives
  // null for chats of other types, which skips them. Both ids are kept: the sheet's row is named
  // by the chat, the revoking request by the supergroup.
  for (const auto id : f.w.home.listOrder("main")) {
    const auto chat = f.w.account->chats.value(id);
    const auto* type = chat ? dynamic_cast<const td_api::ChatTypeSupergroup*>(chat->type.get()) : nullptr;
    if (type && f.w.account->usernameOf(*chat)) {
      owned = id;
      ownedSupergroup = type->supergroupId;
      break;
    }
  }
  ASSERT_NE(owned, 0);
  f.w.td.standIn().on("getCreatedPublicChats").answer({{"@type", "chats"}, {"total_count", 1}, {"chat_ids", {owned}}});
  // Moves the mark so that the indexes below count from this second press: 0 is the limit check, 1
  // the list, 2 the revoking, 3 the name check and 4 the creation.
  f.sentBefore = f.w.td.standIn().requests().size();
  f.submit(channel);
  // The chat's photo, title and link, and the button that revokes the link.
  auto* row = f.w.window->findChild<QWidget*>(QStringLiteral("public_chat_%1").arg(owned));
  ASSERT_NE(row, nullptr);
  const auto chat = f.w.account->chats.value(owned);
  auto* avatar = widgetOfType<ChatAvatar>(row);
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->avatar()->data().name, QString::fromStdString(chat->title));
  auto* link = row->findChild<QLabel*>(QStringLiteral("link"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), publicLinkPrefix() + QString::fromStdString(*f.w.account->usernameOf(*chat)));
  auto* revoke = row->findChild<QPushButton*>(QStringLiteral("revoke"));
  ASSERT_NE(revoke, nullptr);
  EXPECT_EQ(revoke->text(), stringsOf(revoke).t(u"public_link_revoke"));
  EXPECT_TRUE(f.w.td.standIn().requests(0, "setSupergroupUsername").empty()) << "the sheet alone frees nothing";
  revoke->click();
  f.w.settle();
  const auto sent = f.sent();
  ASSERT_GE(sent.size(), 4u);
  // Revoking uses the same request type as setting a link, so the id matters: it must be that of
  // the listed supergroup and not 9900, which is yet to be created.
  EXPECT_EQ(unordered(sent[2]),
            unordered(Json{{"@type", "setSupergroupUsername"}, {"supergroup_id", ownedSupergroup}, {"username", ""}}));
  // After the revoking the flow goes straight on to the name check. It does not ask for the limit
  // again; the rule for that request would still fail.
  EXPECT_EQ(sent[3].value("@type", ""), "checkChatUsername");
  EXPECT_EQ(sent[4].value("@type", ""), "createNewSupergroupChat");
}

// A failed later step leaves the chat: the retry finishes that step, never creates again, and
// the name is fixed meanwhile.
TEST(NewChatForms, ARetryResumesAtTheFailedStep) {
  FormWindow f;
  const QString path = f.picture();
  auto* group = f.group();
  f.pickPhoto(group, path);
  group->nameField()->setText(QStringLiteral("G"));
  f.w.td.standIn().on("setChatPhoto").fail(400, "PHOTO_INVALID_DIMENSIONS");
  f.submit(group);
  EXPECT_EQ(f.sentTypes(), (Types{"createNewBasicGroupChat", "setChatPhoto"}));
  EXPECT_FALSE(f.snacks->currentText().isEmpty()) << "the failure is shown";
  EXPECT_EQ(f.w.navigator->top(), group) << "the form stays";
  // The chat already exists under this name, and the retry sends no new title, so an edit now
  // would be lost.
  EXPECT_TRUE(group->nameField()->isReadOnly());
  EXPECT_FALSE(group->isBusy());
  f.w.td.standIn().on("setChatPhoto").answer(si::ok());
  f.submit(group);
  // The mark has not moved, so the list covers both presses: one creation, one failed photo and
  // one that succeeded.
  EXPECT_EQ(f.sentTypes(), (Types{"createNewBasicGroupChat", "setChatPhoto", "setChatPhoto"}));
  EXPECT_EQ(f.topName(), FormWindow::chatPage(kNewGroup));

  auto* channel = f.channel();
  f.pickPhoto(channel, path);
  channel->nameField()->setText(QStringLiteral("C"));
  channel->linkField()->setText(QStringLiteral("norvel_c"));
  // The photo step succeeds this time and the last step fails, so the retry has two finished steps
  // to skip, not one.
  f.w.td.standIn().on("setSupergroupUsername").fail(400, "USERNAME_OCCUPIED");
  f.submit(channel);
  EXPECT_EQ(f.w.navigator->top(), channel);
  EXPECT_TRUE(channel->descriptionField()->isReadOnly());
  f.w.td.standIn().on("setSupergroupUsername").answer(si::ok());
  // From here the list holds the retry alone, so a repeated creation or photo would show as a
  // count above 0.
  f.sentBefore = f.w.td.standIn().requests().size();
  f.submit(channel);
  const Types retry = f.sentTypes();
  EXPECT_EQ(std::count(retry.begin(), retry.end(), "createNewSupergroupChat"), 0);
  EXPECT_EQ(std::count(retry.begin(), retry.end(), "setChatPhoto"), 0);
  // Must stop the test when the list is empty, as back() on an empty vector is undefined.
  ASSERT_FALSE(retry.empty());
  EXPECT_EQ(retry.back(), "setSupergroupUsername");
  const auto sent = f.sent();
  // The retry creates nothing, so the supergroup id must have been kept from the first submission.
  EXPECT_EQ(sent.back()["supergroup_id"], kNewSupergroupId);
  EXPECT_EQ(f.topName(), FormWindow::chatPage(kNewChannel));
}

// A second submission while one runs sends nothing: Enter twice, or a press during the link
// check.
TEST(NewChatForms, ASecondSubmissionWhileOneRunsIsDropped) {
  FormWindow f;
  auto* group = f.group();
  // Both this flag and the hold() rule are needed: the flag makes the handler pass the request on,
  // and the rule keeps it unanswered.
  f.holdCreation = true;
  f.w.td.standIn().on("createNewBasicGroupChat").hold();
  group->nameField()->setText(QStringLiteral("G"));
  QTest::keyClick(group->nameField(), Qt::Key_Return);
  QTest::keyClick(group->nameField(), Qt::Key_Return);
  f.w.settle();
  EXPECT_TRUE(group->isBusy());
  // A third attempt, now by the button, after the two Enter presses above. One creation request in
  // total is the proof for both ways in.
  f.submit(group);
  EXPECT_EQ(f.sentTypes(), Types{"createNewBasicGroupChat"});

  // Leaves the group form with its creation still unanswered, so the channel part starts from the
  // home page.
  f.w.navigator->popToHome();
  f.w.settle();
  auto* channel = f.channel();
  f.w.td.standIn().on("checkChatUsername").hold();
  channel->nameField()->setText(QStringLiteral("C"));
  channel->linkField()->setText(QStringLiteral("norvel_c"));
  f.submit(channel);
  EXPECT_FALSE(channel->isBusy()) << "the button stays available during the checks";
  // The button can be pressed while the name check is held, so the form itself has to drop these
  // presses; a disabled button would not do it.
  f.submit(channel);
  f.submit(channel);
  EXPECT_EQ(f.sentTypes(), (Types{"checkCreatedPublicChatsLimit", "checkChatUsername"}));
  const auto held = f.w.td.standIn().lastRequest("checkChatUsername");
  ASSERT_TRUE(held.has_value());
  f.w.td.standIn().reply(*held, {{"@type", "checkChatUsernameResultOk"}});
  f.w.settle();
  const Types all = f.sentTypes();
  // Exactly one creation after the answer shows that the extra presses were dropped and not queued
  // to run later.
  EXPECT_EQ(std::count(all.begin(), all.end(), "createNewSupergroupChat"), 1);
}

// The page closed while the creation is held: nothing is touched afterwards.
TEST(NewChatForms, APageClosedWhileCreatingIsLeftAlone) {
  FormWindow f;
  auto* group = f.group();
  f.holdCreation = true;
  f.w.td.standIn().on("createNewBasicGroupChat").hold();
  group->nameField()->setText(QStringLiteral("G"));
  f.submit(group);
  // Kept so that it can be answered once the form has gone. The answer is written out below
  // because the handler, which normally builds it, stepped aside.
  const auto held = f.w.td.standIn().lastRequest("createNewBasicGroupChat");
  ASSERT_TRUE(held.has_value());
  ASSERT_TRUE(f.w.navigator->maybePop());
  f.w.settle();
  // Read after the form is popped and before the late answer, so a chat page opened by that answer
  // would change the depth.
  const int depth = f.w.navigator->depth();
  f.w.td.standIn().reply(
      *held, {{"@type", "createdBasicGroupChat"},
              {"chat_id", kNewGroup},
              {"failed_to_add_members", {{"@type", "failedToAddMembers"}, {"failed_to_add_members", Json::array()}}}});
  f.w.settle();
  EXPECT_EQ(f.w.navigator->depth(), depth) << "no navigation";
  EXPECT_EQ(f.topName(), QStringLiteral("contacts_page"));
}

// From the contacts list on a wide window the new chat goes into the chat pane.
TEST(NewChatForms, OnAWideWindowTheNewChatOpensInThePane) {
  FormWindow f({1280, 800});
  // The pane is a child of the home page, which therefore deletes it. Keeping it in the fixture's
  // field lets the destructor detach it first.
  f.pane = new Navigator(f.home);
  // Starts at 400 and is 880 wide, so it reaches the window's right edge at 1280.
  f.pane->setGeometry(400, 0, 880, 800);
  f.pane->setHome(new QWidget);
  chatPaneOf(*f.w.container).attach(f.pane, [] { return new QWidget; });
  auto* group = f.group();
  group->nameField()->setText(QStringLiteral("G"));
  f.submit(group);
  // The chat page went to the pane, so the root navigator is back to its home page: depth 0, where
  // a narrow window ends with 1.
  EXPECT_EQ(f.w.navigator->depth(), 0) << "form and contacts page gone";
  ASSERT_NE(f.pane->top(), nullptr);
  EXPECT_EQ(f.pane->top()->objectName(), FormWindow::chatPage(kNewGroup));
}

// The page of both forms reaches each of them; the group form's route keeps the ids in order.
TEST(NewChatForms, TheComposeButtonsPageOffersBothForms) {
  FormWindow f;
  DestinationTable table;
  addNewChatDestinations(table);
  ASSERT_TRUE(table.contains(routes::contacts::NewGroupForm::kName));
  ASSERT_TRUE(table.contains(routes::contacts::NewChannel::kName));
  QWidget* page = makeNewChatFormsPage(*f.w.container, f.home);
  spawn(f.w.navigator->push(page), "compose");
  f.w.settle();
  // Each key names both the button on this page and the page that the button opens, so one string
  // finds the first and checks the second.
  for (const char* key : {"new_group", "new_channel"}) {
    SCOPED_TRACE(key);
    auto* row = page->findChild<QAbstractButton*>(QString::fromLatin1(key));
    ASSERT_NE(row, nullptr);
    row->click();
    f.w.settle();
    EXPECT_EQ(f.topName(), QString::fromLatin1(key));
    // Goes back to the page with the buttons, so the next one is clicked while its page is on top.
    f.w.navigator->maybePop();
    f.w.settle();
  }
  // A group form built from the destination's parameters keeps the chosen ids in order.
  QWidget* group = table.makePage(*f.w.container, f.home, routes::contacts::NewGroupForm{{7, 3}});
  // The ids 7 and 3 are not in rising order, so a form that sorted them would fail here.
  EXPECT_EQ(static_cast<NewGroupScreen*>(group)->userIds(), (std::vector<std::int64_t>{7, 3}));
  // This page was not pushed on a navigator, so the test deletes it itself.
  delete group;
}

// Both forms empty, filled with a photo, busy and after a failure, in each language,
// brightness and width, drawn for a person to look at ($NORVEL_PNG_DIR, else
// new_chat_pictures in the working folder). The link's prefix shares the field's font and
// middle line, so both texts sit on one baseline; a long member name is cut, not wrapped.
TEST(NewChatFormsPictures, BothFormsInEachLanguageBrightnessAndWidth) {
  const QByteArray given = qgetenv("NORVEL_PNG_DIR");
  const QString dir = given.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("new_chat_pictures"))
                                      : QString::fromUtf8(given);
  // The resolved folder goes back into the environment, because the calls to renderPng pass just a
  // name and no folder. A variable that is set but empty counts as not set.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Three languages, two widths and two brightnesses make 12 windows, with six pictures from
        // each. A new window per round keeps held requests and toasts out of the next round's
        // pictures.
        FormWindow f(size);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        f.w.scope->setTheme(theme);
        f.w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, f.w.window.get());
        // Names the pictures of one round, so that rounds don't overwrite each other: Russian,
        // dark and 1280 wide give "ru_dark_wide".
        const QString tag = QStringLiteral("%1_%2_%3")
                                .arg(QString::fromLatin1(language),
                                     brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                     size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
        SCOPED_TRACE(tag.toStdString());
        std::vector<std::int64_t> ids;
        for (const auto& user : f.w.home.script().users) {
          const std::int64_t id = user.value("id", std::int64_t{0});
          const bool person = user["type"].value("@type", "") == "userTypeRegular";
          // Takes the first four regular users of the fixture, leaving out the account itself and
          // the id 777000.
          if (person && id != f.w.home.myId() && id != 777000 && ids.size() < 4) ids.push_back(id);
        }
        // Copies the second chosen user to give it a very long name. The search finds it because
        // the id came from this same list, but the fixture must offer at least two such users for
        // ids[1] to exist.
        Json longName = *std::find_if(f.w.home.script().users.begin(), f.w.home.script().users.end(),
                                      [&](const Json& u) { return u.value("id", std::int64_t{0}) == ids[1]; });
        longName["first_name"] = "Muhammadyusuf Abdurahmonov-Karimberdiyev";
        longName["last_name"] = "Toshkentlik Samarqandiy Farg'oniy";
        // Applied before the form is built, so its rows are made with the long name.
        f.apply(Json{{"@type", "updateUser"}, {"user", longName}});

        auto* group = f.group(ids);
        renderPng(f.w.window.get(), size, QStringLiteral("new_group_empty_%1").arg(tag));
        const QString photo = f.picture();
        f.pickPhoto(group, photo);
        group->nameField()->setText(QStringLiteral("Oila davrasi"));
        renderPng(f.w.window.get(), size, QStringLiteral("new_group_filled_%1").arg(tag));
        for (auto* name : group->findChildren<QWidget*>(QStringLiteral("member_name"))) {
          // A wrapped name would be at least two lines high, well over one line's height plus 2
          // pixels.
          EXPECT_LE(name->height(), QFontMetrics(name->font()).height() + 2) << "one line";
          // The name's right edge is converted to the form's coordinates, since its position is
          // relative to its own parent. It must not pass the form's right edge.
          EXPECT_LE(name->mapTo(group, QPoint(name->width(), 0)).x(), group->width());
        }
        // The creation has to stay unanswered, or the busy form would be gone before it could be
        // drawn.
        f.holdCreation = true;
        f.w.td.standIn().on("createNewBasicGroupChat").hold();
        f.submit(group);
        renderPng(f.w.window.get(), size, QStringLiteral("new_group_busy_%1").arg(tag));
        EXPECT_TRUE(group->isBusy());
        f.w.navigator->popToHome();
        f.w.settle();

        auto* channel = f.channel();
        renderPng(f.w.window.get(), size, QStringLiteral("new_channel_empty_%1").arg(tag));
        f.pickPhoto(channel, photo);
        channel->nameField()->setText(QStringLiteral("NORVEL yangiliklari"));
        channel->descriptionField()->setPlainText(
            QStringLiteral("Har kuni yangiliklar, maslahatlar va yangilanishlar haqida qisqa xabarlar.\nSavollar uchun "
                           "izohlarda yozing."));
        channel->linkField()->setText(QStringLiteral("norvel_news"));
        f.w.settle();
        renderPng(f.w.window.get(), size, QStringLiteral("new_channel_filled_%1").arg(tag));
        QLabel* prefix = channel->linkPrefix();
        QLineEdit* link = channel->linkField();
        EXPECT_EQ(prefix->font(), link->font());
        // geometry() is relative to the parent, so it can be compared with the field's own rect
        // because the prefix sits inside the field.
        const QRect inField = prefix->geometry();
        EXPECT_NEAR(inField.center().y(), link->rect().center().y(), 1) << "one middle line, so one baseline";
        EXPECT_GE(link->textMargins().left(), prefix->width()) << "the text starts after the prefix";
        // With the name refused, the flow stops before the creation, so the filled form stays open
        // with the message to be drawn.
        f.w.td.standIn().on("checkChatUsername").answer({{"@type", "checkChatUsernameResultUsernameOccupied"}});
        f.submit(channel);
        renderPng(f.w.window.get(), size, QStringLiteral("new_channel_error_%1").arg(tag));
        EXPECT_EQ(f.snacks->currentText(), stringsOf(channel).t(u"username_taken"));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
