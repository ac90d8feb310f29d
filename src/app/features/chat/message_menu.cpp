/*
 * Turns a message, its chat and the gathered facts into a popup and hands back one string for the
 * choice made. messageMenuEntries decides which entries exist and in what order, and
 * quickReactions picks the emoji; both work on plain data, without widgets. The MessageMenu
 * constructor then translates the label keys and builds a row per entry, and pick opens the popup
 * inside the parent's window. Nothing here acts on the message: the caller must interpret the key,
 * such as "copy", "delete:destructive" or "react:" followed by an emoji, so a key changed here has
 * to change there too.
 */
#include "app/features/chat/message_menu.h"

#include "app/core/async/completion.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/message_tools.h"
#include "app/state/actions/resend_rule.h"
#include "app/state/telegram/object_queries.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>
#include <set>

namespace norvel {

namespace {

using namespace td_api;

// The service chat that forwards replies to the user's messages in channels' discussions.
constexpr std::int64_t kRepliesChatId = 1271266957;
// Compared with the list's size after each append, so the list ends at exactly this many. It is
// larger than MessageMenu::kShownReactions, so the menu shows only the first part of a full list.
constexpr std::size_t kMaxQuickReactions = 12;

// One emoji of the reaction row: painted, with a round hover fill.
class ReactionButton final : public QAbstractButton {
 public:
  // The emoji serves as the button's text, which sizeHint measures and paintEvent draws. Taking no
  // focus keeps the keyboard with the menu, and WA_Hover makes Qt repaint on enter and leave,
  // without which the hover fill would not follow the pointer.
  ReactionButton(const QString& emoji, QWidget* parent) : QAbstractButton(parent) {
    setText(emoji);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(emoji);
  }
  // A square from the larger of the glyph's height and advance, rounded up, plus 6 px on each
  // side: a height of 30.2 and an advance of 28 give 31 + 12 = 43.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(emojiFont());
    const int side = static_cast<int>(std::ceil(std::max(metrics.height(), metrics.horizontalAdvance(text())))) + 12;
    return {side, side};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    // A pressed button is usually under the mouse as well, so the opacity is chosen by isDown:
    // 0.16 while pressed, 0.08 for a mere hover.
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.scheme.onSurface, isDown() ? 0.16 : 0.08));
      p.drawRoundedRect(QRectF(rect()), 20, 20);
    }
    p.setFont(emojiFont());
    p.setPen(theme.scheme.onSurface);
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  // Used for both measuring and painting, so the two agree. The size is 22 points at 96 dpi, 22 *
  // 96 / 72 = about 29.33, and the theme's own family stays second in the list for glyphs the
  // emoji font lacks.
  QFont emojiFont() const {
    QFont font = themeOf(this).font(22.0 * 96.0 / 72.0);
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    return font;
  }
};

