#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QDBusVariant;
class QWidget;

namespace velq::host {

// Whether the desktop prefers dark windows: true for a dark preference, false for a light one
// or none; nothing when the desktop settings portal cannot be read or answers nonsense.
std::optional<bool> desktopPrefersDark();

// Whether the platform takes a title bar's light or dark variant from the program: true only
// under X11 (xcb), whose window managers read it from a window property.
bool titleBarFollowsTheme();

// Gives `window`'s title bar the desktop's light or dark preference, as read from the desktop
// settings portal. When the preference cannot be read, or the platform takes no variant
// (titleBarFollowsTheme), the title bar is left as it is.
void applyTitleBarTheme(QWidget* window);

// Runs `onChange` whenever the desktop settings portal reports a new colour scheme. Lives on
// the UI thread, owned by its parent.
class ColorSchemeWatcher final : public QObject {
  Q_OBJECT
 public:
  ColorSchemeWatcher(std::function<void()> onChange, QObject* parent);

 private Q_SLOTS:
  void settingChanged(const QString& space, const QString& key, const QDBusVariant& value);

 private:
  std::function<void()> onChange_;
};

}  // namespace velq::host
