#include "host/windows/command_line.h"

#include "host/common/argument_text.h"
#include "host/windows/engine_embedding.h"

#include <io.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace velq::host::windows {

std::string WideToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int length = static_cast<int>(wcsnlen(text, kMaxArgumentUnits));
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  const int written =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr, nullptr);
  return written == 0 ? std::string() : utf8;
}

std::vector<std::string> ReadCommandLineArguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return {};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(argv[i]));
  LocalFree(argv);
  return arguments;
}

void OpenDebugConsole() {
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  VelqEngineResyncOutputStreams();
}

}  // namespace velq::host::windows
