#include "app/features/profile/profile_members.h"

#include "app/features/contacts/contacts_screen.h"
#include "app/features/profile/profile_media.h"
#include "app/routes/contacts.h"
#include "app/widgets/destinations.h"
#include "app/widgets/platform_services.h"
#include "profile_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <any>
#include <type_traits>
#include <vector>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// These two users are not in the fixture account. Their ids stay clear of kMe 1, kAnn 10 and kBot
// 11, and addPeople has to announce them before a test needs their names.
constexpr std::int64_t kBen = 12;
constexpr std::int64_t kCem = 13;

// The rows shown name users and chats by their kinds of id, and adding or removing takes a user's.
static_assert(std::is_same_v<decltype(std::declval<const MemberSection&>().shownUsers()), std::vector<UserId>>);
static_assert(std::is_same_v<decltype(std::declval<const SimilarChannels&>().shownChats()), std::vector<ChatId>>);
static_assert(std::is_same_v<decltype(std::declval<const CommonGroupsScreen&>().shownChats()), std::vector<ChatId>>);
// Stops the build as soon as a bare std::int64_t is accepted in the last place, for example
// through an implicit conversion to the user id type.
static_assert(!std::is_invocable_v<decltype(&removeChatMember), QWidget*, std::shared_ptr<TelegramAccount>,
                                   std::shared_ptr<const td_api::Chat>, std::int64_t>);
// A chat id is just as easy to pass by mistake, since both kinds are made from plain numbers, so
// it must not convert to a user id either.
static_assert(!std::is_invocable_v<decltype(&removeChatMember), QWidget*, std::shared_ptr<TelegramAccount>,
                                   std::shared_ptr<const td_api::Chat>, ChatId>);

// The picker of many users answering `ids`, as if they were chosen.
Override pickerAnswering(std::vector<std::int64_t> ids) {
  // Overriding the route means that no picker page opens: the code that asks for the choice gets
  // the ids straight away, in the order given here.
  return overrideRoute<routes::contacts::PickMany>(
      [ids](RouteRequest<routes::contacts::PickMany>) -> QCoro::Task<std::optional<std::vector<std::int64_t>>> {
        // A QCoro task starts running when it is called, so ids is read from the closure before
        // the call returns. With an await placed before this line, the closure would have to
        // outlive the coroutine.
        co_return ids;
      });
}

// Builds one chatMember as TDLib would list it. The status normally comes from memberStatus; the
// inviter and the join date are 0 because these tests do not look at them.
Json member(std::int64_t userId, const char* status) {
  Json value = memberStatus(status);
  // memberStatus has no shape with rights, so the administrator's status is written out here.
  // Inviting is the one right it names.
  if (std::string(status) == "chatMemberStatusAdministrator") {
    value = {{"@type", status},
             {"custom_title", ""},
             {"can_be_edited", false},
             {"rights", {{"@type", "chatAdministratorRights"}, {"can_invite_users", true}}}};
  }
  return {{"@type", "chatMember"},
          {"member_id", si::messageSenderUser(userId)},
          {"tag", ""},
          {"inviter_user_id", 0},
          {"joined_chat_date", 0},
          {"status", value}};
}

// Success is not an "ok" object here but a failure list without entries, meaning that nobody was
// left out.
Json noneFailed() { return {{"@type", "failedToAddMembers"}, {"failed_to_add_members", Json::array()}}; }

// Puts Ben and Cem into the account's cache through updateUser, the way TDLib announces users. Ann
// needs no such step, as the fixture script already has her.
void addPeople(ProfileWindow& w) {
  for (const auto& [id, name] : {std::pair{kBen, "Ben"}, std::pair{kCem, "Cem"}}) {
    test::StandInAccounts::apply(*w.account, si::updateUser(si::user({.id = id, .firstName = name})));
  }
}

// Counts how often a section reports a change. The number sits behind a shared pointer, so copies
// of the struct and every callback made from it count into the same place.
struct Changes {
  std::shared_ptr<int> count = std::make_shared<int>(0);
  std::function<void()> callback() const {
    // Captures the shared pointer by value and not the struct, so the callback stays valid even if
    // the Changes object is gone before the section is.
    return [count = count] { ++*count; };
  }
};

