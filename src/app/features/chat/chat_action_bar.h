#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace norvel {

class TelegramAccount;
struct ChatSlots;

// The bar over the messages of a chat to which TDLib attached an action bar: the network's
// suggestions for a new conversation partner (report spam, add to contacts, block, share the
// phone number) or the note about a join request, with a close button that removes the bar.
// It follows the chat and the account and changes only through TDLib's chat updates; without
// an action bar it takes no space. The chat screen makes it (ChatSlots::actionBar) and owns it.
// Requests go through guard. UI thread.
class ChatActionBarView final : public QWidget {
 public:
  ChatActionBarView(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);

  // What is shown now (tests).
  QString infoText() const;
  bool infoIsAlone() const;
  std::vector<QAbstractButton*> buttons() const;
  QToolButton* closeButton() const { return close_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class Action { ReportSpam, AddContact, Block, SharePhone };
  void rebuild(std::shared_ptr<TelegramAccount> account, std::shared_ptr<const td_api::Chat> chat);
  void run(Action action);
  QCoro::Task<void> dismiss();
  QCoro::Task<void> reportSpam();
  QCoro::Task<void> addContact();
  QCoro::Task<void> block();
  QCoro::Task<void> sharePhone();

  ProviderContainer& container_;
  std::int64_t chatId_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::Chat> chat_;
  std::shared_ptr<const td_api::User> user_;
  std::string shown_;  // what the current content was built from
  QWidget* content_ = nullptr;
  QLabel* info_ = nullptr;
  bool infoAlone_ = false;
  std::vector<QAbstractButton*> buttons_;
  QToolButton* close_ = nullptr;
};

// Puts the action bar and the pending bot message bar into the chat screen's slots.
void addChatBarSlots(ChatSlots& slots);

// The registration text of a report-add-block bar: the month as two digits, a point and the
// year ("03.2019"); empty without account info or with a year below 1.
QString registrationDate(const td_api::ChatActionBar& bar);

}  // namespace norvel
