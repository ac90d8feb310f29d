#include "app/core/tdlib/td_native.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace norvel {

namespace {

#ifdef _WIN32
constexpr const char* kLibraryName = "tdjson.dll";
#else
constexpr const char* kLibraryName = "libtdjson.so";
#endif

std::string lastLoaderError() {
#ifdef _WIN32
  return "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
  const char* text = dlerror();
  return text ? text : "unknown loader error";
#endif
}

void* openLibrary(const std::string& path) {
#ifdef _WIN32
  return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
  // RTLD_LOCAL: TDLib's symbols stay out of the program's global namespace.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void closeLibrary(void* handle) {
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

void* resolve(void* handle, const char* name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
#else
  dlerror();
  return dlsym(handle, name);
#endif
}

// The folder of the running program's own file, or empty when the system does not say.
std::filesystem::path programFolder() {
#ifdef _WIN32
  return {};  // LoadLibrary looks in the program's folder first by itself.
#else
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
#endif
}

// A request buffer on the C heap: the text's bytes and a NUL, freed when the call returns
// or fails.
struct RequestBuffer {
  explicit RequestBuffer(std::string_view text) : data(static_cast<char*>(std::malloc(text.size() + 1))) {
    if (!data) throw std::bad_alloc();
    std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
  }
  ~RequestBuffer() { std::free(data); }
  RequestBuffer(const RequestBuffer&) = delete;
  RequestBuffer& operator=(const RequestBuffer&) = delete;
  char* data;
};

thread_local std::unique_ptr<TdNative> threadInstance;

}  // namespace

std::string TdNative::libraryPath() { return libraryPath(programFolder()); }

std::string TdNative::libraryPath(const std::filesystem::path& folder) {
  const char* path = std::getenv("TDJSON_PATH");
  if (path && *path) return path;
  if (!folder.empty()) {
    std::error_code error;
    const std::filesystem::path beside = folder / kLibraryName;
    if (std::filesystem::is_regular_file(beside, error)) return beside.string();
  }
  return kLibraryName;
}

TdNative& TdNative::load() {
  if (threadInstance) return *threadInstance;
  const std::string path = libraryPath();
  void* handle = openLibrary(path);
  if (!handle) throw TdLoadError("cannot load " + path + ": " + lastLoaderError());
  std::unique_ptr<TdNative> native(new TdNative);
  native->library_ = handle;
  // Resolved in this order; the first one missing fails the load.
  const char* names[] = {"td_create_client_id", "td_send", "td_receive", "td_execute"};
  void* functions[4] = {};
  for (int i = 0; i < 4; ++i) {
    functions[i] = resolve(handle, names[i]);
    if (!functions[i]) {
      const std::string error = lastLoaderError();
      closeLibrary(handle);
      throw TdLoadError("cannot load " + path + ": missing " + names[i] + " (" + error + ")");
    }
  }
  native->createClientId = reinterpret_cast<CreateClientIdFn>(functions[0]);
  native->send_ = reinterpret_cast<SendFn>(functions[1]);
  native->receive = reinterpret_cast<ReceiveFn>(functions[2]);
  native->execute_ = reinterpret_cast<ExecuteFn>(functions[3]);
  threadInstance = std::move(native);
  return *threadInstance;
}

void TdNative::send(int clientId, std::string_view request) const {
  RequestBuffer buffer(request);
  send_(clientId, buffer.data);
}

std::optional<std::string> TdNative::execute(std::string_view request) const {
  RequestBuffer buffer(request);
  const char* answer = execute_(buffer.data);
  if (!answer) return std::nullopt;
  // The library owns the answer until its next call on this thread: copy it at once.
  return std::string(answer);
}

}  // namespace norvel