// Mounts a MemberSection alone on a page and fills it, without the rest of the profile around it.
// The tests apply their status and permission updates before calling this, so the section is
// filled when the rights are already final.
MemberSection* section(ProfileWindow& w, std::int64_t chatId, std::vector<Json> members, const Changes& changes) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* members_ = new MemberSection(*w.container, w.navigator, page);
  // Adding to the layout makes the page the parent, so the section lives as long as the page, and
  // the pointer returned below must not be used after that.
  column->addWidget(members_);
  spawn(w.navigator->push(page), "members");
  w.settle();
  std::vector<std::shared_ptr<const td_api::ChatMember>> list;
  for (const Json& m : members) list.push_back(td_api::ChatMember::fromJson(m));
  // The chat is taken from the account's cache, so chatId has to be one of the fixture's chats.
  members_->setMembers(w.account->chats.value(chatId), list, changes.callback());
  w.settle();
  return members_;
}

// A basic group takes one user per request. Ann is accepted, Ben is refused and Cem is never
// asked, which makes two requests for three chosen users.
TEST(MemberSection, ThreeUsersToABasicGroupStopAtTheFirstRefusal) {
  ProfileWindow w({.overrides = {pickerAnswering({kAnn, kBen, kCem})}});
  addPeople(w);
  // Replaces the plain member status that the fixture gives the user in this group with the
  // owner's.
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateBasicGroup"},
                       {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusCreator"))}});
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("addChatMember").answer(noneFailed());
  // Registered after the general answer, so it wins for Ben alone; Ann's request still falls
  // through to the success above.
  standIn.on("addChatMember").where({{"user_id", kBen}}).fail(400, "USER_PRIVACY_RESTRICTED");
  Changes changes;
  MemberSection* members = section(w, kGroupChat, {member(kMe, "chatMemberStatusCreator")}, changes);
  ASSERT_FALSE(members->addButton()->isHidden());
  members->addButton()->click();
  w.settle();
  const auto sent = standIn.requests(0, "addChatMember");
  ASSERT_EQ(sent.size(), 2u) << "the third is not sent";
  EXPECT_EQ(sent[0].request["user_id"], kAnn);
  EXPECT_EQ(sent[0].request["forward_limit"], 100);
  EXPECT_EQ(sent[1].request["user_id"], kBen);
  // The request for many users at once belongs to supergroups and must not be used for a basic
  // group.
  EXPECT_TRUE(standIn.requests(0, "addChatMembers").empty());
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the refusal is shown";
  // One report for the whole run, not one per request. It is due in spite of the refusal, because
  // Ann was added before Ben was turned down.
  EXPECT_EQ(*changes.count, 1) << "the profile reads its members again";
}

// A supergroup takes all chosen users in one request, and the refusals come inside a successful
// answer. The screen therefore has to read the failure list and cannot rely on an error.
TEST(MemberSection, ASupergroupNamesTheUsersItDidNotAdd) {
  ProfileWindow w({.overrides = {pickerAnswering({kAnn, kBen, kCem})}});
  addPeople(w);
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateSupergroup"},
                       {"supergroup", supergroupJson(kSupergroup, false, memberStatus("chatMemberStatusCreator"))}});
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Holds the fields that both refusals share; each copy below gets its own user_id.
  const Json refused = {{"@type", "failedToAddMember"},
                        {"premium_would_allow_invite", false},
                        {"premium_required_to_send_messages", false}};
  Json ben = refused;
  ben["user_id"] = kBen;
  Json cem = refused;
  cem["user_id"] = kCem;
  // Ben and Cem are JSON objects and not pairs that begin with a string, so the braces around them
  // make an array.
  standIn.on("addChatMembers").answer({{"@type", "failedToAddMembers"}, {"failed_to_add_members", {ben, cem}}});
  Changes changes;
  MemberSection* members = section(w, kSupergroupChat, {member(kMe, "chatMemberStatusCreator")}, changes);
  members->addButton()->click();
  w.settle();
  const auto sent = standIn.requests(0, "addChatMembers");
  ASSERT_EQ(sent.size(), 1u);
  // The ids go out in the order in which they were picked, including those that will be refused.
  EXPECT_EQ(sent[0].request["user_ids"], Json::array({kAnn, kBen, kCem}));
  // The names come from the account's cache, which is why addPeople ran first. They are joined in
  // the order of the failure list.
  EXPECT_EQ(
      w.snacks->currentText(),
      Strings(QStringLiteral("en")).t(u"members_not_added", {{QStringLiteral("names"), QStringLiteral("Ben, Cem")}}));
  EXPECT_EQ(*changes.count, 1);
}

