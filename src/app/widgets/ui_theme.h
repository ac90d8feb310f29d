#pragma once

// Foundation header: included nearly everywhere; keep it small and stable. The theme and the
// texts of the window a view sits in, which nearly every view reads; the scope that holds them
// is app_scope.h.

#include "app/core/theme.h"
#include "app/l10n/strings.h"

#include <functional>

class QWidget;

namespace norvel {

// Runs `apply` with the theme of the window `widget` sits in: once when the widget is first in a
// window with an AppScope (checked at once, and again when it is re-parented or shown), then after
// each theme change there. For what neither the application style sheet nor painting at paint
// time can follow, such as icons made into pictures. The follow ends with `widget`.
void followTheme(QWidget* widget, std::function<void(const Theme&)> apply);
// Runs `apply` once `widget` is in a window and again when the window's texts or theme change:
// for texts set on a child (a title, a tooltip) rather than read at paint time.
void followTexts(QWidget* widget, std::function<void()> apply);
// The kit's way for a page to keep its texts in the window's language: the page reads its texts
// from `held` (its own member, the window's texts when it was built); whenever the window's
// language is another than the one `held` is in, `held` becomes the window's texts and `reread`
// runs, where the page sets every text it shows again. `held` must live as long as `widget`.
void followLanguage(QWidget* widget, Strings& held, std::function<void()> reread);

// The theme and texts of the window `widget` sits in; defaults when it sits in none.
const Theme& themeOf(const QWidget* widget);
Strings stringsOf(const QWidget* widget);

}  // namespace norvel