// The 40-px entry: the 20-px icon, a 14-px gap and the label, in the error colour when
// destructive. Painted from the theme at paint time.
class EntryRow final : public QWidget {
 public:
  // Keeps its own copy of the entry, so the caller's vector may go away after the menu is built.
  // The translated label comes separately because entry.label is only a texts key.
  EntryRow(const MessageMenuEntry& entry, const QString& label, QWidget* parent)
      : QWidget(parent), entry_(entry), label_(label) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFixedHeight(MessageMenu::kEntryHeight);
  }
  // The colour hangs on the end of the action key alone: a new entry turns red by having
  // ":destructive" appended to its value, and the caller then receives the key with that suffix.
  bool destructive() const { return entry_.value.endsWith(QStringLiteral(":destructive")); }
  // Left inset 16, icon 20, gap 14, label, then 20 on the right. paintEvent reserves only 12 on
  // the right, so a row at its hinted width never elides: a label of 100.6 gives 170, and the text
  // box is 170 - 50 - 12 = 108.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(themeOf(this).font(15));
    return {static_cast<int>(16 + 20 + 14 + metrics.horizontalAdvance(label_) + 20), MessageMenu::kEntryHeight};
  }
  // The highlight follows this flag and not the pointer, so whoever moves the current entry must
  // clear the old row as well as set the new one.
  void setActive(bool active) {
    active_ = active;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (active_) p.fillRect(rect(), withOpacity(theme.scheme.onSurface, 0.08));
    const QColor ink = destructive() ? theme.error : theme.text;
    const QColor iconInk = destructive() ? theme.error : theme.listTile.iconColor;
    paintGlyph(p, entry_.icon, QRectF(16, (height() - 20) / 2.0, 20, 20), iconInk, entry_.outlined);
    const QFont font = theme.font(15);
    p.setFont(font);
    p.setPen(ink);
    const QRectF box(16 + 20 + 14, 0, width() - (16 + 20 + 14) - 12, height());
    // The menu's width is capped, so a long label can exceed its row: at 340 px the box is 340 -
    // 50 - 12 = 278 px, and anything longer ends in an ellipsis.
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(label_, Qt::ElideRight, box.width()));
  }

 private:
  MessageMenuEntry entry_;
  QString label_;
  bool active_ = false;
};

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be held. It has
// ten emoji, of which the menu shows the first seven.
const QStringList& fallbackReactions() {
  static const QStringList list{
      QStringLiteral("👍"), QStringLiteral("❤"),    QStringLiteral("🔥"), QStringLiteral("🥰"), QStringLiteral("👏"),
      QStringLiteral("😁"), QStringLiteral("🤔"), QStringLiteral("😢"), QStringLiteral("🎉"),    QStringLiteral("🙏")};
  return list;
}

// Walks the top list before the popular one, so an emoji in both keeps its place from the first:
// top 👍 ❤ and popular ❤ 🔥 give 👍 ❤ 🔥.
QStringList quickReactions(const AvailableReactions& available) {
  QStringList out;
  std::set<std::string> seen;
  for (const auto* list : {&available.topReactions, &available.popularReactions}) {
    for (const auto& reaction : *list) {
      if (!reaction || reaction->needsPremium) continue;
      const auto* emoji = td_api::as<ReactionTypeEmoji>(reaction->type.get());
      // The null test must come first, since the insert reads the emoji. The insert reports
      // whether the emoji is new, which tests and records it in one step; a reaction skipped above
      // for premium is not recorded and does not block a later free one.
      if (emoji == nullptr || !seen.insert(emoji->emoji).second) continue;
      out.append(QString::fromStdString(emoji->emoji));
      if (static_cast<std::size_t>(out.size()) == kMaxQuickReactions) return out;
    }
  }
  return out;
}

// Only an explicit list can say no, and only by being empty. Any other kind of setting counts as
// taking reactions.
bool chatTakesReactions(const Chat& chat) {
  if (const auto* some = td_api::as<ChatAvailableReactionsSome>(chat.availableReactions.get())) {
    return !some->reactions.empty();
  }
  return true;
}

