#include "app/features/contacts/vcard_reader.h"

#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace norvel {

namespace {

// One content line: [group "."] name *(";" parameter) ":" value, the name in capitals.
struct ContentLine {
  QString name;
  QStringList parameters;
  QString value;
};

std::optional<ContentLine> contentLine(const QString& line) {
  // The value starts after the first colon outside a quoted parameter value.
  qsizetype colon = -1;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    if (line[i] == u':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon <= 0) return std::nullopt;
  QStringList head = line.left(colon).split(u';');
  QString name = head.takeFirst();
  if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0) name = name.mid(dot + 1);
  if (name.isEmpty()) return std::nullopt;
  for (const QChar c : name) {
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-') return std::nullopt;
  }
  return ContentLine{name.toUpper(), head, line.mid(colon + 1)};
}

// A text value with its backslash escapes undone.
QString unescaped(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const QChar next = text[++i];
    out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
  }
  return out;
}

// A structured value's components, split at the semicolons that are not escaped.
QStringList components(QStringView value) {
  QStringList parts;
  QString part;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == u'\\' && i + 1 < value.size()) {
      part += value[i];
      part += value[++i];
    } else if (value[i] == u';') {
      parts.append(unescaped(part));
      part.clear();
    } else {
      part += value[i];
    }
  }
  parts.append(unescaped(part));
  return parts;
}

bool hasParameter(const ContentLine& line, QStringView name, QStringView value) {
  for (const QString& parameter : line.parameters) {
    const qsizetype equals = parameter.indexOf(u'=');
    if (equals < 0) continue;
    if (QStringView(parameter).left(equals).compare(name, Qt::CaseInsensitive) != 0) continue;
    if (QStringView(parameter).mid(equals + 1).compare(value, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The card of the logical lines between BEGIN and END, or nothing when it breaks a rule.
std::optional<AddressBookEntry> cardOf(const std::vector<QByteArray>& lines) {
  AddressBookEntry entry;
  std::optional<QString> version;
  bool hasName = false;
  bool hasFullName = false;
  for (const QByteArray& raw : lines) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(raw);
    if (decode.hasError()) return std::nullopt;
    if (text.trimmed().isEmpty()) continue;
    const std::optional<ContentLine> line = contentLine(text);
    if (!line) return std::nullopt;
    if (hasParameter(*line, u"ENCODING", u"QUOTED-PRINTABLE")) return std::nullopt;
    if (line->name == u"VERSION") {
      if (version) return std::nullopt;
      version = line->value.trimmed();
    } else if (line->name == u"FN") {
      if (!hasFullName) entry.displayName = unescaped(line->value).trimmed();
      hasFullName = true;
    } else if (line->name == u"N") {
      if (!hasName) {
        const QStringList parts = components(line->value);
        entry.lastName = parts.value(0).trimmed();
        entry.firstName = parts.value(1).trimmed();
      }
      hasName = true;
    } else if (line->name == u"TEL") {
      QString number = unescaped(line->value).trimmed();
      if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        number = number.mid(4);
        // A tel address's parameters (";ext=...") are not part of the number.
        number = number.left(number.indexOf(u';') < 0 ? number.size() : number.indexOf(u';')).trimmed();
      }
      if (!number.isEmpty()) entry.phoneNumbers.append(number);
    }
  }
  if (!version || (*version != u"3.0" && *version != u"4.0")) return std::nullopt;
  if (!hasFullName) return std::nullopt;
  if (*version == u"3.0" && !hasName) return std::nullopt;
  // An empty FN is named by the N's names; a card that names nobody at all cannot be imported.
  if (entry.displayName.isEmpty()) entry.displayName = QString(entry.firstName + u' ' + entry.lastName).trimmed();
  if (entry.displayName.isEmpty()) return std::nullopt;
  return entry;
}

bool isMarker(const QByteArray& line, const char* marker) {
  return line.trimmed().compare(QByteArray(marker), Qt::CaseInsensitive) == 0;
}

}  // namespace

VCardContents readVCards(const QByteArray& file) {
  // Physical lines, then logical ones: a line that starts with a blank or a tab continues
  // the one before, without that first character.
  std::vector<QByteArray> logical;
  for (QByteArray line : file.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!logical.empty() && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
      logical.back() += line.mid(1);
    } else {
      logical.push_back(line);
    }
  }

  VCardContents contents;
  std::optional<std::vector<QByteArray>> card;  // the lines of the card being read
  bool stray = false;                           // inside a run of text outside the cards
  for (const QByteArray& line : logical) {
    if (!card) {
      if (isMarker(line, "BEGIN:VCARD")) {
        card.emplace();
        stray = false;
      } else if (!line.trimmed().isEmpty() && !stray) {
        stray = true;
        ++contents.skipped;
      }
      continue;
    }
    if (isMarker(line, "BEGIN:VCARD")) {
      // A card that never ended: it is lost, the new one is read.
      ++contents.skipped;
      card.emplace();
    } else if (isMarker(line, "END:VCARD")) {
      if (std::optional<AddressBookEntry> entry = cardOf(*card)) {
        contents.entries.push_back(std::move(*entry));
      } else {
        ++contents.skipped;
      }
      card.reset();
    } else {
      card->push_back(line);
    }
  }
  if (card) ++contents.skipped;  // cut off before its END
  return contents;
}

}  // namespace norvel
