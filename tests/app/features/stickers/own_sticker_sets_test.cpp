/*
 * Checks the way from a picked picture to a sticker in one of the user's own sets: scaling and
 * storing the picture, the list of sets, and the editor of one set. The screen tests run in an
 * OwnStickerWindow, whose world keeps the sets and applies changes to them, so a reload shows what
 * a request did. leaveToRules() takes one request away from the world and lets the test script,
 * hold or fail it. Actions start with a click or a spawned coroutine, and the window must settle
 * before dialogs, requests or the grid are looked at.
 */
#include "app/core/async/task_helpers.h"
#include "app/features/links/link_services.h"
#include "app/features/stickers/my_sticker_packs_screen.h"
#include "app/features/stickers/owned_sticker_set_screen.h"
#include "app/features/stickers/sticker_grid_view.h"
#include "app/features/stickers/sticker_image.h"
#include "app/features/stickers/sticker_set_list_model.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/widget_search.h"
#include "own_sticker_fixture.h"
#include "stickers_window.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The longer side becomes 512 and the shorter one is scaled by the same factor, rounded, and kept
// at 1 or more. Small pictures are scaled up too: 300 x 300 gives 512 x 512.
TEST(StickerSize, TheLongerSideIsAlways512AndTheOtherNeverZero) {
  // The thin cases sit around the rounding limit. 1 x 512 / 1025 is just under 0.5 and would round
  // to 0, so the minimum of 1 applies; 1 x 512 / 1023 is just over 0.5 and rounds to 1 by itself.
  // 99 x 512 / 100 = 506.88 gives 507.
  const struct {
    int width, height;
    QSize expected;
  } cases[] = {
      {1000, 500, {512, 256}},
      {500, 1000, {256, 512}},
      {300, 300, {512, 512}},
      {2000, 1, {512, 1}},
      {1025, 1, {512, 1}},
      {1023, 1, {512, 1}},
      // 3 × 512 / 1024 = 1.5: half away from zero.
      {1024, 3, {512, 2}},
      {3, 1024, {2, 512}},
      {100, 99, {512, 507}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stickerSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

// The source is a JPEG, so the PNG format read back at the end shows a real conversion and not a
// copy. 1000 x 500 is halved and a little more, to 512 x 256.
TEST(StickerImage, APictureBecomesAnOwnerOnlyPngOfTheStickerSize) {
  StickersWindow w;
  const QString source = writePicture(w.td.folder.path(), QStringLiteral("wide.jpg"), {1000, 500}, "JPEG");
  const StickerImage made = makeStickerImage(source);
  ASSERT_EQ(made.fault, StickerImageFault::None);
  const QFileInfo file(made.path);
  EXPECT_EQ(file.absolutePath(), QDir(stickerImageFolder()).absolutePath());
  EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("sticker_")) &&
              file.fileName().endsWith(QStringLiteral(".png")))
      << file.fileName().toStdString();
  // In Qt's permission flags the last two hex digits are the rights of the group and of others, so
  // 0x0077 picks exactly those; the owner's rights are not looked at here.
  EXPECT_EQ(file.permissions() & 0x0077, 0) << "nobody but the owner reads it";
  // The folder must be closed as well, or others could list the names of the pictures in it.
  EXPECT_EQ(QFileInfo(stickerImageFolder()).permissions() & 0x0077, 0);
  QImageReader reader(made.path);
  EXPECT_EQ(reader.format(), QByteArray("png"));
  EXPECT_EQ(reader.size(), QSize(512, 256));
  removeStickerImage(made.path);
  EXPECT_FALSE(QFileInfo::exists(made.path));
  // Only its own files: anything else named is left alone.
  removeStickerImage(source);
  EXPECT_TRUE(QFileInfo::exists(source));
}

// Another local user who made the old shared folder first (or a link there) gets nothing: the
// pictures go to the process's own folder.
TEST(StickerImage, AFolderPlantedAtTheSharedTemporaryPathIsNotUsed) {
  // The link norvel-stickers in a temporary folder of the test's own leads to the directory
  // "theirs". A picture written through that name would land there, so the test wants "theirs"
  // still empty at the end.
  StickersWindow w;
  const QString source = writePicture(w.td.folder.path(), QStringLiteral("square.png"), {600, 600}, "PNG");
  // Asked for while TMPDIR is unchanged, to have the path that the picture made later is compared
  // with.
  const QString own = stickerImageFolder();
  ASSERT_FALSE(own.isEmpty());
  QTemporaryDir shared;
  QTemporaryDir theirs;
  ASSERT_TRUE(shared.isValid() && theirs.isValid());
  ASSERT_TRUE(QFile::link(theirs.path(), QDir(shared.path()).filePath(QStringLiteral("norvel-stickers"))));
  // TMPDIR decides where Qt looks for the temporary folder on Unix. The variable belongs to the
  // whole process, so it is changed for the one call and put back before the next ASSERT, which
  // could leave the test early.
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", shared.path().toUtf8());
  const StickerImage made = makeStickerImage(source);
  qputenv("TMPDIR", previous);
  ASSERT_EQ(made.fault, StickerImageFault::None);
  EXPECT_EQ(QFileInfo(made.path).absolutePath(), QFileInfo(own).absoluteFilePath());
  EXPECT_TRUE(QDir(theirs.path()).isEmpty());
  // The mask 0x7077 covers owner, group and others. It leaves out the digit 0x0700, the rights of
  // the current user, which Qt reports in addition to the owner's on Unix and which would upset an
  // exact comparison.
  EXPECT_EQ(QFileInfo(made.path).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner) << "0600";
  EXPECT_EQ(QFileInfo(own).permissions() & 0x7077,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
      << "0700";
  removeStickerImage(made.path);
}

// The PNG files carry data for a single pixel, so TooLarge has to come from the size their header
// claims. The limits are met one at a time: 100 x 8,193 has only 819,300 pixels and fails by its
// height, while 8,000 x 8,001 makes 64,008,000 pixels and fails by its area.
TEST(StickerImage, HugeOrUnreadablePicturesAreRefusedBeforeDecoding) {
  StickersWindow w;
  const struct {
    QString path;
    StickerImageFault fault;
  } cases[] = {
      {pngClaiming(w.td.folder.path(), QStringLiteral("bomb.png"), 20'000, 20'000), StickerImageFault::TooLarge},
      {pngClaiming(w.td.folder.path(), QStringLiteral("tall.png"), 100, 8'193), StickerImageFault::TooLarge},
      // 8,000 × 8,001 is within both sides and above 64 megapixels.
      {pngClaiming(w.td.folder.path(), QStringLiteral("area.png"), 8'000, 8'001), StickerImageFault::TooLarge},
      {writeBytes(w.td.folder.path(), QStringLiteral("text.png"), "not a picture"), StickerImageFault::Unreadable},
      {w.td.folder.filePath(QStringLiteral("missing.png")), StickerImageFault::Unreadable},
  };
  for (const auto& c : cases) {
    const StickerImage made = makeStickerImage(c.path);
    EXPECT_EQ(made.fault, c.fault) << c.path.toStdString();
    // A refused picture has no path, so there is no file for the caller to remove.
    EXPECT_TRUE(made.path.isEmpty());
  }
}

// A failed load ends like an empty one: the spinner goes and the empty text shows, while the
// button for a new set stays visible.
TEST(MyStickerPacks, SpinnerThenTheOwnedSetsOrTheEmptyText) {
  const struct {
    bool fail;
    std::vector<SetSpec> sets;
  } cases[] = {
      {false, {{.id = 5, .title = "Cats", .stickers = 3}, {.id = 6, .title = "Dogs", .stickers = 1, .covers = false}}},
      {false, {}},
      {true, {}},
  };
  for (const auto& c : cases) {
    OwnStickerWindow w;
    w.world.leaveToRules("getOwnedStickerSets");
    if (c.fail) {
      w.standIn().on("getOwnedStickerSets").fail(500, "INTERNAL");
    } else {
      // Held back so that the spinner can be seen; an answer given at once would arrive while
      // openPacks() settles. For the same reason the failing case has no check of the spinner's
      // first state.
      w.standIn().on("getOwnedStickerSets").hold();
    }
    auto* screen = w.openPacks();
    if (!c.fail) {
      EXPECT_TRUE(screen->spinner()->isVisible());
      const auto sent = w.sent("getOwnedStickerSets");
      ASSERT_EQ(sent.size(), 1u);
      // The offset is a 64-bit id and therefore a string in TDLib's JSON, while the limit is a
      // plain number.
      EXPECT_EQ(sent[0]["offset_sticker_set_id"], "0");
      EXPECT_EQ(sent[0]["limit"], 100);
      // The dereference relies on the ASSERT above it, which has shown that the request was sent.
      w.standIn().reply(*w.standIn().lastRequest("getOwnedStickerSets"), setsJson(c.sets));
      w.settle();
    }
    EXPECT_FALSE(screen->spinner()->isVisible());
    EXPECT_EQ(screen->appBar()->title(), stringsOf(screen).t(u"sticker_packs_mine"));
    EXPECT_EQ(screen->newButton()->text(), stringsOf(screen).t(u"sticker_pack_new"));
    EXPECT_TRUE(screen->newButton()->isVisible());
    EXPECT_EQ(screen->emptyLabel()->isVisible(), c.sets.empty());
    EXPECT_EQ(screen->emptyLabel()->text(), stringsOf(screen).t(u"sticker_packs_empty"));
    EXPECT_EQ(screen->model()->rowCount(), static_cast<int>(c.sets.size()));
  }
}

// Set 7 is added while set 5 is open on top of the list, so it can only appear through a second
// request. The count stays at 1 until the opened set is closed.
TEST(MyStickerPacks, TheListLoadsAgainWhenTheOpenedSetCloses) {
  OwnStickerWindow w;
  w.world.addSet({.id = 5, .title = "Cats", .stickers = 2});
  auto* screen = w.openPacks();
  ASSERT_EQ(screen->model()->rowCount(), 1);
  // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to the
  // list itself.
  const QRect row = screen->list()->visualRect(screen->model()->index(0));
  QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, row.center());
  w.settle();
  auto* set = dynamic_cast<OwnedStickerSetScreen*>(w.top());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->setId(), 5);
  EXPECT_EQ(w.sent("getOwnedStickerSets").size(), 1u);
  w.world.addSet({.id = 7, .title = "Owls", .stickers = 1});
  w.navigator->maybePop();
  w.settle();
  EXPECT_EQ(w.sent("getOwnedStickerSets").size(), 2u);
  EXPECT_EQ(screen->model()->ids(), (std::vector<std::int64_t>{5, 7}));
}

// The order is title, suggested name, link, name check, picture, emoji, creation. Each typed text
// is trimmed before it is used, so "  My cats  " is sent as "My cats" both for the suggestion and
// in the creation.
TEST(MyStickerPacks, CreatingASetAsksTitleLinkAndFirstStickerThenOpensIt) {
  OwnStickerWindow w;
  // Set in advance, because the picker answers as soon as the flow reaches it, between the name
  // check and the emoji prompt.
  w.pick(writePicture(w.td.folder.path(), QStringLiteral("cat.png"), {300, 600}, "PNG"));
  auto* screen = w.openPacks();
  QTest::mouseClick(screen->newButton(), Qt::LeftButton);
  w.settle();
  const Strings strings = stringsOf(screen);
  EXPECT_EQ(w.dialogTitle(), strings.t(u"sticker_pack_new"));
  w.answer(QStringLiteral("  My cats  "));
  EXPECT_EQ(w.sent("getSuggestedStickerSetName").at(0)["title"], "My cats");
  EXPECT_EQ(w.dialogTitle(), strings.t(u"sticker_pack_link"));
  EXPECT_EQ(w.fieldLabel(), publicLinkHostOf(screen) + QStringLiteral("/addstickers/\u2026"));
  EXPECT_EQ(w.field()->text(), QStringLiteral("my_cats_by_norvel")) << "TDLib's suggestion";
  w.answer(QStringLiteral(" cats_by_me "));
  EXPECT_EQ(w.sent("checkStickerSetName").at(0)["name"], "cats_by_me");
  EXPECT_EQ(w.dialogTitle(), strings.t(u"sticker_emoji"));
  // The emoji prompt starts with a default, so pressing ok without typing still has an emoji to
  // send.
  EXPECT_EQ(w.field()->text(), QString::fromUtf8("\xF0\x9F\x99\x82"));
  w.answer(QString::fromUtf8(" \xF0\x9F\x98\xBA "));

  const auto created = w.sent("createNewStickerSet");
  ASSERT_EQ(created.size(), 1u);
  // The request must carry the trimmed title, the checked name and one regular sticker whose file
  // is a local path.
  const Json& request = created[0];
  EXPECT_EQ(request["user_id"], w.home.myId());
  EXPECT_EQ(request["title"], "My cats");
  EXPECT_EQ(request["name"], "cats_by_me");
  EXPECT_EQ(request["sticker_type"]["@type"], "stickerTypeRegular");
  EXPECT_EQ(request["needs_repainting"], false);
  EXPECT_EQ(request["source"], "");
  ASSERT_EQ(request["stickers"].size(), 1u);
  const Json& sticker = request["stickers"][0];
  EXPECT_EQ(sticker["format"]["@type"], "stickerFormatWebp");
  EXPECT_EQ(sticker["emojis"], "\xF0\x9F\x98\xBA");
  EXPECT_TRUE(sticker["mask_position"].is_null());
  EXPECT_EQ(sticker["keywords"], Json::array());
  EXPECT_EQ(sticker["sticker"]["@type"], "inputFileLocal");
  const QString path = QString::fromStdString(sticker["sticker"]["path"].get<std::string>());
  // The size is recorded when the request arrives, because the file is gone by the time the test
  // looks. 300 x 600 scales to 256 x 512.
  EXPECT_EQ(w.world.uploadedSizes.at(0), QSize(256, 512)) << "the file TDLib read";
  EXPECT_FALSE(QFileInfo::exists(path)) << "removed once the creation answered";

  // The new set's editor opens by itself, with the id that came back from the creation.
  auto* opened = dynamic_cast<OwnedStickerSetScreen*>(w.top());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->setId(), w.world.lastCreatedId);
  EXPECT_EQ(opened->appBar()->title(), QStringLiteral("My cats"));
}

// The name is checked before the picture is asked for, so a bad name costs the user no picking.
// Both results end the flow; they differ in the toast.
TEST(MyStickerPacks, ATakenOrInvalidNameEndsTheFlowWithItsToast) {
  const struct {
    const char* result;
    const char16_t* toast;
  } cases[] = {
      {"checkStickerSetNameResultNameOccupied", u"sticker_pack_name_taken"},
      {"checkStickerSetNameResultNameInvalid", u"sticker_pack_name_invalid"},
  };
  for (const auto& c : cases) {
    OwnStickerWindow w;
    w.pick(writePicture(w.td.folder.path(), QStringLiteral("cat.png"), {64, 64}, "PNG"));
    // Without this the world would answer both requests itself and the rules set below would not
    // be reached.
    w.world.leaveToRules("checkStickerSetName");
    w.world.leaveToRules("getSuggestedStickerSetName");
    w.standIn().on("checkStickerSetName").answer({{"@type", c.result}});
    // A failed suggestion leaves the link field empty and goes on.
    w.standIn().on("getSuggestedStickerSetName").fail(400, "TITLE_INVALID");
    auto* screen = w.openPacks();
    spawn(screen->create(), "create");
    w.settle();
    w.answer(QStringLiteral("Cats"));
    EXPECT_TRUE(w.field()->text().isEmpty());
    w.answer(QStringLiteral("cats"));
    EXPECT_EQ(w.toast(), stringsOf(screen).t(c.toast)) << c.result;
    EXPECT_FALSE(w.navigator->topIsModal()) << "no further dialog";
    EXPECT_EQ(w.picks, 0) << "no picture asked for";
    EXPECT_TRUE(w.sent("createNewStickerSet").empty());
  }
}

// The title, the link and the picker are passed as usual; the flow stops at the picture, ahead of
// the emoji prompt, so the one pick is expected.
TEST(MyStickerPacks, AHugePictureShowsAnErrorAndSendsNothing) {
  OwnStickerWindow w;
  w.pick(pngClaiming(w.td.folder.path(), QStringLiteral("bomb.png"), 20'000, 20'000));
  auto* screen = w.openPacks();
  spawn(screen->create(), "create");
  w.settle();
  w.answer(QStringLiteral("Cats"));
  w.answer(QStringLiteral("cats"));
  EXPECT_EQ(w.picks, 1);
  EXPECT_EQ(w.toast(), stringsOf(screen).t(u"sticker_image_too_large"));
  EXPECT_FALSE(w.navigator->topIsModal()) << "no emoji asked for";
  EXPECT_TRUE(w.sent("createNewStickerSet").empty());
  // The folder is shared by all tests in the process, so a test that leaves a picture behind would
  // make this fail.
  EXPECT_TRUE(QDir(stickerImageFolder()).entryList(QDir::Files).isEmpty()) << "nothing written";
}

// Two window widths check that the cell size follows the width while the number of columns stays
// four.
TEST(OwnedStickerSet, TheGridHasFourEvenColumnsAndTheMenuItsFourEntries) {
  for (const QSize size : {QSize(360, 800), QSize(1280, 800)}) {
    OwnStickerWindow w(size);
    w.world.addSet({.id = 5, .title = "Cats", .stickers = 6});
    auto* screen = w.openSet(5);
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Cats"));
    EXPECT_TRUE(screen->menuButton()->isVisible());
    EXPECT_TRUE(screen->addButton()->isVisible());
    StickerGridView* grid = screen->grid();
    ASSERT_EQ(grid->count(), 6);
    // Items 0 and 1 give the step across, items 0 and 4 the step down, since item 4 opens the
    // second row.
    const QRect first = grid->visualRect(grid->model()->index(0, 0));
    const QRect second = grid->visualRect(grid->model()->index(1, 0));
    const QRect fifth = grid->visualRect(grid->model()->index(4, 0));
    EXPECT_EQ(fifth.left(), first.left()) << "four a row";
    EXPECT_EQ(second.left() - first.left(), grid->cell() + 8) << "8 between cells";
    EXPECT_EQ(fifth.top() - first.top(), grid->cell() + 8);
    // Each of the four columns is counted with its gap of 8. With a cell of 80 they take 4 x 88 =
    // 352, so layout widths from 352 to 356 would pass; more space left over means that the cells
    // should have grown.
    const int spare = grid->layoutWidth() - 4 * (grid->cell() + 8);
    EXPECT_GE(spare, 0);
    EXPECT_LT(spare, 5) << "the cells share the width";
    QStringList entries;
    for (QAction* action : screen->menu()->actions()) entries.append(action->objectName());
    EXPECT_EQ(entries, (QStringList{"rename", "share", "cover_reset", "delete"}));
  }
}

// With no set loaded there is nothing to rename or add to, so both buttons stay hidden and the
// title stays empty.
TEST(OwnedStickerSet, AFailedLoadKeepsTheSpinnerWithoutMenuOrAdd) {
  OwnStickerWindow w;
  w.world.leaveToRules("getStickerSet");
  w.standIn().on("getStickerSet").fail(400, "STICKERSET_INVALID");
  auto* screen = w.openSet(5);
  EXPECT_TRUE(screen->spinner()->isVisible());
  EXPECT_FALSE(screen->menuButton()->isVisible());
  EXPECT_FALSE(screen->addButton()->isVisible());
  EXPECT_TRUE(screen->appBar()->title().isEmpty());
}

// The mask row comes between the emojis row and the delete row, which stays last in both kinds of
// set.
TEST(OwnedStickerSet, TheStickerSheetOffersTheMaskRowOnlyInMaskSets) {
  for (const bool mask : {false, true}) {
    OwnStickerWindow w;
    w.world.addSet({.id = 5, .stickers = 1}, mask ? "stickerTypeMask" : "stickerTypeRegular");
    auto* screen = w.openSet(5);
    QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {},
                      screen->grid()->visualRect(screen->grid()->model()->index(0, 0)).center());
    w.settle();
    ASSERT_TRUE(w.navigator->topIsModal());
    QStringList rows;
    for (auto* row : widgetsOfType<SheetOptionRow>(w.top())) rows.append(row->objectName());
    QStringList expected{"emoji", "first", "keywords", "replace", "cover", "emojis"};
    if (mask) expected.append(QStringLiteral("mask"));
    expected.append(QStringLiteral("delete"));
    EXPECT_EQ(rows, expected);
    auto* remove = widgetOfType<SheetOptionRow>(w.top(), QStringLiteral("delete"));
    EXPECT_TRUE(remove->destructive());
    EXPECT_EQ(remove->text(), stringsOf(screen).t(u"delete"));
  }
}