// The order of the add calls is the display order, so a new entry goes where it should appear. An
// entry's presence depends on the content, the chat, the facts or a property flag, and "select" is
// the one entry that a message outside the archive gets without any condition.
std::vector<MessageMenuEntry> messageMenuEntries(const Message& message, const Chat& chat,
                                                 const MessageMenuFacts& facts) {
  std::vector<MessageMenuEntry> out;
  const auto add = [&out](MessageGlyph icon, const char16_t* label, const char* value) {
    out.push_back({icon, QString::fromUtf16(label), QString::fromLatin1(value)});
  };
  const QString text = messageText(message);
  const MessageContent* content = message.content.get();
  // An archived message gets its own short list and returns before the properties are looked at,
  // so none of the entries that need the message on the server can appear.
  if (facts.archived) {
    if (!text.isEmpty()) add(MessageGlyph::Copy, u"copy", "copy");
    if (facts.hasVersions) add(MessageGlyph::History, u"edit_history", "history");
    add(MessageGlyph::DeleteForever, u"remove_copy", "forget:destructive");
    return out;
  }
  const MessageProperties* p = facts.properties.get();
  // A flag "is true" only with the properties; it "is not false" without them.
  const auto isTrue = [p](bool MessageProperties::*flag) { return p != nullptr && p->*flag; };
  // The choice between the two helpers decides what shows when the properties are null: reply,
  // forward and delete stay, while edit, pin and copy link disappear. Use isTrue for an action
  // that must not be offered on a guess.
  const auto notFalse = [p](bool MessageProperties::*flag) { return p == nullptr || p->*flag; };
  const FormattedText* caption = captionOf(content);

  // Only a failure TDLib lets be sent again (PEER_FLOOD, say, it never does).
  if (resendWait(message.sendingState.get())) add(MessageGlyph::Refresh, u"retry", "retry");
  if (notFalse(&MessageProperties::canBeReplied)) add(MessageGlyph::Reply, u"reply", "reply");
  // The size counts UTF-16 units: the text "a" gets reply without quote, while a lone 👍 already
  // counts as two and gets both.
  if (notFalse(&MessageProperties::canBeReplied) && text.size() >= 2) add(MessageGlyph::Quote, u"reply_quote", "quote");
  if (!text.isEmpty() && notFalse(&MessageProperties::canBeCopied)) add(MessageGlyph::Copy, u"copy", "copy");
  // Without entities there is no formatting to carry over, so the plain copy entry is enough.
  if (caption != nullptr && !caption->entities.empty() && notFalse(&MessageProperties::canBeCopied)) {
    add(MessageGlyph::Bold, u"copy_markdown", "copy_markdown");
  }
  if (message.ephemeralContent) add(MessageGlyph::AutoDelete, u"ephemeral_delete", "ephemeral_delete");
  if (!text.isEmpty() && facts.translate) add(MessageGlyph::Translate, u"translate", "translate");
  // Strictly more than 300 UTF-16 units: a text of 300 gets no entry, one of 301 does.
  if (text.size() > 300) add(MessageGlyph::Summarize, u"ai_summarize", "summarize");
  if (isTrue(&MessageProperties::canBeEdited)) add(MessageGlyph::Edit, u"edit", "edit");
  if (isTrue(&MessageProperties::canEditMedia) &&
      (td_api::is<MessagePhoto>(content) || td_api::is<MessageVideo>(content))) {
    add(MessageGlyph::PhotoLibrary, u"replace_media", "replace_media");
  }
  if (facts.hasVersions) add(MessageGlyph::History, u"edit_history", "history");
  // Both states hand back the same key "mark"; only icon and label differ, so the caller must know
  // the current state to toggle it. The pin and the profile audio entries below work the same way.
  if (facts.marked) {
    add(MessageGlyph::StarFilled, u"unmark_message", "mark");
  } else {
    add(MessageGlyph::Star, u"mark_message", "mark");
  }
  if (isTrue(&MessageProperties::canBePinned)) {
    // The filled pin pins; the outlined one unpins.
    if (message.isPinned) {
      add(MessageGlyph::PushPin, u"unpin", "pin");
      // out.back() is the entry just added, so this line has to follow its add directly.
      out.back().outlined = true;
    } else {
      add(MessageGlyph::PushPin, u"pin", "pin");
    }
  }
  if (notFalse(&MessageProperties::canBeForwarded)) add(MessageGlyph::Forward, u"forward", "forward");
  if (isTrue(&MessageProperties::canGetLink)) add(MessageGlyph::Link, u"copy_link", "link");
  // One entry covers both abilities, and showMessageSeen makes the same split: the list of viewers
  // when canGetViewers is set, the read date otherwise.
  if (isTrue(&MessageProperties::canGetViewers) || isTrue(&MessageProperties::canGetReadDate)) {
    add(MessageGlyph::DoneAll, u"seen", "seen");
  }
  // The tests run from the outside in, as the poll pointer may be null. A closed poll has nothing
  // left to stop.
  if (const auto* poll = td_api::as<MessagePoll>(content);
      poll && poll->poll && !poll->poll->isClosed && isTrue(&MessageProperties::canBeEdited)) {
    add(MessageGlyph::Stop, u"stop_poll", "stop_poll");
  }
  const bool checklist = td_api::is<MessageChecklist>(content);
  if (checklist && isTrue(&MessageProperties::canBeEdited))
    add(MessageGlyph::EditNote, u"checklist_edit", "edit_checklist");
  if (checklist && isTrue(&MessageProperties::canAddTasks))
    add(MessageGlyph::AddTask, u"checklist_add_task", "add_tasks");
  if (isChannel(chat) && !message.isOutgoing && message.isChannelPost)
    add(MessageGlyph::StarPaid, u"paid_reaction", "paid_reaction");
  if (isTrue(&MessageProperties::canGetAuthor)) add(MessageGlyph::PersonSearch, u"message_author", "author");
  if (isTrue(&MessageProperties::canGetEmbeddingCode)) add(MessageGlyph::Code, u"embed_code", "embed");
  if (isTrue(&MessageProperties::canSetFactCheck)) add(MessageGlyph::FactCheck, u"fact_check", "fact_check");
  if (chat.id == kRepliesChatId && message.forwardInfo) add(MessageGlyph::Block, u"block_user", "block_replies");
  if (td_api::is<MessageAnimation>(content) && !facts.fileBlocked) add(MessageGlyph::Gif, u"save_gif", "save_gif");
  if (!text.isEmpty() && facts.canShare) add(MessageGlyph::Share, u"share", "share");
  const bool gallery = isGalleryMedia(content);
  // The fetched properties decide when they are there; otherwise the flag carried by the message
  // itself stands in, so saving can be offered without them.
  const bool savable = p != nullptr ? p->canBeSaved : message.canBeSaved;
  if (gallery && !facts.fileBlocked && savable) add(MessageGlyph::SaveAlt, u"save_to_gallery", "save");
  if ((td_api::is<MessageDocument>(content) || td_api::is<MessageAudio>(content)) && !facts.fileBlocked) {
    add(MessageGlyph::Download, u"download", "download");
  }
  if (td_api::is<MessageAudio>(content)) {
    if (facts.profileAudio) {
      add(MessageGlyph::PlaylistRemove, u"profile_audio_remove", "profile_audio");
    } else {
      add(MessageGlyph::PlaylistAdd, u"profile_audio_add", "profile_audio");
    }
  }
  add(MessageGlyph::CheckCircle, u"select", "select");
  // Each pointer is tested before the next is read; a message without interaction info simply
  // counts as not reacted to.
  const bool reacted = message.interactionInfo && message.interactionInfo->reactions &&
                       !message.interactionInfo->reactions->reactions.empty();
  if (reacted && !isChannel(chat)) add(MessageGlyph::HeartOutline, u"reactions_who", "reactions_who");
  if (isTrue(&MessageProperties::canReportChat)) add(MessageGlyph::Flag, u"report", "report");
  if (isTrue(&MessageProperties::canReportSupergroupSpam)) add(MessageGlyph::Gavel, u"moderate_sender", "moderate");
  // Either way of deleting is enough. With both flags false the entry is gone; with no properties
  // at all the first test passes and it is shown.
  if (notFalse(&MessageProperties::canBeDeletedOnlyForSelf) || isTrue(&MessageProperties::canBeDeletedForAllUsers)) {
    add(MessageGlyph::Delete, u"delete", "delete:destructive");
  }
  return out;
}

