#pragma once

#include "app/core/ids.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QToolButton;

namespace norvel {

// The strip under the chat bar that shows the chat's pinned message: a thin accent line, the
// label "pinned_message" over a one-line preview (newlines as spaces, cut with an ellipsis)
// and a close button. A click anywhere else on the strip (or Return / Space while it has the
// focus) runs onTap, the close button onClose. Painted from the theme; owned by the chat
// screen; UI thread.
class PinnedBar final : public QWidget {
 public:
  static constexpr int kHeight = 52;

  explicit PinnedBar(QWidget* parent = nullptr);

  void setMessage(MessageId messageId, const QString& preview);
  MessageId messageId() const { return messageId_; }
  // The preview as shown: on one line.
  const QString& preview() const { return preview_; }
  void setTexts(const QString& label, const QString& closeTip);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
  QToolButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void tap();
  void refreshIcon();

  MessageId messageId_;
  QString label_;
  QString preview_;
  QToolButton* close_ = nullptr;
  std::function<void()> onTap_;
  std::function<void()> onClose_;
};

}  // namespace norvel
