#include "host/windows/host_window.h"

#include "host/windows/native_plugins.h"

#include <vector>

namespace velq::host::windows {

HostWindow::HostWindow(const EngineProject& project) : project_(project) {}

HostWindow::~HostWindow() { ReleaseController(); }

void HostWindow::ReleaseController() {
  if (controller_ != nullptr) {
    VelqViewControllerDestroy(controller_);
    controller_ = nullptr;
  }
}

bool HostWindow::OnCreated() {
  if (!Win32Window::OnCreated()) return false;
  const RECT area = ClientArea();

  std::vector<const char*> arguments;
  for (const std::string& argument : project_.entrypointArguments()) arguments.push_back(argument.c_str());
  const VelqEngineProject properties{project_.assetsPath().c_str(),      project_.icuDataPath().c_str(),
                                     project_.appModulePath().c_str(),   nullptr,
                                     static_cast<int>(arguments.size()), arguments.data()};
  VelqViewController* controller =
      VelqViewControllerCreate(area.right - area.left, area.bottom - area.top, VelqEngineCreate(&properties));
  ReleaseController();
  controller_ = controller;
  if (controller_ == nullptr) return false;

  VelqEngine* engine = VelqViewControllerGetEngine(controller_);
  VelqView* view = VelqViewControllerGetView(controller_);
  if (engine == nullptr || view == nullptr) return false;
  RegisterNativePlugins(engine);
  AttachContent(VelqViewGetWindow(view));
  VelqEngineSetNextFrameCallback(
      engine, [](void* self) { static_cast<HostWindow*>(self)->Reveal(); }, this);
  // The first frame may be done before the callback was set; the redraw makes one pending.
  VelqViewControllerForceRedraw(controller_);
  return true;
}

void HostWindow::OnDestroyed() {
  ReleaseController();
  Win32Window::OnDestroyed();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (controller_ != nullptr) {
    LRESULT result = 0;
    if (VelqViewControllerHandleTopLevelMessage(controller_, window, message, wparam, lparam, &result)) {
      return result;
    }
  }
  if (message == WM_FONTCHANGE && controller_ != nullptr) {
    VelqEngineReloadSystemFonts(VelqViewControllerGetEngine(controller_));
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace velq::host::windows
