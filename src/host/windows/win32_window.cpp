/*
 * Creates a top-level window and routes its messages to a C++ object. OpenWindow passes `this` to
 * CreateWindowExW, StaticWindowProc stores it with the window at WM_NCCREATE, and later messages
 * reach the virtual HandleMessage through it. Destruction may begin in TearDown or with the
 * system's WM_DESTROY; both paths run TearDown, so OnDestroyed can run more than once and must
 * tolerate that. The object count and the class registrar are shared by the windows without a
 * lock, which relies on the main thread being the only user.
 */
#include "host/windows/win32_window.h"

#include "host/common/window_geometry.h"
#include "host/windows/engine_embedding.h"
#include "host/windows/resource.h"
#include "host/windows/title_bar_theme.h"

namespace velq::host::windows {

namespace {

constexpr wchar_t kWindowClassName[] = L"VELQ_HOST_WINDOW";

// Window objects alive in the process; the class stays registered while there is one.
int ActiveWindowCount = 0;

using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);

// Turns on the scaling of the title bar and borders with the monitor's DPI where the system
// has it (Windows 10 1607 and later).
void EnableFullDpiSupportIfAvailable(HWND window) {
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (user32 == nullptr) return;
  // Looked up by name, so a system without the function gives nullptr and the call is skipped.
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
  FreeLibrary(user32);
}

// Registers the window class once; the one instance exists from its first use on.
class WindowClassRegistrar {
 public:
  static WindowClassRegistrar& Instance() {
    static WindowClassRegistrar instance;
    return instance;
  }

  // `procedure` matters only when the class is being registered; while it stays registered, later
  // calls just return the name.
  const wchar_t* ClassName(WNDPROC procedure) {
    if (!registered_) {
      WNDCLASSW windowClass{};
      windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
      windowClass.lpszClassName = kWindowClassName;
      windowClass.style = CS_HREDRAW | CS_VREDRAW;
      windowClass.cbClsExtra = 0;
      windowClass.cbWndExtra = 0;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
      windowClass.hbrBackground = nullptr;
      windowClass.lpszMenuName = nullptr;
      windowClass.lpfnWndProc = procedure;
      RegisterClassW(&windowClass);
      registered_ = true;
    }
    return kWindowClassName;
  }

  // Clearing the flag lets a later OpenWindow register the class again.
  void Unregister() {
    UnregisterClassW(kWindowClassName, nullptr);
    registered_ = false;
  }

 private:
  bool registered_ = false;
};

}  // namespace

Win32Window::Win32Window() { ++ActiveWindowCount; }

// The count drops first so that TearDown sees zero for the last object and unregisters the class.
// The derived part is already gone here, so OnDestroyed resolves to the empty base version; a
// subclass that needs its own cleanup must have run it earlier.
Win32Window::~Win32Window() {
  --ActiveWindowCount;
  TearDown();
}

bool Win32Window::OpenWindow(const std::wstring& title, const Point& origin, const Size& size) {
  // An object may be opened again; its earlier window goes first.
  TearDown();
  const wchar_t* className = WindowClassRegistrar::Instance().ClassName(StaticWindowProc);

  // The origin is looked up as it is, in logical units, as the monitor's DPI is not known yet.
  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const int dpi = static_cast<int>(VelqGetDpiForMonitor(monitor));
  const WindowRect physical = toPhysical({origin.x, origin.y, size.width, size.height}, dpi);

  // `this` comes back as lpCreateParams in WM_NCCREATE, so window_ is already set when this call
  // returns.
  HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, physical.x, physical.y,
                                physical.width, physical.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;
  ApplyTitleBarTheme(window);
  // If OnCreated refuses, the window still exists until the next TearDown.
  return OnCreated();
}

// ShowWindow tells whether the window was visible before, so the first reveal of a hidden window
// returns false without having failed.
bool Win32Window::Reveal() { return ShowWindow(window_, SW_SHOWNORMAL) != 0; }

void Win32Window::TearDown() {
  OnDestroyed();
  if (window_ != nullptr) {
    // WM_DESTROY is sent before this returns, and its handler enters TearDown again; window_ is
    // null by then, which ends the recursion.
    DestroyWindow(window_);
    window_ = nullptr;
  }
  if (ActiveWindowCount == 0) WindowClassRegistrar::Instance().Unregister();
}

RECT Win32Window::ClientArea() const {
  RECT area{};
  GetClientRect(window_, &area);
  return area;
}

// The child is remembered so that WM_SIZE keeps it filling the client area and WM_ACTIVATE gives
// it back the focus.
void Win32Window::AttachContent(HWND child) {
  child_ = child;
  const RECT area = ClientArea();
  SetParent(child, window_);
  MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(child);
}

bool Win32Window::OnCreated() { return true; }

void Win32Window::OnDestroyed() {}

Win32Window* Win32Window::FromHandle(HWND window) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Messages sent before WM_NCCREATE find no object and get the default handling. WM_NCCREATE itself
// also goes on to DefWindowProcW, whose result lets the creation continue.
LRESULT CALLBACK Win32Window::StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    EnableFullDpiSupportIfAvailable(window);
    static_cast<Win32Window*>(create->lpCreateParams)->window_ = window;
  } else if (Win32Window* self = FromHandle(window)) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // Cleared before TearDown, which would otherwise call DestroyWindow on a window already
      // being destroyed.
      window_ = nullptr;
      TearDown();
      if (quitOnClose_) PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (child_ != nullptr) {
        const RECT area = ClientArea();
        MoveWindow(child_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (child_ != nullptr) SetFocus(child_);
      return 0;
    case WM_GETMINMAXINFO: {
      const int dpi = static_cast<int>(GetDpiForWindow(window));
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // Windows expects physical pixels here, so the logical minimum is scaled by dpi / kBaseDpi;
      // at twice the base DPI it doubles.
      info->ptMinTrackSize.x = MulDiv(kMinWindowWidth, dpi, kBaseDpi);
      info->ptMinTrackSize.y = MulDiv(kMinWindowHeight, dpi, kBaseDpi);
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Taking the suggested rectangle keeps the window's apparent size on the new monitor; the
      // resulting WM_SIZE then resizes the child.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace velq::host::windows