// Cuts the reactions to kShownReactions, then adds the emoji row before the entries so that it
// stands on top. With no reactions the row is not created and reactionRow_ stays null, which the
// width computation has to allow for.
MessageMenu::MessageMenu(QWidget* parent, const QStringList& reactions, const std::vector<MessageMenuEntry>& entries)
    : PickMenu(parent), reactions_(reactions.mid(0, kShownReactions)) {
  setObjectName(QStringLiteral("message_menu"));
  const Strings strings = stringsOf(parent);
  if (!reactions_.isEmpty()) {
    auto* action = new QWidgetAction(this);
    reactionRow_ = new QWidget(this);
    reactionRow_->setObjectName(QStringLiteral("reaction_row"));
    reactionRow_->setFixedHeight(kReactionRowHeight);
    auto* row = new QHBoxLayout(reactionRow_);
    // As much room at the ends as the entries' icons have, so the last emoji stays off the edge.
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    for (const QString& emoji : reactions_) {
      auto* button = new ReactionButton(emoji, reactionRow_);
      // The emoji is captured by value, because the loop's reference is gone by the time of a
      // click. The "react:" prefix keeps the choice apart from the action keys of the entries.
      connect(button, &QAbstractButton::clicked, this,
              [this, emoji] { catchAll("message menu reaction", [&] { choose(QStringLiteral("react:") + emoji); }); });
      row->addWidget(button);
    }
    // The stretch takes the width left over when an entry is wider than the emoji, so the buttons
    // stay together at the left.
    row->addStretch(1);
    action->setDefaultWidget(reactionRow_);
    addAction(action);
  }
  // The widest row sets the width of the whole menu, within the limits: rows hinting 185 and 262
  // with an emoji row of 317 give 317, and a row of 400 gives kMaxWidth, 340, with its label
  // elided.
  int widest = kMinWidth;
  for (const MessageMenuEntry& entry : entries) {
    auto* row = new EntryRow(entry, strings.t(entry.label), this);
    row->setObjectName(entry.value);
    widest = std::max(widest, row->sizeHint().width());
    addEntry(row, entry.value, strings.t(entry.label));
  }
  if (reactionRow_ != nullptr) widest = std::max(widest, reactionRow_->sizeHint().width());
  setFixedWidth(std::clamp(widest, kMinWidth, kMaxWidth));
}

