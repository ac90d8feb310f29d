// velq_engine.dll: the engine layer `velq` runs inside its window on Windows. It keeps the
// engine project and one registrar per plug-in name, makes the view a child window whose
// frames are drawn off screen (so a frame is ready while the host's window is still hidden),
// and leaves every top-level message to the host. This build's engine runs no application
// module (the one in the project folder is built for another system): the view says so, and
// so does a line on the standard error stream. Everything runs on the host's main thread.

#define VELQ_ENGINE_API __declspec(dllexport)

#include "host/windows/engine_embedding.h"
#include "host/windows/plugins/plugin_registrar.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

extern "C" IMAGE_DOS_HEADER __ImageBase;

struct VelqPluginRegistrar {
  std::string name;
  bool registered = false;
};

struct VelqEngine {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring appModulePath;
  std::string entrypoint;
  std::vector<std::string> entrypointArguments;
  // One per name, in the order they were first asked for.
  std::vector<std::unique_ptr<VelqPluginRegistrar>> registrars;
  // Runs once, after the next frame; null when none is waiting.
  VelqFrameCallback frameCallback = nullptr;
  void* frameContext = nullptr;
  // The controller that took the engine over; it owns the engine.
  VelqViewController* controller = nullptr;
};

struct VelqView {
  HWND window = nullptr;
  HFONT font = nullptr;  // owned
  // The last frame drawn, frameSize large; owned.
  HBITMAP frame = nullptr;
  SIZE frameSize{};
  bool framePending = false;
};

struct VelqViewController {
  std::unique_ptr<VelqEngine> engine;
  VelqView view;
};

