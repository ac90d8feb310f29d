#pragma once

#include <QObject>
#include <QPalette>

#include <functional>
#include <optional>

namespace norvel {

// The desktop's own choice between a light and a dark look, which the theme mode "System"
// follows. It is read from the desktop itself, never from the palette the program applies.
// Lives on the UI thread; `onChange` runs there after the choice changed.
class SystemColorScheme {
 public:
  virtual ~SystemColorScheme() = default;
  virtual bool isDark() const = 0;
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 protected:
  void changed() const {
    if (onChange_) onChange_();
  }

 private:
  std::function<void()> onChange_;
};

// The palette the platform gave the application before the program applied a theme of its
// own (applyTheme keeps it aside the first time it runs); the current application palette
// while no theme was applied yet.
QPalette platformPalette();
void keepPlatformPaletteAside();
bool isDarkPalette(const QPalette& palette);

// The desktop's choice as the freedesktop settings portal reports it ("color-scheme" of
// "org.freedesktop.appearance": 1 prefers dark, 2 prefers light), followed while the program
// runs; while the portal gives no preference (0, no portal, no session bus), the platform's
// palette decides. The portal is asked once at construction, without blocking: until it
// answers, the palette decides.
class DesktopColorScheme final : public QObject, public SystemColorScheme {
 public:
  explicit DesktopColorScheme(QObject* parent = nullptr);
  bool isDark() const override;
  // What the portal said last: nothing while it has not answered or gives no preference.
  std::optional<bool> portalPrefersDark() const { return portal_; }

 private:
  // The setting's arguments as the portal's change signal carries them.
  void onSettingChanged(const QList<QVariant>& arguments);
  void takePortalValue(const QVariant& value);

  std::optional<bool> portal_;
};

}  // namespace norvel
