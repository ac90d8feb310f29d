/*
 * Awaits pushed pages and holds back the closing of edited ones: allowClose refuses at once, and
 * askToLeave closes the page later if the user agrees.
 */
#include "app/features/business_tools/business_pages.h"

#include "app/core/async/task_helpers.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/ui_theme.h"

#include <QPointer>

namespace norvel {

QCoro::Task<void> pushBusinessPage(QWidget* from, QWidget* page) {
  Navigator* navigator = Navigator::of(from);
  if (navigator == nullptr) navigator = rootNavigatorOf(from);
  if (navigator == nullptr) {
    // No navigator took the page over, so it is freed here.
    delete page;
    co_return;
  }
  auto pushing = navigator->push(page);
  co_await pushing;
}

EditingPage::EditingPage(PageTitle title, const QWidget* context) : SettingsPage(std::move(title), context) {
  appBar()->setOnBack([this] {
    if (allowClose()) Navigator::close(this);
  });
}

bool EditingPage::allowClose() {
  if (!isEdited()) return true;
  // asking_ keeps repeated back presses from stacking up questions; the close is refused either
  // way.
  if (!asking_) spawn(askToLeave(), "leave edited page");
  return false;
}

QCoro::Task<void> EditingPage::askToLeave() {
  QPointer<QWidget> self(this);
  asking_ = true;
  const Strings strings = stringsOf(this);
  auto asking = confirm(
      this, strings.t(u"biz_discard_title"),
      {.message = strings.t(u"biz_discard_text"), .confirmLabel = strings.t(u"biz_discard"), .destructive = true});
  const bool leave = co_await asking;
  // The page may be gone after the wait, so asking_ is not touched before this check.
  if (!isStillShown(self)) co_return;
  asking_ = false;
  if (leave) Navigator::close(this);
}

}  // namespace norvel
