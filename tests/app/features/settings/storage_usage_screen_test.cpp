#include "app/features/settings/storage_usage_screen.h"

#include "app/widgets/settings_group.h"
#include "settings/storage_window.h"
#include "tdlib_ex/td_api.h"

#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// One entry of `by_file_type`. The doubled braces around the inner "@type" pair make `file_type`
// an object with one key; a single pair of braces would make it an array of two strings.
Json byType(const char* type, std::int64_t size) {
  return {{"@type", "storageStatisticsByFileType"}, {"file_type", {{"@type", type}}}, {"size", size}, {"count", 1}};
}

// A chat's size is summed from its types, so the two cannot disagree: 300 and 4 give 304. Chat id
// 0 stands for files that belong to no chat.
Json byChat(std::int64_t chatId, std::vector<Json> types) {
  std::int64_t size = 0;
  for (const Json& t : types) size += t["size"].get<std::int64_t>();
  // `count` reads `types.size()` before the last entry moves the vector away. Braced lists are
  // evaluated left to right, so putting `by_file_type` first would leave a count of 0.
  return {{"@type", "storageStatisticsByChat"},
          {"chat_id", chatId},
          {"size", size},
          {"count", types.size()},
          {"by_file_type", std::move(types)}};
}

// The total is passed in and not summed from `chats`, so a test can make it differ from what the
// chats hold.
Json statistics(std::int64_t size, std::vector<Json> chats) {
  return {{"@type", "storageStatistics"}, {"size", size}, {"count", 10}, {"by_chat", std::move(chats)}};
}

// 1000 bytes: documents 370 in two chats, photos 4 in "other" files, voice 0 (listed by TDLib).
Json sampleStatistics() {
  // The chats hold 304, 370 and 26 bytes, 700 together, against a stated total of 1000. The gap
  // lets a test tell which of the two sums a text was worked out from.
  return statistics(
      1000, {byChat(StorageWindow::kAnnChat, {byType("fileTypeDocument", 300), byType("fileTypePhoto", 4)}),
             byChat(StorageWindow::kGroupChat, {byType("fileTypeDocument", 70), byType("fileTypeVoiceNote", 0),
                                                byType("fileTypeVideoNote", 200), byType("fileTypeVideo", 100)}),
             byChat(0, {byType("fileTypeThumbnail", 26)})});
}

// The defaults are registered once the base window stands but before any page exists, so a test
// can still put its own rule over them before `openUsage`.
struct UsageWindow : StorageWindow {
  explicit UsageWindow(StorageWindowOptions options = {}) : StorageWindow(options) {
    standIn().on("getStorageStatistics").answer(sampleStatistics());
    standIn().on("optimizeStorage").answer(statistics(0, {}));
  }
  // Returns with the first count already answered, unless its rule holds or fails it; tests read
  // rows and texts straight after this call.
  StorageUsageScreen* openUsage() { return open(new StorageUsageScreen(*container, navigator)); }
};

TEST(StorageByKind, SumsEveryChatAndKeepsEachFileTypeOnceInTheOrderMet) {
  const auto stats = td_api::StorageStatistics::fromJson(sampleStatistics());
  const auto kinds = storageByKind(*stats);
  const auto& videos = kinds[static_cast<std::size_t>(StorageKind::Videos)];
  // 200 for the video note and 100 for the video, both from the group chat.
  EXPECT_EQ(videos.size, 300);
  ASSERT_EQ(videos.types.size(), 2u);
  EXPECT_EQ(videos.types[0]->getConstructor(), "fileTypeVideoNote");
  EXPECT_EQ(videos.types[1]->getConstructor(), "fileTypeVideo");
  EXPECT_EQ(kinds[static_cast<std::size_t>(StorageKind::Documents)].size, 370);
  // Documents occur in two chats: the sizes add up, 300 + 70, but the type is kept once, so a
  // clearing request built from this list does not repeat it.
  EXPECT_EQ(kinds[static_cast<std::size_t>(StorageKind::Documents)].types.size(), 1u) << "one per TL name";
  EXPECT_EQ(kinds[static_cast<std::size_t>(StorageKind::Other)].size, 26);
  EXPECT_EQ(kinds[static_cast<std::size_t>(StorageKind::Music)].size, 0);
  EXPECT_TRUE(kinds[static_cast<std::size_t>(StorageKind::Music)].types.empty());
  // Types the sample lacks. A story counts with its medium, while stickers, profile photos and
  // self-destructing photos fall under Other, although two of those names contain "Photo".
  const std::pair<const char*, StorageKind> table[] = {
      {"fileTypeAnimation", StorageKind::Videos},   {"fileTypeVideoStory", StorageKind::Videos},
      {"fileTypePhotoStory", StorageKind::Photos},  {"fileTypeAudio", StorageKind::Music},
      {"fileTypeSticker", StorageKind::Other},      {"fileTypeSelfDestructingPhoto", StorageKind::Other},
      {"fileTypeProfilePhoto", StorageKind::Other}, {"fileTypeVoiceNote", StorageKind::Voice}};
  for (const auto& [name, kind] : table) EXPECT_EQ(storageKindOf(name), kind) << name;
}

