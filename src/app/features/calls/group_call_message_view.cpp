/*
 * Draws the card of a group call inside a message bubble and runs its join and decline buttons.
 * The view is a snapshot: its constructor measures the texts and fixes the layout that painting
 * and hit testing then use. What must outlive a rebuild sits in a ConferenceCardState, kept by the
 * MediaHost under the message id. The first paint of an active call makes that state, which reads
 * the participant count and queues sizeChanged, so that the bubble can be built again with a count
 * line. A tap starts a coroutine that marks the state busy until its request ends.
 */
#include "app/features/calls/group_call_message_view.h"

#include "app/core/async/task_helpers.h"
#include "app/features/messages/content_text.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kCardPad = 4;
constexpr double kIcon = 24;
constexpr double kGap = 10;
constexpr double kCardTitleSize = 15;
constexpr double kCountSize = 13;
constexpr double kButtonHeight = 36;
constexpr double kButtonPad = 16;
constexpr double kButtonGap = 8;
constexpr double kLabelSize = 14;
constexpr Icon kGroupGlyph = Icon::Group;

const td_api::MessageGroupCall* groupCallOf(const td_api::Message* message) {
  const td_api::MessageContent* content = message != nullptr ? message->content.get() : nullptr;
  // The static_cast checks nothing itself, so the id is compared first.
  return content != nullptr && content->getId() == td_api::MessageGroupCall::ID
             ? static_cast<const td_api::MessageGroupCall*>(content)
             : nullptr;
}

QFont cardLabelFont(const Theme& theme) { return theme.font(kLabelSize, 500); }

// The state is held through a QPointer since it can be deleted with its message while the request
// runs; the second test then skips the reset. A QCoro::Task starts at once, so busy is already set
// when tap returns.
QCoro::Task<void> joinFromCard(QWidget* context, QPointer<ConferenceCardState> state, std::int64_t chatId,
                               std::int64_t messageId) {
  if (state) state->setBusy(true);
  auto joining = startConference(context, std::make_shared<td_api::InputGroupCallMessage>(chatId, messageId));
  co_await joining;
  if (state) state->setBusy(false);
}

QCoro::Task<void> declineFromCard(QWidget* context, QPointer<ConferenceCardState> state,
                                  std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                  std::int64_t messageId) {
  if (state) state->setBusy(true);
  auto declining = guard(context, [&] { return account->send(td_api::DeclineGroupCallInvitation(chatId, messageId)); });
  co_await declining;
  if (state) state->setBusy(false);
}

}  // namespace

// ---- the card's state --------------------------------------------------------------------------

ConferenceCardState::ConferenceCardState(MediaHost& host, ConferenceMessageKey key) : host_(host), key_(key) {
  try {
    const auto& holder = conferenceSizeProvider(key_);
    // Listening starts before the first read, and take ignores a value equal to the stored one, so
    // a count that comes by both routes asks for one rebuild.
    size_ = host_.container().listen(holder, [this](const auto&, const auto& next) { take(next); });
    take(host_.container().read(holder));
  } catch (const std::exception&) {
    // No account under the list: the card shows no count.
  }
}

void ConferenceCardState::take(const AsyncValue<std::optional<std::int64_t>>& value) {
  // A value that carries no data leaves the last known count in place. count_ starts empty, so a
  // first answer of "no count" changes nothing, and 5 followed by 5 emits once.
  if (!value.hasValue() || value.value() == count_) return;
  count_ = value.value();
  // Queued: the state may be made while its bubble paints, which must not be rebuilt under it.
  QMetaObject::invokeMethod(
      this, [this] { Q_EMIT host_.sizeChanged(key_.messageId); }, Qt::QueuedConnection);
}

void ConferenceCardState::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  Q_EMIT host_.repaintNeeded();
}

ConferenceCardState* ConferenceCardState::of(MediaHost& host, const ConferenceMessageKey& key) {
  // The cast gives null for an empty slot and for a state of another type; a new state is then
  // stored, so the result is never null.
  if (auto* found = dynamic_cast<ConferenceCardState*>(host.state(key.messageId))) return found;
  auto* made = new ConferenceCardState(host, key);
  host.setState(key.messageId, made);
  return made;
}

