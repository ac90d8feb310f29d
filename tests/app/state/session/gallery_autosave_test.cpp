/*
 * Checks which media of a message are saved to the gallery, how a file is fetched and stored, and
 * how live location shares run and end. The rule tests call the choosing functions directly. The
 * AutoSaveTest fixture signs in an account on a scripted TDLib and passes messages through the
 * whole auto-save to a recording gallery, while GallerySaveTest adds real files and folders. The
 * location tests borrow that account and drive LiveLocationService, a single shared instance, so
 * they compare its change counter with a value taken beforehand and leave no share behind.
 */
#include "app/state/session/autosave.h"
#include "app/state/session/gallery_saver.h"
#include "app/state/session/live_location.h"
#include "app/widgets/system_handoff.h"
#include "support/account_caches.h"
#include "support/log_capture.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGeoPositionInfoSource>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvel {
namespace {

namespace si = stand_in;
using si::Json;

// A gallery that records what it was given; access as the test says, never granted on asking.
class RecordingSaver final : public GallerySaver {
 public:
  bool hasAccess() override { return access; }
  bool requestAccess() override {
    // Counted so that a test can prove auto-save did not ask.
    ++asked;
    return false;
  }
  QString save(const QString& path, const QString& album, bool asVideo) override {
    // One line holds kind, path and album, as in "image /tmp/photo2.jpg in NORVEL", so a single
    // comparison checks all three.
    saved.push_back((asVideo ? "video " : "image ") + path.toStdString() + " in " + album.toStdString());
    return path;
  }
  bool access = true;
  int asked = 0;
  std::vector<std::string> saved;
};

// Describes a file without creating it; tests that really copy one pass a path from sourceFile().
// An empty path makes a file that is not downloaded yet.
std::shared_ptr<const td_api::File> localFile(std::int64_t id, const QString& path, std::int64_t size = 10,
                                              std::int64_t expected = 0) {
  auto local = std::make_shared<td_api::LocalFile>();
  local->path = path.toStdString();
  local->isDownloadingCompleted = !path.isEmpty();
  auto file = std::make_shared<td_api::File>();
  file->id = id;
  file->size = size;
  file->expectedSize = expected;
  file->local = local;
  return file;
}

// The file id is also part of the path, so a saved "/tmp/photo2.jpg" tells which size was picked.
std::shared_ptr<const td_api::MessageContent> photoOf(std::vector<std::tuple<int, int, std::int64_t>> sizes) {
  auto photo = std::make_shared<td_api::Photo>();
  for (const auto& [w, h, fileId] : sizes) {
    auto size = std::make_shared<td_api::PhotoSize>();
    size->width = w;
    size->height = h;
    size->photo = localFile(fileId, QStringLiteral("/tmp/photo%1.jpg").arg(fileId));
    photo->sizes.push_back(size);
  }
  auto content = std::make_shared<td_api::MessagePhoto>();
  content->photo = photo;
  return content;
}

std::shared_ptr<const td_api::MessageContent> videoOf(std::int64_t size, std::int64_t expected = 0) {
  auto video = std::make_shared<td_api::Video>();
  // The id is fixed at 50, so in the rule test 50 means the video was chosen and 0 that it was
  // not.
  video->video = localFile(50, QStringLiteral("/tmp/video.mp4"), size, expected);
  auto content = std::make_shared<td_api::MessageVideo>();
  content->video = video;
  return content;
}

std::shared_ptr<const td_api::ScopeAutosaveSettings> rule(bool photos, bool videos, std::int64_t maxVideo = 0) {
  auto r = std::make_shared<td_api::ScopeAutosaveSettings>();
  r->autosavePhotos = photos;
  r->autosaveVideos = videos;
  r->maxVideoFileSize = maxVideo;
  return r;
}

TEST(AutosaveFile, TheRulesPickOneFileOfAContent) {
  const auto builtIn = builtInAutosaveRule();
  // 50 × 1024 × 1024 bytes.
  EXPECT_EQ(builtIn->maxVideoFileSize, 52'428'800);
  auto fileId = [&](const std::shared_ptr<const td_api::MessageContent>& content,
                    const td_api::ScopeAutosaveSettings* r) -> std::int64_t {
    const auto file = autosaveFileOf(content.get(), r);
    // 0 stands for no file, which works because the ids used here start at 1.
    return file ? file->id : 0;
  };
  EXPECT_EQ(fileId(videoOf(52'428'800), builtIn.get()), 50) << "exactly the limit is saved";
  EXPECT_EQ(fileId(videoOf(52'428'801), builtIn.get()), 0) << "one byte more is not";
  EXPECT_EQ(fileId(videoOf(0, 52'428'801), builtIn.get()), 0) << "size 0: the expected size decides";
  EXPECT_EQ(fileId(videoOf(0, 1000), builtIn.get()), 50);
  // The areas are 5,400, 480,000, 480,000 and 76,800, so files 2 and 3 tie and the earlier one
  // wins.
  EXPECT_EQ(fileId(photoOf({{90, 60, 1}, {800, 600, 2}, {600, 800, 3}, {320, 240, 4}}), builtIn.get()), 2)
      << "the largest area, the first of equal ones";
  EXPECT_EQ(fileId(photoOf({}), builtIn.get()), 0);
  // This rule allows videos only, so the photo is refused whatever its size.
  EXPECT_EQ(fileId(photoOf({{800, 600, 2}}), rule(false, true, 100).get()), 0);
  // 10 bytes are well within the limit of 100; only the video switch refuses this one.
  EXPECT_EQ(fileId(videoOf(10), rule(true, false, 100).get()), 0);
  EXPECT_EQ(fileId(photoOf({{800, 600, 2}}), nullptr), 0) << "no rule, no file";
}

TEST(AutosaveRule, AnExceptionBeatsTheKindAndNoSettingsGiveNoRule) {
  // Each scope gets its own rule object. The checks below compare pointers, so they show which
  // object was returned and not merely that its values are equal.
  auto settings = std::make_shared<td_api::AutosaveSettings>();
  settings->privateChatSettings = rule(true, false);
  settings->groupSettings = rule(false, true);
  settings->channelSettings = rule(false, false, 7);
  auto exception = std::make_shared<td_api::AutosaveSettingsException>();
  exception->chatId = 100;
  exception->settings = rule(true, true, 9);
  settings->exceptions = {exception};
  // Chat 100 has an exception, which wins over the private chat rule; chat 101 has none and falls
  // through to the rule of its kind.
  EXPECT_EQ(autosaveRuleFor(settings, 100, AutosaveChatKind::Private), exception->settings);
  EXPECT_EQ(autosaveRuleFor(settings, 101, AutosaveChatKind::Private), settings->privateChatSettings);
  EXPECT_EQ(autosaveRuleFor(settings, 101, AutosaveChatKind::Group), settings->groupSettings);
  EXPECT_EQ(autosaveRuleFor(settings, 101, AutosaveChatKind::Channel), settings->channelSettings);
  EXPECT_EQ(autosaveRuleFor(nullptr, 100, AutosaveChatKind::Private), nullptr);
}

class AutoSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    si::ScriptedAccount script;
    script.me = si::user({.id = 777, .firstName = "Me"});
    account = accounts.startSignedIn(script);
    const auto add = [&](std::int64_t id, Json type) {
      // The account learns of a chat through this update. An id that was not added here, such as
      // 12345, stays unknown to it.
      test::StandInAccounts::apply(*account,
                                   si::updateNewChat(si::chat({.id = id, .type = std::move(type), .title = "c"})));
    };
    add(kPrivate, si::chatTypePrivate(5));
    add(kGroup, si::chatTypeBasicGroup(3));
    add(kChannel, si::chatTypeSupergroup(4, true));
    add(kSecret, Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", 9}, {"user_id", 5}});
    // The network's rules save nothing at all; the private chat is an exception with photos off.
    auto settings = std::make_shared<td_api::AutosaveSettings>();
    // With every switch off, a file saved in these tests can come only from a listed kind and the
    // built-in rule.
    settings->privateChatSettings = rule(false, false);
    settings->groupSettings = rule(false, false);
    settings->channelSettings = rule(false, false);
    auto exception = std::make_shared<td_api::AutosaveSettingsException>();
    exception->chatId = kPrivate;
    exception->settings = rule(false, false);
    settings->exceptions = {exception};
    // Put straight into the account's cache, so no settings request has to be scripted.
    testing::cachesOf(*account).autosaveSettings = settings;
  }

