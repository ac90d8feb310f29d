#pragma once

#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <memory>

class QListView;

namespace norvel {

class PaintedAvatars;
class Strings;
class TelegramAccount;
class VideoChatParticipantModel;

// The status line of a participant row: the raised hand first, then speaking, then muted (for
// everybody or for the user), else listening.
QString participantStatus(const td_api::GroupCallParticipant& participant, const Strings& strings);

// Paints the rows of the video chat screen's participant list over its dark page: the 42 px
// avatar in a ring that is green while the participant speaks, the name (the user's own with
// " (you)"), the status line (green while speaking, amber with a raised hand, else dim) and the
// microphone or hand at the end (dim while muted). Every row has the same height. Owned by
// its view; UI thread.
class VideoChatParticipantDelegate final : public PaintedDelegate {
 public:
  static constexpr int kRowHeight = 64;
  static constexpr int kAvatar = 42;

  VideoChatParticipantDelegate(QListView* view, const VideoChatParticipantModel& model,
                               std::shared_ptr<TelegramAccount> account);

  // The name a row shows.
  QString nameOf(const td_api::GroupCallParticipant& participant, const Strings& strings) const;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  std::uint64_t sizeKey(const QModelIndex&) const override { return 0; }

 private:
  const VideoChatParticipantModel& model_;
  std::shared_ptr<TelegramAccount> account_;
  PaintedAvatars* avatars_;
};

}  // namespace norvel