// The text is split at the commas, each piece trimmed and the empty ones dropped: " a , ,b " gives
// " a ", " " and "b ", and then a and b. An empty text is still an answer and sends an empty list;
// a cancelled prompt sends nothing.
TEST(OwnedStickerSet, KeywordsAreTheTrimmedNonEmptyPiecesAndACancelSendsNothing) {
  const struct {
    std::optional<QString> typed;  // none: cancelled
    std::optional<Json> sent;
  } cases[] = {
      {QStringLiteral(" a , ,b "), Json{"a", "b"}},
      {QString(), Json::array()},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    OwnStickerWindow w;
    w.world.addSet({.id = 5, .stickers = 2});
    auto* screen = w.openSet(5);
    // Opening the set has already loaded it, so reloads are counted from here.
    const std::size_t loads = w.sent("getStickerSet").size();
    spawn(screen->stickerAction(screen->grid()->stickerAt(1), QStringLiteral("keywords")), "keywords");
    w.settle();
    EXPECT_EQ(w.dialogTitle(), stringsOf(screen).t(u"sticker_keywords"));
    EXPECT_TRUE(w.field()->text().isEmpty());
    if (c.typed) {
      w.answer(*c.typed);
    } else {
      w.cancel();
    }
    const auto sent = w.sent("setStickerKeywords");
    if (!c.sent) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(w.sent("getStickerSet").size(), loads) << "nothing ran, nothing reloads";
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["keywords"], *c.sent);
    // The sticker is named by its remote file id. In this world r5001 is the sticker at index 1 of
    // set 5, and r5000 the one at index 0.
    EXPECT_EQ(sent[0]["sticker"], (Json{{"id", "r5001"}, {"@type", "inputFileRemote"}}));
    EXPECT_EQ(w.sent("getStickerSet").size(), loads + 1) << "reloaded after the change";
  }
}

