#pragma once

#include "app/core/async/task_helpers.h"
#include "app/features/instant_view/instant_view_screen.h"
#include "app/features/instant_view/page_column.h"
#include "app/features/links/links_window.h"
#include "app/widgets/ui_theme.h"
#include "fixtures/instant_view_article.h"

#include <QPointer>

#include <memory>
#include <string>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

// The home fixture's account in a window whose link services record what leaves the program,
// with the instant view screen opened over the page links come from.
struct InstantViewWindow : LinksWindow {
  QPointer<InstantViewScreen> screen;

  explicit InstantViewWindow(std::function<void()> script = {}, QSize size = {480, 800})
      : LinksWindow(std::move(script), size) {}

  // Pushes the screen for `url` and `title` (the answer comes as the rules say).
  InstantViewScreen* open(const std::string& url, const std::string& title = {}, bool wait = true) {
    screen = new InstantViewScreen(*w->container, QString::fromStdString(url), QString::fromStdString(title));
    spawn(w->navigator->push(screen.data()), "instant view");
    if (wait) settle();
    return screen;
  }
  // The article of the fixture as the answer for its address.
  void answerArticle(bool rightToLeft = false, int views = 1500) {
    fixtures::installInstantView(standIn(), fixtures::kArticleUrl,
                                 fixtures::instantViewArticle(w->home.photoFolder(), rightToLeft, views));
  }
  PageColumn* column() const { return screen ? screen->column() : nullptr; }
};

// A page of the given blocks, as TDLib answers getWebPageInstantView.
inline Json pageOf(std::vector<Json> blocks, bool rightToLeft = false, int views = 0) {
  return {{"blocks", std::move(blocks)},
          {"view_count", views},
          {"version", 1},
          {"is_rtl", rightToLeft},
          {"is_full", true},
          {"feedback_link", {{"link", ""}, {"@type", "internalLinkTypeUnknownDeepLink"}}},
          {"@type", "webPageInstantView"}};
}

}  // namespace norvel::testing
