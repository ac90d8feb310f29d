#pragma once

// Conversion of command-line arguments to the UTF-8 texts the engine hands to `app`. Free of
// any toolkit, shared by the Qt and the Win32 host.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velq::host {

// The longest argument, in UTF-16 units; longer text is cut there.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// `text` (null-terminated UTF-16, or null) as UTF-8, after cutting it at kMaxArgumentUnits.
// Text that is not valid UTF-16 (an unpaired surrogate, also one left by the cut) gives the
// empty string.
std::string utf16ToUtf8(const char16_t* text);

// A UTF-8 argument as it would arrive from UTF-16: the same cut, and the empty string for
// bytes that are not valid UTF-8.
std::string argumentToUtf8(std::string_view bytes);

// argv[1..argc-1] through argumentToUtf8, in order; the program name is dropped.
std::vector<std::string> argumentsAfterProgramName(int argc, const char* const* argv);

}  // namespace velq::host