// Makes nothing, so the view's constructor can ask for the count while it measures; without a
// state the card simply has no count line.
const ConferenceCardState* ConferenceCardState::find(const MediaHost* host, std::int64_t messageId) {
  return host != nullptr ? dynamic_cast<const ConferenceCardState*>(host->state(messageId)) : nullptr;
}

// ---- the card ----------------------------------------------------------------------------------

GroupCallMessageView::GroupCallMessageView(std::shared_ptr<const td_api::Message> message, double maxWidth,
                                           const MediaContext& context, const Theme& theme)
    : message_(std::move(message)) {
  const td_api::MessageGroupCall* call = groupCallOf(message_.get());
  if (call == nullptr) return;
  video_ = call->isVideo;
  active_ = call->isActive;
  outgoing_ = message_->isOutgoing;
  const Strings& strings = context.strings;
  // Missed is tested first: a missed call that is still running reads conference_missed and yet
  // keeps its join button, which follows active_.
  title_ = strings.t(call->wasMissed ? u"conference_missed" : active_ ? u"conference_active" : u"conference_ended");
  if (active_) {
    // count() is an optional, so a known count of 0 still gets its line.
    if (const ConferenceCardState* state = ConferenceCardState::find(context.host, message_->id);
        state && state->count()) {
      countLine_ = strings.count(u"video_chat_participants", *state->count());
    }
    joinLabel_ = strings.t(u"conference_join");
    if (!outgoing_) declineLabel_ = strings.t(u"decline");
  }
  const double width = std::min(kWidth, maxWidth);
  const QFontMetricsF label(cardLabelFont(theme));
  joinWidth_ = std::min(width, std::ceil(label.horizontalAdvance(joinLabel_)) + 2 * kButtonPad);
  declineWidth_ =
      declineLabel_.isEmpty() ? 0 : std::min(width, std::ceil(label.horizontalAdvance(declineLabel_)) + 2 * kButtonPad);
  // At 250 px, buttons of 120 and 122 need 120 + 8 + 122 = 250 and share a row; a decline of 125
  // makes 253 and moves below.
  stacked_ = declineWidth_ > 0 && joinWidth_ + kButtonGap + declineWidth_ > width;
  // The longer titles ("Пропущенный групповой звонок") take a second line rather than an ellipsis.
  titleLines_ = WrappedText::of(title_, theme.font(kCardTitleSize, 600), std::max(1.0, width - kIcon - kGap), 2);
  titleHeight_ = std::max(kIcon, std::ceil(titleLines_.height()));
  countHeight_ = countLine_.isEmpty() ? 0 : std::ceil(QFontMetricsF(theme.font(kCountSize)).height());
  // joinRect and paint repeat these sums, so they must change together. A 24 px title, a 16 px
  // count and one button row give 4 + 24 + 2 + 16 + 10 + 36 + 4 = 96; a stacked decline adds 8 +
  // 36, making 140.
  double height = kCardPad + titleHeight_;
  if (!countLine_.isEmpty()) height += 2 + countHeight_;
  if (active_) height += kGap + kButtonHeight + (stacked_ ? kButtonGap + kButtonHeight : 0);
  size_ = QSizeF(width, height + kCardPad);
}

QRectF GroupCallMessageView::joinRect(const QRectF& box) const {
  if (!active_) return {};
  const double top = box.top() + kCardPad + titleHeight_ + (countLine_.isEmpty() ? 0 : 2 + countHeight_) + kGap;
  return {box.left(), top, joinWidth_, kButtonHeight};
}

QRectF GroupCallMessageView::declineRect(const QRectF& box) const {
  // An empty rectangle contains no point, so tap needs no test of its own for a button that is not
  // offered.
  if (!offersDecline()) return {};
  const QRectF join = joinRect(box);
  if (stacked_) return {box.left(), join.bottom() + kButtonGap, declineWidth_, kButtonHeight};
  return {join.right() + kButtonGap, join.top(), declineWidth_, kButtonHeight};
}