  std::vector<std::string> run(std::int64_t chatId, std::shared_ptr<const td_api::MessageContent> content,
                               QStringList kinds, bool outgoing = false) {
    auto message = std::make_shared<td_api::Message>();
    message->chatId = chatId;
    message->isOutgoing = outgoing;
    message->content = std::move(content);
    // A test calls run() several times with the same saver, so earlier entries are cleared and the
    // result shows this message alone.
    saver->saved.clear();
    test::awaitTask(autoSaveToGallery(*account, message, std::move(kinds), saver));
    return saver->saved;
  }

  static constexpr std::int64_t kPrivate = 100, kGroup = -3, kChannel = -1004, kSecret = 900;
  test::StandInAccounts accounts;
  std::shared_ptr<TelegramAccount> account;
  std::shared_ptr<RecordingSaver> saver = std::make_shared<RecordingSaver>();
};

TEST_F(AutoSaveTest, AListedKindUsesTheBuiltInRuleOverTheNetworksException) {
  const auto photo = photoOf({{800, 600, 2}});
  // Listing "private" brings in the built-in rule, which allows photos, although the chat's own
  // exception has them off.
  EXPECT_EQ(run(kPrivate, photo, {"private"}), std::vector<std::string>{"image /tmp/photo2.jpg in NORVEL"});
  EXPECT_TRUE(run(kPrivate, photo, {"groups", "channels"}).empty()) << "unlisted: the exception says no";
  EXPECT_EQ(run(kGroup, videoOf(1000), {"groups"}), std::vector<std::string>{"video /tmp/video.mp4 in NORVEL"});
  // Only channels are listed, so the group falls back to the network's group rule, which has
  // photos off.
  EXPECT_TRUE(run(kGroup, photo, {"channels"}).empty());
  EXPECT_EQ(run(kChannel, photo, {"channels"}).size(), 1u);
}