namespace {

constexpr wchar_t kViewClassName[] = L"VELQ_ENGINE_VIEW";
constexpr UINT kDrawFrameMessage = WM_APP + 1;
constexpr int kNoticeMargin = 24;

void Log(const std::string& line) {
  std::fprintf(stderr, "velq: %s\n", line.c_str());
  std::fflush(stderr);
}

std::string Utf8(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

HINSTANCE EngineModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// The user's message font, as the system's dialogs use it.
HFONT CreateMessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return nullptr;
  metrics.lfMessageFont.lfHeight = metrics.lfMessageFont.lfHeight * 3 / 2;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

void RequestFrame(VelqView& view) {
  if (view.framePending || view.window == nullptr) return;
  view.framePending = PostMessageW(view.window, kDrawFrameMessage, 0, 0) != 0;
}

void RunFrameCallback(VelqEngine& engine) {
  const VelqFrameCallback callback = engine.frameCallback;
  void* context = engine.frameContext;
  engine.frameCallback = nullptr;
  engine.frameContext = nullptr;
  if (callback != nullptr) callback(context);
}

// Draws the notice that stands where the application module would draw, into a bitmap of
// the view's size, then hands the frame to the window and to a waiting next-frame callback.
void DrawFrame(VelqViewController& controller) {
  VelqView& view = controller.view;
  RECT area{};
  GetClientRect(view.window, &area);
  const SIZE size{std::max<LONG>(area.right - area.left, 1), std::max<LONG>(area.bottom - area.top, 1)};

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP frame = CreateCompatibleBitmap(screen, size.cx, size.cy);
  ReleaseDC(nullptr, screen);
  if (memory == nullptr || frame == nullptr) {
    if (frame != nullptr) DeleteObject(frame);
    if (memory != nullptr) DeleteDC(memory);
    return;
  }
  HGDIOBJ previousBitmap = SelectObject(memory, frame);
  HGDIOBJ previousFont =
      SelectObject(memory, view.font != nullptr ? static_cast<HGDIOBJ>(view.font) : GetStockObject(DEFAULT_GUI_FONT));
  RECT whole{0, 0, size.cx, size.cy};
  FillRect(memory, &whole, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, GetSysColor(COLOR_WINDOWTEXT));

  const std::wstring notice =
      L"The application module is not available on this build.\n" + controller.engine->appModulePath;
  constexpr UINT kFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  RECT measured{kNoticeMargin, 0, std::max<LONG>(size.cx - kNoticeMargin, kNoticeMargin + 1), size.cy};
  DrawTextW(memory, notice.c_str(), -1, &measured, kFormat | DT_CALCRECT);
  const LONG textHeight = measured.bottom - measured.top;
  RECT box{kNoticeMargin, (size.cy - textHeight) / 2, size.cx - kNoticeMargin, (size.cy + textHeight) / 2 + 1};
  DrawTextW(memory, notice.c_str(), -1, &box, kFormat);

  SelectObject(memory, previousFont);
  SelectObject(memory, previousBitmap);
  DeleteDC(memory);
  if (view.frame != nullptr) DeleteObject(view.frame);
  view.frame = frame;
  view.frameSize = size;
  InvalidateRect(view.window, nullptr, FALSE);
  RunFrameCallback(*controller.engine);
}

void PaintFrame(const VelqView& view) {
  PAINTSTRUCT paint;
  HDC target = BeginPaint(view.window, &paint);
  HDC memory = view.frame != nullptr ? CreateCompatibleDC(target) : nullptr;
  if (memory != nullptr) {
    HGDIOBJ previous = SelectObject(memory, view.frame);
    BitBlt(target, 0, 0, view.frameSize.cx, view.frameSize.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
  } else {
    FillRect(target, &paint.rcPaint, GetSysColorBrush(COLOR_WINDOW));
  }
  EndPaint(view.window, &paint);
}

LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  auto* controller = reinterpret_cast<VelqViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (controller == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  VelqView& view = controller->view;
  switch (message) {
    case kDrawFrameMessage:
      view.framePending = false;
      DrawFrame(*controller);
      return 0;
    case WM_SIZE:
      // Drawn on the next turn of the loop: a size change arrives inside the host's own calls.
      if (LOWORD(lparam) != view.frameSize.cx || HIWORD(lparam) != view.frameSize.cy) RequestFrame(view);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintFrame(view);
      return 0;
    case WM_NCDESTROY:
      view.window = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool RegisterViewClass() {
  static const bool registered = [] {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = ViewWindowProc;
    viewClass.hInstance = EngineModule();
    viewClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClassName;
    return RegisterClassW(&viewClass) != 0;
  }();
  return registered;
}

}  // namespace

extern "C" {

VelqEngine* VelqEngineCreate(const VelqEngineProject* project) {
  if (project == nullptr || project->app_module_path == nullptr || *project->app_module_path == L'\0') {
    Log("the engine project names no application module");
    return nullptr;
  }
  auto engine = std::make_unique<VelqEngine>();
  if (project->assets_path != nullptr) engine->assetsPath = project->assets_path;
  if (project->icu_data_path != nullptr) engine->icuDataPath = project->icu_data_path;
  engine->appModulePath = project->app_module_path;
  if (project->entrypoint != nullptr) engine->entrypoint = project->entrypoint;
  for (int i = 0; i < project->entrypoint_argc && project->entrypoint_argv != nullptr; ++i) {
    const char* argument = project->entrypoint_argv[i];
    engine->entrypointArguments.emplace_back(argument != nullptr ? argument : "");
  }
  return engine.release();
}

VelqViewController* VelqViewControllerCreate(int width, int height, VelqEngine* engine) {
  std::unique_ptr<VelqEngine> owned(engine);
  HWND window = nullptr;
  if (owned != nullptr && RegisterViewClass()) {
    // Parked among the message-only windows until the host makes it the child of its own.
    window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, std::max(width, 0),
                             std::max(height, 0), HWND_MESSAGE, nullptr, EngineModule(), nullptr);
  }
  if (window == nullptr) {
    std::fprintf(stderr, "Failed to create view controller.\n");
    std::fflush(stderr);
    return nullptr;
  }
  auto* controller = new VelqViewController{std::move(owned), {}};
  controller->engine->controller = controller;
  controller->view.window = window;
  controller->view.font = CreateMessageFont();
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
  Log("the application module " + Utf8(controller->engine->appModulePath) +
      " is not available on this build: the Windows engine runs no application module, the window shows a notice");
  return controller;
}

VelqEngine* VelqViewControllerGetEngine(VelqViewController* controller) {
  return controller != nullptr ? controller->engine.get() : nullptr;
}

VelqView* VelqViewControllerGetView(VelqViewController* controller) {
  return controller != nullptr && controller->view.window != nullptr ? &controller->view : nullptr;
}

HWND VelqViewGetWindow(VelqView* view) { return view != nullptr ? view->window : nullptr; }

VelqPluginRegistrar* VelqEngineGetPluginRegistrar(VelqEngine* engine, const char* plugin_name) {
  if (engine == nullptr || plugin_name == nullptr) return nullptr;
  for (const auto& registrar : engine->registrars) {
    if (registrar->name == plugin_name) return registrar.get();
  }
  engine->registrars.push_back(std::make_unique<VelqPluginRegistrar>(VelqPluginRegistrar{plugin_name}));
  return engine->registrars.back().get();
}

void VelqPluginRegistrarPublish(VelqPluginRegistrar* registrar, const char* plugin_name) {
  if (plugin_name == nullptr) return;
  if (registrar == nullptr) {
    Log(std::string("plug-in ") + plugin_name + " got no registrar; not registered");
  } else if (registrar->name != plugin_name) {
    Log(std::string("plug-in ") + plugin_name + " was handed the registrar of " + registrar->name + "; not registered");
  } else {
    registrar->registered = true;
    Log(std::string("plug-in ") + plugin_name + " registered");
  }
}

void VelqEngineSetNextFrameCallback(VelqEngine* engine, VelqFrameCallback callback, void* context) {
  if (engine == nullptr) return;
  engine->frameCallback = callback;
  engine->frameContext = context;
}

void VelqViewControllerForceRedraw(VelqViewController* controller) {
  if (controller != nullptr) RequestFrame(controller->view);
}

// Without an application module there is nothing for the engine to answer at the top level.
bool VelqViewControllerHandleTopLevelMessage(VelqViewController*, HWND, UINT, WPARAM, LPARAM, LRESULT*) {
  return false;
}

void VelqEngineReloadSystemFonts(VelqEngine* engine) {
  if (engine == nullptr || engine->controller == nullptr) return;
  VelqView& view = engine->controller->view;
  HFONT font = CreateMessageFont();
  if (font == nullptr) return;
  if (view.font != nullptr) DeleteObject(view.font);
  view.font = font;
  RequestFrame(view);
}

UINT VelqGetDpiForMonitor(HMONITOR monitor) {
  UINT x = USER_DEFAULT_SCREEN_DPI;
  UINT y = USER_DEFAULT_SCREEN_DPI;
  if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) {
    return USER_DEFAULT_SCREEN_DPI;
  }
  return x;
}

void VelqEngineResyncOutputStreams() {
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
  std::clog.clear();
}

void VelqViewControllerDestroy(VelqViewController* controller) {
  if (controller == nullptr) return;
  VelqView& view = controller->view;
  if (view.window != nullptr) {
    SetWindowLongPtrW(view.window, GWLP_USERDATA, 0);
    DestroyWindow(view.window);
  }
  if (view.frame != nullptr) DeleteObject(view.frame);
  if (view.font != nullptr) DeleteObject(view.font);
  delete controller;
  Log("the engine has shut down");
}

}  // extern "C"
