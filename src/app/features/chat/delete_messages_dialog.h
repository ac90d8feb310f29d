#pragma once

#include "app/widgets/dialogs.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;

namespace norvel {

// The question before messages are deleted: the title for their number, the warning, and,
// only when they can be deleted both ways, a check box that also deletes them for the other
// side ("also for Ann" in a private or secret chat, else "for everyone"), unticked. Buttons
// "cancel" and "delete" (in the error colour). Made by `ask`, owned by the dialog route.
class DeleteMessagesDialog final : public DialogCard {
 public:
  struct Options {
    int count = 1;
    bool canForAll = false;
    bool onlyForSelf = true;
    // The other user's first name in a private or secret chat; none elsewhere.
    std::optional<QString> otherName;
  };

  // How the messages are deleted unless the user ticks the box: for everyone when only that
  // way exists, else for the user alone.
  static bool initialRevoke(bool canForAll, bool onlyForSelf) { return canForAll && !onlyForSelf; }
  // Whether the dialog lets the user choose.
  static bool offersChoice(bool canForAll, bool onlyForSelf) { return canForAll && onlyForSelf; }

  DeleteMessagesDialog(const QWidget* context, const Options& options);
  // Null when there is no choice.
  QCheckBox* alsoForOthers() const { return box_; }
  QString alsoForOthersText() const;
  bool revoke() const;

  // The `revoke` to delete with, or nothing when the user cancelled or dismissed the dialog.
  static QCoro::Task<std::optional<bool>> ask(const QWidget* context, Options options);

 private:
  Options options_;
  QCheckBox* box_ = nullptr;
  QLabel* label_ = nullptr;
};

}  // namespace norvel
