#pragma once

#include "app/core/async/clock.h"
#include "app/l10n/strings.h"
#include "app/widgets/dialogs.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace norvel {

class AdminRowList;
class ProviderContainer;
class SettingsRow;
class TelegramAccount;

using InviteLinkPtr = std::shared_ptr<const td_api::ChatInviteLink>;

// The member limits a link may carry.
inline constexpr std::int64_t kMaxLinkMembers = 99'999;

// What the actions sheet of `link` offers, in order ("copy", "share", "members", "edit",
// "replace", "revoke", "delete"); "replace" only on the account's own page.
QStringList inviteLinkActionKeys(const td_api::ChatInviteLink& link, bool ownPage);
// The second line of a link's row: its price, who joined, its limit, pending requests, its end.
QString inviteLinkSubtitle(const td_api::ChatInviteLink& link, const Strings& strings, const Clock& clock);

// What the link dialog answers: the name, the end (Unix seconds, 0 for none), the member limit
// and whether joining needs an administrator's approval.
struct NewLinkAnswer {
  QString name;
  std::int64_t expirationDate = 0;
  std::int64_t memberLimit = 0;
  bool createsJoinRequest = false;
};

// The dialog that creates a link (`link` null) or edits one. A member limit that is no whole
// number is said under its field and keeps the dialog open; one out of range is held within
// 0 to 99999. The end stays the link's own unless another is chosen.
class NewLinkDialog final : public DialogCard {
 public:
  NewLinkDialog(const QWidget* context, InviteLinkPtr link, const Clock& clock);

  QLineEdit* nameField() const { return name_; }
  QLineEdit* limitField() const { return limit_; }
  SettingsRow* requestsRow() const { return requests_; }
  QComboBox* expiry() const { return expiry_; }
  QLabel* limitError() const { return limitError_; }
  QPushButton* confirmButton() const { return confirm_; }
  // The answer for what the fields hold, or nothing while the limit is no number.
  std::optional<NewLinkAnswer> answer() const;

 private:
  void showLimitCheck();

  InviteLinkPtr link_;
  const Clock& clock_;
  QLineEdit* name_ = nullptr;
  SettingsRow* requests_ = nullptr;
  QWidget* limitBox_ = nullptr;
  QLineEdit* limit_ = nullptr;
  QLabel* limitError_ = nullptr;
  QComboBox* expiry_ = nullptr;
  QPushButton* confirm_ = nullptr;
};
QCoro::Task<std::optional<NewLinkAnswer>> showNewLinkDialog(const QWidget* context, InviteLinkPtr link,
                                                            const Clock& clock);

// The invite links of a group or channel made by `creator` (the account's own when none): the
// active ones, for the own page the other administrators' links by person, then the revoked
// ones. Both lists are read when the page opens and again after every change, each read
// replacing them whole.
class InviteLinksScreen final : public QWidget {
 public:
  InviteLinksScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId,
                    std::optional<std::int64_t> creator = std::nullopt);

  AdminRowList* list() const { return list_; }
  QToolButton* createButton() const { return create_; }
  const std::vector<InviteLinkPtr>& activeLinks() const { return active_; }
  const std::vector<InviteLinkPtr>& revokedLinks() const { return revoked_; }

  QCoro::Task<void> load();
  QCoro::Task<void> linkActions(InviteLinkPtr link);
  QCoro::Task<void> act(InviteLinkPtr link, QString answer);
  QCoro::Task<void> create();
  QCoro::Task<void> createSubscriptionLink();
  QCoro::Task<void> deleteAllRevoked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> loadCounts();
  void rebuild();
  std::int64_t creatorId() const;

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  std::optional<std::int64_t> creator_;
  QStackedLayout* stack_ = nullptr;
  QWidget* progress_ = nullptr;
  AdminRowList* list_ = nullptr;
  QToolButton* create_ = nullptr;
  bool loaded_ = false;
  std::vector<InviteLinkPtr> active_;
  std::vector<InviteLinkPtr> revoked_;
  std::vector<std::shared_ptr<const td_api::ChatInviteLinkCount>> counts_;
  // What each row of the list stands for.
  struct Entry {
    InviteLinkPtr link;
    std::int64_t adminId = 0;
    bool deleteAll = false;
  };
  std::vector<Entry> entries_;
};

// Who joined by `link`: a sheet of them with the day each joined. Completes when it closes.
QCoro::Task<void> showInviteLinkMembers(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                        InviteLinkPtr link);

}  // namespace norvel
