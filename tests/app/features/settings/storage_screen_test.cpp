/*
 * Tests the storage page, the network usage page and the function that sums traffic by kind, all
 * against scripted TDLib answers. The JSON builders at the top make those answers, and
 * StorageScreenWindow installs harmless defaults that a test replaces before it opens the page,
 * because the page starts reading as soon as it is open. Taps and dialog answers then go through
 * the shared window helpers, and the checks look at row texts, toasts, stored settings and the
 * requests that were sent.
 */
#include "app/features/settings/storage_screen.h"

#include "app/features/settings/network_usage_screen.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/widget_search.h"
#include "settings/storage_window.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// The three limits are in bytes. The other fields are the same in every preset, so a comparison of
// whole objects also shows that they are passed on untouched.
Json presetJson(std::int64_t photo, std::int64_t video, std::int64_t other) {
  return {{"@type", "autoDownloadSettings"}, {"is_auto_download_enabled", true}, {"max_photo_file_size", photo},
          {"max_video_file_size", video},    {"max_other_file_size", other},     {"video_upload_bitrate", 1000},
          {"preload_large_videos", false},   {"preload_next_audio", true},       {"preload_stories", true},
          {"use_less_data_for_calls", true}};
}

// The medium preset is the one whose subtitle is checked: 2097152, 10485760 and 1048576 bytes
// divided by 1048576 give 2.0, 10.0 and 1.0 MB.
Json presetsJson() {
  return {{"@type", "autoDownloadSettingsPresets"},
          {"low", presetJson(1048576, 0, 0)},
          {"medium", presetJson(2097152, 10485760, 1048576)},
          {"high", presetJson(10485760, 104857600, 52428800)}};
}

Json fileEntry(const char* network, std::int64_t sent, std::int64_t received, const char* fileType = "fileTypePhoto") {
  return {{"@type", "networkStatisticsEntryFile"},
          {"file_type", {{"@type", fileType}}},
          {"network_type", {{"@type", network}}},
          {"sent_bytes", sent},
          {"received_bytes", received}};
}

Json callEntry(const char* network, std::int64_t sent, std::int64_t received) {
  return {{"@type", "networkStatisticsEntryCall"},
          {"network_type", {{"@type", network}}},
          {"sent_bytes", sent},
          {"received_bytes", received},
          {"duration", 12.5}};
}

// Without entries this is a valid answer with no traffic, which serves as the default and as the
// state after a reset.
Json networkJson(std::vector<Json> entries, std::int64_t since = 1700000000) {
  return {{"@type", "networkStatistics"}, {"since_date", since}, {"entries", std::move(entries)}};
}

// The language pack and log sizes are deliberately not zero: with both arguments 0 the page must
// show "0 B", which proves that these two are left out of the total.
Json storageJson(std::int64_t files, std::int64_t database) {
  return {{"@type", "storageStatisticsFast"},   {"files_size", files}, {"file_count", 3}, {"database_size", database},
          {"language_pack_database_size", 100}, {"log_size", 200}};
}

struct StorageScreenWindow : StorageWindow {
  explicit StorageScreenWindow(StorageWindowOptions options = {}) : StorageWindow(options) {
    standIn().on("getStorageStatisticsFast").answer(storageJson(4096, 1024));
    standIn().on("getNetworkStatistics").answer(networkJson({}));
    standIn().on("setAutoDownloadSettings").answer({{"@type", "ok"}});
  }
  StorageScreen* openStorage() { return open(new StorageScreen(*container, navigator)); }
};

