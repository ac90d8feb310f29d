/*
 * Helpers for the text around sending and editing a message: telling media paths apart, cutting
 * long text into pieces, keeping formatting through an edit, and finding links, commands and
 * mentions. They keep no state between calls beyond one compiled pattern. Positions are counted in
 * QString's UTF-16 units, the same units TDLib uses for entity offsets, so text is converted from
 * UTF-8 before any offset is used. carryEntities compares the old and new text to move entities
 * along, while withMentions puts names in place of marks and shifts the entities around them.
 */
#include "app/features/composer/composer_text.h"

#include "app/core/link_safety.h"
#include "tdlib_ex/td_api.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace norvel {
bool isPhotoOrVideoPath(const QString& path) {
  // The video test looks only at the name and comes first, so the MIME database, which may open
  // the file, is asked only for other paths.
  return isVideoPath(path) || QMimeDatabase().mimeTypeForFile(path).name().startsWith(QLatin1String("image/"));
}

namespace {

using td_api::TextEntity;
using EntityPtr = std::shared_ptr<const TextEntity>;

// The kinds the Markdown form of an edited text writes markers for (the composer's toMarkdown).
bool hasMarker(const td_api::TextEntityType& type) {
  switch (type.getId()) {
    case td_api::TextEntityTypeBold::ID:
    case td_api::TextEntityTypeItalic::ID:
    case td_api::TextEntityTypeStrikethrough::ID:
    case td_api::TextEntityTypeSpoiler::ID:
    case td_api::TextEntityTypeCode::ID:
    case td_api::TextEntityTypePre::ID:
    case td_api::TextEntityTypePreCode::ID:
    case td_api::TextEntityTypeTextUrl::ID:
    case td_api::TextEntityTypeMentionName::ID:
      return true;
    default:
      return false;
  }
}

// Kinds the user sets on purpose and no marker carries. Links, mentions, hashtags and the
// like are found again by the network in the new text, so they are not carried.
bool isMarkerless(const td_api::TextEntityType& type) {
  switch (type.getId()) {
    case td_api::TextEntityTypeUnderline::ID:
    case td_api::TextEntityTypeCustomEmoji::ID:
    case td_api::TextEntityTypeBlockQuote::ID:
    case td_api::TextEntityTypeExpandableBlockQuote::ID:
    case td_api::TextEntityTypeDateTime::ID:
      return true;
    default:
      return false;
  }
}

// The entities of `text` the Markdown form writes: taken by offset, one that starts inside an
// earlier written one is skipped, as toMarkdown does.
std::vector<EntityPtr> writtenByMarkdown(const td_api::FormattedText& text, qsizetype length) {
  std::vector<EntityPtr> entities;
  for (const auto& entity : text.entities) {
    if (entity && entity->type) entities.push_back(entity);
  }
  // The sort is stable, so of two entities at the same offset the one listed first is written and
  // the other skipped.
  std::stable_sort(entities.begin(), entities.end(),
                   [](const auto& a, const auto& b) { return a->offset < b->offset; });
  std::vector<EntityPtr> written;
  qsizetype cursor = 0;
  for (const auto& entity : entities) {
    const qsizetype start = std::clamp<qsizetype>(entity->offset, 0, length);
    // Clamped to the text, so an entity reaching past the end is cut short and never ends before
    // its start.
    const qsizetype end = std::clamp<qsizetype>(entity->offset + entity->length, start, length);
    // With bold on [0, 10), an italic starting at 5 is skipped and one starting at 10 is written.
    // Kinds without a marker do not move the cursor, so bold inside an underline is still written.
    if (start < cursor || !hasMarker(*entity->type)) continue;
    written.push_back(entity);
    cursor = end;
  }
  return written;
}

bool sameKind(const td_api::TextEntityType& a, const td_api::TextEntityType& b) { return a.getId() == b.getId(); }

}  // namespace

// Pieces are at most limit units long and keep their line breaks and spaces; a piece of nothing
// but whitespace is dropped. Cuts are tried at the last line break, then the last space, then a
// grapheme boundary. With a limit of 10, "hello world foo" becomes "hello " and "world foo". A
// limit of zero or less gives no pieces.
QStringList splitMessageText(const QString& text, int limit) {
  QStringList pieces;
  if (limit <= 0) return pieces;
  const qsizetype n = text.size();
  auto add = [&](qsizetype from, qsizetype to) {
    const QString piece = text.mid(from, to - from);
    if (!piece.trimmed().isEmpty()) pieces.append(piece);
  };
  if (n <= limit) {
    add(0, n);
    return pieces;
  }
  // Built once: the finder measures the whole text when it is made.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (n - start > limit) {
    const qsizetype windowEnd = start + limit;
    qsizetype cut = -1;
    const qsizetype lineBreak = text.lastIndexOf(QLatin1Char('\n'), windowEnd - 1);
    // The search runs back through the whole text, so a break found before start belongs to an
    // earlier piece and does not count.
    if (lineBreak >= start) {
      cut = lineBreak + 1;
    } else {
      for (qsizetype i = windowEnd - 1; i >= start; --i) {
        if (text.at(i).isSpace()) {
          cut = i + 1;
          break;
        }
      }
    }
    if (cut < 0) {
      graphemes.setPosition(windowEnd);
      cut = graphemes.isAtBoundary() ? windowEnd : graphemes.toPreviousBoundary();
      if (cut <= start) {
        // One grapheme longer than a whole piece: cut it, but never inside a surrogate pair.
        cut = windowEnd;
        // With a limit of 1, stepping back would leave an empty piece and the loop would never
        // move on, so the step is taken only when something remains.
        if (text.at(cut - 1).isHighSurrogate() && cut - 1 > start) --cut;
      }
    }
    add(start, cut);
    start = cut;
  }
  add(start, n);
  return pieces;
}

