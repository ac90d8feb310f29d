/*
 * Converts loudness levels to and from TDLib's waveform text. Encoding packs five-bit levels into
 * bytes and then writes base64; decoding reverses the two steps.
 */
#include "tdlib_ex/extensions/voice_waveform.h"

#include <algorithm>
#include <array>
#include <optional>

namespace td_api {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes make 2 groups, so 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t chunk = std::uint32_t(bytes[i]) << 16;
    if (n > 1) chunk |= std::uint32_t(bytes[i + 1]) << 8;
    if (n > 2) chunk |= bytes[i + 2];
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += n > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
  std::array<int, 256> value{};
  value.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) value[std::uint8_t(kAlphabet[i])] = int(i);

  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One leftover character carries six bits, too few for a byte. Missing padding is accepted, as
  // it was stripped above.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    const int v = value[std::uint8_t(c)];
    if (v < 0) return std::nullopt;
    // Old bits shift out at the top harmlessly, since fewer than eight are still pending.
    acc = (acc << 6) | std::uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(std::uint8_t((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

// The levels {31, 31} need 10 bits, so 2 bytes: the second starts at bit 5, puts 0xE0 in byte 0
// and 3 in byte 1, giving FF 03 or "/wM=".
std::string encodeWaveform(std::span<const std::int64_t> levels) {
  std::vector<std::uint8_t> bytes((5 * levels.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const auto level = std::uint32_t(std::clamp<std::int64_t>(levels[i], 0, 31));
    const std::size_t bit = 5 * i;
    const std::size_t byte = bit / 8;
    const unsigned shift = bit % 8;
    bytes[byte] |= std::uint8_t((level << shift) & 0xFF);
    // From shift 4 on, five bits cross into the next byte.
    if (shift > 3 && byte + 1 < bytes.size()) bytes[byte + 1] |= std::uint8_t(level >> (8 - shift));
  }
  return toBase64(bytes);
}

std::vector<std::int64_t> decodeWaveform(std::string_view base64) {
  const auto bytes = fromBase64(base64);
  if (!bytes) return {};
  // "/wM=" holds 16 bits, so 3 levels come back: 31, 31 and a padding 0.
  const std::size_t count = 8 * bytes->size() / 5;
  std::vector<std::int64_t> levels(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t bit = 5 * i;
    const std::size_t byte = bit / 8;
    const unsigned shift = bit % 8;
    std::uint32_t v = (*bytes)[byte] >> shift;
    if (shift > 3 && byte + 1 < bytes->size()) v |= std::uint32_t((*bytes)[byte + 1]) << (8 - shift);
    levels[i] = v & 31;
  }
  return levels;
}

}  // namespace td_api