TEST(StorageShare, OneDecimalUnderOnePercentAndNeverDividesByZero) {
  EXPECT_EQ(storageShare(4, 1000), "0.4%");
  EXPECT_EQ(storageShare(370, 1000), "37%");
  // The edge of the decimal rule: 10 of 1000 is exactly one percent and is already written without
  // a decimal, while 4 of 1000 still gets one.
  EXPECT_EQ(storageShare(10, 1000), "1%");
  EXPECT_EQ(storageShare(5, 0), "500%") << "a size of 0 divides by 1";
}

TEST(DonutPainter, SharesOfTheSelectedSumWithAGapAndGreyWhenEmpty) {
  DonutPainter ring;
  // The shares add up to 1, so each sweep is its share of the full circle less the gap: 0.25 of 2π
  // is π/2.
  ring.setSegments({{0.25, Qt::red}, {0.0, Qt::green}, {0.75, Qt::blue}});
  const auto arcs = ring.arcs();
  ASSERT_EQ(arcs.size(), 2u) << "an empty share is skipped";
  EXPECT_DOUBLE_EQ(arcs[0].start, 0);
  EXPECT_NEAR(arcs[0].sweep, std::numbers::pi / 2 - DonutPainter::kGap, 1e-9);
  // The second arc starts where the whole first share ends. The gap shortens a sweep and does not
  // push later arcs along, so gaps cannot pile up.
  EXPECT_NEAR(arcs[1].start, std::numbers::pi / 2, 1e-9);
  ring.setSegments({});
  ASSERT_EQ(ring.arcs().size(), 1u);
  EXPECT_FALSE(ring.arcs()[0].colour.isValid()) << "the grey circle";
}

TEST(StorageUsageScreen, CountsFirstThenShowsKindsAndTheirShares) {
  UsageWindow w;
  // Takes the place of the answer from the constructor and leaves the request open, so the page
  // can be seen counting until `reply` is called.
  w.standIn().on("getStorageStatistics").hold();
  StorageUsageScreen* page = w.openUsage();
  EXPECT_EQ(page->stateText(), w.t(u"storage_counting"));
  const auto asked = w.standIn().lastRequest("getStorageStatistics");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->request["chat_limit"], 100);
  w.standIn().reply(*asked, sampleStatistics());
  w.settle();
  EXPECT_TRUE(page->stateText().isEmpty());
  ASSERT_NE(page->kindRow(StorageKind::Documents), nullptr);
  // Shares are taken of the statistics' total: 370 of 1000 is 37%, while 370 of the 700 listed
  // bytes would be 53%.
  EXPECT_EQ(page->kindRow(StorageKind::Documents)->title(), "Documents  37%");
  EXPECT_EQ(page->kindRow(StorageKind::Photos)->title(), "Photos  0.4%");
  EXPECT_EQ(page->kindRow(StorageKind::Documents)->trailingText(), "370 B");
  EXPECT_EQ(page->kindRow(StorageKind::Voice), nullptr) << "no row for a kind of size 0";
  EXPECT_TRUE(page->isSelected(StorageKind::Voice)) << "but it stays selected";
  EXPECT_EQ(page->clearButton()->text(), w.t(u"clear_cache") + "  700 B") << "the kinds, not the statistics size";
  // One segment for each kind, empty ones included; `arcs` is what leaves the empty ones out.
  EXPECT_EQ(page->ring()->segments().size(), 6u);
}