// The kind of sticker decides the request: a custom emoji goes by its emoji id, 777, and another
// sticker by its remote file. The reset uses the second request with a null thumbnail and a null
// format.
TEST(OwnedStickerSet, TheCoverOfACustomEmojiStickerAndTheCoverReset) {
  OwnStickerWindow w;
  w.world.addSet({.id = 5, .stickers = 2});
  w.world.makeCustomEmoji(5, 1, 777);
  auto* screen = w.openSet(5);
  spawn(screen->stickerAction(screen->grid()->stickerAt(1), QStringLiteral("cover")), "cover");
  // Each action settles before the next starts, which fixes the order of the two
  // setStickerSetThumbnail requests checked by index below.
  w.settle();
  spawn(screen->stickerAction(screen->grid()->stickerAt(0), QStringLiteral("cover")), "cover");
  w.settle();
  spawn(screen->setMenu(QStringLiteral("cover_reset")), "reset");
  w.settle();
  const auto custom = w.sent("setCustomEmojiStickerSetThumbnail");
  ASSERT_EQ(custom.size(), 1u);
  // The set was added without a name, and "Cats" is the one the world gives it then.
  EXPECT_EQ(custom[0]["name"], "Cats");
  EXPECT_EQ(custom[0]["custom_emoji_id"], "777");
  const auto thumbnails = w.sent("setStickerSetThumbnail");
  ASSERT_EQ(thumbnails.size(), 2u);
  EXPECT_EQ(thumbnails[0]["thumbnail"], (Json{{"id", "r5000"}, {"@type", "inputFileRemote"}}));
  EXPECT_EQ(thumbnails[0]["format"]["@type"], "stickerFormatWebp");
  EXPECT_EQ(thumbnails[0]["user_id"], w.home.myId());
  EXPECT_TRUE(thumbnails[1]["thumbnail"].is_null()) << "the reset names no sticker";
  EXPECT_TRUE(thumbnails[1]["format"].is_null());
}

