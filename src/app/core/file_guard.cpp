#include "app/core/file_guard.h"

#include "tdlib_ex/td_api.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <initializer_list>

namespace norvel {

namespace {

QStringList words(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* w : list) out.append(QString::fromLatin1(w));
  return out;
}

bool isInvisible(char16_t c) { return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF; }
// The embeddings, overrides and isolates, and the marks that change the order of what follows
// them (left-to-right, right-to-left and the Arabic letter mark).
bool isDirectionControl(char16_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

const QHash<QString, QString>& mimeCategories() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("application/vnd.android.package-archive"), QStringLiteral("android")},
      {QStringLiteral("application/x-msdownload"), QStringLiteral("windows")},
      {QStringLiteral("application/x-msdos-program"), QStringLiteral("windows")},
      {QStringLiteral("application/x-ms-installer"), QStringLiteral("windows")},
      {QStringLiteral("application/x-msi"), QStringLiteral("windows")},
      {QStringLiteral("application/vnd.microsoft.portable-executable"), QStringLiteral("windows")},
      {QStringLiteral("application/x-dosexec"), QStringLiteral("windows")},
      {QStringLiteral("application/x-executable"), QStringLiteral("linux")},
      {QStringLiteral("application/x-sh"), QStringLiteral("scripts")},
      {QStringLiteral("application/x-shellscript"), QStringLiteral("scripts")},
      {QStringLiteral("application/javascript"), QStringLiteral("scripts")},
      {QStringLiteral("application/java-archive"), QStringLiteral("scripts")},
      {QStringLiteral("application/x-java-archive"), QStringLiteral("scripts")},
      {QStringLiteral("application/vnd.debian.binary-package"), QStringLiteral("linux")},
      {QStringLiteral("application/x-rpm"), QStringLiteral("linux")},
      {QStringLiteral("application/x-apple-diskimage"), QStringLiteral("apple")},
      {QStringLiteral("application/x-itunes-ipa"), QStringLiteral("apple")},
      {QStringLiteral("application/vnd.ms-word.document.macroenabled.12"), QStringLiteral("macros")},
      {QStringLiteral("application/vnd.ms-excel.sheet.macroenabled.12"), QStringLiteral("macros")},
      {QStringLiteral("application/vnd.ms-powerpoint.presentation.macroenabled.12"), QStringLiteral("macros")},
  };
  return table;
}

struct MediaFile {
  QString name;
  QString mimeType;
};

std::optional<MediaFile> mediaFileOf(const td_api::MessageContent* content) {
  auto of = [](const std::string& name, const std::string& mime) {
    return MediaFile{QString::fromStdString(name), QString::fromStdString(mime)};
  };
  if (const auto* c = dynamic_cast<const td_api::MessageVideo*>(content); c && c->video) {
    return of(c->video->fileName, c->video->mimeType);
  }
  if (const auto* c = dynamic_cast<const td_api::MessageDocument*>(content); c && c->document) {
    return of(c->document->fileName, c->document->mimeType);
  }
  if (const auto* c = dynamic_cast<const td_api::MessageAudio*>(content); c && c->audio) {
    return of(c->audio->fileName, c->audio->mimeType);
  }
  if (const auto* c = dynamic_cast<const td_api::MessageAnimation*>(content); c && c->animation) {
    return of(c->animation->fileName, c->animation->mimeType);
  }
  return std::nullopt;
}

}  // namespace

bool FileVerdict::deletable() const {
  return kind == u"android" || kind == u"windows" || kind == u"apple" || kind == u"linux" || kind == u"disguised";
}

QString FileVerdict::toString() const { return u"FileVerdict(" + kind + u", " + extension + u')'; }

std::size_t qHash(const FileVerdict& verdict, std::size_t seed) {
  return qHashMulti(seed, verdict.kind, verdict.extension);
}