TEST(StorageScreen, TotalsWaitForBothAnswersAndAddFilesToTheDatabase) {
  StorageScreenWindow w;
  si::TdStandIn& standIn = w.standIn();
  // Holds the first answer back so that the waiting state can be seen: both rows show the ellipsis
  // and the second request has not been sent yet.
  standIn.on("getStorageStatisticsFast").hold();
  // Sent and received bytes of both entries add up to 1000 + 24 + 1000 + 24 = 2048, shown as 2.0
  // KB. Leaving out the call entry would give half of that.
  standIn.on("getNetworkStatistics")
      .answer(networkJson({fileEntry("networkTypeWiFi", 1000, 24), callEntry("networkTypeMobile", 1000, 24)}));
  StorageScreen* page = w.openStorage();
  EXPECT_EQ(page->row("storage_usage")->trailingText(), "…");
  EXPECT_EQ(page->row("network_usage")->trailingText(), "…");
  EXPECT_EQ(w.sent("getNetworkStatistics"), 0u) << "one after the other";
  standIn.reply(*standIn.lastRequest("getStorageStatisticsFast"), storageJson(0, 0));
  w.settle();
  EXPECT_EQ(page->row("storage_usage")->trailingText(), "0 B");
  EXPECT_EQ(page->row("network_usage")->trailingText(), "2.0 KB") << "file and call entries alike";
  const auto asked = standIn.lastRequest("getNetworkStatistics");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->request["only_current"], false);

  // Changed before the usage page opens, so the new total of 1048576 + 1048576 bytes, 2.0 MB, can
  // only come from a read made after the first one.
  standIn.on("getStorageStatisticsFast").answer(storageJson(1048576, 1048576));
  w.tap(page->row("storage_usage"));
  ASSERT_NE(w.navigator->top(), page);
  w.navigator->removeRoute(w.navigator->top());
  w.settle();
  EXPECT_EQ(page->row("storage_usage")->trailingText(), "2.0 MB") << "read again after the usage page";
}

TEST(StorageScreen, AFailedReadShowsTdlibsWordsAndKeepsTheTotals) {
  StorageScreenWindow w;
  // The storage read succeeds and only the network read fails. The 2048 bytes are thus known to
  // the page but must not be shown on their own.
  w.standIn().on("getStorageStatisticsFast").answer(storageJson(2048, 0));
  w.standIn().on("getNetworkStatistics").fail(400, "NETWORK_STATS_BROKEN");
  StorageScreen* page = w.openStorage();
  EXPECT_EQ(w.toast(), "NETWORK_STATS_BROKEN");
  EXPECT_EQ(page->row("storage_usage")->trailingText(), "…") << "both values replaced together or not at all";
}

TEST(StorageScreen, PresetSheetSendsTheChosenPresetForTheRowsNetwork) {
  struct Case {
    const char* row;
    const char* preset;
    const char* networkType;
    Json expected;
  };
  // Switching off sends the limits of the low preset with the enabled flag cleared, and not an
  // object of zeros.
  Json off = presetJson(1048576, 0, 0);
  off["is_auto_download_enabled"] = false;
  const Case cases[] = {
      {"network_wifi", "auto_download_off", "networkTypeWiFi", off},
      {"network_mobile", "auto_download_high", "networkTypeMobile", presetJson(10485760, 104857600, 52428800)},
      {"network_roaming", "auto_download_low", "networkTypeMobileRoaming", presetJson(1048576, 0, 0)},
  };
  for (const Case& c : cases) {
    StorageScreenWindow w;
    w.standIn().on("getAutoDownloadSettingsPresets").answer(presetsJson());
    StorageScreen* page = w.openStorage();
    w.tap(page->row(c.row));
    QWidget* sheet = w.topDialog();
    // Guards the lookups below, which dereference the sheet; the presets have to be read before it
    // can open.
    ASSERT_NE(sheet, nullptr) << c.row;
    EXPECT_EQ(sheet->findChild<QLabel*>("title")->text(), w.t(QString::fromLatin1(c.row)));
    EXPECT_EQ(widgetOfType<SettingsRow>(sheet, "auto_download_medium")->subtitle(),
              "Photos 2.0 MB · videos 10.0 MB · files 1.0 MB");
    EXPECT_TRUE(widgetOfType<SettingsRow>(sheet, "auto_download_off")->subtitle().isEmpty());
    w.tap(widgetOfType<SettingsRow>(sheet, c.preset));
    const auto set = w.standIn().lastRequest("setAutoDownloadSettings");
    ASSERT_TRUE(set) << c.preset;
    EXPECT_TRUE(w.sameJson(set->request["settings"], c.expected)) << c.preset << set->request["settings"].dump();
    EXPECT_EQ(set->request["type"]["@type"], c.networkType);
    EXPECT_EQ(w.toast(), w.t(u"done"));
  }
}

TEST(StorageScreen, ADismissedSheetSendsNothingAndAFailedPresetReadOpensNone) {
  StorageScreenWindow w;
  w.standIn().on("getAutoDownloadSettingsPresets").answer(presetsJson());
  StorageScreen* page = w.openStorage();
  w.tap(page->row("network_wifi"));
  w.dismissDialog();
  EXPECT_EQ(w.sent("setAutoDownloadSettings"), 0u);
  // A dismissed sheet must not report success either.
  EXPECT_TRUE(w.toast().isEmpty());

  w.standIn().on("getAutoDownloadSettingsPresets").fail(500, "PRESETS_FAILED");
  w.tap(page->row("network_wifi"));
  EXPECT_EQ(w.topDialog(), nullptr);
  EXPECT_EQ(w.toast(), "PRESETS FAILED");
}