TEST(StorageUsageScreen, NothingSelectedIsAGreyRingAndADisabledButton) {
  UsageWindow w;
  StorageUsageScreen* page = w.openUsage();
  for (int k = 0; k < kStorageKindCount; ++k) {
    // `kindRow` is null for a kind without bytes and `tap` fails on null, hence the check. Tapping
    // a row turns its kind off.
    if (SettingsRow* row = page->kindRow(static_cast<StorageKind>(k))) w.tap(row);
  }
  // Voice has no row to tap in this sample, so it is turned off directly.
  page->setSelected(StorageKind::Voice, false);
  EXPECT_EQ(page->ring()->arcs().size(), 1u);
  EXPECT_FALSE(page->ring()->arcs()[0].colour.isValid());
  EXPECT_FALSE(page->clearButton()->isEnabled());
  EXPECT_EQ(page->clearButton()->text(), w.t(u"clear_cache") + "  0 B");
}

TEST(StorageUsageScreen, ClearingAsksThenSendsTheChosenTypesInSelectionOrder) {
  UsageWindow w;
  StorageUsageScreen* page = w.openUsage();
  // Everything is turned off first so that the order of the two calls below is the whole selection
  // order, whatever the page started with.
  for (const StorageKind kind : {StorageKind::Documents, StorageKind::Videos, StorageKind::Music, StorageKind::Photos,
                                 StorageKind::Voice, StorageKind::Other}) {
    page->setSelected(kind, false);
  }
  page->setSelected(StorageKind::Photos, true);
  page->setSelected(StorageKind::Videos, true);
  // Photos 4 and videos 300.
  EXPECT_EQ(page->clearButton()->text(), w.t(u"clear_cache") + "  304 B");
  w.tap(page->clearButton());
  w.answerDialog(false);
  EXPECT_EQ(w.sent("optimizeStorage"), 0u) << "refused: nothing sent";
  EXPECT_TRUE(page->isSelected(StorageKind::Photos));

  w.tap(page->clearButton());
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_TRUE(w.topDialog()->findChild<QLabel*>("body")->text().contains("304 B"));
  w.answerDialog(true);
  const auto sent = w.standIn().lastRequest("optimizeStorage");
  ASSERT_TRUE(sent);
  const Json& types = sent->request["file_types"];
  // Two kinds become three types: Photos gives one, Videos gives its two in the order they were
  // met in the statistics.
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0]["@type"], "fileTypePhoto");
  EXPECT_EQ(types[1]["@type"], "fileTypeVideoNote");
  EXPECT_EQ(types[2]["@type"], "fileTypeVideo");
  // An empty `chat_ids` goes with a list of types here; clearing a single chat does it the other
  // way round.
  EXPECT_TRUE(sent->request["chat_ids"].empty());
  EXPECT_EQ(sent->request["size"], 0);
  EXPECT_EQ(sent->request["immunity_delay"], 0);
  EXPECT_EQ(w.sent("getStorageStatistics"), 2u) << "read again";
  EXPECT_FALSE(page->isClearing());
  EXPECT_EQ(w.toast(), w.t(u"cache_cleared"));
}

TEST(StorageUsageScreen, AFailedClearingIsShownAndReadsAgainWithoutTheToast) {
  UsageWindow w;
  w.standIn().on("optimizeStorage").fail(500, "CLEAR_FAILED");
  StorageUsageScreen* page = w.openUsage();
  w.tap(page->clearButton());
  w.answerDialog(true);
  // The toast shows the error with its underscore turned into a space. The state text of a failed
  // count keeps the underscore.
  EXPECT_EQ(w.toast(), "CLEAR FAILED");
  EXPECT_EQ(w.sent("getStorageStatistics"), 2u);
  EXPECT_TRUE(page->clearButton()->isEnabled());
}