const std::vector<std::pair<QString, QStringList>>& fileGuardCategories() {
  static const std::vector<std::pair<QString, QStringList>> table = {
      {QStringLiteral("android"), words({"apk", "aab", "apks", "apkm", "xapk", "apkx", "obb", "dex"})},
      {QStringLiteral("windows"),
       words({"exe", "msi", "msix", "msixbundle", "appx",   "appxbundle", "msp",         "bat",       "cmd",
              "com", "scr", "pif",  "cpl",        "lnk",    "url",        "reg",         "dll",       "sys",
              "drv", "ocx", "hta",  "inf",        "gadget", "msc",        "application", "appref-ms", "vbs",
              "vbe", "jse", "wsf",  "wsh",        "ws",     "ps1",        "psm1"})},
      {QStringLiteral("apple"), words({"ipa", "dmg", "pkg", "mpkg", "app", "mobileconfig", "command", "workflow"})},
      // With the desktops' launchers (a .desktop entry runs the command it names when opened).
      {QStringLiteral("linux"),
       words({"deb", "rpm", "appimage", "snap", "flatpak", "run", "desktop", "kdelnk", "flatpakref"})},
      {QStringLiteral("scripts"),
       words({"js",  "psd1", "ps1xml", "sh",  "bash", "zsh", "csh", "tcsh", "ksh", "fish", "py",  "pyw",
              "pyc", "pyz",  "jar",    "jnlp", "applescript", "scpt", "php", "pl", "rb",  "lua", "bin", "elf"})},
      {QStringLiteral("macros"),
       words({"docm", "dotm", "xlsm", "xltm", "xlam", "xla", "pptm", "potm", "ppam", "ppsm", "sldm"})},
      {QStringLiteral("archives"),
       words({"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "zst", "cab", "iso", "img", "vhd", "vhdx"})},
  };
  return table;
}

QString fileExtension(const QString& name) {
  QString cleaned;
  cleaned.reserve(name.size());
  for (QChar c : name) {
    if (!isInvisible(c.unicode()) && !isDirectionControl(c.unicode())) cleaned.append(c);
  }
  cleaned = cleaned.trimmed();
  qsizetype end = cleaned.size();
  while (end > 0 && (cleaned[end - 1] == u'.' || cleaned[end - 1].isSpace())) --end;
  cleaned = cleaned.left(end).toLower();
  const qsizetype dot = cleaned.lastIndexOf(u'.');
  return dot < 0 ? QString() : cleaned.mid(dot + 1);
}

std::optional<FileVerdict> checkFile(const FileGuardSettings& settings, const QString& name, const QString& mimeType) {
  if (!settings.enabled) return std::nullopt;
  const QString ext = fileExtension(name);
  const bool hasDirectionControl =
      std::any_of(name.begin(), name.end(), [](QChar c) { return isDirectionControl(c.unicode()); });
  // A control that reorders the name shows another extension than the one the desktop goes by,
  // whatever that one is.
  if (hasDirectionControl) return FileVerdict{QStringLiteral("disguised"), ext};
  for (const QString& category : settings.categories) {
    for (const auto& [known, extensions] : fileGuardCategories()) {
      if (known == category && extensions.contains(ext)) return FileVerdict{category, ext};
    }
  }
  if (settings.customExtensions.contains(ext)) return FileVerdict{QStringLiteral("custom"), ext};
  const auto mime = mimeCategories().constFind(mimeType.toLower());
  if (mime != mimeCategories().constEnd() && settings.categories.contains(*mime)) return FileVerdict{*mime, ext};
  return std::nullopt;
}

std::optional<FileVerdict> checkMessage(const FileGuardSettings& settings, const td_api::Message& message,
                                        std::int64_t myId) {
  if (!settings.enabled || message.isOutgoing || message.chatId == myId) return std::nullopt;
  if (const auto* sender = dynamic_cast<const td_api::MessageSenderUser*>(message.senderId.get());
      sender && sender->userId == myId) {
    return std::nullopt;
  }
  const std::optional<MediaFile> file = mediaFileOf(message.content.get());
  if (!file) return std::nullopt;
  return checkFile(settings, file->name, file->mimeType);
}

std::optional<QString> sniffProgram(const QByteArray& head) {
  struct Magic {
    QByteArray bytes;
    const char* kind;
  };
  static const Magic table[] = {
      {QByteArray::fromHex("4D5A"), "windows"},     {QByteArray::fromHex("7F454C46"), "linux"},
      {QByteArray::fromHex("6465780A"), "android"}, {QByteArray::fromHex("CFFAEDFE"), "apple"},
      {QByteArray::fromHex("CEFAEDFE"), "apple"},   {QByteArray::fromHex("FEEDFACF"), "apple"},
  };
  for (const Magic& magic : table) {
    if (head.startsWith(magic.bytes)) return QString::fromLatin1(magic.kind);
  }
  if (head.startsWith(QByteArray::fromHex("504B0304"))) {
    QByteArray text = head;
    for (char& c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 32 || b > 126) c = ' ';
    }
    if (text.contains("AndroidManifest.xml") || text.contains("classes.dex")) return QStringLiteral("android");
  }
  return std::nullopt;
}

const FileGuardSettings& localFileGuardSettings() {
  static const FileGuardSettings settings = [] {
    FileGuardSettings s;
    s.enabled = true;
    s.autoDelete = true;
    s.categories = words({"android", "windows", "apple", "linux", "scripts", "macros"});
    s.customExtensions.clear();
    return s;
  }();
  return settings;
}

QString visibleFileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    if (isDirectionControl(c.unicode())) {
      out += u"<U+" + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u'>';
    } else {
      out.append(c);
    }
  }
  return out;
}

QStringList parseCustomExtensions(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
  static const QRegularExpression valid(QStringLiteral("^[a-z0-9_-]{1,16}$"));
  QStringList out;
  for (QString piece : text.split(separators, Qt::SkipEmptyParts)) {
    piece = piece.remove(u'.').toLower();
    if (valid.match(piece).hasMatch() && !out.contains(piece)) out.append(piece);
  }
  return out;
}

}  // namespace norvel
