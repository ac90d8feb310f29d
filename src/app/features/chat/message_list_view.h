#pragma once

#include <QListView>

#include <cstdint>
#include <optional>

namespace norvel {

class ChatMessageModel;

// The list of a chat's messages on the chat background, oldest at the top, scrolled by pixels.
// Rows added above the visible ones keep what is shown where it was; while the view is at the
// bottom, rows added there keep it at the bottom. After every layout and scroll it emits
// `moved`, which is when the screen decides about paging. Owned by the chat screen; UI thread.
class MessageListView final : public QListView {
  Q_OBJECT

 public:
  explicit MessageListView(QWidget* parent = nullptr);

  void setMessageModel(ChatMessageModel* model);
  // Pixels above the viewport (toward older messages) and below it (toward newer ones).
  int extentAbove() const;
  int extentBelow() const;
  bool atBottom() const;
  // Lays pending rows out now (before a measurement that must be current, and in tests).
  void layoutNow() { executeDelayedItemsLayout(); }

 Q_SIGNALS:
  void moved();

 protected:
  void doItemsLayout() override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rememberPlace();
  void restorePlace();

  ChatMessageModel* model_ = nullptr;
  // The row shown at the top of the viewport and its distance from that top, while rows come
  // above it.
  std::optional<std::pair<std::int64_t, int>> anchor_;
  bool stickToBottom_ = false;
};

}  // namespace norvel
