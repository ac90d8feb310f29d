// The media panel's emoji tab: the table made from the Unicode list, picking into the input,
// the recent emoji, skin tones and the panel's focus rules, on the home fixture.
#include "app/features/composer/emoji_grid.h"
#include "app/features/composer/emoji_recents.h"
#include "app/features/composer/emoji_tab.h"
#include "app/features/composer/emoji_table.h"
#include "app/features/composer/media_panel.h"
#include "composer_window.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>

namespace norvel::testing {
namespace {

const QString kEmojiTest = QStringLiteral("/usr/share/unicode/emoji/emoji-test.txt");

// The file's own count of what the picker shows, group by group: fully-qualified entries
// without a skin tone, of a version the font draws, outside "Component".
std::vector<std::pair<QString, int>> countsInFile() {
  // An ASSERT cannot stand here because the function returns a value. A file that did not open
  // reads as at its end, so the counts come back empty and the caller's size check stops the test.
  QFile file(kEmojiTest);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "unicode-data is not installed";
  const double newest = EmojiTable::fontVersion().toDouble();
  std::vector<std::pair<QString, int>> counts;
  // Capture 1 is the code points in hex, capture 2 the emoji version. A line "1F44B ;
  // fully-qualified # 👋 E0.6 waving hand" gives "1F44B " and "0.6"; the unqualified and
  // minimally-qualified spellings of the same emoji do not match, so each emoji is counted once.
  static const QRegularExpression entry(QStringLiteral(R"(^([0-9A-F ]+);\s*fully-qualified\s*#\s*\S+ E(\d+\.\d+) )"));
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine());
    // The prefix is eight characters long, which is why the name starts at mid(8). A "# subgroup:"
    // line does not begin with it and falls through to the entry pattern, which rejects it too.
    if (line.startsWith(QLatin1String("# group:"))) {
      counts.emplace_back(line.mid(8).trimmed(), 0);
      continue;
    }
    const QRegularExpressionMatch m = entry.match(line);
    // The check for an empty list protects counts.back() below from an entry that comes before the
    // first group header.
    if (!m.hasMatch() || counts.empty() || m.captured(2).toDouble() > newest) continue;
    bool toned = false;
    for (const QString& hex : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const uint cp = hex.toUInt(nullptr, 16);
      // One tone modifier anywhere in the sequence is enough, so joined emoji of several people
      // count as toned as soon as one of them is.
      toned = toned || (cp >= 0x1F3FB && cp <= 0x1F3FF);
    }
    if (!toned) ++counts.back().second;
  }
  // Dropping groups waits until the whole file is read, because entries are added to the last
  // group and that has to be the one they stand under. A group left at 0, for instance because the
  // font draws none of it, has no counterpart in the table.
  std::erase_if(counts, [](const auto& c) { return c.first == QLatin1String("Component") || c.second == 0; });
  return counts;
}

TEST(EmojiTable, GroupsHoldWhatTheUnicodeListHoldsWithoutComponents) {
  const EmojiTable& table = EmojiTable::builtIn();
  const auto expected = countsInFile();
  // This one is fatal because the loop uses the indices of the expected list on the table's
  // groups.
  ASSERT_EQ(table.groups().size(), expected.size());
  int total = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.groups()[i].name, expected[i].first);
    EXPECT_EQ(table.groups()[i].count, expected[i].second) << expected[i].first.toStdString();
    total += expected[i].second;
  }
  // The groups' counts together must account for the whole entry list, so no entry lies outside a
  // group.
  EXPECT_EQ(int(table.entries().size()), total);
  for (const EmojiEntry& entry : table.entries()) {
    for (const char32_t cp : entry.emoji.toUcs4()) {
      ASSERT_FALSE(cp >= 0x1F3FB && cp <= 0x1F3FF)
          << "a tone variant has a cell of its own: " << entry.name.toStdString();
    }
    // Tones come complete or not at all: an entry with, say, three of five variants would be an
    // error of the table.
    ASSERT_TRUE(entry.tones.isEmpty() || entry.tones.size() == EmojiTable::kToneCount) << entry.name.toStdString();
  }
  // The five tone swatches and the hair components are parts, never cells.
  for (const char* part : {"\U0001F3FB", "\U0001F3FF", "\U0001F9B0"})
    EXPECT_EQ(table.find(QString::fromUtf8(part)), nullptr);
}