// Finds the one stretch that changed by matching the start and end of both texts, then moves the
// old entities across it. Inserting "big " into "hello world" gives prefix 6, suffix 5 and shift
// 4, so an underline on "world" moves from [6, 11) to [10, 15). When nothing has to be added, the
// edited text comes back as the same object.
std::shared_ptr<const td_api::FormattedText> carryEntities(const td_api::FormattedText& original,
                                                           std::shared_ptr<const td_api::FormattedText> edited) {
  if (!edited) return edited;
  const QString before = QString::fromStdString(original.text);
  const QString after = QString::fromStdString(edited->text);
  const qsizetype oldLength = before.size();
  const qsizetype newLength = after.size();
  const qsizetype shorter = std::min(oldLength, newLength);
  qsizetype prefix = 0;
  while (prefix < shorter && before.at(prefix) == after.at(prefix)) ++prefix;
  // The suffix may not reach into the prefix. Going from "aa" to "aaa" the prefix already takes
  // both old characters, so the suffix stays 0.
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && before.at(oldLength - 1 - suffix) == after.at(newLength - 1 - suffix)) ++suffix;
  // The changed stretch: [prefix, oldEnd) of the old text became [prefix, newEnd) of the new.
  const qsizetype oldEnd = oldLength - suffix;
  const qsizetype newEnd = newLength - suffix;
  const qsizetype shift = newLength - oldLength;
  // Starts and ends treat the edges differently, so text inserted right beside an entity does not
  // join it, while text inserted within it does. An end at the prefix stays put and a start at
  // oldEnd shifts. A position inside the changed stretch moves to the edge of the new stretch.
  auto mapStart = [&](qsizetype x) { return x < prefix ? x : (x >= oldEnd ? x + shift : prefix); };
  auto mapEnd = [&](qsizetype x) { return x <= prefix ? x : (x > oldEnd ? x + shift : newEnd); };

  std::vector<EntityPtr> entities = edited->entities;
  const std::vector<EntityPtr> written = writtenByMarkdown(original, oldLength);
  auto isWritten = [&](const EntityPtr& entity) {
    // Compares pointers, not contents. This works because writtenByMarkdown hands back the very
    // entities of the original.
    return std::find(written.begin(), written.end(), entity) != written.end();
  };
  auto present = [&](qsizetype offset, qsizetype length, const td_api::TextEntityType& type) {
    return std::any_of(entities.begin(), entities.end(), [&](const EntityPtr& e) {
      return e && e->type && e->offset == offset && e->length == length && sameKind(*e->type, type);
    });
  };
  bool changed = false;
  for (const auto& entity : original.entities) {
    if (!entity || !entity->type) continue;
    const qsizetype start = std::clamp<qsizetype>(entity->offset, 0, oldLength);
    const qsizetype end = std::clamp<qsizetype>(entity->offset + entity->length, start, oldLength);
    const qsizetype newStart = mapStart(start);
    const qsizetype newStop = std::max(newStart, mapEnd(end));
    if (newStop <= newStart) continue;  // all its characters went
    const td_api::TextEntityType& type = *entity->type;
    if (isWritten(entity)) {
      // A code block comes back from its markers without its language.
      const auto* code = td_api::as<td_api::TextEntityTypePreCode>(&type);
      // An entity that had markers is otherwise left to the edited text: if the person took the
      // markers out, the formatting must not come back.
      if (code == nullptr || code->language.empty()) continue;
      for (auto& mine : entities) {
        // The language returns only to a plain code block that covers exactly the mapped range; a
        // block whose borders were moved otherwise keeps none.
        if (mine && mine->offset == newStart && mine->length == newStop - newStart &&
            td_api::is<td_api::TextEntityTypePre>(mine->type.get())) {
          mine = std::make_shared<TextEntity>(newStart, newStop - newStart, entity->type);
          changed = true;
        }
      }
      continue;
    }
    // A marker kind can get here too, when it overlapped an earlier entity and so was never
    // written, like italic inside bold. Kinds in neither list are dropped.
    if (!isMarkerless(type) && !hasMarker(type)) continue;
    if (present(newStart, newStop - newStart, type)) continue;
    entities.push_back(std::make_shared<TextEntity>(newStart, newStop - newStart, entity->type));
    changed = true;
  }
  if (!changed) return edited;
  // Carried entities were added at the end, so the order is restored: by offset, and at the same
  // offset the longer first, which puts an outer entity before those inside it.
  std::stable_sort(entities.begin(), entities.end(), [](const EntityPtr& a, const EntityPtr& b) {
    return a->offset != b->offset ? a->offset < b->offset : a->length > b->length;
  });
  return std::make_shared<td_api::FormattedText>(edited->text, std::move(entities));
}

