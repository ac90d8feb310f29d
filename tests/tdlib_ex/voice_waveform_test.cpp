#include "tdlib_ex/extensions/voice_waveform.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace td_api {
namespace {

struct PackCase {
  std::vector<std::int64_t> levels;
  std::string base64;
};

TEST(VoiceWaveform, PacksFiveBitsPerLevelFromTheLowBitUp) {
  std::vector<std::int64_t> ramp(32);
  std::iota(ramp.begin(), ramp.end(), 0);
  const std::vector<PackCase> cases = {
      {{}, ""},
      // 0x1F, then 31 in bits 10..14: 0x7C.
      {{31, 0, 31}, "H3w="},
      // 1 | 2 << 5 = 0x41, 3 << 2 = 0x0C.
      {{1, 2, 3}, "QQw="},
      // Levels 0..31 fill exactly 20 bytes; the first three are 0x20 0x88 0x41.
      {ramp, "IIhBijkoqcWaezDKSau9OOvNu/8="},
      // Out-of-range levels are clamped before packing.
      {{-5, 40, 31}, "4H8="},
      {{0, 31, 31}, "4H8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeWaveform(c.levels), c.base64) << ::testing::PrintToString(c.levels);
  }
}

TEST(VoiceWaveform, HundredLevelsTakeSixtyThreeBytes) {
  const std::vector<std::int64_t> levels(100, 17);
  const std::string text = encodeWaveform(levels);
  EXPECT_EQ(text.size(), 84u);  // 63 bytes in base64
  const auto back = decodeWaveform(text);
  ASSERT_EQ(back.size(), 100u);  // 8 * 63 / 5
  EXPECT_EQ(back, levels);
}

TEST(VoiceWaveform, UnpacksWhatWasPacked) {
  std::vector<std::int64_t> ramp(32);
  std::iota(ramp.begin(), ramp.end(), 0);
  EXPECT_EQ(decodeWaveform(encodeWaveform(ramp)), ramp);
  EXPECT_EQ(decodeWaveform("H3w="), (std::vector<std::int64_t>{31, 0, 31}));
  // Five levels need four bytes, which hold six: the extra one is 0.
  EXPECT_EQ(decodeWaveform(encodeWaveform(std::vector<std::int64_t>{9, 9, 9, 9, 9})),
            (std::vector<std::int64_t>{9, 9, 9, 9, 9, 0}));
  EXPECT_TRUE(decodeWaveform("").empty());
  EXPECT_TRUE(decodeWaveform("H3w*").empty());
  EXPECT_TRUE(decodeWaveform("H").empty());
}

}  // namespace
}  // namespace td_api
