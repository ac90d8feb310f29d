/*
 * Pins down how program arguments become UTF-8, from UTF-16 units and from raw bytes. Both
 * converters keep two rules: malformed text becomes empty as a whole instead of being repaired,
 * and length is limited to kMaxArgumentUnits, counted in UTF-16 units for either input. A cut can
 * therefore empty good text by splitting its last character. The final test runs a whole argv
 * through and checks that positions survive.
 */
#include "host/common/argument_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velq::host::argumentsAfterProgramName;
using velq::host::argumentToUtf8;
using velq::host::kMaxArgumentUnits;
using velq::host::utf16ToUtf8;

// The name becomes the test's suffix, which GoogleTest requires to be unique and free of spaces
// and dashes.
struct Utf16Case {
  const char* name;
  std::u16string text;
  std::string utf8;
};

class Utf16ToUtf8Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8Test, Converts) {
  const Utf16Case& c = GetParam();
  EXPECT_EQ(utf16ToUtf8(c.text.c_str()), c.utf8) << c.name;
}

// One lone surrogate discards the whole text: "ab", 0xD83D, "cd" gives "", not "abcd" or a
// replacement character.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16ToUtf8Test,
    ::testing::Values(Utf16Case{"Empty", u"", ""}, Utf16Case{"Ascii", u"--open chat", "--open chat"},
                      Utf16Case{"CyrillicAndUzbek", u"Салом oʻzbek",
                                "\xD0\xA1\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xBC o\xCA\xBBzbek"},
                      Utf16Case{"SurrogatePair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                      Utf16Case{"UnpairedHighSurrogate", std::u16string(u"ab") + char16_t(0xD83D) + u"cd", ""},
                      Utf16Case{"UnpairedLowSurrogate", std::u16string(u"ab") + char16_t(0xDE00), ""},
                      Utf16Case{"HighSurrogateAtTheEnd", std::u16string(u"x") + char16_t(0xD83D), ""}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, NullIsEmpty) { EXPECT_EQ(utf16ToUtf8(nullptr), ""); }

TEST(Utf16ToUtf8, LongTextIsCutAt32767Units) {
  const std::u16string text(40000, u'a');
  EXPECT_EQ(utf16ToUtf8(text.c_str()), std::string(kMaxArgumentUnits, 'a'));

  // This letter takes two bytes in UTF-8, so 32,767 units become 65,534 bytes; a limit counted in
  // bytes would fail here.
  std::u16string wide(40000, u'\u044F');
  EXPECT_EQ(utf16ToUtf8(wide.c_str()).size(), kMaxArgumentUnits * 2);
}

TEST(Utf16ToUtf8, ACutThroughASurrogatePairGivesEmpty) {
  std::u16string text(kMaxArgumentUnits - 1, u'a');
  text += u"\U0001F600";  // units 32767 and 32768: the cut keeps only the high half
  EXPECT_EQ(utf16ToUtf8(text.c_str()), "");

  // 32,765 letters and the pair's two units make exactly 32,767, so nothing is cut.
  std::u16string fits(kMaxArgumentUnits - 2, u'a');
  fits += u"\U0001F600";
  EXPECT_EQ(utf16ToUtf8(fits.c_str()), std::string(kMaxArgumentUnits - 2, 'a') + "\xF0\x9F\x98\x80");
}

struct BytesCase {
  const char* name;
  std::string bytes;
  std::string utf8;
};

class ArgumentToUtf8Test : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ArgumentToUtf8Test, KeepsValidTextAndEmptiesTheRest) {
  const BytesCase& c = GetParam();
  EXPECT_EQ(argumentToUtf8(c.bytes), c.utf8) << c.name;
}

// 0xC0 0xAF spells "/" in two bytes, 0xED 0xA0 0xBD encodes the surrogate 0xD83D, and 0xF4 0x90
// 0x80 0x80 is U+110000, one past the largest code point.
INSTANTIATE_TEST_SUITE_P(Bytes, ArgumentToUtf8Test,
                         ::testing::Values(BytesCase{"Valid", "\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
                                           BytesCase{"Latin1Byte", "caf\xE9", ""},
                                           BytesCase{"StrayContinuation", "\x80", ""},
                                           BytesCase{"OverlongSlash", "\xC0\xAF", ""},
                                           BytesCase{"EncodedSurrogate", "\xED\xA0\xBD", ""},
                                           BytesCase{"AboveU10FFFF", "\xF4\x90\x80\x80", ""},
                                           BytesCase{"TruncatedSequence", "ab\xE2\x82", ""},
                                           BytesCase{"LargestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}),
                         [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

TEST(ArgumentToUtf8, CountsTheCutInUtf16Units) {
  EXPECT_EQ(argumentToUtf8(std::string(40000, 'a')), std::string(kMaxArgumentUnits, 'a'));
  // Each emoji is two units: 16,383 fit whole, the 16,384th is split by the cut.
  std::string emoji;
  for (int i = 0; i < 20000; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(argumentToUtf8(emoji), "");
}

TEST(ArgumentsAfterProgramName, DropsTheProgramAndKeepsOrderAndEmptyPlaces) {
  // The invalid argument leaves an empty string in its place, so "three" keeps its position. The
  // count of 5 leaves out the closing null pointer.
  const char* argv[] = {"/usr/bin/velq", "one", "caf\xE9", "", "three", nullptr};
  EXPECT_EQ(argumentsAfterProgramName(5, argv), (std::vector<std::string>{"one", "", "", "three"}));
  const char* alone[] = {"velq", nullptr};
  EXPECT_TRUE(argumentsAfterProgramName(1, alone).empty());
}

}  // namespace
