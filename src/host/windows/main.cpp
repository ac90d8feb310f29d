// `velq` on Windows: a console when one is wanted, COM, the engine project and arguments, the
// main window sized from the primary monitor's work area, and the message loop until the
// window is destroyed. Everything runs on the process's main thread.

#include "host/common/window_geometry.h"
#include "host/windows/command_line.h"
#include "host/windows/engine_project.h"
#include "host/windows/host_window.h"

#include <objbase.h>
#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  using namespace velq::host;
  using namespace velq::host::windows;

  // Started from a console: write there. Under a debugger without one: a console of its own.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project(L"data");
  project.setEntrypointArguments(ReadCommandLineArguments());

  HostWindow window(project);

  RECT workArea{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  const WindowRect rect = mainWindowRect({workArea.left, workArea.top, workArea.right, workArea.bottom},
                                         static_cast<int>(GetDpiForSystem()));
  if (!window.OpenWindow(L"NORVEL", {rect.x, rect.y}, {rect.width, rect.height})) return 1;
  window.SetExitOnClose(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  CoUninitialize();
  return 0;
}