TEST(EmojiTable, ToneVariantsFoldUnderTheirBaseAndSequencesArePresent) {
  const EmojiTable& table = EmojiTable::builtIn();
  struct Case {
    const char* emoji;
    const char* name;
    int tones;
  };
  // Each emoji is looked up as a full code point sequence, joiners and presentation selectors
  // included. The third column is the number of variants of the entry found, so the toned thumb in
  // the second row still reports its base's five.
  const Case cases[] = {
      {"\U0001F44D", "thumbs up", 5},
      {"\U0001F44D\U0001F3FD", "thumbs up", 5},            // a variant finds its base
      {"\U0001F468\u200D\U0001F9B0", "man: red hair", 5},  // a component stays in the name
      {"\U0001F1FA\U0001F1FF", "flag: Uzbekistan", 0},
      {"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", "flag: England", 0},
      {"#\uFE0F\u20E3", "keycap: #", 0},
      {"1\uFE0F\u20E3", "keycap: 1", 0},
      {"\U0001F600", "grinning face", 0},
  };
  for (const Case& c : cases) {
    const EmojiEntry* entry = table.find(QString::fromUtf8(c.emoji));
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->name, QString::fromUtf8(c.name));
    EXPECT_EQ(entry->tones.size(), c.tones) << c.name;
  }
  const EmojiEntry* thumbs = table.find(QString::fromUtf8("\U0001F44D"));
  ASSERT_NE(thumbs, nullptr);
  // The order of the variants matters as well as their number: they run from U+1F3FB to U+1F3FF,
  // and the tone popup test below counts on index 2 being U+1F3FD.
  EXPECT_EQ(thumbs->tones.front(), QString::fromUtf8("\U0001F44D\U0001F3FB"));
  EXPECT_EQ(thumbs->tones.back(), QString::fromUtf8("\U0001F44D\U0001F3FF"));
  // Mixed-tone pairs are not offered: the handshake keeps its one-tone variants only.
  const EmojiEntry* handshake = table.find(QString::fromUtf8("\U0001F91D"));
  ASSERT_NE(handshake, nullptr);
  // This is the two-hand spelling of a handshake, right hand U+1F3FB and left hand U+1F3FC. It
  // must not resolve to the plain handshake either, so find() may not fall back to a similar
  // entry.
  EXPECT_EQ(table.find(QString::fromUtf8("\U0001FAF1\U0001F3FB\u200D\U0001FAF2\U0001F3FC")), nullptr);
}

TEST(EmojiTable, EveryCellIsDrawnByTheInstalledColourFont) {
  const EmojiTable& table = EmojiTable::builtIn();
  // The table may be older than the font but not newer, or it could hold emoji that nothing draws.
  EXPECT_LE(table.version().toDouble(), EmojiTable::fontVersion().toDouble());
  QFont font;
  font.setFamilies({QStringLiteral("Noto Color Emoji")});
  font.setPixelSize(30);
  const QRawFont raw = QRawFont::fromFont(font);
  ASSERT_TRUE(raw.isValid());
  // Qt replaces a family that is not installed with another one, and the raw font of that
  // replacement is valid too. Only the family name tells that the colour font itself was loaded.
  ASSERT_TRUE(raw.familyName().contains(QLatin1String("Emoji"))) << raw.familyName().toStdString();
  int missing = 0;
  for (const EmojiEntry& entry : table.entries()) {
    // The variants are checked along with the base because the tone popup offers them although
    // they have no cell.
    QStringList all = entry.tones;
    all.prepend(entry.emoji);
    for (const QString& emoji : all) {
      // QRawFont answers for single code points, so a sequence is taken apart and each part looked
      // up by itself.
      for (const char32_t cp : emoji.toUcs4()) {
        if (cp == 0x200D || cp == 0xFE0F) continue;  // joiner and presentation selector draw nothing
        if (!raw.supportsCharacter(uint(cp))) {
          ADD_FAILURE() << entry.name.toStdString() << ": U+" << std::hex << uint(cp) << " is not in the font";
          // The sixth missing character ends the test, so that a wrong font does not flood the
          // output with thousands of failures.
          if (++missing > 5) return;
        }
      }
    }
  }
}

