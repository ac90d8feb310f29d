/*
 * Lets a widget find its window's AppScope by walking up its parents, and keeps it in step with
 * that scope's theme and texts. followTheme is the base: it applies the theme on finding a scope
 * and again on themeChanged. followTexts builds on it and adds stringsChanged, and followLanguage
 * narrows that to real language changes. themeOf and stringsOf are single reads that fall back to
 * defaults when no scope is found.
 */
#include "app/widgets/app_scope.h"

#include "app/core/async/unhandled.h"
#include "app/state/shell_inputs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace norvel {

AppScope::AppScope(QWidget* owner, ProviderContainer& container, Clock& clock)
    : QObject(owner),
      container_(container),
      clock_(clock),
      // Until the root view sets the user's theme: pages appear at once, as in tests that render
      // a page right after pushing it.
      theme_(buildTheme(Brightness::Light, ShellSettings{}.accent, QString(), false)),
      services_(std::make_unique<PlatformServices>()) {
  // AppScope::of searches by this name, so the two literals must stay equal.
  setObjectName(QStringLiteral("norvel.appScope"));
}

AppScope::~AppScope() = default;

Navigator* AppScope::rootNavigator() const { return rootNavigator_; }
void AppScope::setRootNavigator(Navigator* navigator) { rootNavigator_ = navigator; }
SnackBarHost* AppScope::snackBarHost() const { return snackBarHost_; }
void AppScope::setSnackBarHost(SnackBarHost* host) { snackBarHost_ = host; }

AppScope* AppScope::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    // Direct children only: a deeper search could return the scope of some widget nested below
    // `w`.
    if (auto* scope = w->findChild<AppScope*>(QStringLiteral("norvel.appScope"), Qt::FindDirectChildrenOnly)) {
      return scope;
    }
  }
  return nullptr;
}

void AppScope::setTheme(Theme theme) {
  theme_ = std::move(theme);
  // Sent after the store, since followers read theme() in their slot, and sent even when the new
  // theme equals the old.
  Q_EMIT themeChanged();
}

void AppScope::setStrings(Strings strings) {
  // Compared before the move overwrites strings_. New texts in the same language are stored
  // without a signal.
  const bool changed = strings.languageCode() != strings_.languageCode();
  strings_ = std::move(strings);
  if (changed) Q_EMIT stringsChanged();
}

namespace {

// Child of the followed widget; watches it for being placed into another window.
class ThemeFollower final : public QObject {
 public:
  ThemeFollower(QWidget* widget, std::function<void(const Theme&)> apply)
      : QObject(widget), widget_(widget), apply_(std::move(apply)) {
    widget->installEventFilter(this);
    attach();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // ParentChange reaches only the widget that was moved itself; when an ancestor moved, the
    // later Show is what triggers the new lookup.
    if (watched == widget_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) attach();
    return false;
  }

 private:
  void attach() {
    AppScope* scope = AppScope::of(widget_);
    // Without a scope the old connection stays, and finding the same scope again applies nothing
    // twice.
    if (scope == nullptr || scope == scope_) return;
    if (scope_) QObject::disconnect(connection_);
    scope_ = scope;
    connection_ = QObject::connect(scope, &AppScope::themeChanged, this, [this] {
      if (scope_) apply_(scope_->theme());
    });
    // The signal reports later changes only, so the current theme is applied here.
    apply_(scope->theme());
  }

  QWidget* widget_;
  std::function<void(const Theme&)> apply_;
  QPointer<AppScope> scope_;
  QMetaObject::Connection connection_;
};

}  // namespace

void followTheme(QWidget* widget, std::function<void(const Theme&)> apply) {
  // Owned by `widget` as its QObject child, so it needs no delete.
  new ThemeFollower(widget, std::move(apply));
}

const Theme& themeOf(const QWidget* widget) {
  static const Theme defaults = buildTheme(Brightness::Light, ShellSettings{}.accent, QString(), false);
  const AppScope* scope = AppScope::of(widget);
  return scope ? scope->theme() : defaults;
}

Strings stringsOf(const QWidget* widget) {
  const AppScope* scope = AppScope::of(widget);
  return scope ? scope->strings() : Strings();
}

void followTexts(QWidget* widget, std::function<void()> apply) {
  auto connected = std::make_shared<QPointer<AppScope>>();
  followTheme(widget, [widget, apply, connected](const Theme&) {
    AppScope* scope = AppScope::of(widget);
    if (scope != nullptr && connected->data() != scope) {
      *connected = scope;
      // With `widget` as context the connection ends when the widget does. The check above keeps
      // each theme change from adding another connection.
      QObject::connect(scope, &AppScope::stringsChanged, widget, [apply] { catchAll("texts", apply); });
    }
    apply();
  });
}

void followLanguage(QWidget* widget, Strings& held, std::function<void()> reread) {
  followTexts(widget, [widget, &held, reread = std::move(reread)] {
    Strings now = stringsOf(widget);
    // A theme change also lands here; with the language code unchanged it stops before `reread`.
    // `held` is kept by reference, so it must live as long as `widget`.
    if (now.languageCode() == held.languageCode()) return;
    held = std::move(now);
    reread();
  });
}

}  // namespace norvel

#include "moc_app_scope.cpp"
