#include "app/core/colour_emoji.h"

#include "app/core/font_choice.h"
#include "support/render_png.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QDir>
#include <QRawFont>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>

#include <sys/stat.h>

#include <cstdio>

#include <algorithm>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80");        // U+1F600
const QString kHeart = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F");  // U+2764 U+FE0F

QImage drawn(const QFont& font, const QString& text) {
  QImage image(240, 80, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(image.rect(), Qt::AlignCenter, text);
  return image;
}

QByteArray dejaVuSans() {
  QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Which characters the colour font draws in place of the text font.
TEST(ColourEmoji, PictographsAndEmojiSymbolsButNotTextCharacters) {
  const std::pair<char32_t, bool> cases[] = {
      {0x1F600, true}, {0x1F64F, true}, {0x1F44D, true}, {0x1F680, true}, {0x2764, true},  {0x2705, true},
      {0x2B50, true},  {0x231A, true},  {U'1', false},  {U'#', false},   {U'*', false},   {0x00A9, false},
      {0x2122, false}, {0x2194, false}, {0x203C, false}, {U'a', false},  {0x0416, false}, {0x25B6, false},
  };
  for (const auto& [c, colour] : cases) EXPECT_EQ(isColourEmoji(c), colour) << std::hex << std::uint32_t(c);
}

// The copy keeps every glyph and table but maps no dropped character; its family is the one
// given and its style the original's.
TEST(ColourEmoji, TheCopyOfAFontMapsEverythingButTheDroppedCharacters) {
  const QByteArray original = dejaVuSans();
  if (original.isEmpty()) GTEST_SKIP() << "no DejaVu Sans";
  const QByteArray copy = fontWithoutCodePoints(original, {0x2764, 0x1F600}, QStringLiteral("Copy Test"));
  ASSERT_FALSE(copy.isEmpty());
  const QRawFont before(original, 20);
  const QRawFont after(copy, 20);
  ASSERT_TRUE(after.isValid());
  EXPECT_EQ(after.familyName(), QStringLiteral("Copy Test"));
  EXPECT_EQ(after.styleName(), before.styleName());
  EXPECT_TRUE(before.supportsCharacter(char32_t(0x1F600)));
  EXPECT_FALSE(after.supportsCharacter(char32_t(0x1F600)));
  EXPECT_FALSE(after.supportsCharacter(char32_t(0x2764)));
  EXPECT_TRUE(after.supportsCharacter(char32_t(0x1F601)));
  for (const QString& text : {QStringLiteral("Salom, dunyo 123"), QStringLiteral("Привет #*")}) {
    EXPECT_EQ(after.glyphIndexesForString(text), before.glyphIndexesForString(text)) << text.toStdString();
  }
  EXPECT_EQ(after.ascent(), before.ascent());
  EXPECT_EQ(after.descent(), before.descent());
}

quint32 sumOfWords(const char* data, qsizetype size) {
  quint32 sum = 0;
  for (qsizetype i = 0; i < size; i += 4) {
    char word[4] = {0, 0, 0, 0};
    std::copy(data + i, data + std::min<qsizetype>(size, i + 4), word);
    sum += qFromBigEndian<quint32>(word);
  }
  return sum;
}

// The copy is a well-formed font file: every table starts on four bytes inside the file, the
// directory's checksum of each is its data's (the head's taken with its file checksum zero),
// and the whole file sums to the font format's constant.
TEST(ColourEmoji, TheCopysChecksumsAreThoseOfItsBytes) {
  const QByteArray original = dejaVuSans();
  if (original.isEmpty()) GTEST_SKIP() << "no DejaVu Sans";
  const QByteArray copy = fontWithoutCodePoints(original, {0x2764, 0x1F600}, QStringLiteral("Copy Test"));
  ASSERT_GE(copy.size(), 12);
  const quint16 tables = qFromBigEndian<quint16>(copy.constData() + 4);
  ASSERT_GT(tables, 0);
  for (quint16 i = 0; i < tables; ++i) {
    const char* entry = copy.constData() + 12 + 16 * i;
    const quint32 tag = qFromBigEndian<quint32>(entry);
    const quint32 offset = qFromBigEndian<quint32>(entry + 8);
    const quint32 length = qFromBigEndian<quint32>(entry + 12);
    SCOPED_TRACE(QByteArray(entry, 4).toStdString());
    ASSERT_EQ(offset % 4, 0u);
    ASSERT_LE(quint64(offset) + length, quint64(copy.size()));
    QByteArray data = copy.mid(offset, length);
    if (tag == 0x68656164 /* head */) std::fill(data.begin() + 8, data.begin() + 12, '\0');
    EXPECT_EQ(qFromBigEndian<quint32>(entry + 4), sumOfWords(data.constData(), data.size()));
  }
  EXPECT_EQ(sumOfWords(copy.constData(), copy.size()), 0xB1B0AFBAu);
}

// The file's identity: a file written anew (a rename over it) has another.
ino_t inodeOf(const QString& path) {
  struct stat state{};
  return ::stat(QFile::encodeName(path).constData(), &state) == 0 ? state.st_ino : 0;
}

// The copies of a start are kept, owner-only, as fonts of the copy's family; a later start
// takes them as they are, and one that finds a kept copy damaged makes it again.
TEST(ColourEmoji, TheCopiesAreKeptAndALaterStartTakesThem) {
  if (colourEmojiFamily().isEmpty()) GTEST_SKIP() << "no colour emoji font";
  if (dejaVuSans().isEmpty()) GTEST_SKIP() << "no DejaVu Sans";
  const QString copyFamily = QStringLiteral("DejaVu Sans (NORVEL text)");
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString folder = scratch.filePath(QStringLiteral("fonts"));
  const auto kept = [&folder] { return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name); };
  const auto checkKept = [&](const QFileInfoList& files) {
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& file : files) {
      SCOPED_TRACE(file.fileName().toStdString());
      EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".ttf")));
      // Read by its owner alone, and written by nobody: Qt reads a registered copy from its file.
      EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), QFile::ReadOwner);
      QFile bytes(file.filePath());
      ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
      const QRawFont font(bytes.readAll(), 20);
      ASSERT_TRUE(font.isValid());
      EXPECT_EQ(font.familyName(), copyFamily);
      EXPECT_FALSE(font.supportsCharacter(char32_t(0x1F600)));
      EXPECT_TRUE(font.supportsCharacter(char32_t(U'Ж')));
    }
  };

  EXPECT_EQ(registerTextFamily(QStringLiteral("DejaVu Sans"), folder), copyFamily);
  QThreadPool::globalInstance()->waitForDone();
  const QFileInfoList first = kept();
  checkKept(first);
  EXPECT_EQ(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  std::vector<ino_t> inodes;
  for (const QFileInfo& file : first) inodes.push_back(inodeOf(file.filePath()));

  EXPECT_EQ(registerTextFamily(QStringLiteral("DejaVu Sans"), folder), copyFamily);
  QThreadPool::globalInstance()->waitForDone();
  const QFileInfoList second = kept();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < inodes.size(); ++i) {
    EXPECT_EQ(inodeOf(second[static_cast<qsizetype>(i)].filePath()), inodes[i]) << "taken, not written again";
  }

  {
    // Replaced whole, as every writer that respects its rights would (cut short in place, a
    // copy in use would lose its bytes).
    const QString damaged = first.front().filePath();
    QFile other(damaged + QStringLiteral(".new"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a font");
    other.close();
    ASSERT_EQ(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(damaged).constData()), 0);
  }
  EXPECT_EQ(registerTextFamily(QStringLiteral("DejaVu Sans"), folder), copyFamily);
  QThreadPool::globalInstance()->waitForDone();
  const QFileInfoList third = kept();
  EXPECT_EQ(third.size(), first.size());
  checkKept(third);
}