TEST(EmojiTable, TextThatIsNoTableGivesAnEmptyOne) {
  // The three texts are no input, an emoji row with no group before it, and lines without the
  // table's format. Each must end in an empty table, so a row that has no group to belong to is
  // dropped.
  for (const QByteArray& text :
       {QByteArray(), QByteArray("E\t\U0001F600\tno group first\n"), QByteArray("garbage\n\n\t")}) {
    const EmojiTable table = EmojiTable::parse(text);
    EXPECT_TRUE(table.entries().empty());
    EXPECT_TRUE(table.groups().empty());
  }
}

// ---- the panel in a composer --------------------------------------------------------------

struct PanelWindow : ComposerWindow {
  // The same object as composer in the base. close() resets only the base's pointer, so c must not
  // be used after it.
  Composer* c = nullptr;
  // A widget reports focus only in the active window, so the window is activated before any test
  // looks at focus, and the events of the activation run before the constructor ends.
  PanelWindow() {
    c = open(pickChat("chatTypePrivate"));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    quiet();
  }
  // Clicks the toggle only while the panel is hidden, since a click on an open panel would close
  // it. Returns null when the composer has made no panel, which is why callers assert on the
  // result.
  EmojiTab* openTab() {
    if (!c->panelShown()) QTest::mouseClick(c->panelToggle(), Qt::LeftButton);
    quiet();
    return c->mediaPanel() != nullptr ? c->mediaPanel()->emojiTab() : nullptr;
  }
  // Clicks the emoji's cell, scrolling to it first if its centre is out of view. The cell's
  // rectangle is relative to the viewport: with the bar at 200 and a cell at top 900, the bar goes
  // to 1100 and the cell to the top edge. The bar stops at its maximum, so the rectangle is asked
  // for again for the click. A failed assertion leaves only this helper, and the test goes on.
  void clickEmoji(EmojiGrid* grid, const QString& emoji, Qt::MouseButton button = Qt::LeftButton) {
    const QRect cell = grid->cellRect(emoji);
    ASSERT_FALSE(cell.isEmpty()) << emoji.toStdString();
    if (!grid->viewport()->rect().contains(cell.center())) {
      grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + cell.top());
    }
    QTest::mouseClick(grid->viewport(), button, {}, grid->cellRect(emoji).center());
    quiet(1);
  }
  // Reads the preferences and not the tab, so a test sees what was really stored.
  QStringList storedRecents() const {
    return container->read(sharedPreferencesProvider)
        ->getStringList(QStringLiteral("emojiRecent"))
        .value_or(QStringList());
  }
};

const QString kSmile = QString::fromUtf8("\U0001F600");
const QString kWave = QString::fromUtf8("\U0001F44B");
const QString kHeart = QString::fromUtf8("\u2764\uFE0F");