// Runs the same removal in both kinds of group. Each sends one ban; only the supergroup gets a
// second request, which sets the member's status to left.
TEST(MemberSection, RemovingFromASupergroupBansAndThenLetsTheMemberLeave) {
  struct Case {
    const char* what;
    std::int64_t chatId;
    Json update;
    // The number of setChatMemberStatus requests expected after the ban: 1 for the supergroup, 0
    // for the basic group.
    std::size_t statusRequests;
  };
  const Case cases[] = {
      {"supergroup", kSupergroupChat,
       Json{{"@type", "updateSupergroup"},
            {"supergroup", supergroupJson(kSupergroup, false, memberStatus("chatMemberStatusCreator"))}},
       1},
      {"basic group", kGroupChat,
       Json{{"@type", "updateBasicGroup"},
            {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusCreator"))}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so the second one starts with its own account, window and dialogs.
    ProfileWindow w;
    test::StandInAccounts::apply(*w.account, c.update);
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("banChatMember").answer({{"@type", "ok"}});
    standIn.on("setChatMemberStatus").answer({{"@type", "ok"}});
    Changes changes;
    MemberSection* members =
        section(w, c.chatId, {member(kMe, "chatMemberStatusCreator"), member(kAnn, "chatMemberStatusMember")}, changes);
    // Fixes the row order that the holds below rely on: row 0 is the user, row 1 is Ann.
    ASSERT_EQ(members->shownUsers(), (std::vector<UserId>{UserId(kMe), UserId(kAnn)}));
    members->hold(0);  // the own row: nothing
    w.settle();
    EXPECT_EQ(w.topDialog(), nullptr);
    members->hold(1);
    w.settle();
    ASSERT_NE(w.topDialog(), nullptr);
    for (QPushButton* button : w.topDialog()->findChildren<QPushButton*>()) {
      // The confirming button is found by its text. w.t() gives English, so this works in a window
      // that runs in English, which is the default.
      if (button->text() == w.t(u"ok")) button->click();
    }
    w.settle();
    const auto bans = standIn.requests(0, "banChatMember");
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans[0].request["member_id"]["user_id"], kAnn);
    // To TDLib a date of 0 is a ban without an end. This is why the supergroup needs the second
    // request: changing the status to left lifts the ban again while the member stays out.
    EXPECT_EQ(bans[0].request["banned_until_date"], 0);
    const auto statuses = standIn.requests(0, "setChatMemberStatus");
    ASSERT_EQ(statuses.size(), c.statusRequests);
    if (!statuses.empty()) {
      EXPECT_EQ(statuses[0].request["status"]["@type"], "chatMemberStatusLeft");
    }
    EXPECT_EQ(*changes.count, 1);
  }
}

TEST(MemberSection, TheOwnersRowHasNoHoldAndAPlainMemberMayNotRemove) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Only sending is listed, so the permission to invite is absent and has to count as denied. The
  // add button depends on it, since the user is no more than a plain member here.
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateChatPermissions"},
                       {"chat_id", kGroupChat},
                       {"permissions", {{"@type", "chatPermissions"}, {"can_send_basic_messages", true}}}});
  Changes changes;
  // The user is a plain member of the group whose owner is Ann.
  MemberSection* members = section(w, kGroupChat,
                                   {member(kAnn, "chatMemberStatusCreator"), member(kMe, "chatMemberStatusMember"),
                                    member(kBot, "chatMemberStatusAdministrator")},
                                   changes);
  EXPECT_TRUE(members->addButton()->isHidden()) << "no right to invite";
  EXPECT_EQ(members->caption(), Strings(QStringLiteral("en")).count(u"members", 3));
  renderPng(w.window.get(), QSize(420, 900),
            pictureName("profile_members", "owner_admin", "en", false, QSize(420, 900)));
  // Row 0 is the owner, row 1 the user and row 2 an administrator. One check after all three holds
  // is enough, as a dialog opened by any of them would still be on top.
  for (int row = 0; row < 3; ++row) members->hold(row);
  w.settle();
  EXPECT_EQ(w.topDialog(), nullptr);
  EXPECT_TRUE(standIn.requests(0, "banChatMember").empty());
}

