#include "host/windows/engine_project.h"

namespace velq::host::windows {

namespace {

// The name the embedding library expects for its assets inside the project folder.
constexpr wchar_t kAssetsFolder[] = L"engine_assets";

}  // namespace

EngineProject::EngineProject(const std::wstring& folder)
    : assetsPath_(folder + L"\\" + kAssetsFolder),
      icuDataPath_(folder + L"\\icudtl.dat"),
      appModulePath_(folder + L"\\app.so") {}

}  // namespace velq::host::windows
