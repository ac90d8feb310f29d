#pragma once

#include "app/widgets/painted_delegate.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_set>

class QTextLayout;

namespace norvel {

class ChatMessageModel;
class TelegramAccount;
struct MessageRow;

// Paints the rows of a ChatMessageModel on the chat background: the day pill and the
// "unread_messages" strip above a message, service lines as centred pills (a request to allow
// saving the chat's content with its "decline" and "accept" buttons under it), and a message as
// a bubble with its sender at the start of a group, its preview text and its time; the loading
// row and the sponsored message. A selected message or the one a jump went to is tinted from
// its own top down (not its day pill or the strip above it); the row the view is swiping is
// drawn moved to the left with the reply badge. Row heights are kept per message object (a
// replaced message is measured again) for the width and text scale. The first paint of each row
// is reported, which is when the screen counts a message as seen. Owned by its view; UI thread.
class ChatMessageDelegate final : public PaintedDelegate {
 public:
  using FirstPaint = std::function<void(const MessageRow& row)>;
  // What a point of a row lands on.
  enum class Hit : std::uint8_t { None, Bubble, ServiceLine, Decline, Accept };

  ChatMessageDelegate(TelegramAccount& account, const ChatMessageModel& model, QObject* parent = nullptr);

  void setOnFirstPaint(FirstPaint onFirstPaint) { onFirstPaint_ = std::move(onFirstPaint); }
  // Senders' names in the bubbles of groups; a private chat or a channel shows none.
  void setShowSenderNames(bool show) { showSenderNames_ = show; }

  // Keeps the sizes and first paints of the model's rows as they are now, and nothing else
  // (after rows went, or changed what their size depends on).
  void keepRowsOnly();

  // What `at` (in the coordinates of the view's viewport) lands on in the row at `index`, whose
  // rectangle in the viewport is `rect`, as painted in `view`.
  Hit hitAt(const QModelIndex& index, const QRect& rect, QPoint at, const QWidget* view) const;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const UiTheme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const UiTheme& theme) const override;
  std::uint64_t sizeKey(const QModelIndex& index) const override;

 private:
  struct Texts;
  struct Layout;
  Texts textsOf(const MessageRow& row, const QWidget* view) const;
  // Where everything of the row goes at `width`; lays the texts out in `day` and `body`.
  Layout layoutOf(const MessageRow& row, const Texts& texts, double width, const UiTheme& theme, QTextLayout& day,
                  QTextLayout& body) const;

  TelegramAccount& account_;
  const ChatMessageModel& model_;
  FirstPaint onFirstPaint_;
  bool showSenderNames_ = false;
  // Mutable: painting is const in Qt's interface.
  mutable std::unordered_set<std::int64_t> painted_;
  // The size keys handed out since the last keepRowsOnly(), so stale sizes can be dropped.
  mutable std::unordered_set<std::uint64_t> keyed_;
};

}  // namespace norvel