// ---- profile audios ---------------------------------------------------------------------------

// A player that records what it was given and reaches its end when told.
class ScriptedPlayer final : public AudioPlayer {
 public:
  // Keeps the paths in the order of loading, so a test can check both that nothing was loaded and
  // which file was.
  std::vector<QString> loads;
  int plays = 0;
  int stops = 0;
  // Finishes without suspending and does not emit processingChanged, so the screen can go on to
  // play() at once.
  QCoro::Task<void> load(QString path) override {
    loads.push_back(path);
    processing_ = Processing::Ready;
    co_return;
  }
  void play() override { ++plays; }
  QCoro::Task<void> pause() override { co_return; }
  void seek(std::int64_t) override {}
  // Counts the call and leaves processing_ alone. A mark that goes away after stop() was therefore
  // not cleared by the signal for the end of playback.
  QCoro::Task<void> stop() override {
    ++stops;
    co_return;
  }
  void setSpeed(double) override {}
  // Stays false even after play(), so the mark the tests look for cannot rest on this value.
  bool playing() const override { return false; }
  Processing processing() const override { return processing_; }
  std::int64_t positionMs() const override { return 0; }
  std::optional<std::int64_t> durationMs() const override { return std::nullopt; }
  // Stores the new state before emitting, because a slot that reads processing() during the signal
  // has to see Completed already.
  void end() {
    processing_ = Processing::Completed;
    Q_EMIT processingChanged();
  }

 private:
  Processing processing_ = Processing::Idle;
};

// An empty title or performer and a duration of 0 stand for data the audio does not have. Without
// a file argument the audio gets a file of 1000 bytes with no local path.
Json audioJson(std::int32_t fileId, std::string title, std::string performer, int duration, Json file = nullptr) {
  return {{"@type", "audio"},
          {"duration", duration},
          {"title", title},
          {"performer", performer},
          {"file_name", "track" + std::to_string(fileId) + ".mp3"},
          {"mime_type", "audio/mpeg"},
          {"album_cover_minithumbnail", nullptr},
          {"album_cover_thumbnail", nullptr},
          {"external_album_covers", Json::array()},
          {"audio", file.is_null() ? si::file({.id = fileId, .size = 1000}) : file}};
}

// The total is the length of the list, so an answer built here never hints at further audios to
// load.
Json audios(const std::vector<Json>& list) {
  return {{"@type", "audios"}, {"total_count", list.size()}, {"audios", list}};
}

// Both pointers are borrowed: the player belongs to the page, so neither may be used once the page
// is gone.
struct AudioPage {
  ProfileAudiosScreen* page;
  ScriptedPlayer* player;
};

AudioPage openAudios(ProfileWindow& w) {
  auto player = std::make_unique<ScriptedPlayer>();
  // Taken before the move below empties the unique pointer; afterwards it is the test's only way
  // to reach the player.
  ScriptedPlayer* raw = player.get();
  auto* page = new ProfileAudiosScreen(*w.container, w.navigator, UserId(kAnn), std::move(player));
  spawn(w.navigator->push(page), "audios");
  w.settle();
  return {page, raw};
}