TEST(EmojiTab, APickGoesToTheCursorReplacesASelectionAndIsOneUndoStep) {
  struct Case {
    QString text;
    int anchor, position;
    QString expected;
  };
  // Position and anchor differ where text is selected. The third row selects backwards, from 11 to
  // 0, and must replace the whole text just as a forward selection would.
  const Case cases[] = {
      {QStringLiteral("hello world"), 5, 5, QStringLiteral("hello") + kSmile + QStringLiteral(" world")},
      {QStringLiteral("hello world"), 6, 11, QStringLiteral("hello ") + kSmile},
      {QStringLiteral("hello world"), 11, 0, kSmile},
      {QString(), 0, 0, kSmile},
  };
  for (const Case& k : cases) {
    PanelWindow w;
    w.c->setText(k.text);
    QTextCursor cursor = w.c->input()->textCursor();
    cursor.setPosition(k.anchor);
    cursor.setPosition(k.position, QTextCursor::KeepAnchor);
    // textCursor() gives a copy, so the selection takes effect only when it is set back. It has to
    // be in place before the panel opens and takes the focus, and must survive that.
    w.c->input()->setTextCursor(cursor);
    EmojiTab* tab = w.openTab();
    ASSERT_NE(tab, nullptr);
    w.clickEmoji(tab->grid(), kSmile);
    EXPECT_EQ(w.c->text(), k.expected) << k.text.toStdString();
    // Positions count UTF-16 units and the smile takes two. For the selection from 6 to 11 the
    // cursor ends at 6 + 2 = 8.
    EXPECT_EQ(w.c->input()->textCursor().position(), std::min(k.anchor, k.position) + kSmile.size());
    EXPECT_TRUE(w.c->panelShown()) << "picking keeps the panel open";
    // Where a selection was replaced, a single undo has to bring the selected text back as well as
    // remove the emoji.
    w.c->input()->undo();
    EXPECT_EQ(w.c->text(), k.text) << "one undo step takes the emoji out";
  }
}

TEST(EmojiTab, RecentsAreNewestFirstMoveUpCapAndOutliveThePanel) {
  PanelWindow w;
  EmojiTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->recents().list().isEmpty());
  // The section of recent emoji carries group -1, and the others the index of their group in the
  // table.
  EXPECT_GE(tab->grid()->sections().front().group, 0) << "no recent section while there are none";

  w.clickEmoji(tab->grid(), kSmile);
  w.clickEmoji(tab->grid(), kHeart);
  EXPECT_EQ(w.storedRecents(), (QStringList{kHeart, kSmile}));
  EXPECT_EQ(tab->grid()->sections().front().group, -1);
  w.clickEmoji(tab->grid(), kSmile);  // from the recent row itself
  EXPECT_EQ(w.storedRecents(), (QStringList{kSmile, kHeart}));

  const EmojiTable& table = EmojiTable::builtIn();
  // pick() is called directly, as scrolling to 40 cells would add nothing. The entries are 100 to
  // 139, so the last one picked, 139, must be at the front.
  for (int i = 0; i < 40; ++i) tab->pick(table.entries()[std::size_t(100 + i)].emoji);
  const QStringList stored = w.storedRecents();
  ASSERT_EQ(stored.size(), EmojiRecents::kMax);
  EXPECT_EQ(stored.front(), table.entries()[139].emoji);
  EXPECT_FALSE(stored.contains(kSmile)) << "the oldest fall off the end";

  // Closed and opened again, the panel starts from the stored list.
  w.c->setPanelShown(false);
  w.quiet();
  EmojiTab* again = w.openTab();
  ASSERT_NE(again, nullptr);
  // A different tab object shows that the list compared below was loaded again and not left over
  // in memory.
  ASSERT_NE(again, tab);
  EXPECT_EQ(again->recents().list(), stored);
  EXPECT_EQ(again->grid()->sections().front().cellCount, EmojiRecents::kMax);
  // The cell's rectangle and the lookup by point must agree: the centre of the newest emoji's cell
  // leads back to that emoji.
  EXPECT_EQ(again->grid()->emojiAt(again->grid()->cellRect(stored.front()).center()), stored.front());
}