TEST(StorageUsageScreen, TheFiftyLargestChatsAreListedAndOtherFilesAreNotTappable) {
  UsageWindow w;
  std::vector<Json> chats;
  // Chats 1001 to 1120 with 10 to 1200 bytes, added smallest first, so the expected order can only
  // come from sorting by size.
  for (int i = 1; i <= 120; ++i) chats.push_back(byChat(1000 + i, {byType("fileTypePhoto", i * 10)}));
  chats.push_back(byChat(0, {byType("fileTypeThumbnail", 5000)}));
  chats.push_back(byChat(StorageWindow::kMe, {byType("fileTypeDocument", 4000)}));
  chats.push_back(byChat(StorageWindow::kAnnChat, {byType("fileTypeDocument", 3000)}));
  chats.push_back(byChat(StorageWindow::kGroupChat, {byType("fileTypeDocument", 0)}));
  w.standIn().on("getStorageStatistics").answer(statistics(100000, chats));
  StorageUsageScreen* page = w.openUsage();
  const auto& rows = page->chatRows();
  // 124 entries go in. The three large ones and the 47 largest photo chats stay.
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows[0].first, 0);
  EXPECT_EQ(rows[0].second->title(), w.t(u"storage_kind_other"));
  EXPECT_EQ(rows[1].second->title(), w.t(u"saved_messages"));
  EXPECT_EQ(rows[2].second->title(), "Ann");
  EXPECT_EQ(rows[3].second->title(), "1120") << "a chat the account does not know: its id";
  // 1200 / 1024 is 1.17, rounded to one decimal.
  EXPECT_EQ(rows[3].second->trailingText(), "1.2 KB");
  w.tap(rows[0].second);
  EXPECT_EQ(w.topDialog(), nullptr) << "other files are not tappable";
  w.tap(rows[2].second);
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_TRUE(w.topDialog()->findChild<QLabel*>("body")->text().contains("Ann · 2.9 KB"));
  w.answerDialog(true);
  const auto sent = w.standIn().lastRequest("optimizeStorage");
  ASSERT_TRUE(sent);
  // A chat's row names the chat and leaves `file_types` empty, where the clear button names types
  // and no chat.
  EXPECT_EQ(sent->request["chat_ids"], Json::array({StorageWindow::kAnnChat}));
  EXPECT_TRUE(sent->request["file_types"].empty());
}

TEST(StorageUsageScreen, LimitsAreStoredAndSentWhenTheSliderIsReleased) {
  UsageWindow w;
  // 10 is not among the slider's stops, so opening the page must fall back to a position without
  // writing that stop over the stored value.
  w.container->notifier(settingsProvider).setMaxCacheGb(10);
  StorageUsageScreen* page = w.openUsage();
  EXPECT_EQ(page->cacheSlider()->value(), 0) << "none of the stops: the first";
  for (QLabel* label : page->cacheLabels()) EXPECT_EQ(label->property("norvelInk").toString(), "hint");
  EXPECT_EQ(w.settings().maxCacheGb, 10) << "showing it writes nothing";

  w.tap(page->keepRow(7));
  EXPECT_EQ(w.settings().keepMediaDays, 7);
  EXPECT_TRUE(page->keepRow(7)->isOn());
  EXPECT_EQ(w.sent("optimizeStorage"), 0u) << "kept only";

  // With the slider held down, a new value goes into the settings at once, but the request waits
  // for the release.
  page->cacheSlider()->setSliderDown(true);
  page->cacheSlider()->setValue(2);
  EXPECT_EQ(w.settings().maxCacheGb, 32);
  page->cacheSlider()->setSliderDown(false);
  w.settle();
  const auto sent = w.standIn().lastRequest("optimizeStorage");
  ASSERT_TRUE(sent);
  // The `LL` matters: 32 × 1073741824 is 34359738368, which does not fit a 32-bit int.
  EXPECT_EQ(sent->request["size"], 32LL * 1073741824);
  EXPECT_EQ(sent->request["ttl"], 7 * 86400);
  EXPECT_EQ(sent->request["immunity_delay"], 3600);
  // One count from opening the page and one from the release; a request sent during the drag would
  // have raised this.
  EXPECT_EQ(w.sent("getStorageStatistics"), 2u) << "read again after the limits";
  EXPECT_EQ(page->cacheLabels()[2]->property("norvelInk").toString(), "primary");
}