// Presses the row whose download brings no file first and the good one second, which also shows
// that a failed attempt does not block the next.
TEST(ProfileAudiosScreen, ADownloadWithoutAFileAndTheEndOfPlaybackClearTheMark) {
  QTemporaryDir folder;
  const QString path = folder.filePath("one.mp3");
  // An empty file is enough, because ScriptedPlayer records the path and never reads the contents.
  QFile(path).open(QIODevice::WriteOnly);
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getUserProfileAudios").answer(audios({audioJson(61, "", "Yulduz", 185), audioJson(62, "Bahor", "", 0)}));
  standIn.on("downloadFile")
      .where({{"file_id", 61}})
      .answer(si::file({.id = 61,
                        .size = 1000,
                        .localPath = path.toStdString(),
                        .downloadedSize = 1000,
                        .downloadCompleted = true}));
  // The request succeeds, but the file has neither a local path nor the completed flag. The screen
  // has to treat this as a failure although no error came.
  standIn.on("downloadFile").where({{"file_id", 62}}).answer(si::file({.id = 62, .size = 1000}));
  auto [page, player] = openAudios(w);
  ASSERT_EQ(page->showing(), "list");
  page->press(1);
  w.settle();
  EXPECT_EQ(page->playingFileId(), std::nullopt) << "no file came: nothing marked";
  EXPECT_TRUE(player->loads.empty());
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
  // 32 is the top of TDLib's range for download priorities.
  EXPECT_EQ(standIn.lastRequest("downloadFile")->request["priority"], 32);
  page->press(0);
  w.settle();
  EXPECT_EQ(page->playingFileId(), FileId(61));
  ASSERT_EQ(player->loads.size(), 1u);
  EXPECT_EQ(player->loads[0], path);
  EXPECT_EQ(player->plays, 1);
  player->end();
  w.settle();
  EXPECT_EQ(page->playingFileId(), std::nullopt) << "playback ran to its end";
}

// The first press starts the audio and the second press on the same row takes the mark away
// through stop(), without end() being called.
TEST(ProfileAudiosScreen, PressingTheMarkedAudioStopsIt) {
  QTemporaryDir folder;
  const QString path = folder.filePath("one.mp3");
  QFile(path).open(QIODevice::WriteOnly);
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getUserProfileAudios").answer(audios({audioJson(61, "Tun", "", 60)}));
  standIn.on("downloadFile")
      .answer(si::file({.id = 61,
                        .size = 1000,
                        .localPath = path.toStdString(),
                        .downloadedSize = 1000,
                        .downloadCompleted = true}));
  auto [page, player] = openAudios(w);
  page->press(0);
  w.settle();
  EXPECT_EQ(page->playingFileId(), FileId(61));
  page->press(0);
  w.settle();
  EXPECT_EQ(page->playingFileId(), std::nullopt);
  EXPECT_EQ(player->stops, 1);
}

TEST(ProfileAudiosScreen, AFailedLoadShowsTheErrorWithRetry) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getUserProfileAudios").answer(audios({}));
  // As the later rule it answers the first load and is then used up, so the retry reaches the
  // empty list registered before it.
  standIn.on("getUserProfileAudios").fail(400, "USER_INVALID").once();
  auto [page, player] = openAudios(w);
  EXPECT_EQ(page->showing(), "error");
  // Looked up by its Qt object name, so the screen has to keep the name "retry" on this button.
  auto* retry = page->findChild<QPushButton*>("retry");
  ASSERT_NE(retry, nullptr);
  retry->click();
  w.settle();
  EXPECT_EQ(page->showing(), "empty");
}

// 185 seconds are 3 × 60 + 5 and read 3:05. The dot stands between two parts that are both
// present, so a missing performer or a duration of 0 leaves no stray separator.
TEST(ProfileAudioSubtitle, JoinsThePerformerAndTheDurationThatAreThere) {
  const auto audio = [](std::string performer, int duration) {
    return td_api::Audio::fromJson(audioJson(1, "t", std::move(performer), duration));
  };
  EXPECT_EQ(profileAudioSubtitle(*audio("Yulduz", 185)), "Yulduz · 3:05");
  EXPECT_EQ(profileAudioSubtitle(*audio("", 185)), "3:05");
  EXPECT_EQ(profileAudioSubtitle(*audio("Yulduz", 0)), "Yulduz");
}