// The picture is uploaded on its own first, and the replacement then names the uploaded file by
// its remote id. If the upload fails, the old sticker stays, yet the local file is removed and the
// set reloaded just the same.
TEST(OwnedStickerSet, AReplacementUploadsFirstAndStopsWhenTheUploadFails) {
  for (const bool uploadFails : {true, false}) {
    OwnStickerWindow w;
    w.world.addSet({.id = 5, .stickers = 2});
    if (uploadFails) {
      w.world.leaveToRules("uploadStickerFile");
      w.standIn().on("uploadStickerFile").fail(400, "STICKER_PNG_DIMENSIONS");
    }
    w.pick(writePicture(w.td.folder.path(), QStringLiteral("new.png"), {800, 800}, "PNG"));
    auto* screen = w.openSet(5);
    const std::size_t loads = w.sent("getStickerSet").size();
    spawn(screen->stickerAction(screen->grid()->stickerAt(1), QStringLiteral("replace")), "replace");
    w.settle();
    const auto uploads = w.sent("uploadStickerFile");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["sticker_format"]["@type"], "stickerFormatWebp");
    EXPECT_EQ(uploads[0]["user_id"], w.home.myId());
    const QString path = QString::fromStdString(uploads[0]["sticker"]["path"].get<std::string>());
    EXPECT_FALSE(QFileInfo::exists(path)) << "removed once the upload answered";
    EXPECT_EQ(w.sent("getStickerSet").size(), loads + 1) << "reloaded, failed or not";
    const auto replaced = w.sent("replaceStickerInSet");
    if (uploadFails) {
      EXPECT_TRUE(replaced.empty());
      EXPECT_FALSE(w.toast().isEmpty()) << "the failure shows";
      continue;
    }
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0]["name"], "Cats");
    EXPECT_EQ(replaced[0]["old_sticker"], (Json{{"id", "r5001"}, {"@type", "inputFileRemote"}}));
    // The new sticker takes over the emoji of the old one without a prompt, so only the picture
    // changes.
    const Json& sticker = replaced[0]["new_sticker"];
    EXPECT_EQ(sticker["sticker"], (Json{{"id", w.world.lastUploadRemoteId}, {"@type", "inputFileRemote"}}));
    EXPECT_EQ(sticker["emojis"], "\xF0\x9F\x99\x82") << "the replaced sticker's emoji";
    EXPECT_EQ(sticker["keywords"], Json::array());
    EXPECT_TRUE(sticker["mask_position"].is_null());
  }
}

