#pragma once

#include <windows.h>

#include <string>

namespace velq::host::windows {

// A top-level Win32 window whose messages reach a virtual handler. Sizes and origins are
// given in logical (96-dpi) units and created in the physical pixels of the monitor nearest
// the origin. The window class is registered on first use and unregistered when the last
// window object is gone. Main thread only.
class Win32Window {
 public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden; false when it cannot be created or OnCreated refuses.
  bool OpenWindow(const std::wstring& title, const Point& origin, const Size& size);
  // Shows the window; the result of ShowWindow.
  bool Reveal();
  // Destroys the window and, when no window object is left, unregisters the class.
  void TearDown();
  HWND GetHandle() const { return window_; }
  // With it set, the window's destruction posts the quit message with exit code 0.
  void SetExitOnClose(bool exitOnClose) { quitOnClose_ = exitOnClose; }
  RECT ClientArea() const;

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool OnCreated();
  virtual void OnDestroyed();

  // Puts `child` in the client area and gives it the focus.
  void AttachContent(HWND child);

 private:
  static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static Win32Window* FromHandle(HWND window);

  bool quitOnClose_ = false;
  HWND window_ = nullptr;
  HWND child_ = nullptr;
};

}  // namespace velq::host::windows
