/*
 * Draws one row of the participant list straight from the participant object the model holds. The
 * view asks measureRow() for a size and paintRow() for the drawing; paintRow() gets its texts from
 * nameOf() and participantStatus() and leaves the picture to the avatar painter, which is given a
 * callback that repaints the list. No row state is kept between paints, so a repaint is all a
 * changed participant needs.
 */
#include "app/features/calls/video_chat_participant_delegate.h"

#include "app/core/theme.h"
#include "app/features/calls/call_buttons.h"
#include "app/features/calls/call_colors.h"
#include "app/features/calls/video_chat_participant_model.h"
#include "app/l10n/strings.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QListView>
#include <QPainter>

namespace norvel {

namespace {

constexpr int kVideoChatParticipantDelegateInset = 16;
constexpr int kRing = 2;
// The text starts 16 + 42 + 14 = 72 px from the row's left edge.
constexpr int kTextLeft = kVideoChatParticipantDelegateInset + VideoChatParticipantDelegate::kAvatar + 14;
constexpr int kTrailing = 24;

bool mutedRow(const td_api::GroupCallParticipant& participant) {
  return participant.isMutedForAllUsers || participant.isMutedForCurrentUser;
}

}  // namespace

QString participantStatus(const td_api::GroupCallParticipant& participant, const Strings& strings) {
  if (participant.isHandRaised) return strings.t(u"video_chat_hand_raised");
  if (participant.isSpeaking) return strings.t(u"video_chat_speaking");
  if (mutedRow(participant)) return strings.t(u"video_chat_muted");
  return strings.t(u"video_chat_listening");
}

VideoChatParticipantDelegate::VideoChatParticipantDelegate(QListView* view, const VideoChatParticipantModel& model,
                                                           std::shared_ptr<TelegramAccount> account)
    : PaintedDelegate(view),
      model_(model),
      account_(std::move(account)),
      avatars_(new PaintedAvatars(
          [view = QPointer<QListView>(view)] {
            // The view is held weakly, so a callback that comes after the list is gone does
            // nothing. It repaints the whole viewport, as it is not told which row the picture
            // belongs to.
            if (view) view->viewport()->update();
          },
          this)) {}

QString VideoChatParticipantDelegate::nameOf(const td_api::GroupCallParticipant& participant,
                                             const Strings& strings) const {
  QString name = QString::fromStdString(account_->senderName(participant.participantId.get()));
  // The suffix is part of the text that paintRow() elides on the right, so a name too long for its
  // box loses the suffix first.
  if (participant.isCurrentUser) name += QStringLiteral(" (") + strings.t(u"video_chat_you") + u')';
  return name;
}

// The height must stay the same for every row: sizeKey() returns one key for them all and the
// screen turns on uniform item sizes.
QSize VideoChatParticipantDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                               const Theme&) const {
  return {width, kRowHeight};
}

void VideoChatParticipantDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index, const Theme& theme) const {
  // model_.at() indexes without a bounds check, so a row outside the model has to stop here.
  if (index.row() < 0 || index.row() >= model_.rowCount()) return;
  const td_api::GroupCallParticipant& participant = *model_.at(index.row());
  const CallColors colors = CallColors::of(theme);
  const Strings strings = stringsOf(option.widget);
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = option.rect;
  if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
    p.fillRect(r, withOpacity(colors.ink, 0.06));
  }

  const QRectF avatar(r.left() + kVideoChatParticipantDelegateInset, r.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
  const auto* user = td_api::as<td_api::MessageSenderUser>(participant.participantId.get());
  const auto* chat = td_api::as<td_api::MessageSenderChat>(participant.participantId.get());
  // A user is painted from the id alone, while a chat needs its object from the account's cache;
  // when that is absent the avatar's place stays empty.
  if (user != nullptr) {
    avatars_->paintUser(p, avatar, user->userId, account_, theme, option.widget, false, colors.groupPage);
  } else if (const auto cached = chat != nullptr ? account_->chats.value(chat->chatId) : nullptr) {
    avatars_->paintChat(p, avatar, *cached, account_, theme, option.widget, false, colors.groupPage);
  }
  if (participant.isSpeaking) {
    p.setPen(QPen(colors.accept, kRing));
    p.setBrush(Qt::NoBrush);
    // The outline runs 3 px outside the avatar, so the 2 px pen covers 2 to 4 px from its edge and
    // leaves a 2 px gap.
    p.drawEllipse(avatar.adjusted(-kRing - 1, -kRing - 1, kRing + 1, kRing + 1));
  }

  // In a row 400 px wide this gives 400 - 16 - 24 - 12 - 72 = 276 px, ending 12 px short of the
  // trailing icon. The lower bound keeps a very narrow row from getting a negative width.
  const double textWidth =
      std::max(0.0, r.right() - kVideoChatParticipantDelegateInset - kTrailing - 12 - (r.left() + kTextLeft));
  const QFont nameFont = theme.font(15, QFont::Medium);
  const QFont statusFont = theme.font(13);
  p.setFont(nameFont);
  p.setPen(colors.ink);
  // The name takes 11 to 33 px and the status 33 to 53 px of the 64 px row, level with the
  // avatar's top and bottom.
  const QRectF nameBox(r.left() + kTextLeft, r.top() + 11, textWidth, 22);
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(nameFont).elidedText(nameOf(participant, strings), Qt::ElideRight, textWidth));
  // Speaking is tested before the raised hand, the reverse of participantStatus(): somebody doing
  // both gets the raised hand text in the speaking colour.
  QColor statusInk = colors.inkDim;
  if (participant.isSpeaking) {
    statusInk = colors.accept;
  } else if (participant.isHandRaised) {
    statusInk = colors.handRaised;
  }
  p.setFont(statusFont);
  p.setPen(statusInk);
  const QRectF statusBox(r.left() + kTextLeft, nameBox.bottom(), textWidth, 20);
  p.drawText(statusBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(statusFont).elidedText(participantStatus(participant, strings), Qt::ElideRight, textWidth));

  CallGlyph trailing = CallGlyph::Mic;
  if (participant.isHandRaised) {
    trailing = CallGlyph::RaisedHand;
  } else if (mutedRow(participant)) {
    trailing = CallGlyph::MicOff;
  }
  const QRectF icon(r.right() - kVideoChatParticipantDelegateInset - kTrailing, r.center().y() - kTrailing / 2.0,
                    kTrailing, kTrailing);
  // The colour follows the mute state, not the glyph, so a raised hand is dim only for a muted
  // participant.
  paintCallGlyph(p, trailing, icon, mutedRow(participant) ? colors.inkDim : colors.accept);
  p.restore();
}

}  // namespace norvel