TEST_F(AutoSaveTest, NeverOutgoingNeverSecretNeverUnknownAndNeverAsks) {
  const auto photo = photoOf({{800, 600, 2}});
  // With all three kinds listed, an empty result below must come from the condition under test and
  // not from an unlisted kind.
  const QStringList all = {"private", "groups", "channels"};
  EXPECT_TRUE(run(kPrivate, photo, all, true).empty()) << "outgoing";
  EXPECT_TRUE(run(kSecret, photo, all).empty()) << "secret chat";
  EXPECT_TRUE(run(12345, photo, all).empty()) << "a chat the account does not know";
  // The first call of this test with access denied; chat, kind and photo would otherwise lead to a
  // save.
  saver->access = false;
  EXPECT_TRUE(run(kPrivate, photo, all).empty());
  EXPECT_EQ(saver->asked, 0) << "auto-save never asks for access";
}

class GallerySaveTest : public AutoSaveTest {
 protected:
  // Writes a real file of 7 bytes, because a folder gallery needs something on disk to copy.
  QString sourceFile(const QString& name) {
    const QString path = media.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("picture");
    return path;
  }
  SaveResult save(std::shared_ptr<const td_api::File> file, std::shared_ptr<GallerySaver> to) {
    // The false asks for an image, which the recording saver shows as "image" in its entry.
    return test::awaitTask(saveToGallery(account, std::move(file), false, std::move(to)));
  }
  int clientId() const { return account->client().clientId(); }

  QTemporaryDir media;
  QTemporaryDir home;
};

TEST_F(GallerySaveTest, ACompleteFileLandsInTheAlbumBelowThePicturesFolder) {
  const QString pictures = home.filePath(QStringLiteral("Pictures"));
  const auto gallery = folderGallerySaver(pictures, home.filePath(QStringLiteral("Videos")));
  // localFile() reports a size of 10 while the file holds 7 bytes; it still counts as complete,
  // because its completed flag is set.
  EXPECT_EQ(save(localFile(1, sourceFile(QStringLiteral("cat.jpg"))), gallery), SaveResult::Saved);
  EXPECT_TRUE(QFileInfo::exists(pictures + QStringLiteral("/NORVEL/cat.jpg")));
  EXPECT_FALSE(si::TdStandIn::instance().lastRequest("downloadFile")) << "a complete file is not fetched";
}

