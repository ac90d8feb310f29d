#pragma once

#include "app/features/calls/conference_calls.h"
#include "app/features/messages/content_text.h"
#include "app/features/messages/media_view.h"
#include "app/state/holder_container.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace norvel {

// What the card of one conference-call message keeps across rebuilds of its bubble, in the
// list's MediaHost: the participant count it watches (conferenceSizeProvider, while the call is
// active), and whether a join or a decline it started still runs, which disables its buttons.
// A count that arrives asks the host to build the bubble again (its line adds height). Made on
// the card's first paint or tap; dropped with the message. UI thread.
class ConferenceCardState final : public QObject {
 public:
  ConferenceCardState(MediaHost& host, ConferenceMessageKey key);

  const std::optional<std::int64_t>& count() const { return count_; }
  bool busy() const { return busy_; }
  void setBusy(bool busy);

  // The card's state in `host`, made for an active call when it has none yet.
  static ConferenceCardState* of(MediaHost& host, const ConferenceMessageKey& key);
  static const ConferenceCardState* find(const MediaHost* host, std::int64_t messageId);

 private:
  void take(const AsyncValue<std::optional<std::int64_t>>& value);

  MediaHost& host_;
  ConferenceMessageKey key_;
  std::optional<std::int64_t> count_;
  bool busy_ = false;
  ProviderContainer::Subscription size_;
};

// The card of a conference-call message (MessageGroupCall) inside its bubble, 250 px wide: a
// camera or a group glyph and the title "conference_missed" when the user missed it, else
// "conference_active" or "conference_ended"; while the call is active the participant count
// ("video_chat_participants") once known, and the tonal "conference_join" button, with the
// text button "decline" beside or under it for an incoming message. A join runs startConference
// with the message; a decline sends DeclineGroupCallInvitation under guard. While either runs
// the buttons are dimmed and take no tap. Plain value, rebuilt at will; UI thread.
class GroupCallMessageView final : public MediaView {
 public:
  static constexpr double kWidth = 250;

  GroupCallMessageView(std::shared_ptr<const td_api::Message> message, double maxWidth, const MediaContext& context,
                       const Theme& theme);

  const QString& title() const { return title_; }
  // The count line; empty while unknown and for a call that is not active.
  const QString& countLine() const { return countLine_; }
  bool offersJoin() const { return active_; }
  bool offersDecline() const { return active_ && !outgoing_; }
  // The buttons inside a card painted in `box`; empty when not offered.
  QRectF joinRect(const QRectF& box) const;
  QRectF declineRect(const QRectF& box) const;

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  bool video_ = false;
  bool active_ = false;
  bool outgoing_ = false;
  QString title_;
  WrappedText titleLines_;
  QString countLine_;
  QString joinLabel_;
  QString declineLabel_;
  double joinWidth_ = 0;
  double declineWidth_ = 0;
  bool stacked_ = false;  // the decline button under the join button: both do not fit in a row
  double titleHeight_ = 0;
  double countHeight_ = 0;
};

// Puts the view of every MessageGroupCall (GroupCallMessageView) into the bubbles' table of
// content views.
void addGroupCallMessageViews(ContentViews& views);

}  // namespace norvel