// Each axis is settled on its own, first by the flip and then by the clamp. In a window from 0 to
// 1000, a menu 240 wide opened at x = 900 would end at 1140, so it flips to 660.
QPoint MessageMenu::placeInside(QPoint globalPos, QSize size, QRect window) {
  // Opens below and to the right of the pointer; flips to the other side where it would leave
  // the window, and is pushed inside when it is larger than the room on either side.
  QPoint at = globalPos;
  if (at.x() + size.width() > window.right() + 1) at.rx() = globalPos.x() - size.width();
  if (at.y() + size.height() > window.bottom() + 1) at.ry() = globalPos.y() - size.height();
  // QRect::right() is one less than left + width, hence the + 1. The inner max keeps the upper
  // limit from falling below the lower one, which std::clamp does not allow, when the menu is
  // wider than the window; it then starts at the left edge. A flip that goes past the left, such
  // as 100 - 240 = -140, is brought back to the edge here too.
  at.rx() = std::clamp(at.x(), window.left(), std::max(window.left(), window.right() + 1 - size.width()));
  at.ry() = std::clamp(at.y(), window.top(), std::max(window.top(), window.bottom() + 1 - size.height()));
  return at;
}

// The position is computed in a callback because it depends on the menu's size. Without a parent
// the bounds are the menu's own rectangle at the pointer, so placeInside leaves it where it was
// asked for.
QCoro::Task<std::optional<QString>> MessageMenu::pick(QPoint globalPos) {
  auto picking = popupAndPick([this, globalPos](QSize size) {
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect bounds = window ? QRect(window->mapToGlobal(QPoint()), window->size()) : QRect(globalPos, size);
    return placeInside(globalPos, size, bounds);
  });
  co_return co_await picking;
}

}  // namespace norvel
