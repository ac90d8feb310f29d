#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractButton>
#include <QString>

namespace norvel {

// One row of the lists of people about a message (who reacted, who viewed, who voted): the
// avatar of a user or chat (an empty square for other senders), the name and an optional second
// line, and at the end a short text (an emoji, a time) of its own size and colour. The texts
// are painted from the theme at paint time and cut with an ellipsis; the avatar follows its
// user or chat. A row that is not tappable takes no clicks. Owned by its sheet; UI thread.
class PersonRow final : public QAbstractButton {
 public:
  struct Look {
    int avatar = 40;
    int height = 60;
    double trailingSize = 22;   // logical pixels of the trailing text
    bool trailingHint = false;  // the trailing text in the hint colour
  };
  PersonRow(ProviderContainer& container, const td_api::MessageSender* sender, const QString& name,
            const QString& subtitle, const QString& trailing, Look look, bool tappable, QWidget* parent = nullptr);
  // The same for a user id.
  PersonRow(ProviderContainer& container, UserId userId, const QString& name, const QString& subtitle,
            const QString& trailing, Look look, bool tappable, QWidget* parent = nullptr);

  const QString& name() const { return name_; }
  const QString& subtitle() const { return subtitle_; }
  const QString& trailing() const { return trailing_; }
  bool tappable() const { return tappable_; }
  QWidget* avatar() const { return avatar_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setUp();

  QString name_;
  QString subtitle_;
  QString trailing_;
  Look look_;
  bool tappable_;
  QWidget* avatar_ = nullptr;
};

}  // namespace norvel
