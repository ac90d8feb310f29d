#pragma once

#include <string>
#include <vector>

namespace velq::host::windows {

// What `velq` hands the engine: paths relative to the program's folder, and the arguments.
class EngineProject {
 public:
  // "data" + backslash + each file name.
  explicit EngineProject(const std::wstring& folder);

  const std::wstring& assetsPath() const { return assetsPath_; }
  const std::wstring& icuDataPath() const { return icuDataPath_; }
  const std::wstring& appModulePath() const { return appModulePath_; }
  const std::vector<std::string>& entrypointArguments() const { return entrypointArguments_; }
  void setEntrypointArguments(std::vector<std::string> arguments) { entrypointArguments_ = std::move(arguments); }

 private:
  std::wstring assetsPath_;
  std::wstring icuDataPath_;
  std::wstring appModulePath_;
  std::vector<std::string> entrypointArguments_;
};

}  // namespace velq::host::windows