TEST_F(GallerySaveTest, WhereNoFolderCanBeMadeAccessIsDenied) {
  // A file where the pictures folder would be: nothing can be made below it.
  const QString blocked = sourceFile(QStringLiteral("not_a_folder"));
  const auto gallery = folderGallerySaver(blocked + QStringLiteral("/Pictures"), home.path());
  // The same gallery is checked twice: directly, and through save(), which must report Denied and
  // not Failed even though the file itself is complete.
  EXPECT_FALSE(ensureGalleryAccess(*gallery));
  EXPECT_EQ(save(localFile(1, sourceFile(QStringLiteral("cat.jpg"))), gallery), SaveResult::Denied);
}

TEST_F(GallerySaveTest, AFileThatCannotBeHadFails) {
  // The file has no path, so it has to be downloaded, and that fails. Without a remote id there is
  // no second way to get it. The saver grants access, so the result is Failed and not Denied.
  si::TdStandIn::instance().on("downloadFile").fail(400, "FILE_DOWNLOAD_FAILED");
  EXPECT_EQ(save(localFile(7, QString()), saver), SaveResult::Failed) << "no path and no remote id";
  EXPECT_TRUE(saver->saved.empty());
}

TEST_F(GallerySaveTest, AnUnreachableFileIsFetchedAnewByItsRemoteId) {
  const QString fresh = sourceFile(QStringLiteral("fresh.jpg"));
  si::TdStandIn& td = si::TdStandIn::instance();
  // The steps to follow: downloading file 7 fails, getRemoteFile turns "remote-7" into file 8, and
  // downloading file 8 yields the local path. The file_id conditions keep the two download answers
  // apart.
  td.on("downloadFile").where({{"file_id", 7}}).fail(400, "FILE_ID_INVALID");
  td.on("getRemoteFile").answer(si::file({.id = 8, .size = 7, .remoteId = "remote-7"}));
  td.on("downloadFile")
      .where({{"file_id", 8}})
      .answer(si::file({.id = 8,
                        .size = 7,
                        .localPath = fresh.toStdString(),
                        .downloadedSize = 7,
                        .downloadCompleted = true,
                        .remoteId = "remote-7"}));
  // The cast is allowed because localFile() creates the object as non-const; only the returned
  // pointer is const.
  auto file = std::const_pointer_cast<td_api::File>(localFile(7, QString()));
  auto remote = std::make_shared<td_api::RemoteFile>();
  remote->id = "remote-7";
  file->remote = remote;
  EXPECT_EQ(save(file, saver), SaveResult::Saved);
  const auto asked = td.lastRequest("getRemoteFile");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->request["remote_file_id"], "remote-7");
  // The last download is that of file 8. 32 is the highest priority TDLib accepts.
  EXPECT_EQ(td.lastRequest("downloadFile")->request["priority"], 32);
  EXPECT_EQ(saver->saved, std::vector<std::string>{"image " + fresh.toStdString() + " in NORVEL"});
}

TEST_F(AutoSaveTest, StoppingAShareThisClientDoesNotKnowStillEndsItThroughTdlib) {
  si::TdStandIn& td = si::TdStandIn::instance();
  td.on("editMessageLiveLocation").fail(400, "MESSAGE_NOT_MODIFIED");
  LiveLocationService& service = LiveLocationService::instance();
  const std::int64_t before = service.changes().value();
  // Has to exist before stop() runs, or the logged failure would be missed.
  test::LogCapture log;
  test::awaitTask(service.stop(*account, kPrivate, 55));
  // The counter moves although the request fails, so whoever watches it still learns that the
  // share is over.
  EXPECT_EQ(service.changes().value(), before + 1);
  const auto sent = td.lastRequest("editMessageLiveLocation");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->request["chat_id"], kPrivate);
  EXPECT_EQ(sent->request["message_id"], 55);
  // In TDLib a null location in this request is what stops a live location.
  EXPECT_TRUE(sent->request["location"].is_null());
  // The failure is logged and not thrown: awaitTask() above returned normally.
  EXPECT_TRUE(log.contains("stop live location failed: "));
}