void GroupCallMessageView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  if (message_ == nullptr) return;
  const BubbleInk ink = BubbleInk::of(theme, outgoing_);
  const ConferenceCardState* state = nullptr;
  // Painting an active card creates its state if there is none and so starts the watch on the
  // count; this paint still finishes with the present layout.
  if (host != nullptr && active_) state = ConferenceCardState::of(*host, {message_->chatId, message_->id});
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double top = box.top() + kCardPad;
  // The glyph is centred on a title of up to 28 px. A taller one, say two lines of 40 px, gives
  // (28 - 24) / 2 = 2, which keeps the glyph beside the first line.
  const QRectF icon(box.left(), top + (std::min(titleHeight_, kIcon + 4) - kIcon) / 2, kIcon, kIcon);
  paintContentGlyph(p, video_ ? content_glyph::kVideocam : kGroupGlyph, icon, ink.accent);
  const double left = icon.right() + kGap;
  const double room = std::max(1.0, box.right() - left);
  titleLines_.paint(p, QPointF(left, top + (titleHeight_ - titleLines_.height()) / 2), room, ink.text);
  if (!countLine_.isEmpty()) {
    const QFont countFont = theme.font(kCountSize);
    p.setFont(countFont);
    p.setPen(ink.hint);
    p.drawText(QRectF(left, top + titleHeight_ + 2, room, countHeight_),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(countFont).elidedText(countLine_, Qt::ElideRight, room));
  }
  if (active_) {
    // Set after the glyph, title and count are drawn, so the buttons alone are dimmed; restore()
    // takes the opacity back.
    if (state != nullptr && state->busy()) p.setOpacity(0.45);
    const QFont font = cardLabelFont(theme);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const QRectF join = joinRect(box);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink.accent, 0.16));
    p.drawRoundedRect(join, kButtonHeight / 2, kButtonHeight / 2);
    p.setPen(ink.accent);
    // The text area is 16 px narrower than the button, while the constructor allowed 32 around the
    // measured label. The label is therefore shortened only when the button was capped at the
    // card's width.
    p.drawText(join.adjusted(kButtonPad / 2, 0, -kButtonPad / 2, 0), Qt::AlignCenter | Qt::TextSingleLine,
               metrics.elidedText(joinLabel_, Qt::ElideRight, join.width() - kButtonPad));
    if (offersDecline()) {
      const QRectF decline = declineRect(box);
      p.drawText(decline.adjusted(kButtonPad / 2, 0, -kButtonPad / 2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                 metrics.elidedText(declineLabel_, Qt::ElideRight, decline.width() - kButtonPad));
    }
  }
  p.restore();
}

bool GroupCallMessageView::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  if (message_ == nullptr || !active_) return false;
  const bool join = joinRect(box).contains(at);
  const bool decline = !join && declineRect(box).contains(at);
  if (!join && !decline) return false;
  ConferenceCardState* state = ConferenceCardState::of(host, {message_->chatId, message_->id});
  // A second tap while the first one's request runs would send it again.
  if (state->busy()) return true;
  if (join) {
    spawn(joinFromCard(context, state, message_->chatId, message_->id), "join conference from message");
    return true;
  }
  std::shared_ptr<TelegramAccount> account;
  try {
    // A provider that throws ends as a null account; the tap then counts as handled, with no
    // request sent and busy left unset.
    account = host.container().read(accountProvider);
  } catch (...) {
    account = nullptr;
  }
  if (account == nullptr) return true;
  spawn(declineFromCard(context, state, std::move(account), message_->chatId, message_->id), "decline conference");
  return true;
}

void addGroupCallMessageViews(ContentViews& views) {
  views.add(td_api::MessageGroupCall::ID,
            [](const std::shared_ptr<const td_api::Message>& message, double maxWidth, const MediaContext& context,
               const Theme& theme) -> std::unique_ptr<MediaView> {
              if (groupCallOf(message.get()) == nullptr) return nullptr;
              return std::make_unique<GroupCallMessageView>(message, maxWidth, context, theme);
            });
}

}  // namespace norvel
