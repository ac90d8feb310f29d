#pragma once

#include "app/widgets/close_policy.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace norvel {

// The icons (icons.h) the business pages share, by their role there.
namespace business_glyph {
constexpr Icon location = Icon::LocationOn, clock = Icon::Schedule, quickReply = Icon::QuickReply,
               wavingHand = Icon::WavingHand, bedtime = Icon::Bedtime, link = Icon::Link, robot = Icon::Robot,
               info = Icon::Info, addLink = Icon::AddLink, copy = Icon::Copy, share = Icon::Share, edit = Icon::Compose,
               remove = Icon::Delete, addComment = Icon::AddComment, add = Icon::Add, error = Icon::Error,
               money = Icon::Money, text = Icon::TextFields, photos = Icon::PhotoLibrary, more = Icon::MoreVert;
}  // namespace business_glyph

// Pushes `page` on the navigator nearest to `from` and completes when it is closed, by
// whatever means; nothing (at once) without a navigator.
QCoro::Task<void> pushBusinessPage(QWidget* from, QWidget* page);

// A page whose edits are kept until saved: leaving it by the back arrow or Escape while
// `isEdited` says so asks first, and the edits are dropped only when the user agrees. Closing
// from code (a successful save) does not ask.
class EditingPage : public SettingsPage, public ClosePolicy {
 public:
  EditingPage(PageTitle title, const QWidget* context);

  bool allowClose() override;
  // Whether the page holds edits that a close would lose.
  virtual bool isEdited() const = 0;

 private:
  QCoro::Task<void> askToLeave();
  bool asking_ = false;
};

}  // namespace norvel
