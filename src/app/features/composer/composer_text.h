#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What the composer does to text on its own, without an account or a view: cutting a long
// text into messages, keeping the formatting of an edited message that its Markdown form
// cannot hold, finding the first link and telling videos from photos by name. Plain
// functions, any thread. Positions and lengths are UTF-16 code units, as TDLib counts them.
namespace norvel {

// The most UTF-16 code units TDLib takes in one text message.
inline constexpr int kMessagePieceLimit = 4096;

// `text` in pieces of at most `limit` units, in order. A piece that has to be cut ends after
// its last line break, else after its last white space, else at the last grapheme boundary
// (so a surrogate pair, a flag or a joined emoji is never split); a single grapheme longer
// than `limit` is cut before the unit that would end on a high surrogate. Pieces of white
// space only are left out; an empty or blank text gives no pieces.
QStringList splitMessageText(const QString& text, int limit = kMessagePieceLimit);

// `edited` (what the user's edit of `original` parses to) with the entities of `original`
// that the Markdown form put into the input could not carry: underline, custom emoji, block
// quotes, date-times, formatting nested in other formatting, and the language of a code
// block. Each is moved through the common prefix and suffix of the two plain texts: text
// before a change keeps its place, text after it shifts with it, and characters replaced in
// the change keep the entity. An entity whose characters were all deleted is dropped.
std::shared_ptr<const td_api::FormattedText> carryEntities(const td_api::FormattedText& original,
                                                           std::shared_ptr<const td_api::FormattedText> edited);

// The first link in `text`: "http://", "https://", the network's short-link host followed by
// "/" or "www." (any case), each followed by at least one character that is not white space.
std::optional<QString> firstLink(const QString& text);

// Whether a picked file goes as a video: its name ends with .mp4, .mov, .mkv, .webm or .3gp
// in any case. Every other picture goes as a photo.
bool isVideoPath(const QString& path);
// Whether a picked file can go as a photo or a video: a video by its name (isVideoPath) or a
// picture by its type (its name, else its first bytes). Anything else goes as a file, since
// TDLib cannot make a photo of it.
bool isPhotoOrVideoPath(const QString& path);

// The typed word of a command: `text` is "/" followed by letters, digits and underscores
// (ASCII) and nothing else; none otherwise. Stops at the first other character, so a long text
// costs no more than its first word.
std::optional<QString> commandWord(const QString& text);

// The typed part of a name after "@" at the end of `beforeCursor`: the "@" stands at the start
// or after white space and is followed only by letters, digits and underscores (ASCII); none
// otherwise. Looks back no further than that word.
std::optional<QString> mentionQuery(QStringView beforeCursor);

// Stands for a mention in a text on its way to the parser, so that the parser never sees the
// name: a name may hold anything, markers and tags included.
inline constexpr char16_t kMentionMark = u'\uFFFC';

// What one mention becomes in the sent text: the name as shown and, for a person named without
// a username, the user the name links to (0: no link).
struct MentionName {
  QString text;
  std::int64_t userId = 0;
};

// `parsed` (what the parser made of a text in which each mention was replaced by kMentionMark)
// with each mark replaced by its name in order: entities after a mark move by the name's
// length, entities around it grow with it, and a linked name gets one text link entity to
// "tg://user?id=<id>". Null when the parsed text does not hold exactly one mark per name (the
// parser dropped or added one): the caller then sends the text unparsed.
std::shared_ptr<const td_api::FormattedText> withMentions(const td_api::FormattedText& parsed,
                                                          const std::vector<MentionName>& names);

}  // namespace norvel
