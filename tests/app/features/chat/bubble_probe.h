#pragma once

// Reaching into a chat screen's list from a test: the delegate that paints the bubbles, the
// media view of a message's bubble and where it lies, and mouse presses on the list.

#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/messages/message_media.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRectF>

#include <cstdint>
#include <utility>

namespace norvel::testing {

inline void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// A left press and release at `at` of the list's viewport.
inline void clickAt(ChatScreen* screen, QPointF at) {
  QWidget* viewport = screen->list()->viewport();
  mouse(viewport, QEvent::MouseButtonPress, at.toPoint(), Qt::LeftButton, Qt::LeftButton);
  mouse(viewport, QEvent::MouseButtonRelease, at.toPoint(), Qt::LeftButton, Qt::NoButton);
}

inline const ChatMessageDelegate* delegateOf(ChatScreen* screen) {
  return dynamic_cast<const ChatMessageDelegate*>(screen->list()->itemDelegate());
}

// The media box of the row of `messageId` in the viewport; empty when the row or its media is
// missing.
inline QRectF mediaBoxOf(ChatScreen* screen, std::int64_t messageId) {
  screen->list()->layoutNow();
  const QModelIndex index = screen->model()->index(screen->model()->rowOfMessage(messageId));
  const QRect rect = screen->list()->visualRect(index);
  const MessageBubble* bubble = delegateOf(screen)->bubbleOf(index, rect.width(), screen->list());
  if (bubble == nullptr || bubble->media() == nullptr) return {};
  const double top = rect.top() + rect.height() - bubble->height();
  return QRectF(bubble->sectionRect(BubbleSection::Media).topLeft(), bubble->media()->size())
      .translated(rect.left(), top);
}

// The media view of the bubble of `messageId` when it is a `View`, and its box in the viewport;
// `scroll`: the row is scrolled into view first.
template <typename View>
std::pair<const View*, QRectF> viewOf(ChatScreen* screen, std::int64_t messageId, bool scroll = false) {
  screen->list()->layoutNow();
  const int row = screen->model()->rowOfMessage(messageId);
  if (row < 0) return {nullptr, {}};
  const QModelIndex index = screen->model()->index(row);
  if (scroll) {
    screen->list()->scrollTo(index);
    screen->list()->layoutNow();
  }
  const QRect rect = screen->list()->visualRect(index);
  const MessageBubble* bubble = delegateOf(screen)->bubbleOf(index, rect.width(), screen->list());
  if (bubble == nullptr || bubble->media() == nullptr) return {nullptr, {}};
  const auto* media = dynamic_cast<const MessageMedia*>(bubble->media());
  const View* view = media != nullptr ? dynamic_cast<const View*>(media->view()) : nullptr;
  const double top = rect.top() + rect.height() - bubble->height();
  return {view, QRectF(bubble->sectionRect(BubbleSection::Media).topLeft(), bubble->media()->size())
                    .translated(rect.left(), top)};
}

}  // namespace norvel::testing