TEST(StorageScreen, SavingToTheGalleryAsksForAccessOnlyWhenTurnedOn) {
  StorageScreenWindow w;
  StorageScreen* page = w.openStorage();
  // With access refused, neither the setting nor the switch may change; the page only says why.
  w.allowGallery(false);
  w.tap(page->row("groups"));
  EXPECT_TRUE(w.settings().saveToGallery.isEmpty());
  EXPECT_FALSE(page->row("groups")->isOn());
  EXPECT_EQ(w.toast(), w.t(u"gallery_denied"));

  w.allowGallery(true);
  w.tap(page->row("groups"));
  w.tap(page->row("channels"));
  // The kinds are kept in the order in which they were switched on, and the comparison depends on
  // that order.
  EXPECT_EQ(w.settings().saveToGallery, QStringList({"groups", "channels"}));
  EXPECT_EQ(page->row("groups")->subtitle(), w.t(u"state_on"));
  EXPECT_EQ(page->row("private")->subtitle(), w.t(u"state_off"));

  // Access is refused again before the row is switched off. If the page asked at this point,
  // "groups" would stay in the list.
  w.allowGallery(false);
  w.tap(page->row("groups"));
  EXPECT_EQ(w.settings().saveToGallery, QStringList({"channels"})) << "switching off never asks";
}

TEST(StorageScreen, PhotoDownloadSwitchWritesTheSetting) {
  StorageScreenWindow w;
  StorageScreen* page = w.openStorage();
  // The tap toggles, so the checks below mean something only if the switch starts out on.
  ASSERT_TRUE(page->row("auto_download_photos")->isOn());
  w.tap(page->row("auto_download_photos"));
  EXPECT_FALSE(w.settings().autoDownloadPhotos);
  EXPECT_FALSE(page->row("auto_download_photos")->isOn());
}

TEST(StorageScreen, DeletingDraftsAsksAndReportsOnlyWhatHappened) {
  StorageScreenWindow w;
  StorageScreen* page = w.openStorage();
  w.tap(page->row("delete_drafts"));
  w.answerDialog(false);
  // Declining the question must stop before the request, which matters because the drafts of all
  // chats would go.
  EXPECT_EQ(w.sent("clearAllDraftMessages"), 0u);

  w.standIn().on("clearAllDraftMessages").fail(500, "DRAFTS_FAILED");
  w.tap(page->row("delete_drafts"));
  w.answerDialog(true);
  ASSERT_EQ(w.sent("clearAllDraftMessages"), 1u);
  EXPECT_EQ(w.standIn().lastRequest("clearAllDraftMessages")->request["exclude_secret_chats"], false);
  EXPECT_EQ(w.toast(), "DRAFTS FAILED") << "the error only, not done";

  w.standIn().on("clearAllDraftMessages").answer({{"@type", "ok"}});
  w.tap(page->row("delete_drafts"));
  w.answerDialog(true);
  EXPECT_EQ(w.toast(), w.t(u"done"));
}

TEST(NetworkUsage, KindsAreSummedAndAnythingButTheThreeIsOther) {
  // The "none" and "other" entries both land in the last kind: 5 + 1 = 6 sent and 6 + 2 = 8
  // received. Wi-Fi gets 10 and 20 from the call, and its empty file entry adds nothing. The total
  // is 14 + 30 = 44.
  const auto statistics = td_api::NetworkStatistics::fromJson(
      networkJson({fileEntry("networkTypeNone", 5, 6), fileEntry("networkTypeOther", 1, 2, "fileTypeVideo"),
                   callEntry("networkTypeWiFi", 10, 20), fileEntry("networkTypeWiFi", 0, 0)}));
  const std::vector<NetworkUsage> kinds = networkUsageByKind(*statistics);
  // Kinds without traffic stay in the list with zeros, so the positions are fixed; leaving them
  // out is up to the page.
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[1].key, "network_wifi");
  EXPECT_EQ(kinds[1].sent, 10);
  EXPECT_EQ(kinds[1].received, 20);
  EXPECT_EQ(kinds[3].key, "network_other");
  EXPECT_EQ(kinds[3].sent, 6);
  EXPECT_EQ(kinds[3].received, 8);
  EXPECT_EQ(kinds[0].sent + kinds[0].received + kinds[2].sent + kinds[2].received, 0);
  EXPECT_EQ(networkTotal(*statistics), 44);
}

