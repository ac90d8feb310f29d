#include "app/state/actions/text_conversion.h"

#include "app/core/tdlib/td_client.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace norvel {
namespace {

const QRegularExpression& hasHtml() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(</?(b|i|u|s|code|pre|a|tg-spoiler|blockquote)(\s[^>]*)?>)"));
  return pattern;
}

const QRegularExpression& hasMarkup() {
  static const QRegularExpression pattern(QStringLiteral(R"(\*\*|__|~~|\|\||`|\[[^\]]+\]\()"));
  return pattern;
}

// The answer of a synchronous request as `T`, or null when there is none or it is another
// class (TDLib's error among them).
template <typename T>
std::shared_ptr<const T> executed(const td_api::TdFunction& request) {
  const auto answer = TdClient::executeStatic(request);
  if (!answer) return nullptr;
  try {
    return std::dynamic_pointer_cast<const T>(td_api::ConvertExtensions::toTdObject(*answer));
  } catch (const td_api::DecodeError&) {
    return nullptr;
  }
}

struct Markers {
  std::string open;
  std::string close;
};

std::optional<Markers> markersOf(const td_api::TextEntityType& type) {
  if (dynamic_cast<const td_api::TextEntityTypeBold*>(&type)) return Markers{"**", "**"};
  if (dynamic_cast<const td_api::TextEntityTypeItalic*>(&type)) return Markers{"__", "__"};
  if (dynamic_cast<const td_api::TextEntityTypeStrikethrough*>(&type)) return Markers{"~~", "~~"};
  if (dynamic_cast<const td_api::TextEntityTypeSpoiler*>(&type)) return Markers{"||", "||"};
  if (dynamic_cast<const td_api::TextEntityTypeCode*>(&type)) return Markers{"`", "`"};
  if (dynamic_cast<const td_api::TextEntityTypePre*>(&type) ||
      dynamic_cast<const td_api::TextEntityTypePreCode*>(&type)) {
    return Markers{"```", "```"};
  }
  if (const auto* link = dynamic_cast<const td_api::TextEntityTypeTextUrl*>(&type)) {
    return Markers{"[", "](" + link->url + ")"};
  }
  if (const auto* mention = dynamic_cast<const td_api::TextEntityTypeMentionName*>(&type)) {
    return Markers{"[", "](tg://user?id=" + std::to_string(mention->userId) + ")"};
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const td_api::FormattedText> plainText(const std::string& text) {
  return std::make_shared<td_api::FormattedText>(text, std::vector<std::shared_ptr<const td_api::TextEntity>>{});
}

std::shared_ptr<const td_api::FormattedText> formattedText(const std::string& text) {
  const QString typed = QString::fromStdString(text);
  if (hasHtml().match(typed).hasMatch()) {
    if (auto parsed = executed<td_api::FormattedText>(td_api::ParseTextEntities(text))) return parsed;
  }
  if (hasMarkup().match(typed).hasMatch()) {
    try {
      if (auto parsed = executed<td_api::FormattedText>(td_api::ParseMarkdown(plainText(text)))) return parsed;
    } catch (const std::exception&) {
      // The Markdown step never fails the send: the text goes out plain.
    }
  }
  return plainText(text);
}

std::string toMarkdown(const td_api::FormattedText& text) {
  std::vector<std::shared_ptr<const td_api::TextEntity>> entities;
  for (const auto& entity : text.entities) {
    if (entity && entity->type) entities.push_back(entity);
  }
  std::stable_sort(entities.begin(), entities.end(),
                   [](const auto& a, const auto& b) { return a->offset < b->offset; });

  const QString units = QString::fromStdString(text.text);
  const qsizetype n = units.size();
  std::string out;
  qsizetype cursor = 0;
  for (const auto& entity : entities) {
    const qsizetype start = std::clamp<qsizetype>(entity->offset, 0, n);
    const qsizetype end = std::clamp<qsizetype>(entity->offset + entity->length, start, n);
    if (start < cursor) continue;
    const auto markers = markersOf(*entity->type);
    if (!markers) continue;
    out += units.mid(cursor, start - cursor).toStdString();
    out += markers->open;
    out += units.mid(start, end - start).toStdString();
    out += markers->close;
    cursor = end;
  }
  out += units.mid(cursor).toStdString();
  return out;
}

std::string markdownOf(const td_api::FormattedText& text) {
  auto copy = std::make_shared<td_api::FormattedText>(text);
  if (const auto answer = executed<td_api::FormattedText>(td_api::GetMarkdownText(copy))) return answer->text;
  return text.text;
}

std::shared_ptr<const td_api::FormattedText> linkified(const std::string& text) {
  const auto found = executed<td_api::TextEntities>(td_api::GetTextEntities(text));
  return std::make_shared<td_api::FormattedText>(
      text, found ? found->entities : std::vector<std::shared_ptr<const td_api::TextEntity>>{});
}

std::optional<std::set<std::int64_t>> prefixMatches(const std::vector<std::string>& strings, const std::string& query) {
  const auto found = executed<td_api::FoundPositions>(
      td_api::SearchStringsByPrefix(strings, query, static_cast<std::int64_t>(strings.size())));
  if (!found) return std::nullopt;
  return std::set<std::int64_t>(found->positions.begin(), found->positions.end());
}

QString markdownLinkAddress(const QString& address) {
  QString out;
  out.reserve(address.size());
  for (const QChar c : address) {
    if (c == u'(') {
      out += QStringLiteral("%28");
    } else if (c == u')') {
      out += QStringLiteral("%29");
    } else if (c.isSpace()) {
      const QByteArray bytes = QString(c).toUtf8();
      for (const char b : bytes)
        out += QStringLiteral("%%1").arg(static_cast<unsigned char>(b), 2, 16, QChar(u'0')).toUpper();
    } else {
      out += c;
    }
  }
  return out;
}

QString escapeMarkdown(const QString& text) {
  static const QString marks = QStringLiteral("\\*_~|`[]()#>-");
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    if (marks.contains(c)) out += u'\\';
    out += c;
  }
  return out;
}

}  // namespace norvel