// One set goes through all the steps, and each step builds on the one before: the sticker added at
// index 2 is moved to 0 and then deleted from there, which takes the count from 3 back to 2.
TEST(OwnedStickerSet, AddingEditingAndRemovingReachTheSetAsShown) {
  OwnStickerWindow w;
  w.world.addSet({.id = 5, .stickers = 2});
  w.pick(writePicture(w.td.folder.path(), QStringLiteral("add.png"), {100, 50}, "PNG"));
  auto* screen = w.openSet(5);
  QTest::mouseClick(screen->addButton(), Qt::LeftButton);
  w.settle();
  w.answer(QString::fromUtf8("\xF0\x9F\x90\xB1"));
  const auto added = w.sent("addStickerToSet");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["name"], "Cats");
  EXPECT_EQ(added[0]["sticker"]["emojis"], "\xF0\x9F\x90\xB1");
  EXPECT_EQ(screen->grid()->count(), 3) << "the reload shows the new sticker";

  spawn(screen->stickerAction(screen->grid()->stickerAt(2), QStringLiteral("first")), "first");
  w.settle();
  // Positions count from 0, so "first" sends 0, and the grid then shows the moved sticker at that
  // index.
  EXPECT_EQ(w.sent("setStickerPositionInSet").at(0)["position"], 0);
  EXPECT_EQ(screen->grid()->stickerAt(0)->emoji, "\xF0\x9F\x90\xB1");

  spawn(screen->stickerAction(screen->grid()->stickerAt(0), QStringLiteral("delete")), "delete");
  w.settle();
  EXPECT_EQ(w.dialogTitle(), stringsOf(screen).t(u"delete"));
  // Removal waits for this confirmation; the request is counted only after it.
  w.confirmDialog();
  ASSERT_EQ(w.sent("removeStickerFromSet").size(), 1u);
  EXPECT_EQ(screen->grid()->count(), 2);

  // The action is called directly, so it runs although the set is a regular one, whose sheet has
  // no mask row.
  spawn(screen->stickerAction(screen->grid()->stickerAt(0), QStringLiteral("mask")), "mask");
  w.settle();
  // The options are numbered from 0, and number 2 stands for the mouth. The position is sent with
  // no shift and at scale 1.
  w.chooseOption(2);
  const auto masks = w.sent("setStickerMaskPosition");
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks[0]["mask_position"], (Json{{"point", {{"@type", "maskPointMouth"}}},
                                             {"x_shift", 0.0},
                                             {"y_shift", 0.0},
                                             {"scale", 1.0},
                                             {"@type", "maskPosition"}}));
}

