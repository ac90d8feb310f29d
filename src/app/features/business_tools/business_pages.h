#pragma once

#include "app/widgets/close_policy.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace norvel {

// Glyphs of the icon font that icons.h does not name, shared by the business pages.
namespace business_glyph {
constexpr char16_t location = 0xe0c8, clock = 0xe8b5, quickReply = 0xef6c, wavingHand = 0xe766, bedtime = 0xef44,
                   link = 0xe157, robot = 0xf06c, info = 0xe88e, addLink = 0xe178, copy = 0xe14d, share = 0xe80d,
                   edit = 0xe3c9, remove = 0xe872, addComment = 0xe266, add = 0xe145, error = 0xe000,
                   money = 0xe227, text = 0xe262, photos = 0xe413, more = 0xe5d4;
}  // namespace business_glyph

// Pushes `page` on the navigator nearest to `from` and completes when it is closed, by
// whatever means; nothing (at once) without a navigator.
QCoro::Task<void> pushBusinessPage(QWidget* from, QWidget* page);

// A page whose edits are kept until saved: leaving it by the back arrow or Escape while
// `isEdited` says so asks first, and the edits are dropped only when the user agrees. Closing
// from code (a successful save) does not ask.
class EditingPage : public SettingsPage, public ClosePolicy {
 public:
  EditingPage(const QString& title, const QWidget* context);

  bool allowClose() override;
  // Whether the page holds edits that a close would lose.
  virtual bool isEdited() const = 0;

 private:
  QCoro::Task<void> askToLeave();
  bool asking_ = false;
};

}  // namespace norvel