TEST(StorageUsageScreen, KeysAndTheWheelApplyEachStepADragOnlyItsLast) {
  // Gigabytes by slider position. The last stop stores 0, for which the size check below is
  // skipped.
  const int gbAt[] = {5, 16, 32, 0};
  const struct {
    const char* name;
    std::function<void(QSlider*)> move;
    std::size_t applied;
  } cases[] = {
      {"the right arrow", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Right); }, 1},
      {"two presses of the right arrow",
       [](QSlider* s) {
         QTest::keyClick(s, Qt::Key_Right);
         QTest::keyClick(s, Qt::Key_Right);
       },
       2},
      {"the end key", [](QSlider* s) { QTest::keyClick(s, Qt::Key_End); }, 1},
      {"the wheel",
       [](QSlider* s) {
         const QPointF at(s->width() / 2.0, s->height() / 2.0);
         // An angle delta of 120 is one ordinary wheel notch. How far that moves the slider is
         // left open, so the test looks up the value for wherever it lands.
         QWheelEvent wheel(at, s->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(s, &wheel);
       },
       1},
      {"a drag over every stop",
       [](QSlider* s) {
         s->setSliderDown(true);
         // Passes all the stops and comes back to 2, so only the last position, 32 GB, may be
         // applied.
         for (const int stop : {1, 2, 3, 2}) s->setValue(stop);
         s->setSliderDown(false);
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsageWindow w;
    // 5 GB is the first stop, so every case starts at position 0 and has room to move.
    w.container->notifier(settingsProvider).setMaxCacheGb(5);
    StorageUsageScreen* page = w.openUsage();
    ASSERT_EQ(page->cacheSlider()->value(), 0);
    c.move(page->cacheSlider());
    w.settle();
    const int at = page->cacheSlider()->value();
    ASSERT_NE(at, 0) << "the slider moved";
    EXPECT_EQ(w.settings().maxCacheGb, gbAt[at]);
    EXPECT_EQ(w.sent("optimizeStorage"), c.applied);
    const auto sent = w.standIn().lastRequest("optimizeStorage");
    ASSERT_TRUE(sent);
    if (gbAt[at] > 0) {
      EXPECT_EQ(sent->request["size"], gbAt[at] * 1073741824LL);
    }
  }
}

TEST(StorageUsageScreen, AFailedCountIsShownUntilALaterCountSucceeds) {
  UsageWindow w;
  w.standIn().on("getStorageStatistics").fail(500, "DATABASE_BUSY");
  StorageUsageScreen* page = w.openUsage();
  EXPECT_EQ(page->stateText(), "DATABASE_BUSY");
  w.standIn().on("getStorageStatistics").answer(sampleStatistics());
  // Pressing and releasing without a move is enough to apply the limits, and with them to count
  // again.
  page->cacheSlider()->setSliderDown(true);
  page->cacheSlider()->setSliderDown(false);
  w.settle();
  EXPECT_TRUE(page->stateText().isEmpty()) << "the error goes once a count succeeds";
  EXPECT_NE(page->kindRow(StorageKind::Documents), nullptr);
}

TEST(StorageUsageScreen, Pictures) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      // Dark goes with the narrow window and light with the wide one, which gives two pictures per
      // language instead of four.
      const QSize size = dark ? QSize(380, 1500) : QSize(1280, 1500);
      UsageWindow w({.language = language, .dark = dark, .size = size});
      w.openUsage();
      renderPng(w.window.get(), size, pictureName("storage_usage", "page", language, dark, size));
    }
  }
  UsageWindow w({.language = "ru", .dark = true, .size = {380, 700}});
  w.standIn().on("getStorageStatistics").hold();
  w.openUsage();
  renderPng(w.window.get(), {380, 700}, QStringLiteral("storage_usage_counting_ru_dark_narrow"));
}

}  // namespace
}  // namespace norvel::testing