TEST(EmojiRecents, AStoredListIsCleanedAsItIsRead) {
  QTemporaryDir folder;
  auto preferences = Preferences::open(folder.filePath(QStringLiteral("p.json")));
  // An empty string and a repeated smile go in front, and the numbers after them push the list
  // over the limit. What remains starts with smile, heart and "0": the first of the duplicates
  // keeps its place, and entries are not checked for being emoji.
  QStringList messy{kSmile, QString(), kSmile, kHeart};
  for (int i = 0; i < 40; ++i) messy.push_back(QString::number(i));
  preferences->setStringList(QStringLiteral("emojiRecent"), messy);
  const EmojiRecents recents(preferences);
  ASSERT_EQ(recents.list().size(), EmojiRecents::kMax);
  EXPECT_EQ(recents.list().mid(0, 3), (QStringList{kSmile, kHeart, QStringLiteral("0")}));
}

TEST(EmojiTab, ARightClickOnAWaveOffersFiveTonesAndTheChosenOneIsWrittenAndKept) {
  PanelWindow w;
  EmojiTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  w.clickEmoji(tab->grid(), kSmile, Qt::RightButton);
  EXPECT_EQ(tab->grid()->tonePopup(), nullptr) << "no tones for an emoji without them";
  EXPECT_TRUE(w.c->text().isEmpty()) << "a right click picks nothing";

  w.clickEmoji(tab->grid(), kWave, Qt::RightButton);
  EmojiTonePopup* popup = tab->grid()->tonePopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->tones().size(), 5);
  const QString medium = QString::fromUtf8("\U0001F44B\U0001F3FD");
  // Index 2 is the third of the five tones, U+1F3FB, U+1F3FC, U+1F3FD.
  EXPECT_EQ(popup->tones()[2], medium);
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->toneRect(2).center());
  w.quiet();
  EXPECT_EQ(w.c->text(), medium);
  // The toned variant is stored as it was chosen, not its base, so the recent row offers the same
  // tone again.
  EXPECT_EQ(w.storedRecents(), QStringList{medium});
  EXPECT_EQ(tab->grid()->tonePopup(), nullptr);
}

TEST(EmojiTab, HoldingTheButtonOnAnEmojiWithTonesOpensThemAndPicksNothing) {
  PanelWindow w;
  EmojiTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  EmojiGrid* grid = tab->grid();
  // The scrolling of clickEmoji is repeated by hand, because that helper would also click, and
  // here press and release must be separate.
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + grid->cellRect(kWave).top());
  const QPoint wave = grid->cellRect(kWave).center();
  // Only a press is sent, and the wait that follows runs in real time with five seconds to spare
  // for a slow machine. Its result is ignored because the assertion after it reports a missing
  // popup.
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, wave);
  (void)QTest::qWaitFor([&] { return grid->tonePopup() != nullptr; }, EmojiGrid::kLongPress + 5000);
  ASSERT_NE(grid->tonePopup(), nullptr);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, wave);
  w.quiet();
  EXPECT_TRUE(w.c->text().isEmpty()) << "the release after a long press is no pick";
  grid->tonePopup()->close();
}

TEST(EmojiTab, TheCategoryBarScrollsToItsGroupAndFollowsTheGrid) {
  PanelWindow w;
  EmojiTab* tab = w.openTab();
  ASSERT_NE(tab, nullptr);
  EmojiGrid* grid = tab->grid();
  EmojiCategoryBar* bar = tab->categoryBar();
  // The bar has its entries in the order of the grid's sections, so the last section's index
  // serves for both. With no recent emoji in this window the last section is the last group.
  const int flags = int(grid->sections().size()) - 1;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->entryRect(flags).center());
  w.quiet(1);
  EXPECT_EQ(bar->current(), flags);
  const EmojiTable& table = EmojiTable::builtIn();
  // A section's index is not the index of its group once the recent section is there, so the name
  // is looked up through the section's group field.
  EXPECT_EQ(table.groups()[std::size_t(grid->sections()[std::size_t(flags)].group)].name, QStringLiteral("Flags"));
  EXPECT_TRUE(grid->viewport()->rect().contains(grid->cellRect(QString::fromUtf8("\U0001F3C1")).center()))
      << "the group's first emoji is in view";
  // Scrolling the grid by hand moves the indicator with it.
  const int objects = 6;
  // Five pixels past the section's top is clearly inside it. Index 6 fits only without a recent
  // section, which would move each group by one. No events run before the check, so the bar has to
  // follow the scroll bar directly.
  grid->verticalScrollBar()->setValue(grid->sections()[objects].top + 5);
  EXPECT_EQ(bar->current(), objects);
  grid->verticalScrollBar()->setValue(0);
  EXPECT_EQ(bar->current(), 0);
}

