#pragma once

#include "host/windows/engine_embedding.h"
#include "host/windows/engine_project.h"
#include "host/windows/win32_window.h"

namespace velq::host::windows {

// The program's only window: it runs the engine on its own copy of the project inside itself.
// The view controller (and with it the engine) lives from OnCreated until OnDestroyed or the
// destructor; the window shows itself when the engine has drawn its first frame. Messages go
// to the engine first. Main thread only.
class HostWindow final : public Win32Window {
 public:
  explicit HostWindow(const EngineProject& project);
  ~HostWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool OnCreated() override;
  void OnDestroyed() override;

 private:
  void ReleaseController();

  EngineProject project_;
  VelqViewController* controller_ = nullptr;  // owned
};

}  // namespace velq::host::windows
