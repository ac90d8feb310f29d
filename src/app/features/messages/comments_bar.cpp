/*
 * Builds, measures and paints the row under a post that leads to its comments, and opens that
 * thread. commentsBarTexts resolves the label and the avatars' data from the account beforehand,
 * so that painting needs no account and only asks the media host for photos. naturalWidth and
 * paint walk the same run of paddings and gaps, so a change to one belongs in the other too.
 * openComments stands apart from the bar: a coroutine that fetches the thread, checks that the
 * asking widget is still shown and then waits on the screen it opens.
 */
#include "app/features/messages/comments_bar.h"

#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/features/messages/photo_view.h"
#include "app/l10n/strings.h"
#include "app/routes/chat.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariant>

#include <algorithm>

namespace norvel {
namespace {

constexpr double kCommentsLabelSize = 14;
constexpr double kHairlineOpacity = 0.4;
constexpr double kRing = 1.5;
constexpr double kChevron = 20;
constexpr double kCommentsGap = 8;
constexpr int kMaxRepliers = 3;

// A sender the account's maps don't hold still gets its seed and size, just no photo. A user's
// name is asked of the account in that case too, while an unknown chat's name stays empty. The
// lookup yields a pointer to a stored pointer, so both levels are tested.
Avatar::Data avatarOf(const TelegramAccount& account, const td_api::MessageSender* sender) {
  Avatar::Data data;
  data.size = CommentsBar::kAvatar;
  if (const auto* user = td_api::as<td_api::MessageSenderUser>(sender)) {
    data.seed = user->userId;
    data.name = QString::fromStdString(account.userName(UserId(user->userId)));
    if (const auto* cached = account.users.find(user->userId); cached != nullptr && *cached != nullptr) {
      if ((*cached)->profilePhoto) {
        data.photo = (*cached)->profilePhoto->small;
        data.minithumbnail = (*cached)->profilePhoto->minithumbnail;
      }
    }
  } else if (const auto* chat = td_api::as<td_api::MessageSenderChat>(sender)) {
    data.seed = chat->chatId;
    if (const auto* cached = account.chats.find(chat->chatId); cached != nullptr && *cached != nullptr) {
      data.name = QString::fromStdString((*cached)->title);
      if ((*cached)->photo) {
        data.photo = (*cached)->photo->small;
        data.minithumbnail = (*cached)->photo->minithumbnail;
      }
    }
  }
  return data;
}

}  // namespace

CommentsBarTexts commentsBarTexts(const TelegramAccount& account, const td_api::MessageReplyInfo& info,
                                  const Strings& strings) {
  CommentsBarTexts texts;
  texts.label = info.replyCount > 0 ? strings.count(u"comments", info.replyCount) : strings.t(u"comments_leave");
  for (const auto& sender : info.recentReplierIds) {
    // The cap counts avatars taken, not ids looked at: an entry that is neither user nor chat is
    // passed over, so the ids (null, A, B, C, D) give A, B and C.
    if (static_cast<int>(texts.repliers.size()) == kMaxRepliers) break;
    if (td_api::as<td_api::MessageSenderUser>(sender.get()) || td_api::as<td_api::MessageSenderChat>(sender.get())) {
      texts.repliers.push_back(avatarOf(account, sender.get()));
    }
  }
  return texts;
}

CommentsBar::CommentsBar(std::shared_ptr<const td_api::Message> message,
                         std::shared_ptr<const td_api::MessageReplyInfo> replyInfo, CommentsBarTexts texts,
                         const Theme& theme)
    : message_(std::move(message)),
      info_(std::move(replyInfo)),
      texts_(std::move(texts)),
      font_(theme.font(kCommentsLabelSize, 600)) {
  // Settled once here and not followed afterwards; a later read mark needs a new bar. Message ids
  // grow within a chat, so read up to 5 with the last at 9 is unread, and read up to 9 is not.
  unread_ = info_ != nullptr && info_->replyCount > 0 && info_->lastReadInboxMessageId < info_->lastMessageId;
}

// Three avatars lead with 22 + 2 * 15 = 52; with the unread dot the bar then asks for 10 + 52 + 8
// + label + 8 + 16 + 20 + 10, the label plus 124. Without repliers the lead is the icon's 18.
double CommentsBar::naturalWidth() const {
  const double lead = avatars() > 0 ? kAvatar + (avatars() - 1) * kAvatarStep : kIcon;
  return kPadX + lead + kCommentsGap + QFontMetricsF(font_).horizontalAdvance(texts_.label) + kCommentsGap +
         (unread_ ? kDot + kCommentsGap : 0) + kChevron + kPadX;
}

void CommentsBar::paint(QPainter& p, const QRectF& box, const Theme& theme, const QColor& bubble,
                        MediaHost* host) const {
  const QColor primary = theme.scheme.primary;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // At least half a unit thick, so that a theme with a divider of 0 still gets its line.
  p.fillRect(QRectF(box.left(), box.top(), box.width(), std::max(0.5, theme.divider.thickness)),
             withOpacity(theme.divider.color, kHairlineOpacity));
  const double middle = box.center().y();
  double x = box.left() + kPadX;
  if (avatars() == 0) {
    paintIcon(p, Icon::ChatBubble, QRectF(x, middle - kIcon / 2, kIcon, kIcon), primary);
    x += kIcon;
  } else {
    for (int i = 0; i < avatars(); ++i) {
      const Avatar::Data& data = texts_.repliers[static_cast<std::size_t>(i)];
      // With the box at 0 three avatars start at 10, 25 and 40, each covering 7 of the one before.
      // The upward order of the loop puts the later ones on top.
      const QRectF circle(x + i * kAvatarStep, middle - kAvatar / 2, kAvatar, kAvatar);
      // Each avatar over the one before, ringed in the bubble's colour.
      p.setPen(Qt::NoPen);
      p.setBrush(bubble);
      // A filled, larger circle rather than a stroke: it cuts a gap of 1.5 into the neighbour on
      // the left, and the avatar then covers its middle.
      p.drawEllipse(circle.adjusted(-kRing, -kRing, kRing, kRing));
      // The base goes down first and is what shows when there is no photo or no host to load it.
      paintAvatarBase(p, circle, data, theme.font(theme.typography.bodyMedium), theme.textScale);
      if (data.photo != nullptr && host != nullptr) {
        // A save of its own for each photo, so that the round clip is gone before the next avatar
        // is drawn. Intersecting keeps whatever clip the caller had set.
        p.save();
        QPainterPath round;
        round.addEllipse(circle);
        p.setClipPath(round, Qt::IntersectClip);
        paintMediaPicture(p, circle, host, MediaPicture{data.photo, data.minithumbnail, true},
                          message_ != nullptr ? message_->id : 0, false, Qt::transparent);
        p.restore();
      }
    }
    x += kAvatar + (avatars() - 1) * kAvatarStep;
  }
  // From here the bar is laid out from the right edge inwards and the label gets what remains. In
  // an unread box 260 wide at 0 the chevron takes 230 to 250 and the dot 214 to 222; with three
  // avatars the label runs from 70 to 206.
  x += kCommentsGap;
  const double right = box.right() - kPadX;
  const QRectF chevron(right - kChevron, middle - kChevron / 2, kChevron, kChevron);
  paintIcon(p, Icon::ChevronRight, chevron, primary);
  double labelRight = chevron.left() - kCommentsGap;
  if (unread_) {
    const QRectF dot(labelRight - kDot, middle - kDot / 2, kDot, kDot);
    p.setPen(Qt::NoPen);
    p.setBrush(primary);
    p.drawEllipse(dot);
    labelRight = dot.left() - kCommentsGap;
  }
  const QFontMetricsF metrics(font_);
  p.setFont(font_);
  p.setPen(primary);
  p.drawText(QRectF(x, box.top(), std::max(0.0, labelRight - x), box.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             metrics.elidedText(texts_.label, Qt::ElideRight, std::max(0.0, labelRight - x)));
  p.restore();
}

QCoro::Task<void> openComments(QWidget* context, std::shared_ptr<TelegramAccount> account,
                               std::shared_ptr<const td_api::Message> message) {
  if (account == nullptr || message == nullptr) co_return;
  // The widget can be destroyed while the coroutine waits, so after the first wait it is reached
  // through this pointer and not through the raw `context`.
  QPointer<QWidget> self(context);
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  // The lambda's references point at locals and parameters of this coroutine, which live in its
  // frame until the wait below is over.
  auto fetched = guard(context, [&] { return account->send(td_api::GetMessageThread(chatId, messageId)); });
  const auto thread = co_await fetched;
  // A failed request leaves no value, a reply can also be null, and the user may have left
  // meanwhile; in each case nothing opens.
  if (!thread || *thread == nullptr || !isStillShown(self)) co_return;
  const td_api::MessageThreadInfo& info = **thread;
  const std::int64_t count = info.replyInfo != nullptr ? info.replyInfo->replyCount : 0;
  // The chat id is the thread's, not the post's: a channel's comments live in its discussion
  // group, so the two can differ.
  routes::chat::Screen comments{.chat = ChatId(info.chatId),
                                .messageThreadId = info.messageThreadId,
                                .title = stringsOf(self.data()).count(u"comments", count),
                                .rootMessages = {info.messages.begin(), info.messages.end()}};
  auto screen = open(self.data(), std::move(comments));
  co_await screen;
}

}  // namespace norvel
