#pragma once

#include "app/core/async/completion.h"
#include "app/widgets/overlay_options.h"
#include "app/widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace norvel {

// A stack of routes: a home page, pages pushed above it, and modal routes (dialogs, bottom
// sheets, floating panels) that cover the pages under them with a scrim. Every route may
// return a result to the code that awaits it. The root view owns the root navigator; any view
// may hold a navigator of its own (a chat pane, a floating panel), and views find the nearest
// one with `of`.
//
// Routes are widgets the navigator owns from the push on. A route that is closed is marked
// closed at once (so `isStillShown` turns false in the same turn), hidden, and deleted later;
// its awaiter is resumed from the event loop after the close.
//
// Example: a page that returns the chosen name, and the caller that waits for it.
//
//   // in the page: a click on a row closes the page with its value
//   connect(button, &QPushButton::clicked, this, [this] { Navigator::close(this, QString("Ann")); });
//
//   // in the caller, a coroutine:
//   QPointer<QWidget> self(this);
//   std::optional<QString> name = co_await Navigator::of(this)->push<QString>(new NamePage);
//   if (!isStillShown(self) || !name) co_return;   // closed meanwhile, or no answer
//   label->setText(*name);
//
// UI thread only. Emits routesChanged after every push and close.
class Navigator : public QWidget {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // Sets the first page, replacing the previous one (which is deleted).
  void setHome(QWidget* home);
  QWidget* home() const;

  template <typename T = std::any>
  QCoro::Task<std::optional<T>> push(QWidget* page) {
    auto done = pushRoute(page, {}, false);
    co_return cast<T>(co_await done);
  }
  template <typename T = std::any>
  QCoro::Task<std::optional<T>> pushModal(QWidget* content, OverlayOptions options) {
    auto done = pushRoute(content, std::move(options), true);
    co_return cast<T>(co_await done);
  }

  // The number of routes above the home page.
  int depth() const;
  bool canPop() const { return depth() > 0; }
  // The widget of the topmost route (the content of a modal route), or the home page.
  QWidget* top() const;
  bool topIsModal() const;

  // Asks the topmost route above the home page to close (its ClosePolicy may refuse); returns
  // whether it closed. Nothing happens on the home page.
  bool maybePop();
  // Closes the route that holds `inside` with `result`, whatever its place in the stack.
  // Returns false when `inside` is in no route of a navigator.
  static bool close(QWidget* inside, std::any result = {});
  // Closes a route of this navigator without a result, wherever it is; false when it is not
  // one of its routes (already closed, say).
  bool removeRoute(QWidget* route);
  // Closes every route above the home page.
  void popToHome();

  // The nearest navigator that holds `widget` (the navigator of a page pushed in a panel is
  // the panel's), or null.
  static Navigator* of(const QWidget* widget);

 Q_SIGNALS:
  void routesChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Route;
  using Result = std::optional<std::any>;

  Completion<Result> pushRoute(QWidget* widget, std::optional<OverlayOptions> modal, bool isModal);
  void closeRoute(std::size_t index, Result result);
  std::optional<std::size_t> routeIndexOf(const QWidget* inside) const;
  void relayout();
  bool askToClose(std::size_t index);

  template <typename T>
  static std::optional<T> cast(const Result& result) {
    if (!result || !result->has_value()) return std::nullopt;
    if constexpr (std::is_same_v<T, std::any>) {
      return *result;
    } else {
      if (const T* value = std::any_cast<T>(&*result)) return *value;
      return std::nullopt;
    }
  }

  QPointer<QWidget> home_;
  std::vector<std::unique_ptr<Route>> routes_;

  friend class ModalOverlay;
};

// Runs `closeTop` when Escape is pressed in `window` (without modifiers, repeats included).
void installEscapeShortcut(QWidget* window, std::function<void()> closeTop);

}  // namespace norvel
