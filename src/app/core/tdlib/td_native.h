#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace norvel {

// The library could not be opened, or lacks one of its four functions. The message is the
// platform loader's own text.
class TdLoadError : public std::runtime_error {
 public:
  explicit TdLoadError(const std::string& message) : std::runtime_error(message) {}
};

// The thin binding to TDLib's JSON library (libtdjson), loaded at run time: the four
// functions and the handling of their text buffers, nothing more.
//
// One instance per thread that uses the library (the UI thread and the receive thread each
// have their own, both on the same library file, which the system maps once). load() opens
// the library on the first call in a thread and returns that thread's instance afterwards;
// when opening fails nothing is kept, so the next call tries again from the start. No locks:
// each thread uses only its own instance.
class TdNative {
 public:
  using CreateClientIdFn = int (*)();
  using SendFn = void (*)(int clientId, const char* request);
  using ReceiveFn = const char* (*)(double timeout);
  using ExecuteFn = const char* (*)(const char* request);

  // The calling thread's instance. Throws TdLoadError.
  static TdNative& load();

  // The file that load() opens: TDJSON_PATH when set and not empty (exactly that path, with
  // no fallback); else the library in the running program's own folder, where the install puts
  // it, named by its full path so that no wrapper of the loader's search can lose the way to it;
  // else the library by name through the system's search order.
  static std::string libraryPath();
  // The same choice for a program whose file lies in `programFolder` (empty: not known).
  static std::string libraryPath(const std::filesystem::path& programFolder);

  // Hands a request text to td_send; the answer comes later through td_receive.
  void send(int clientId, std::string_view request) const;
  // td_execute: the answer text, or nothing when the library returns the null pointer.
  std::optional<std::string> execute(std::string_view request) const;

  // Not wrapped on purpose: the client factory and the receive loop call these directly.
  CreateClientIdFn createClientId = nullptr;
  ReceiveFn receive = nullptr;

  TdNative(const TdNative&) = delete;
  TdNative& operator=(const TdNative&) = delete;

 private:
  TdNative() = default;

  SendFn send_ = nullptr;
  ExecuteFn execute_ = nullptr;
  void* library_ = nullptr;
};

}  // namespace norvel