// Several emoji are joined with a space. An empty answer falls back to the emoji the sticker
// itself carries, so the toast is not blank.
TEST(OwnedStickerSet, AllEmojiShowInAToastOrTheStickersOwnWhenNone) {
  const struct {
    Json emojis;
    QString toast;
  } cases[] = {
      {Json{"\xF0\x9F\x98\xBA", "\xF0\x9F\x90\xB1"}, QString::fromUtf8("\xF0\x9F\x98\xBA \xF0\x9F\x90\xB1")},
      {Json::array(), QString::fromUtf8("\xF0\x9F\x99\x82")},
  };
  for (const auto& c : cases) {
    OwnStickerWindow w;
    w.world.addSet({.id = 5, .stickers = 1});
    w.world.leaveToRules("getStickerEmojis");
    w.standIn().on("getStickerEmojis").answer({{"@type", "emojis"}, {"emojis", c.emojis}});
    auto* screen = w.openSet(5);
    spawn(screen->stickerAction(screen->grid()->stickerAt(0), QStringLiteral("emojis")), "emojis");
    w.settle();
    EXPECT_EQ(w.toast(), c.toast);
  }
}

TEST(OwnedStickerSet, RenameShareAndDelete) {
  OwnStickerWindow w;
  w.world.addSet({.id = 5, .title = "Cats", .name = "cats_by_me", .stickers = 1});
  // The set is opened through the list screen and not with the window's openSet(), because the
  // list reloads after a set that it opened itself has closed.
  auto* packs = w.openPacks();
  spawn(packs->openSet(5), "open");
  w.settle();
  auto* screen = dynamic_cast<OwnedStickerSetScreen*>(w.top());
  ASSERT_NE(screen, nullptr);

  spawn(screen->setMenu(QStringLiteral("rename")), "rename");
  w.settle();
  // The prompt starts with the current title, so a small change needs no retyping.
  EXPECT_EQ(w.field()->text(), QStringLiteral("Cats"));
  w.answer(QStringLiteral("  Big cats "));
  EXPECT_EQ(w.sent("setStickerSetTitle").at(0)["title"], "Big cats");
  EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Big cats"));

  spawn(screen->setMenu(QStringLiteral("share")), "share");
  w.settle();
  // The link is built from the set's name, which the rename leaves as it was, and not from its
  // title.
  EXPECT_EQ(w.shares.texts, QStringList{QStringLiteral("https://") + publicLinkHostOf(screen) +
                                        QStringLiteral("/addstickers/cats_by_me")});

  // Counted before the deletion, so that the one further request is the reload that follows the
  // closing of the editor.
  const std::size_t lists = w.sent("getOwnedStickerSets").size();
  spawn(screen->setMenu(QStringLiteral("delete")), "delete");
  w.settle();
  EXPECT_EQ(w.dialogTitle(), stringsOf(screen).t(u"sticker_pack_delete"));
  w.confirmDialog();
  EXPECT_EQ(w.sent("deleteStickerSet").at(0)["name"], "cats_by_me");
  EXPECT_EQ(w.top(), packs) << "the editor closed";
  EXPECT_EQ(w.sent("getOwnedStickerSets").size(), lists + 1);
  EXPECT_EQ(packs->model()->rowCount(), 0);
}

}  // namespace
}  // namespace norvel::testing
