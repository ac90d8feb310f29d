#pragma once

#include <string>
#include <vector>

namespace velq::host::windows {

// `text` (null-terminated UTF-16, or null) as UTF-8, cut at 32,767 UTF-16 units; the empty
// string for null, empty or invalid UTF-16 text.
std::string WideToUtf8(const wchar_t* text);

// The process's arguments after the program name, each through WideToUtf8, in order; empty
// when the command line cannot be split.
std::vector<std::string> ReadCommandLineArguments();

// Gives the process a new console and routes the standard streams to it.
void OpenDebugConsole();

}  // namespace velq::host::windows
