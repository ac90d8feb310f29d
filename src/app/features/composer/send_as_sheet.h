#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>
#include <vector>

namespace norvel {

class Avatar;
class TelegramAccount;

// The avatar data of a message sender: a user or a chat from the account's caches (their
// name, colours and photo); anything else gives none.
struct AvatarSource {
  bool known = false;
  QString name;
  std::int64_t seed = 0;
  std::shared_ptr<const td_api::File> photo;
  std::shared_ptr<const td_api::Minithumbnail> minithumbnail;
};
AvatarSource avatarSourceOf(const TelegramAccount& account, const td_api::MessageSender* sender);
bool sameSender(const td_api::MessageSender* a, const td_api::MessageSender* b);

// One row of the send-as sheet: a 40 px avatar, the sender's name, "premium_only" under it
// when the identity needs a premium account, and a check mark on the current one. The name is
// cut with an ellipsis before the check mark.
class SendAsRow final : public QAbstractButton {
 public:
  SendAsRow(ProviderContainer& container, const AvatarSource& source, QString name, QString subtitle, bool current,
            QWidget* parent = nullptr);
  QString name() const { return name_; }
  QString subtitle() const { return subtitle_; }
  bool isCurrent() const { return current_; }
  // Where the name and subtitle are drawn at the row's width now.
  QRect textRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Avatar* avatar_ = nullptr;
  QString name_;
  QString subtitle_;
  bool current_ = false;
};

// The content of the send-as sheet: the title "send_as" and one row per sender in the order
// given; a tap closes the sheet with the row's index.
QWidget* newSendAsSheet(ProviderContainer& container, const TelegramAccount& account,
                        const std::vector<std::shared_ptr<const td_api::ChatMessageSender>>& senders,
                        const td_api::MessageSender* current, const QWidget* context);

}  // namespace norvel