// A copy made in this run is read from its kept file once that is written: the file's pages
// stand where the copy's own were (so they need not stay in the process's memory), and what is
// drawn from them is the text font's text.
TEST(ColourEmoji, AMadeCopyIsReadFromItsKeptFileOnceWritten) {
  if (colourEmojiFamily().isEmpty()) GTEST_SKIP() << "no colour emoji font";
  if (dejaVuSans().isEmpty()) GTEST_SKIP() << "no DejaVu Sans";
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString folder = scratch.filePath(QStringLiteral("fonts"));
  const QString copyFamily = registerTextFamily(QStringLiteral("DejaVu Sans"), folder);
  ASSERT_EQ(copyFamily, QStringLiteral("DejaVu Sans (NORVEL text)"));
  QThreadPool::globalInstance()->waitForDone();

  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QString mapped = QString::fromUtf8(maps.readAll());
  const QFileInfoList kept = QDir(folder).entryInfoList({QStringLiteral("*.ttf")}, QDir::Files);
  ASSERT_FALSE(kept.isEmpty());
  for (const QFileInfo& file : kept) EXPECT_TRUE(mapped.contains(file.canonicalFilePath())) << file.fileName().toStdString();

  const QString text = QStringLiteral("Ab 12#* \u00A9\u2122 \u2194 Жж Oʻzbek");
  for (const bool bold : {false, true}) {
    QFont copy(copyFamily);
    QFont plain(QStringLiteral("DejaVu Sans"));
    for (QFont* font : {&copy, &plain}) {
      font->setPixelSize(37);  // a size no other test draws: its glyphs are read now
      font->setBold(bold);
    }
    EXPECT_EQ(differingPixels(drawn(copy, text), drawn(plain, text)), 0) << "bold " << bold;
  }
}