TEST_F(AutoSaveTest, ASharesNewIdIsFollowedAndTheLastStopEndsThePositionFeed) {
  LiveLocationService& service = LiveLocationService::instance();
  si::TdStandIn::instance()
      .on("editMessageLiveLocation")
      .answer(si::message({.id = 56, .chatId = kPrivate, .text = "x"}));
  int cancelled = 0;
  // The callback ends the position feed. It is handed over with this share only; the next one is
  // tracked without any.
  service.track({kPrivate, 55, 1'700'000'900, 60}, [&]() -> QCoro::Task<void> {
    ++cancelled;
    co_return;
  });
  service.track({kGroup, 70, 1'700'000'900, 60});
  // Taken after both track() calls, so only a change caused by the new id could move it.
  const std::int64_t counted = service.changes().value();
  service.onMessageIdChanged(kPrivate, 55, 56);
  EXPECT_FALSE(service.isSharing(kPrivate, 55));
  EXPECT_TRUE(service.isSharing(kPrivate, 56));
  EXPECT_EQ(service.changes().value(), counted) << "a new id is no change to show";
  test::awaitTask(service.stop(*account, kPrivate, 56));
  EXPECT_EQ(cancelled, 0) << "another share still needs the position";
  // The last share to go is the one that came without a callback, yet stopping it runs the one
  // given with the first share: the feed belongs to all shares together.
  test::awaitTask(service.stop(*account, kGroup, 70));
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(service.shares().empty());
}

// The device's position as the test moves it; it answers a request with where it is.
class MovingSource final : public QGeoPositionInfoSource {
 public:
  // Kept apart from the source and shared with the test, so the counts can still be read after the
  // service has let go of the source.
  struct Record {
    bool running = false;
    int starts = 0;
    int stops = 0;
  };
  MovingSource(std::shared_ptr<Record> record, QGeoCoordinate at)
      : QGeoPositionInfoSource(nullptr), record_(std::move(record)), at_(at) {}
  QGeoPositionInfo lastKnownPosition(bool) const override { return info(); }
  PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
  int minimumUpdateInterval() const override { return 0; }
  Error error() const override { return NoError; }
  void startUpdates() override {
    record_->running = true;
    ++record_->starts;
  }
  void stopUpdates() override {
    record_->running = false;
    ++record_->stops;
  }
  void requestUpdate(int) override {
    // Answers from the event loop and not inside the call, so the requester returns first. With
    // `this` as context the answer is dropped if the source is destroyed before it fires.
    QTimer::singleShot(0, this, [this] { Q_EMIT positionUpdated(info()); });
  }
  void moveTo(double latitude, double longitude) {
    at_ = QGeoCoordinate(latitude, longitude);
    // The position changes in any case, but listeners hear of it only between startUpdates() and
    // stopUpdates().
    if (record_->running) Q_EMIT positionUpdated(info());
  }

 private:
  QGeoPositionInfo info() const { return QGeoPositionInfo(at_, QDateTime::currentDateTimeUtc()); }
  std::shared_ptr<Record> record_;
  QGeoCoordinate at_;
};

// Starting a share sends the device's position as a live location of the chosen period, records
// the share (the bubble's stop button serves it) and follows the position: a move within the
// interval after the last sent position waits, a later one goes out with
// EditMessageLiveLocation; when the period is over the share is dropped without a request and
// the position is no longer followed.
TEST_F(AutoSaveTest, AStartedShareSendsThePositionUntilItsPeriodEnds) {
  si::TdStandIn& td = si::TdStandIn::instance();
  td.on("sendMessage").answer(si::message({.id = 91, .chatId = kPrivate, .isOutgoing = true, .text = "x"}));
  td.on("editMessageLiveLocation").answer(si::message({.id = 91, .chatId = kPrivate, .text = "x"}));
  LiveLocationService& service = LiveLocationService::instance();
  ManualClock clock;
  auto record = std::make_shared<MovingSource::Record>();
  // Borrowed: the service owns the source, so the pointer is used only while the share runs. After
  // the end the test looks at `record` instead.
  MovingSource* source = nullptr;
  const auto positions = [&]() -> std::unique_ptr<QGeoPositionInfoSource> {
    auto made = std::make_unique<MovingSource>(record, QGeoCoordinate(41.3, 69.28));
    source = made.get();
    return made;
  };
  // Requests made earlier may already be in the list, so edits() below counts from here.
  const std::size_t editsBefore = td.requests(0, "editMessageLiveLocation").size();
  const std::int64_t before = service.changes().value();
  const auto sent = test::awaitTask(service.start(account, kPrivate, nullptr, 900, clock, positions));
  ASSERT_NE(sent, nullptr);
  const auto request = td.lastRequest("sendMessage");
  ASSERT_TRUE(request);
  const auto& content = request->request["input_message_content"];
  EXPECT_EQ(content["@type"], "inputMessageLiveLocation");
  EXPECT_EQ(content["location"]["live_period"], 900);
  EXPECT_DOUBLE_EQ(content["location"]["location"]["latitude"].get<double>(), 41.3);
  // 91 is the id from the scripted sendMessage answer, so the share is recorded under the message
  // TDLib returned.
  EXPECT_TRUE(service.isSharing(kPrivate, 91));
  EXPECT_GT(service.changes().value(), before);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(record->running) << "the position is followed";

  const auto edits = [&] { return td.requests(0, "editMessageLiveLocation").size() - editsBefore; };
  source->moveTo(41.31, 69.29);
  test::StandInAccounts::settle();
  EXPECT_EQ(edits(), 0u) << "within the interval of the first position";
  // The clock is moved by hand to exactly one interval after the first position, and that is
  // already enough for the next move to go out.
  clock.advance(std::chrono::seconds(LiveLocationService::kInterval));
  source->moveTo(41.32, 69.30);
  test::StandInAccounts::settle();
  ASSERT_EQ(edits(), 1u);
  const auto edit = td.lastRequest("editMessageLiveLocation");
  EXPECT_EQ(edit->request["message_id"], 91);
  // 41.32 is the latest position; the one held back at 41.31 was dropped and not sent late.
  EXPECT_DOUBLE_EQ(edit->request["location"]["location"]["latitude"].get<double>(), 41.32);
  source->moveTo(41.33, 69.31);
  test::StandInAccounts::settle();
  EXPECT_EQ(edits(), 1u) << "the interval starts again at each position sent";

  // Together with the interval above this passes the 900 second period. The end comes from the
  // clock alone, without another move.
  clock.advance(std::chrono::seconds(900));
  test::StandInAccounts::settle();
  EXPECT_FALSE(service.isSharing(kPrivate, 91));
  EXPECT_FALSE(record->running);
  EXPECT_EQ(record->stops, 1);
  EXPECT_EQ(edits(), 1u) << "the network ends the share by itself";
}

// Without a position nothing is sent and nothing recorded; stopping a started share ends the
// position feed and the live location.
TEST_F(AutoSaveTest, NoPositionStartsNothingAndStoppingEndsTheFeed) {
  si::TdStandIn& td = si::TdStandIn::instance();
  LiveLocationService& service = LiveLocationService::instance();
  ManualClock clock;
  const std::size_t sendsBefore = td.requests(0, "sendMessage").size();
  // The factory returns no source at all, so start() gives up and yields null before any message
  // is sent.
  EXPECT_EQ(test::awaitTask(service.start(account, kPrivate, nullptr, 900, clock,
                                          [] { return std::unique_ptr<QGeoPositionInfoSource>(); })),
            nullptr);
  EXPECT_EQ(td.requests(0, "sendMessage").size(), sendsBefore);
  // Also relies on the earlier tests having ended their shares, since the service is one instance
  // for the whole process.
  EXPECT_TRUE(service.shares().empty());

  td.on("sendMessage").answer(si::message({.id = 92, .chatId = kGroup, .isOutgoing = true, .text = "x"}));
  td.on("editMessageLiveLocation").answer(si::message({.id = 92, .chatId = kGroup, .text = "x"}));
  auto record = std::make_shared<MovingSource::Record>();
  // The whole period of 3600 seconds still lies ahead, so the feed can stop below only through
  // stop().
  ASSERT_NE(test::awaitTask(
                service.start(account, kGroup, nullptr, 3600, clock,
                              [&] { return std::make_unique<MovingSource>(record, QGeoCoordinate(41.3, 69.28)); })),
            nullptr);
  ASSERT_TRUE(record->running);
  test::awaitTask(service.stop(*account, kGroup, 92));
  EXPECT_FALSE(record->running);
  EXPECT_FALSE(service.isSharing(kGroup, 92));
  const auto ended = td.lastRequest("editMessageLiveLocation");
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->request["location"].is_null());
  // Moves past the end of the share that was already stopped; a leftover timer would show as a
  // second stop.
  clock.advance(std::chrono::seconds(3600));
  EXPECT_EQ(record->stops, 1) << "the period's end finds nothing left to stop";
}

}  // namespace
}  // namespace norvel
