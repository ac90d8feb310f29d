#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace norvel {

// Where a media viewer hands a message action ("reply", "forward", "delete", "show_in_chat")
// back to the chat screen it was opened from. The chat screen makes one, a child of itself, for
// as long as it lives; a viewer asks for the scope of the view it was opened from or of its
// window. UI thread only.
class MessageActionScope final : public QObject {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  using Handler = std::function<QCoro::Task<void>(QString key, MessagePtr message)>;

  MessageActionScope(QWidget* owner, Handler handler);
  ~MessageActionScope() override;

  // The scope of `context` or of one of its ancestors, else the newest scope whose owner is
  // shown in the same window; null when there is none.
  static MessageActionScope* of(const QWidget* context);

  QWidget* owner() const { return owner_; }
  // Runs the action on the owner; nothing when the owner is gone.
  QCoro::Task<void> run(QString key, MessagePtr message);

 private:
  QPointer<QWidget> owner_;
  Handler handler_;
};

}  // namespace norvel