TEST(NetworkUsageScreen, OnlyKindsThatCarriedAnythingHaveAGroup) {
  StorageScreenWindow w;
  // Only the first entry carried bytes, and its network type counts as "other". The mobile entry
  // is present but holds 0 and 0, so it must get no group.
  w.standIn()
      .on("getNetworkStatistics")
      .answer(networkJson({fileEntry("networkTypeNone", 300, 2048), fileEntry("networkTypeMobile", 0, 0)}, 1700000000));
  auto* page = w.open(new NetworkUsageScreen(*w.container, w.navigator));
  EXPECT_EQ(page->shownKinds(), std::vector<QString>{"network_other"});
  const auto rows = widgetsOfType<SettingsRow>(page->kindGroup("network_other"));
  ASSERT_EQ(rows.size(), 2u);
  // The sent bytes come first and the received bytes second; 300 stays in bytes while 2048 becomes
  // 2.0 KB.
  EXPECT_EQ(rows[0]->trailingText(), "300 B");
  EXPECT_EQ(rows[1]->trailingText(), "2.0 KB");
  EXPECT_TRUE(page->sinceText().startsWith("Since ")) << page->sinceText().toStdString();
}

TEST(NetworkUsageScreen, ResetAsksFirstAndReadsAgainEvenWhenItFailed) {
  StorageScreenWindow w;
  w.standIn().on("getNetworkStatistics").answer(networkJson({fileEntry("networkTypeWiFi", 1, 1)}));
  auto* page = w.open(new NetworkUsageScreen(*w.container, w.navigator));
  ASSERT_FALSE(page->isLoading());
  w.tap(page->resetRow());
  w.answerDialog(false);
  EXPECT_EQ(w.sent("resetNetworkStatistics"), 0u);
  EXPECT_EQ(w.sent("getNetworkStatistics"), 1u) << "declined: no reload";

  w.standIn().on("resetNetworkStatistics").fail(500, "RESET_FAILED");
  // The next read comes back empty while the page still shows Wi-Fi traffic. An empty page at the
  // end therefore proves that it read again although the reset itself was refused.
  w.standIn().on("getNetworkStatistics").answer(networkJson({}));
  w.tap(page->resetRow());
  w.answerDialog(true);
  EXPECT_EQ(w.sent("resetNetworkStatistics"), 1u);
  EXPECT_EQ(w.sent("getNetworkStatistics"), 2u);
  EXPECT_TRUE(page->shownKinds().empty());
}

TEST(NetworkUsageScreen, AFailedFirstReadKeepsTheProgress) {
  StorageScreenWindow w;
  w.standIn().on("getNetworkStatistics").fail(500, "NO_STATS");
  auto* page = w.open(new NetworkUsageScreen(*w.container, w.navigator));
  // With nothing read yet there are no figures to fall back on, so the page goes on showing that
  // it is loading and the toast carries the error.
  EXPECT_TRUE(page->isLoading());
  EXPECT_EQ(w.toast(), "NO STATS");
}

TEST(StorageScreen, PicturesOfThePageAndThePresetSheet) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      // Ties the size to the theme, so that a narrow and a wide layout are both drawn without
      // doubling the number of pictures: dark at 360 by 760, light at 1280 by 800.
      const QSize size = dark ? QSize(360, 760) : QSize(1280, 800);
      StorageScreenWindow w({.language = language, .dark = dark, .size = size});
      w.standIn().on("getAutoDownloadSettingsPresets").answer(presetsJson());
      StorageScreen* page = w.openStorage();
      renderPng(w.window.get(), size, pictureName("storage", "page", language, dark, size));
      w.tap(page->row("network_roaming"));
      ASSERT_NE(w.topDialog(), nullptr);
      const QImage sheet = renderPng(w.window.get(), size, pictureName("storage", "presets", language, dark, size));
      EXPECT_FALSE(sheet.isNull());
      // Each preset's three sizes fit the sheet's width: the subtitle wraps rather than runs out.
      auto* high = widgetOfType<SettingsRow>(w.topDialog(), "auto_download_high");
      EXPECT_LE(high->geometry().right(), w.topDialog()->width());
    }
  }
}

}  // namespace
}  // namespace norvel::testing