TEST(ColourEmoji, WhatIsNoSingleFontGivesNothing) {
  const QByteArray original = dejaVuSans();
  const QByteArray cases[] = {QByteArray(), QByteArray("not a font at all"), QByteArray(64, '\0'),
                              original.isEmpty() ? QByteArray() : original.left(200),
                              QByteArray::fromHex("7474636600010000")};  // a collection's header
  for (const QByteArray& data : cases) {
    EXPECT_TRUE(fontWithoutCodePoints(data, {0x1F600}, QStringLiteral("X")).isEmpty()) << data.size();
  }
}

// The theme's fonts, in every family the user may choose, draw the smiling face and the red
// heart in colour and every other character as the text font does.
TEST(ColourEmoji, EveryChosenFontDrawsEmojiInColourAndTextAsBefore) {
  if (colourEmojiFamily().isEmpty()) GTEST_SKIP() << "no colour emoji font";
  for (const char* stored : {"", "serif", "monospace", "sans-serif-medium", "sans-serif-condensed"}) {
    SCOPED_TRACE(stored);
    QFont font;
    font.setPixelSize(40);
    applyFontChoice(font, QString::fromLatin1(stored));
    ASSERT_EQ(font.families().size(), 2);
    EXPECT_EQ(font.families().back(), colourEmojiFamily());
    EXPECT_GT(warmPixels(drawn(font, kSmile)), 200) << "the smiling face in colour";
    EXPECT_GT(warmPixels(drawn(font, kHeart)), 200) << "the red heart";
    // The same font without the colour emoji: its text is drawn the same to the pixel.
    QFont plain = font;
    plain.setFamilies({font.families().front().remove(QStringLiteral(" (NORVEL text)"))});
    const QString text = QStringLiteral("Ab 12#* \u00A9\u2122 \u2194 Жж");
    EXPECT_EQ(differingPixels(drawn(font, text), drawn(plain, text)), 0);
  }
}

}  // namespace
}  // namespace norvel::testing