TEST(MediaPanel, OpeningTakesTheInputsFocusAndFocusingTheInputClosesIt) {
  PanelWindow w;
  w.c->input()->setFocus();
  w.quiet(1);
  // Without focus at the start, the check that opening the panel takes it away would pass for the
  // wrong reason.
  ASSERT_TRUE(w.c->input()->hasFocus()) << "the window could not be activated";
  ASSERT_NE(w.openTab(), nullptr);
  EXPECT_FALSE(w.c->input()->hasFocus());
  EXPECT_TRUE(w.c->mediaPanel()->isVisible());
  EXPECT_EQ(w.c->mediaPanel()->height(), MediaPanel::kHeight);
  EXPECT_EQ(w.c->mediaPanel()->current(), MediaPanel::Tab::Emoji);
  EXPECT_EQ(w.c->mediaPanel()->emojiTab()->height(), EmojiTab::kHeight);

  w.c->input()->setFocus();
  w.quiet(1);
  EXPECT_FALSE(w.c->panelShown());
  EXPECT_TRUE(w.c->input()->hasFocus());

  // The toggle closes it too, and hands the focus back to the input.
  ASSERT_NE(w.openTab(), nullptr);
  QTest::mouseClick(w.c->panelToggle(), Qt::LeftButton);
  w.quiet(1);
  EXPECT_FALSE(w.c->panelShown());
  EXPECT_TRUE(w.c->input()->hasFocus());
}

// While the account starts again (its client closed) a tap on the stickers or GIFs tab keeps
// the panel on its tab and reports no failure; with the account back the tab opens.
TEST(MediaPanel, TheAccountsTabsWaitForTheAccount) {
  for (const MediaPanel::Tab tab : {MediaPanel::Tab::Stickers, MediaPanel::Tab::Gifs}) {
    SCOPED_TRACE(tab == MediaPanel::Tab::Stickers ? "stickers" : "GIFs");
    // Each tab gets a window of its own, so the second round does not start with an account that
    // was already taken down and brought back.
    PanelWindow w;
    ASSERT_NE(w.openTab(), nullptr);
    MediaPanel* panel = w.c->mediaPanel();
    // The position in tabs() is used as the index in the tab bar, so both must keep the same
    // order.
    const auto at = std::find(panel->tabs().begin(), panel->tabs().end(), tab) - panel->tabs().begin();
    const QPoint centre = panel->tabBar()->tabRect(static_cast<int>(at)).center();
    test::LogCapture log;
    // The capture is already running here, so a failure raised by taking the account down would be
    // seen as well as one from the click.
    w.restart.takeDown(*w.container);
    QTest::mouseClick(panel->tabBar(), Qt::LeftButton, {}, centre);
    w.quiet(1);
    EXPECT_EQ(panel->current(), MediaPanel::Tab::Emoji);
    // The tab's view must not even be created while the account is away.
    EXPECT_EQ(panel->view(tab), nullptr);
    // The message is built only if the expectation fails, so front() is not reached on an empty
    // log.
    EXPECT_FALSE(log.contains("unhandled failure")) << log.lines.front();

    w.restart.bringBack(*w.container);
    QTest::mouseClick(panel->tabBar(), Qt::LeftButton, {}, centre);
    w.quiet(1);
    EXPECT_EQ(panel->current(), tab);
    EXPECT_NE(panel->view(tab), nullptr);
  }
}

}  // namespace
}  // namespace norvel::testing
