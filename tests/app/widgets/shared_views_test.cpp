#include "app/core/tdlib/td_client.h"
#include "app/state/session/playback.h"
#include "app/widgets/avatar.h"
#include "app/widgets/custom_emoji_view.h"
#include "app/widgets/emoji_loader.h"
#include "app/widgets/feedback.h"
#include "app/widgets/map_thumbnail.h"
#include "app/widgets/page_transition.h"
#include "app/widgets/painters.h"
#include "app/widgets/playback_bar.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/swipe_to_reply.h"
#include "app/widgets/td_image.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"
#include "views_account.h"
#include "widget_fixture.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace norvel::testing {
namespace {

// The magnitude is taken before the modulo, so a seed and its negative share a colour: 15 and -15
// both leave 1. The extremes follow from 8 mod 7 = 1: 2^63 is 8^21 and leaves 1, and the largest
// value, one less, leaves 0. The smallest value is listed because its magnitude does not fit in a
// signed 64-bit integer.
TEST(AvatarPalette, IndexIsTheSeedsMagnitudeModuloSeven) {
  const struct {
    std::int64_t seed;
    int index;
  } cases[] = {
      {15, 1},
      {-15, 1},
      {0, 0},
      {7, 0},
      {-1, 1},
      {13, 6},
      {std::numeric_limits<std::int64_t>::min(), 1},  // 2^63 mod 7, no overflow
      {std::numeric_limits<std::int64_t>::max(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(avatarPaletteIndex(c.seed), c.index) << c.seed;
  // One colour from each end of a gradient, at index 1 and at 6, the highest index a modulo of
  // seven can give.
  EXPECT_EQ(avatarGradient(1).first.rgb(), QColor::fromRgb(0xFFCD6A).rgb());
  EXPECT_EQ(avatarGradient(6).second.rgb(), QColor::fromRgb(0xD669ED).rgb());
}

// A request path that records every request and answers it when the test says.
struct FakeTd {
  // The completion kept here shares its state with the copy the caller awaits, so completing or
  // failing it from the test resumes the caller.
  struct Sent {
    td_api::TdFunctionPtr request;
    Completion<td_api::TdObjectPtr> answer;
  };
  std::vector<Sent> sent;
  // What was never answered fails when the fake goes, as a closed client's requests do, so that
  // nothing waits on it for ever.
  ~FakeTd() {
    for (Sent& s : sent) s.answer.fail(std::make_exception_ptr(std::runtime_error("the fake is gone")));
  }
  // The returned function holds a pointer to this fake, so the fake must stay where it is and
  // outlive whatever sends through it. The tests declare it first, which makes it the last to be
  // destroyed.
  TdSend send() {
    return [this](td_api::TdFunctionPtr request) {
      Completion<td_api::TdObjectPtr> answer;
      // Recorded in a plain lambda, before any coroutine starts, so the request is in the list as
      // soon as the call is made.
      sent.push_back({request, answer});
      return awaitAnswer(answer);
    };
  }
  // Takes the completion by value: the coroutine's frame then owns its copy and depends neither on
  // the lambda's locals nor on the list, which may reallocate as it grows.
  static QCoro::Task<td_api::TdObjectPtr> awaitAnswer(Completion<td_api::TdObjectPtr> answer) {
    co_return co_await answer;
  }
  // Throws when there is no request at that index or when it is of another type, so a wrong
  // request fails the test here. The reference points into the recorded request.
  const std::vector<std::int64_t>& emojiIds(std::size_t i) const {
    return dynamic_cast<const td_api::GetCustomEmojiStickers&>(*sent.at(i).request).customEmojiIds;
  }
};

td_api::TdObjectPtr stickerFor(std::int64_t emojiId) {
  auto sticker = std::make_shared<td_api::Sticker>();
  // Ten times the emoji id, so a test can tell the sticker's own id from the id it was asked by:
  // emoji 7 comes back as sticker 70.
  sticker->id = emojiId * 10;
  sticker->fullType = std::make_shared<td_api::StickerFullTypeCustomEmoji>(emojiId, false);
  return sticker;
}

// An answer holding stickers for just the ids given. Leaving an id out is how a test plays a
// server that does not know it.
td_api::TdObjectPtr stickersFor(const std::vector<std::int64_t>& ids) {
  auto stickers = std::make_shared<td_api::Stickers>();
  for (const auto id : ids) {
    stickers->stickers.push_back(std::static_pointer_cast<const td_api::Sticker>(stickerFor(id)));
  }
  // A sticker of another type is not filed under any id.
  auto regular = std::make_shared<td_api::Sticker>();
  regular->fullType = std::make_shared<td_api::StickerFullTypeRegular>();
  stickers->stickers.push_back(regular);
  return stickers;
}

TEST(EmojiLoader, OneTurnIsOneBatchInOrderAndMoreThan200AreSentInChunks) {
  FakeTd td;
  EmojiLoader loader(td.send());
  std::vector<std::shared_ptr<Awaited<td_api::TdObjectPtr>>> results;
  // Ids start at 1, so the result for an id sits one place lower: results[6] belongs to id 7 and
  // results[249] to id 250.
  for (std::int64_t id = 1; id <= 250; ++id) results.push_back(start(loader.load(id)));
  auto again = start(loader.load(7));  // the same id twice: one entry
  EXPECT_TRUE(td.sent.empty());        // nothing goes out during the turn
  spinEvents();
  // 251 loads name 250 different ids, which go out as 200 and 50. Had the repeated 7 been counted,
  // the second request would hold 51.
  ASSERT_EQ(td.sent.size(), 2u);
  ASSERT_EQ(td.emojiIds(0).size(), 200u);
  EXPECT_EQ(td.emojiIds(0).front(), 1);
  EXPECT_EQ(td.emojiIds(0).back(), 200);
  ASSERT_EQ(td.emojiIds(1).size(), 50u);
  EXPECT_EQ(td.emojiIds(1).front(), 201);
  // TDLib returns stickers for some ids only.
  td.sent[0].answer.complete(stickersFor({7, 150}));
  // Each chunk is answered separately; ids 1 to 200 depend on the first answer and 201 to 250 on
  // this one.
  td.sent[1].answer.complete(stickersFor({250}));
  spinEvents();
  ASSERT_TRUE(results[6]->done && again->done && results[249]->done && results[0]->done);
  // Both callers that asked for id 7 receive the same sticker object, since the pointers
  // themselves are compared.
  EXPECT_EQ(*results[6]->value, *again->value);
  EXPECT_EQ(dynamic_cast<const td_api::Sticker&>(**again->value).id, 70);
  EXPECT_EQ(dynamic_cast<const td_api::Sticker&>(**results[249]->value).id, 2500);
  EXPECT_EQ(*results[0]->value, nullptr);  // not returned: nothing
}

// The first request is left unanswered throughout: the second id must go out in a request of its
// own, neither waiting for the first answer nor repeating id 1.
TEST(EmojiLoader, IdsAskedWhileABatchIsInFlightFormTheNext) {
  FakeTd td;
  EmojiLoader loader(td.send());
  auto first = start(loader.load(1));
  spinEvents();
  auto second = start(loader.load(2));
  spinEvents();
  ASSERT_EQ(td.sent.size(), 2u);
  EXPECT_EQ(td.emojiIds(1), std::vector<std::int64_t>{2});
}

TEST(CustomEmojiHolder, AFailedLoadIsAFailureAndIsAskedAgain) {
  FakeTd td;
  ProviderContainer container(
      {emojiLoaderProvider.overrideWith([&td](Ref&) { return std::make_shared<EmojiLoader>(td.send()); })});
  // The subscription starts the first load, and holding it keeps the provider listened to for the
  // rest of the test.
  auto sub = container.listen(customEmojiProvider(5), [](const auto&, const auto&) {});
  spinEvents();
  ASSERT_EQ(td.sent.size(), 1u);
  td.sent[0].answer.fail(std::make_exception_ptr(TdException(500, "Request aborted", "getCustomEmojiStickers")));
  spinEvents();
  EXPECT_TRUE(container.read(customEmojiProvider(5)).hasError());
  // Clears the failure, so the read that follows sends a second request instead of giving back the
  // old error.
  forgetFailedEmoji(container, 5);
  container.read(customEmojiProvider(5));
  spinEvents();
  ASSERT_EQ(td.sent.size(), 2u);
  td.sent[1].answer.complete(stickersFor({5}));
  spinEvents();
  ASSERT_TRUE(container.read(customEmojiProvider(5)).hasValue());
  EXPECT_NE(container.read(customEmojiProvider(5)).value(), nullptr);
  // A loaded id is kept: asked once per loader.
  forgetFailedEmoji(container, 5);
  // Same two calls as after the failure, but now the id has loaded: the count of requests must
  // stay at 2.
  container.read(customEmojiProvider(5));
  spinEvents();
  EXPECT_EQ(td.sent.size(), 2u);
}

TEST(SwipeToReply, PullsLeftOnlyArmsAt64AndRepliesOnRelease) {
  int replies = 0;
  int haptics = 0;
  SwipeToReply swipe(new QLabel("bubble"), [&] { ++replies; });
  swipe.setHaptic([&] { ++haptics; });
  swipe.resize(300, 60);

  swipe.onDragUpdate(+40);  // to the right from rest
  // Offsets grow to the left and stop at 0, so a pull to the right from rest moves nothing.
  EXPECT_EQ(swipe.offset(), 0);
  for (int i = 0; i < 50; ++i) swipe.onDragUpdate(-40);  // long and fast to the left
  // The drags add up to 2000 to the left, yet the offset stops at 96. The threshold of 64 is
  // crossed once on the way, hence a single haptic however long the pull goes on.
  EXPECT_EQ(swipe.offset(), 96);
  EXPECT_TRUE(swipe.armed());
  EXPECT_EQ(haptics, 1);
  swipe.onDragEnd();
  // The reply is given at release, before the bubble has travelled back; the wait below is for the
  // animation alone.
  EXPECT_EQ(replies, 1);
  EXPECT_FALSE(swipe.armed());
  EXPECT_TRUE(swipe.returning());
  (void)QTest::qWaitFor([&] { return !swipe.returning(); }, 5000);
  EXPECT_EQ(swipe.offset(), 0);
  EXPECT_EQ(swipe.child()->x(), 0);
}

TEST(SwipeToReply, CrossingTwiceGivesTwoImpactsAndTheFinalOffsetDecides) {
  int replies = 0;
  int haptics = 0;
  SwipeToReply swipe(new QLabel("bubble"), [&] { ++replies; });
  swipe.setHaptic([&] { ++haptics; });
  // Drags in steps of 10 until the offset is on the wanted side of 64. It reads the offset after
  // each step instead of assuming it equals the distance dragged, and gives up after 40 steps so
  // that a stuck offset fails rather than hangs.
  auto pullTo = [&](bool outside) {
    for (int i = 0; i < 40 && (swipe.offset() >= 64) != outside; ++i) swipe.onDragUpdate(outside ? -10 : +10);
    ASSERT_EQ(swipe.offset() >= 64, outside);
  };
  pullTo(true);
  pullTo(false);
  pullTo(true);
  // Out, in and out again: the two outward crossings count, the one back inside does not.
  EXPECT_EQ(haptics, 2);
  pullTo(false);  // released inside
  swipe.onDragEnd();
  EXPECT_EQ(replies, 0);
}

TEST(SwipeToReply, ANewDragStopsTheReturnAndContinuesFromWhereItIs) {
  SwipeToReply swipe(new QLabel("bubble"), [] {});
  swipe.onDragUpdate(-80);
  swipe.onDragEnd();
  ASSERT_TRUE(swipe.returning());
  // One pass of the event loop lets the return begin without letting it finish; the check below
  // makes sure there is still some way to go.
  QCoreApplication::processEvents();
  const double midway = swipe.offset();
  ASSERT_GT(midway, 0);
  // A drag of zero length stops the animation without adding movement, so any change in the offset
  // afterwards would come from the animation itself.
  swipe.onDragUpdate(0);
  EXPECT_FALSE(swipe.returning());
  EXPECT_DOUBLE_EQ(swipe.offset(), midway);
  QTest::qWait(300);
  EXPECT_DOUBLE_EQ(swipe.offset(), midway);  // stopped for good
}

TEST(MapThumbnail, ClampsTheSizeAndGivesNothingOnFailure) {
  ViewsAccount f;
  f.td.standIn().on("getMapThumbnailFile").fail(400, "LOCATION_INVALID");
  auto result = start(loadMapThumbnail(f.account, 41.3, 69.2, 4000, 8, 15));
  test::StandInAccounts::settle();
  const auto sent = f.td.standIn().requests(f.account->client().clientId(), "getMapThumbnailFile");
  ASSERT_EQ(sent.size(), 1u);
  // The width of 4000 is brought down to 1024 and the height of 8 up to 16, while the zoom of 15
  // passes unchanged.
  EXPECT_EQ(sent[0].request["width"], 1024);
  EXPECT_EQ(sent[0].request["height"], 16);
  EXPECT_EQ(sent[0].request["zoom"], 15);
  EXPECT_EQ(sent[0].request["location"]["latitude"], 41.3);
  ASSERT_TRUE(result->done);
  EXPECT_FALSE(result->error);
  // There are two levels here: the task did finish with a value, and that value is an empty
  // optional. A refused request is thus "no map" to the caller, not an error to catch.
  EXPECT_FALSE(result->value->has_value());
}

// Two requests in a row: the first answer names file 61 without a local path, so the loader has to
// ask for its download. That request is synchronous, and the path comes from its answer.
TEST(MapThumbnail, TheMapFileIsDownloadedThroughTheAccountToItsPath) {
  ViewsAccount f;
  f.td.standIn().on("getMapThumbnailFile").answer(stand_in::file({.id = 61, .size = 100}));
  f.td.standIn()
      .on("downloadFile")
      .answer(stand_in::file(
          {.id = 61, .size = 100, .localPath = "/tmp/map61.png", .downloadedSize = 100, .downloadCompleted = true}));
  auto result = start(loadMapThumbnail(f.account, 41.3, 69.2, 240, 140, 15));
  test::StandInAccounts::settle();
  const auto download = f.td.standIn().lastRequest("downloadFile");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->request["file_id"], 61);
  EXPECT_EQ(download->request["priority"], 16);
  EXPECT_EQ(download->request["synchronous"], true);
  ASSERT_TRUE(result->done);
  ASSERT_TRUE(result->value && result->value->has_value());
  EXPECT_EQ(**result->value, "/tmp/map61.png");
}

TEST(MapThumbnail, TheSameCoordinatesLoadOnce) {
  ViewsAccount f;
  f.td.standIn().on("getMapThumbnailFile").fail(400, "LOCATION_INVALID");
  const auto asked = [&] {
    return f.td.standIn().requests(f.account->client().clientId(), "getMapThumbnailFile").size();
  };
  MapThumbnail map(*f.container, 1.5, 2.5, f.window.get());
  test::StandInAccounts::settle();
  map.setCoordinates(1.5, 2.5);
  test::StandInAccounts::settle();
  // The first load failed, and setting the same coordinates still does not start another; it takes
  // a different position to ask again.
  EXPECT_EQ(asked(), 1u);
  map.setCoordinates(1.5, 2.6);
  test::StandInAccounts::settle();
  EXPECT_EQ(asked(), 2u);
  EXPECT_EQ(map.loadsStarted(), 2);
}

TEST(ChatPattern, FourGlyphsOnOneCellAndTheSameOnEveryPaint) {
  const auto glyphs = chatPatternGlyphs(QSizeF(64, 64));
  ASSERT_EQ(glyphs.size(), 4u);
  // The third glyph is the first of the second row, whose unshifted place is (32, 64). Each glyph
  // may stray up to 7 from its place, and the extra 0.01 absorbs rounding.
  EXPECT_NEAR(glyphs[2].centre.x(), 32, 7.01);  // odd rows shift right by 32
  EXPECT_NEAR(glyphs[2].centre.y(), 64, 7.01);
  for (const auto& g : glyphs) {
    EXPECT_GE(g.icon, 0);
    EXPECT_LT(g.icon, kPatternIconCount);
    EXPECT_GE(g.fontSize, 20);
    EXPECT_LT(g.fontSize, 28);
    EXPECT_LE(std::abs(g.rotation), 0.45);
  }
  const auto again = chatPatternGlyphs(QSizeF(64, 64));
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(glyphs[i].icon, again[i].icon);
    EXPECT_EQ(glyphs[i].centre, again[i].centre);
  }
}

TEST(TdImage, ShowsTheBaseUntilACompleteFileWithAPathIsThere) {
  // The stream is replaced by one that emits nothing, so the file passed in the options is all the
  // image has to go by.
  ProviderContainer container(
      {fileStateProvider(9).overrideWith([](Ref&, StreamSink<std::shared_ptr<const td_api::File>>) {})});
  auto file = std::make_shared<td_api::File>();
  file->id = 9;
  auto local = std::make_shared<td_api::LocalFile>();
  local->isDownloadingCompleted = true;  // complete, but no path
  file->local = local;
  TdImage::Options options;
  options.download = false;
  options.file = file;
  options.size = QSize(40, 40);
  options.placeholder = [](QPainter&, const QRectF&) {};
  TdImage image(container, options);
  spinEvents();
  EXPECT_EQ(image.showing(), TdImage::Showing::Placeholder);
}

TEST(ChatAvatar, SavedMessagesBotsAndStrangers) {
  ViewsAccount f;
  const struct {
    std::int64_t chat;
    AvatarIcon icon;
    bool dot;
    std::int64_t seed;
    bool empty;
  } cases[] = {
      {1, AvatarIcon::Bookmark, false, 1, false},  // saved messages: bookmark, no dot even when online
      {2, AvatarIcon::None, true, 2, false},       // an online person
      {3, AvatarIcon::None, false, 3, false},      // an online bot: no dot
      {4, AvatarIcon::None, false, 4, false},      // offline
      {-100, AvatarIcon::None, false, -100, false},
      {77, AvatarIcon::None, false, 0, true},  // not known yet: an empty box
  };
  for (const auto& c : cases) {
    ChatAvatar view(*f.container, c.chat, 48, true, f.window.get());
    spinEvents();
    const Avatar::Data& data = view.avatar()->data();
    EXPECT_EQ(data.empty, c.empty) << c.chat;
    EXPECT_EQ(data.icon, c.icon) << c.chat;
    EXPECT_EQ(view.avatar()->showsDot(), c.dot) << c.chat;
    // The unknown chat has no seed worth comparing, so its entry in the table is not checked.
    if (!c.empty) {
      EXPECT_EQ(data.seed, c.seed) << c.chat;
    }
    EXPECT_EQ(view.avatar()->photoView(), nullptr) << c.chat;
    // The box keeps its size even when empty, so a chat that becomes known later does not shift
    // the layout.
    EXPECT_EQ(view.size(), QSize(48, 48)) << c.chat;
  }
}

TEST(UserAvatar, NameIsFirstSpaceLastAndTheDotFollowsTheStatus) {
  ViewsAccount f;
  UserAvatar ann(*f.container, 2, 40, true, f.window.get());
  UserAvatar bob(*f.container, 4, 40, true, f.window.get());
  // The same online user as the first avatar, with the dot switched off by the caller.
  UserAvatar noDot(*f.container, 2, 40, false, f.window.get());
  UserAvatar alone(*f.container, 2, 40, true);  // outside a window: no clock, no dot
  spinEvents();
  EXPECT_EQ(ann.avatar()->data().name, "Ann Lee");
  EXPECT_EQ(initialsOf(ann.avatar()->data().name), "AL");
  EXPECT_TRUE(ann.avatar()->showsDot());
  EXPECT_EQ(bob.avatar()->data().name, "Bob Stone");
  EXPECT_FALSE(bob.avatar()->showsDot());
  EXPECT_FALSE(noDot.avatar()->showsDot());
  EXPECT_FALSE(alone.avatar()->showsDot());
}

TEST(EmojiStatusBadge, TakesNoSpaceWithoutAStatus) {
  ProviderContainer container;
  EmojiStatusBadge none(container, nullptr);
  EXPECT_EQ(none.size(), QSize(0, 0));
  auto status = std::make_shared<td_api::EmojiStatus>();
  auto gift = std::make_shared<td_api::EmojiStatusTypeUpgradedGift>();
  // An upgraded gift carries its emoji in the model's id, whereas a plain custom emoji status
  // carries its own; both must come out of the same helper.
  gift->modelCustomEmojiId = 42;
  status->type = gift;
  EXPECT_EQ(emojiStatusId(status.get()), 42);
  status->type = std::make_shared<td_api::EmojiStatusTypeCustomEmoji>(9);
  EXPECT_EQ(emojiStatusId(status.get()), 9);
}

TEST(PageTransitions, InstantWithoutTransitionsElseAShortFade) {
  for (const bool transitions : {false, true}) {
    TestWindow w;
    // Set before the push, since the theme's flag decides whether the page fades in.
    w.scope->setTheme(buildTheme(Brightness::Light, QColor::fromRgb(0x0B7A75), QString(), transitions));
    auto* page = new QLabel("page");
    auto pushed = start(w.navigator->push(page));
    EXPECT_EQ(page->isVisible(), true);
    EXPECT_EQ(pageTransitionRunning(page), transitions);
    // The effect exists for the length of the fade and must be gone afterwards, with or without
    // transitions.
    EXPECT_EQ(page->graphicsEffect() != nullptr, transitions);
    (void)QTest::qWaitFor([&] { return !pageTransitionRunning(page); }, 5000);
    spinEvents();  // the finished transition's own cleanup
    EXPECT_FALSE(pageTransitionRunning(page));
    EXPECT_EQ(page->graphicsEffect(), nullptr);
    w.navigator->maybePop();
    spinEvents();
  }
}

// A player that makes no sound and never moves: it reports ready, at position 0 and of unknown
// length, and changes just its playing flag.
class StillPlayer final : public AudioPlayer {
 public:
  QCoro::Task<void> load(QString) override { co_return; }
  void play() override {
    // The flag changes before the signal, because listeners ask playing() while they handle it.
    on = true;
    Q_EMIT playingChanged();
  }
  QCoro::Task<void> pause() override {
    on = false;
    Q_EMIT playingChanged();
    co_return;
  }
  void seek(std::int64_t) override {}
  QCoro::Task<void> stop() override { co_return; }
  void setSpeed(double) override {}
  bool playing() const override { return on; }
  Processing processing() const override { return Processing::Ready; }
  std::int64_t positionMs() const override { return 0; }
  std::optional<std::int64_t> durationMs() const override { return std::nullopt; }
  bool on = false;
};

TEST(PlaybackBar, HiddenUntilATrackIsCurrentThenItsTitleAndControls) {
  TestWindow w;
  // The playback takes ownership on the next line; this plain pointer stays for driving the player
  // and is valid as long as the playback lives.
  auto* player = new StillPlayer;
  Playback playback{std::unique_ptr<AudioPlayer>(player)};
  auto* bar = new PlaybackBar(playback, w.home);
  spinEvents();
  EXPECT_EQ(bar->height(), 0);
  EXPECT_FALSE(bar->isVisibleTo(w.home));
  const struct {
    const char* title;
    const char* subtitle;
    const char* shown;
  } cases[] = {{"Song", "Band", "Song — Band"}, {"song.mp3", "", "song.mp3"}};
  for (const auto& c : cases) {
    auto item = std::make_shared<NowPlaying>();
    item->title = QString::fromUtf8(c.title);
    item->subtitle = QString::fromUtf8(c.subtitle);
    playback.nowPlaying().set(item);
    spinEvents();
    EXPECT_EQ(bar->height(), 50);
    EXPECT_EQ(bar->titleText(), QString::fromUtf8(c.shown));
  }
  EXPECT_EQ(bar->playButton()->toolTip(), stringsOf(bar).t(u"play"));
  player->play();
  // The tooltip names what a click would do, so it turns to "pause" once playing. The loop is not
  // spun in between: the bar has to follow the signal directly.
  EXPECT_EQ(bar->playButton()->toolTip(), stringsOf(bar).t(u"pause"));
  playback.nowPlaying().set(nullptr);
  spinEvents();
  EXPECT_EQ(bar->height(), 0);
}

TEST(PlaybackBar, ProgressIsPositionOverDurationClamped) {
  const struct {
    std::int64_t position;
    std::optional<std::int64_t> duration;
    double fraction;
  } cases[] = {{500, 1000, 0.5}, {1500, 1000, 1.0}, {-5, 1000, 0.0}, {500, std::nullopt, 0.0}, {500, 0, 0.0}};
  // 1500 of 1000 stops at 1 and -5 at 0. An unknown length and a length of 0 both give 0, so
  // nothing is divided by zero.
  for (const auto& c : cases) EXPECT_EQ(PlaybackBar::progressOf(c.position, c.duration), c.fraction);
}

TEST(SettingsGroup, ChildrenSitInsideTheRoundedCard) {
  TestWindow w;
  for (const bool titled : {false, true}) {
    auto* row = new QWidget;
    row->setFixedHeight(40);
    // The row paints its whole rectangle red, corners included, so any pixel there that is not red
    // was cut by the card's rounding.
    row->setAutoFillBackground(true);
    QPalette red = row->palette();
    red.setColor(QPalette::Window, Qt::red);
    row->setPalette(red);
    auto* group = new SettingsGroup(titled ? QStringLiteral("Account") : QString(), {row}, w.home);
    group->resize(300, group->sizeHint().height());
    const QImage image = renderPng(group, group->size(), titled ? "settings_group_titled" : "settings_group");
    const QRect card = group->card()->geometry();
    EXPECT_EQ(card.left(), 12);
    EXPECT_EQ(card.top(), 6);
    // QRect::right() is the last pixel inside, hence the extra 1: 287 for a card with 12 left free
    // on each side of 300.
    EXPECT_EQ(card.right(), 300 - 12 - 1);
    const QPoint rowTop = row->mapTo(group, QPoint(0, 0));
    if (!titled) {
      EXPECT_EQ(rowTop.y() - card.top(), 6);  // without a title the children start 6 below the top
    }
    if (titled) {
      EXPECT_GT(rowTop.y() - card.top(), 6 + 10);
    }
    // The child's own fill stops at the rounded corner and shows in the middle.
    if (!titled) {
      EXPECT_EQ(image.pixelColor(rowTop.x(), rowTop.y()).rgb(), groupedBackground(group).rgb());
      EXPECT_EQ(image.pixelColor(rowTop.x() + row->width() - 1, rowTop.y()).rgb(), groupedBackground(group).rgb());
    }
    EXPECT_EQ(image.pixelColor(rowTop + QPoint(row->width() / 2, row->height() / 2)).rgb(), QColor(Qt::red).rgb());
    // Takes the row with it and clears the window for the titled round.
    delete group;
  }
}

}  // namespace
}  // namespace norvel::testing
