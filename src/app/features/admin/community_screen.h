#pragma once

#include "app/core/async/subscription.h"
#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>

class QLabel;

namespace norvel {

class AdminRowList;
class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class TdImage;
class TelegramAccount;

// Creates a community around the supergroup `chatId`, named as the user says (`suggested`
// first), and opens it. Completes when the community's page closes or nothing was created.
QCoro::Task<void> createCommunityFor(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                     QString suggested);

// One community: its picture, name and chats for everybody; for its creator the name, the
// photo, whether administrators may edit the chat list, and deleting it. The name, status and
// permissions follow the account's cache of communities; the full information is read when
// the page opens and after each photo change.
class CommunityScreen final : public SettingsPage {
 public:
  CommunityScreen(ProviderContainer& container, const QWidget* context, std::int64_t communityId);

  QLabel* nameLabel() const { return name_; }
  QLabel* countLabel() const { return count_; }
  QWidget* manageGroup() const;
  SettingsRow* row(const QString& key) const;
  AdminRowList* chats() const { return chats_; }
  QWidget* loadError() const { return error_; }

  QCoro::Task<void> load();
  QCoro::Task<void> rename();
  QCoro::Task<void> setPhoto(bool remove);
  QCoro::Task<void> setAdminsEditChats(bool on);
  QCoro::Task<void> deleteCommunity();

 private:
  void refresh();
  std::shared_ptr<const td_api::Community> community() const;
  bool isCreator() const;

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t communityId_;
  std::shared_ptr<const td_api::CommunityFullInfo> full_;
  Subscription subscription_;
  QWidget* progress_ = nullptr;
  QWidget* error_ = nullptr;
  QLabel* errorText_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* picture_ = nullptr;
  TdImage* photo_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* manageHeader_ = nullptr;
  SettingsGroup* manage_ = nullptr;
  QWidget* chatsHeader_ = nullptr;
  AdminRowList* chats_ = nullptr;
  SettingsGroup* chatsCard_ = nullptr;
  SettingsGroup* danger_ = nullptr;
  SettingsRow* rename_ = nullptr;
  SettingsRow* setPhoto_ = nullptr;
  SettingsRow* deletePhoto_ = nullptr;
  SettingsRow* adminsEdit_ = nullptr;
  SettingsRow* delete_ = nullptr;
};

}  // namespace norvel
