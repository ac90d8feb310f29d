#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace norvel {

class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// What an edited link sends for the texts typed: the link's own formatted text when the message
// was left as it was (so its formatting stays), else the typed text without entities.
std::shared_ptr<const td_api::InputBusinessChatLink> editedChatLink(const td_api::BusinessChatLink* link,
                                                                    const QString& text, const QString& title);

// The account's business chat links with their view counts: created and edited through two
// prompts, copied, shared and deleted (asked first) from a sheet. The list is read when the page
// opens and after every action; while a read is under way the present list stays. UI thread only.
class BusinessChatLinksScreen final : public SettingsPage {
 public:
  BusinessChatLinksScreen(ProviderContainer& container, const QWidget* context);

  bool isLoaded() const { return links_.has_value(); }
  const std::vector<std::shared_ptr<const td_api::BusinessChatLink>>& links() const;
  QWidget* emptyText() const;
  // The row of each link, in order.
  std::vector<SettingsRow*> rows() const;

 private:
  void load();
  QCoro::Task<void> loadNow();
  void show();
  QCoro::Task<void> create();
  QCoro::Task<void> actions(std::shared_ptr<const td_api::BusinessChatLink> link);
  QCoro::Task<std::shared_ptr<const td_api::InputBusinessChatLink>> prompt(
      std::shared_ptr<const td_api::BusinessChatLink> link);

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<std::shared_ptr<const td_api::BusinessChatLink>>> links_;
  QWidget* loading_ = nullptr;
  QLabel* empty_ = nullptr;
  SettingsGroup* group_ = nullptr;
  std::vector<SettingsRow*> rows_;
};

// What a business chat link `linkName` opens: asks the network for the link's chat and its
// prepared text and hands both (the text plain, possibly empty) to `onOpen`; a failure is shown
// and opens nothing. Completes when done.
QCoro::Task<void> openBusinessChatLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString linkName,
                                       std::function<QCoro::Task<void>(std::int64_t chatId, QString text)> onOpen);
// The link router's form of it: the chat and the prepared text (empty when the link has none),
// nothing on failure.
QCoro::Task<std::optional<std::pair<std::int64_t, QString>>> businessChatLinkTarget(
    QWidget* context, std::shared_ptr<TelegramAccount> account, QString linkName);

}  // namespace norvel