TEST(ProfileAudiosTile, ShowsTheCountAndNothingForNone) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getUserProfileAudios").answer(audios({}));
  // This narrower rule comes second and serves Ann alone; a request for another user gets the
  // empty list above.
  standIn.on("getUserProfileAudios").where({{"user_id", kAnn}}).answer(audios({audioJson(61, "Tun", "", 60)}));
  ChatInfoScreen* ann = w.open(kAnnChat);
  ASSERT_TRUE(ann->shownRows().contains("profile_audio"));
  EXPECT_EQ(ann->row("profile_audio")->trailingText(), "1");
  EXPECT_FALSE(w.open(kBotChat)->shownRows().contains("profile_audio")) << "bots have none";
}

// ---- photo suggestions --------------------------------------------------------------------------

// The picker's answer; a parameter, not a capture, carries it into the coroutine.
QCoro::Task<std::optional<QString>> answerPath(std::shared_ptr<QString> path) {
  // Reads the string on each call, so changing it between two clicks changes what the next pick
  // returns.
  std::optional<QString> answer = *path;
  co_return answer;
}

// Presses the same row twice, first with an unreadable file and then with a real picture, so the
// only difference between refusal and sending is the content of the file.
TEST(PhotoSuggestions, AFileThatIsNoPictureIsRefusedBeforeAnythingIsSent) {
  QTemporaryDir folder;
  const QString junk = folder.filePath("junk.png");
  {
    // The inner scope closes the file, which writes its bytes out before isReadablePicture opens
    // it.
    QFile file(junk);
    file.open(QIODevice::WriteOnly);
    // The name ends in .png but the bytes are no image, so a check of the suffix alone would
    // wrongly let it through.
    file.write("not a picture at all");
  }
  const QString good = folder.filePath("good.png");
  QImage(32, 32, QImage::Format_RGB32).save(good);
  EXPECT_FALSE(isReadablePicture(junk));
  EXPECT_FALSE(isReadablePicture(folder.filePath("missing.png")));
  EXPECT_TRUE(isReadablePicture(good));

  auto picked = std::make_shared<QString>(junk);
  ProfileWindow w;
  // This lambda is not a coroutine itself. It hands the shared pointer to answerPath, whose frame
  // keeps its own copy while the pick is running.
  w.scope->services().pickImage = [picked](int, int) { return answerPath(picked); };
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("suggestUserProfilePhoto").answer({{"@type", "ok"}});
  standIn.on("setUserPersonalProfilePhoto").answer({{"@type", "ok"}});
  ChatInfoScreen* ann = w.open(kAnnChat);
  ann->row("photo_suggest")->click();
  w.settle();
  EXPECT_TRUE(standIn.requests(0, "suggestUserProfilePhoto").empty());
  EXPECT_EQ(w.snacks->currentText(), w.t(u"photo_unreadable"));
  *picked = good;
  ann->row("photo_suggest")->click();
  w.settle();
  const auto suggested = standIn.requests(0, "suggestUserProfilePhoto");
  ASSERT_EQ(suggested.size(), 1u);
  EXPECT_EQ(suggested[0].request["user_id"], kAnn);
  // The outer "photo" is the kind of chat photo, the inner one its file. A local file is named by
  // its path, so the picked path has to arrive unchanged.
  EXPECT_EQ(suggested[0].request["photo"]["photo"]["@type"], "inputFileLocal");
  EXPECT_EQ(suggested[0].request["photo"]["photo"]["path"], good.toStdString());
  // The picker still returns the good picture, so this row, too, gets as far as sending.
  ann->row("personal_photo_set")->click();
  w.settle();
  const auto set = standIn.requests(0, "setUserPersonalProfilePhoto");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].request["photo"]["@type"], "inputChatPhotoStatic");
}

}  // namespace
}  // namespace norvel::testing
