#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// TDLib's voice-note waveform: loudness levels of 0 to 31, packed five bits each from the
// least significant bit upward (level i in bits 5i..5i+4 of the byte string, bit k being bit
// k mod 8 of byte k / 8), carried as standard base64 text with padding. Plain functions, safe
// on any thread.
namespace td_api {

// Levels outside 0..31 are clamped; no levels give the empty text.
std::string encodeWaveform(std::span<const std::int64_t> levels);

// (8 * bytes) / 5 levels, so a few trailing zero levels may appear beyond those packed. Text
// that is not valid base64 gives no levels.
std::vector<std::int64_t> decodeWaveform(std::string_view base64);

}  // namespace td_api
