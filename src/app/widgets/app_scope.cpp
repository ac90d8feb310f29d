#include "app/widgets/app_scope.h"

#include "app/state/shell_inputs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"

#include <QWidget>

namespace norvel {

AppScope::AppScope(QWidget* owner, ProviderContainer& container, Clock& clock)
    : QObject(owner),
      container_(container),
      clock_(clock),
      // Until the root view sets the user's theme: pages appear at once, as in tests that render
      // a page right after pushing it.
      theme_(buildTheme(Brightness::Light, ShellSettings{}.accent, QString(), false)) {
  setObjectName(QStringLiteral("norvel.appScope"));
}

AppScope* AppScope::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* scope = w->findChild<AppScope*>(QStringLiteral("norvel.appScope"),
                                              Qt::FindDirectChildrenOnly)) {
      return scope;
    }
  }
  return nullptr;
}

void AppScope::setTheme(UiTheme theme) {
  theme_ = std::move(theme);
  Q_EMIT themeChanged();
}

void AppScope::setStrings(Strings strings) {
  const bool changed = strings.languageCode() != strings_.languageCode();
  strings_ = std::move(strings);
  if (changed) Q_EMIT stringsChanged();
}

const UiTheme& themeOf(const QWidget* widget) {
  static const UiTheme defaults = buildTheme(Brightness::Light, ShellSettings{}.accent, QString(), false);
  const AppScope* scope = AppScope::of(widget);
  return scope ? scope->theme() : defaults;
}

Strings stringsOf(const QWidget* widget) {
  const AppScope* scope = AppScope::of(widget);
  return scope ? scope->strings() : Strings();
}

}  // namespace norvel
