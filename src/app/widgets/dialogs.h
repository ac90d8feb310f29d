#pragma once

#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QPushButton;
class QToolButton;

namespace norvel {

// The modal dialogs, bottom sheets and floating panels every screen uses. Each opens a route
// on the root navigator of the caller's window (a panel on narrow windows: a page on the
// caller's navigator) and completes when that route closes; texts come from the caller's
// Strings, looked up before the route opens. UI thread only.

// The navigator that modal routes of `context`'s window open on: the root navigator of its
// AppScope, else the outermost navigator above `context`.
Navigator* rootNavigatorOf(const QWidget* context);

// A dialog card: the title, an optional body text, the caller's content and a row of text
// buttons, laid out with the theme's sizes. Buttons close the dialog with their value.
class DialogCard : public QWidget {
 public:
  DialogCard(const QWidget* context, const QString& title, const QString& body = {}, QWidget* content = nullptr);
  // Adds a text button; `close` runs when it is clicked.
  QPushButton* addButton(const QString& text, std::function<void()> onClick, bool destructive = false);
};

// Opens `card` as a dialog; a tap outside it or Escape closes it without a result.
template <typename T>
QCoro::Task<std::optional<T>> showDialog(const QWidget* context, QWidget* card) {
  Navigator* root = rootNavigatorOf(context);
  if (root == nullptr) {
    delete card;
    co_return std::nullopt;
  }
  auto shown = root->pushModal<T>(card, OverlayOptions{});
  co_return co_await shown;
}

struct ConfirmOptions {
  QString message;       // the body; none when empty
  QString confirmLabel;  // the confirm button; the text of "ok" when empty
  bool destructive = false;
};
// True only when the user pressed the confirm button.
QCoro::Task<bool> confirm(const QWidget* context, QString title, ConfirmOptions options = {});

enum class KeyboardKind { Text, Number, Phone, Email, Url, VisiblePassword };
struct PromptOptions {
  QString initial;
  KeyboardKind keyboard = KeyboardKind::Text;
  bool obscure = false;
  // A field of several lines that wraps long texts and scrolls (Enter adds a line break).
  bool multiline = false;
};
// The field's text trimmed when the user pressed "ok" (the empty text for a blank field);
// nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> promptText(const QWidget* context, QString label, QString title,
                                               PromptOptions options = {});

// A day picker: a month calendar with day and month names in the interface's language, its
// first weekday that language's, from `first` to `last` (today when not valid, by the window's
// clock), opened on `initial` (today when not valid).
struct DatePickOptions {
  QString title;
  QString confirmLabel;             // the text of "ok" when empty
  QDate first = QDate(2013, 8, 1);  // the network has no messages before this day
  QDate last;
  QDate initial;
};
// The chosen day; nothing when cancelled or dismissed.
QCoro::Task<std::optional<QDate>> pickDate(const QWidget* context, DatePickOptions options = {});
// A range of days on the same calendar: the first click picks one day, a second click extends
// it to the day clicked (in either direction), a third starts again. The chosen days are
// marked in the selection colour and written under the calendar. The first and last day, in
// order; nothing when cancelled or dismissed.
QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDateRange(const QWidget* context, DatePickOptions options = {});

// The index of the chosen row; nothing when dismissed. The row at `current` is marked.
QCoro::Task<std::optional<int>> pickOptionIndex(const QWidget* context, QString title, QStringList labels,
                                                std::optional<int> current);

// One radio row per option, in order; choosing a row closes the dialog with its value.
template <typename V>
QCoro::Task<std::optional<V>> pickOption(const QWidget* context, QString title,
                                         std::vector<std::pair<V, QString>> options, std::optional<V> current) {
  QStringList labels;
  std::optional<int> marked;
  for (std::size_t i = 0; i < options.size(); ++i) {
    labels.append(options[i].second);
    if (current && !marked && options[i].first == *current) marked = static_cast<int>(i);
  }
  // Built apart from the co_await: GCC 12 destroys temporaries of an awaited call twice.
  auto picking = pickOptionIndex(context, std::move(title), labels, marked);
  const std::optional<int> chosen = co_await picking;
  if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(options.size())) co_return std::nullopt;
  co_return options[static_cast<std::size_t>(*chosen)].first;
}

// Opens `content` as a bottom sheet (raised colour, rounded top corners, a drag handle).
template <typename T>
QCoro::Task<std::optional<T>> showBottomSheet(const QWidget* context, QWidget* content, bool dismissible = true) {
  Navigator* root = rootNavigatorOf(context);
  if (root == nullptr) {
    delete content;
    co_return std::nullopt;
  }
  OverlayOptions options;
  options.placement = OverlayOptions::Placement::Bottom;
  options.dismissible = dismissible;
  options.dragHandle = true;
  auto shown = root->pushModal<T>(content, std::move(options));
  co_return co_await shown;
}

// The rectangle of a floating panel in a window of `window` size: 500 wide (less when the
// window is narrow), min(height - 48, 780) high, centred, at least 24 from every edge.
QRect panelRect(QSize window, const Theme& theme);
// Windows at least this wide open panels as floating panels.
bool opensAsPanel(const QWidget* context);

// Shows `screen` as a floating panel with a navigator of its own on windows 720 or more
// wide, else pushes it as a page on `context`'s navigator; completes when it is closed.
QCoro::Task<void> openPanel(const QWidget* context, QWidget* screen);

// A close button for the leading place of a screen's app bar. It shows only while the screen
// is the first page of its navigator (inside a floating panel), and then closes the topmost
// route of the root navigator; on a pushed page the app bar's back arrow serves instead.
QToolButton* panelCloseButton(QWidget* screen);

}  // namespace norvel