std::optional<QString> firstLink(const QString& text) {
  // Compiled once for all calls. The host is escaped so its dots match only dots. A match runs to
  // the next whitespace, so punctuation stuck to the end of a link comes with it.
  static const QRegularExpression pattern(
      QStringLiteral("(?:https?://|%1/|www\\.)\\S+").arg(QRegularExpression::escape(networkShortLinkHosts().value(0))),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(0);
}

// Goes by the ending alone, in any letter case; the file is not opened and need not exist.
bool isVideoPath(const QString& path) {
  static const char* const kinds[] = {".mp4", ".mov", ".mkv", ".webm", ".3gp"};
  const QString lower = path.toLower();
  return std::any_of(std::begin(kinds), std::end(kinds),
                     [&](const char* end) { return lower.endsWith(QLatin1String(end)); });
}

namespace {

// ASCII letters, digits and the underscore only, so an accented letter or half of an emoji ends a
// word.
bool isWordUnit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

}  // namespace

// The whole text has to be the command: "/start" gives "start" and "/start now" gives nothing. A
// lone "/" gives an empty string, which is not the same as no command.
std::optional<QString> commandWord(const QString& text) {
  if (!text.startsWith(u'/')) return std::nullopt;
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (!isWordUnit(text[i])) return std::nullopt;
  }
  return text.mid(1);
}

// Walks back from the cursor over word characters to the sign before them: "hi @an" gives "an",
// and "hi @" gives an empty query.
std::optional<QString> mentionQuery(QStringView beforeCursor) {
  qsizetype at = beforeCursor.size();
  while (at > 0 && isWordUnit(beforeCursor[at - 1])) --at;
  if (at == 0 || beforeCursor[at - 1] != u'@') return std::nullopt;
  const qsizetype sign = at - 1;
  // The sign must open the text or follow whitespace, so one in the middle of a word, as in a mail
  // address, starts no mention.
  if (sign > 0 && !beforeCursor[sign - 1].isSpace()) return std::nullopt;
  return beforeCursor.mid(at).toString();
}

std::shared_ptr<const td_api::FormattedText> withMentions(const td_api::FormattedText& parsed,
                                                          const std::vector<MentionName>& names) {
  QString text = QString::fromStdString(parsed.text);
  std::vector<qsizetype> marks;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QChar(kMentionMark)) marks.push_back(i);
  }
  // Marks and names are paired by order alone. If their counts differ the pairing cannot be known,
  // and the caller gets null instead of a text with wrong mentions.
  if (marks.size() != names.size()) return nullptr;

  struct Span {
    qsizetype offset;
    qsizetype length;
    std::shared_ptr<const td_api::TextEntityType> type;
  };
  std::vector<Span> spans;
  for (const auto& entity : parsed.entities) {
    if (entity && entity->type) spans.push_back({entity->offset, entity->length, entity->type});
  }
  // From the last mark back, so the positions of earlier marks stay as found.
  std::vector<Span> links;
  for (std::size_t k = marks.size(); k-- > 0;) {
    const qsizetype at = marks[k];
    const MentionName& name = names[k];
    // A mark is one unit long, so a four-letter name grows the text by 3 and an empty name shrinks
    // it by 1.
    const qsizetype grow = name.text.size() - 1;
    text.replace(at, 1, name.text);
    // Spans after the mark move and spans covering it stretch. With the mark at 3 and a
    // four-letter name, bold on [3, 4) becomes [3, 7) and a span starting at 4 starts at 7.
    for (Span& span : spans) {
      if (span.offset > at) {
        span.offset += grow;
      } else if (span.offset + span.length > at) {
        span.length += grow;
      }
    }
    // The links made so far belong to later marks, so all of them move.
    for (Span& link : links) link.offset += grow;
    // A name without a user id, or an empty one, goes in as plain text without a link.
    if (name.userId != 0 && !name.text.isEmpty()) {
      links.push_back({at, name.text.size(),
                       std::make_shared<td_api::TextEntityTypeTextUrl>("tg://user?id=" + std::to_string(name.userId))});
    }
  }
  spans.insert(spans.end(), links.begin(), links.end());
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
  std::vector<EntityPtr> entities;
  entities.reserve(spans.size());
  for (const Span& span : spans) {
    // A span that covered only the mark of an empty name has shrunk to nothing by now and is left
    // out.
    if (span.length > 0) entities.push_back(std::make_shared<TextEntity>(span.offset, span.length, span.type));
  }
  return std::make_shared<td_api::FormattedText>(text.toStdString(), std::move(entities));
}

}  // namespace norvel
