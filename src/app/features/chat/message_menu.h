#pragma once

#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/pick_menu.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace norvel {

// One entry of the message menu: its icon, the texts key of its label and the action key it
// hands back ("delete:destructive" for one drawn in the error colour).
struct MessageMenuEntry {
  MessageGlyph icon = MessageGlyph::Reply;
  QString label;
  QString value;
  // The icon drawn as an outline (the pin of "unpin").
  bool outlined = false;
  bool operator==(const MessageMenuEntry&) const = default;
};

// What the menu of one message is built from besides the message and its chat.
struct MessageMenuFacts {
  bool archived = false;     // kept by the archive after someone deleted it
  bool hasVersions = false;  // the archive holds earlier versions
  bool marked = false;       // bookmarked by the user
  // TDLib's properties of the message; null when they could not be had (or it is archived).
  std::shared_ptr<const td_api::MessageProperties> properties;
  bool fileBlocked = false;   // the file guard blocks the message's file
  bool canShare = false;      // the desktop offers a share sheet
  bool profileAudio = false;  // the audio is on the user's profile
  std::int64_t myId = 0;
  bool translate = true;  // the user keeps the translate entry (the "show translate button" setting)
};

// The fixed quick reactions used while the server gives none.
const QStringList& fallbackReactions();
// The server's quick reactions: the top ones, then the popular ones; those that need premium,
// custom emoji and paid reactions dropped, each emoji once, at most 12. Empty when none is
// left (the caller then keeps the fallback).
QStringList quickReactions(const td_api::AvailableReactions& available);
// Whether the chat takes reactions at all: a chosen list must not be empty.
bool chatTakesReactions(const td_api::Chat& chat);
// The entries of the menu in display order.
std::vector<MessageMenuEntry> messageMenuEntries(const td_api::Message& message, const td_api::Chat& chat,
                                                 const MessageMenuFacts& facts);

// The popup of one message: a row of up to seven quick reactions (22-point emoji, round hit
// areas) above 40-px entries with their theme-tinted icons; destructive entries in the error
// colour. 220 to 340 px wide and kept inside the window of its parent. Choosing an entry or a
// reaction closes it with the value ("react:" and the emoji for a reaction). Owned by its
// parent; deleted when closed. UI thread only.
class MessageMenu final : public PickMenu {
 public:
  static constexpr int kMinWidth = 220;
  static constexpr int kMaxWidth = 340;
  static constexpr int kEntryHeight = 40;
  static constexpr int kReactionRowHeight = 48;
  static constexpr int kShownReactions = 7;

  MessageMenu(QWidget* parent, const QStringList& reactions, const std::vector<MessageMenuEntry>& entries);

  // The reactions shown; choose("react:" and one of them) picks it as a click on it would.
  const QStringList& reactions() const { return reactions_; }
  QWidget* reactionRow() const { return reactionRow_; }

  // Shows the menu at `globalPos` (moved to stay inside the parent's window) and gives the
  // chosen value, or nothing when it was dismissed.
  QCoro::Task<std::optional<QString>> pick(QPoint globalPos);
  // Where a menu of `size` opened at `globalPos` stands inside `window` (global coordinates).
  static QPoint placeInside(QPoint globalPos, QSize size, QRect window);

 private:
  QStringList reactions_;
  QWidget* reactionRow_ = nullptr;
};

}  // namespace norvel
