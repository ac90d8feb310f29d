#pragma once

#include "app/core/async/subscription.h"
#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace norvel {

class AdminRowList;
class ProviderContainer;
class SettingsRow;
class TelegramAccount;

// Which reactions members may put on the chat's messages: all, some emoji, or none. The choice
// lives here until "save", which sends it and closes the page once the network took it.
// Reactions of the chat that cannot be chosen here (custom emoji, the paid reaction) are kept
// as they are when "some" is saved.
class ChatReactionsScreen final : public SettingsPage {
 public:
  static constexpr std::int64_t kMaxReactionCount = 11;

  ChatReactionsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId);

  const QString& mode() const { return mode_; }
  const std::vector<std::string>& chosen() const { return chosen_; }
  void setMode(const QString& mode);
  void toggle(const std::string& emoji);
  QPushButton* saveButton() const { return save_; }
  // The chip of `emoji`, or null when it is no active reaction.
  QAbstractButton* chip(const std::string& emoji) const;
  // What "save" sends for the current choice.
  std::shared_ptr<const td_api::ChatAvailableReactions> choice() const;
  QCoro::Task<void> save();

 private:
  void showMode();

  ProviderContainer& container_;
  std::int64_t chatId_;
  QString mode_ = QStringLiteral("all");
  std::vector<std::string> chosen_;
  std::vector<std::shared_ptr<const td_api::ReactionType>> kept_;
  std::vector<std::pair<QString, SettingsRow*>> modes_;
  QWidget* chips_ = nullptr;
  QWidget* chipsGroup_ = nullptr;
  QWidget* effects_ = nullptr;
  QPushButton* save_ = nullptr;
  bool saving_ = false;
};

// The chat's welcome messages, as the account's cache holds them after the page asked TDLib
// to load them; added, edited and deleted here, the list following TDLib's next update.
class WelcomeMessagesScreen final : public QWidget {
 public:
  WelcomeMessagesScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId);

  AdminRowList* list() const { return list_; }
  QWidget* errorView() const { return error_; }
  QAbstractButton* deleteAllButton() const;

  QCoro::Task<void> load();
  QCoro::Task<void> add();
  QCoro::Task<void> edit(std::int64_t messageId);
  QCoro::Task<void> remove(std::int64_t messageId);
  QCoro::Task<void> removeAll();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  std::shared_ptr<const td_api::WelcomeMessage> message(std::int64_t id) const;

  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  QStackedLayout* stack_ = nullptr;
  QWidget* progress_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* error_ = nullptr;
  QLabel* errorText_ = nullptr;
  AdminRowList* list_ = nullptr;
  QAbstractButton* deleteAll_ = nullptr;
  QAbstractButton* add_ = nullptr;
  Subscription subscription_;
  bool failed_ = false;
};

// Links the channel `chatId` to one of the groups TDLib finds suitable, or unlinks it when
// `hasDiscussionGroup`. Completes when done or dismissed.
QCoro::Task<void> pickDiscussionGroup(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                      bool hasDiscussionGroup);

}  // namespace norvel
