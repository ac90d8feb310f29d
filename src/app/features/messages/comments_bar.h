#pragma once

#include "app/widgets/avatar.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QWidget;

namespace norvel {

class MediaHost;
class Strings;
class TelegramAccount;

// What the comments bar shows besides its message: its label and the repliers' avatars.
struct CommentsBarTexts {
  QString label;                       // count("comments", n), or "comments_leave" for none
  std::vector<Avatar::Data> repliers;  // the first three recent repliers, users and chats
};
// The label and avatars of a post's reply information, from the account's users and chats.
CommentsBarTexts commentsBarTexts(const TelegramAccount& account, const td_api::MessageReplyInfo& info,
                                  const Strings& strings);

// The bar at the foot of a channel post with a comment thread: a hairline in the divider colour
// at 40 % along its top, the avatars (22 px, overlapping) of up to three recent repliers or a
// chat-bubble icon, the label in the primary colour taking what is left, an 8 px unread dot
// while the last comment is unread and there are comments, and a chevron. Its row is the whole
// bubble's width. Plain value, no widget; UI thread (fonts).
class CommentsBar {
 public:
  static constexpr double kHeight = 40;
  static constexpr double kAvatar = 22;
  static constexpr double kAvatarStep = 15;  // each avatar over the one before it
  static constexpr double kDot = 8;
  static constexpr double kIcon = 18;
  static constexpr double kPadX = 10;

  CommentsBar(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::MessageReplyInfo> replyInfo,
              CommentsBarTexts texts, const Theme& theme);

  const std::shared_ptr<const td_api::Message>& message() const { return message_; }
  // The last comment is unread and there are comments.
  bool unread() const { return unread_; }
  const QString& label() const { return texts_.label; }
  int avatars() const { return static_cast<int>(std::min<std::size_t>(texts_.repliers.size(), 3)); }
  double naturalWidth() const;
  QSizeF size(double width) const { return {width, kHeight}; }

  // Paints the bar into `box` (its width and kHeight); `bubble` is the bubble's colour, which
  // rings the avatars so that they stand apart.
  void paint(QPainter& painter, const QRectF& box, const Theme& theme, const QColor& bubble, MediaHost* host) const;

 private:
  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::MessageReplyInfo> info_;
  CommentsBarTexts texts_;
  QFont font_;
  bool unread_ = false;
};

// Opens a post's comments: GetMessageThread under guard (its failure is shown and nothing
// opens), then, while `context` is still shown, the chat screen of the thread ("chat.screen"
// with "chat_id", "message_thread_id", "root_messages" and the title count("comments", n) of
// the thread's reply count, 0 without one). Completes when that screen closes, or at once when
// the thread could not be fetched.
QCoro::Task<void> openComments(QWidget* context, std::shared_ptr<TelegramAccount> account,
                               std::shared_ptr<const td_api::Message> message);

}  // namespace norvel
