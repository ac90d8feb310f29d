#include "app/core/colour_emoji.h"

#include "app/core/bounded_folder.h"
#include "app/core/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtEndian>

#include <fontconfig/fontconfig.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace norvel {

namespace {

constexpr quint32 kCmapTag = 0x636D6170;  // "cmap"
constexpr quint32 kHeadTag = 0x68656164;  // "head"
constexpr quint32 kNameTag = 0x6E616D65;  // "name"
// The copies kept between runs: a few families' faces.
constexpr int kMaxKeptCopies = 48;
constexpr qint64 kMaxKeptBytes = 96LL * 1024 * 1024;

// A FreeType library for the length of one lookup.
class FreeType {
 public:
  FreeType() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FreeType() {
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
  FT_Library get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

// An open face, closed with the object.
class Face {
 public:
  Face(FT_Library library, const QByteArray& data) {
    if (library == nullptr ||
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.constData()), data.size(), 0, &face_) != 0) {
      face_ = nullptr;
    }
    select();
  }
  Face(FT_Library library, const QByteArray& path, int index) {
    if (library == nullptr || FT_New_Face(library, path.constData(), index, &face_) != 0) face_ = nullptr;
    select();
  }
  ~Face() {
    if (face_ != nullptr) FT_Done_Face(face_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face get() const { return face_; }

 private:
  void select() {
    if (face_ != nullptr && FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) {
      FT_Done_Face(face_);
      face_ = nullptr;
    }
  }
  FT_Face face_ = nullptr;
};

void put16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToBigEndian(value, bytes);
  out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToBigEndian(value, bytes);
  out.append(bytes, 4);
}

quint32 checksum(const QByteArray& data) {
  quint32 sum = 0;
  qsizetype i = 0;
  for (; i + 4 <= data.size(); i += 4) sum += qFromBigEndian<quint32>(data.constData() + i);
  if (i < data.size()) {
    char last[4] = {0, 0, 0, 0};
    std::copy(data.constData() + i, data.constData() + data.size(), last);
    sum += qFromBigEndian<quint32>(last);
  }
  return sum;
}

// A character map of one format-12 subtable (Windows, Unicode full repertoire) for the
// (code point, glyph) pairs, in code point order.
QByteArray characterMapTable(const std::vector<std::pair<char32_t, quint32>>& map) {
  QByteArray groups;
  quint32 count = 0;
  for (std::size_t i = 0; i < map.size();) {
    std::size_t j = i;
    while (j + 1 < map.size() && map[j + 1].first == map[j].first + 1 && map[j + 1].second == map[j].second + 1) ++j;
    put32(groups, map[i].first);
    put32(groups, map[j].first);
    put32(groups, map[i].second);
    ++count;
    i = j + 1;
  }
  QByteArray table;
  put16(table, 0);   // version
  put16(table, 1);   // subtables
  put16(table, 3);   // Windows
  put16(table, 10);  // Unicode, full repertoire
  put32(table, 12);  // offset of the subtable
  put16(table, 12);  // format
  put16(table, 0);
  put32(table, static_cast<quint32>(16 + groups.size()));
  put32(table, 0);  // language
  put32(table, count);
  table += groups;
  return table;
}

QByteArray utf16(const QString& text) {
  QByteArray out;
  for (const QChar c : text) put16(out, c.unicode());
  return out;
}

// A naming table with the family, style, full and PostScript names, in US English.
QByteArray namingTable(const QString& family, const QString& style) {
  QString postScript;
  const QString whole = family + u'-' + style;
  for (const QChar c : whole) {
    if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-')) postScript.append(c);
  }
  const std::pair<quint16, QByteArray> records[] = {
      {1, utf16(family)}, {2, utf16(style)}, {4, utf16(family + u' ' + style)}, {6, utf16(postScript)}};
  QByteArray table;
  QByteArray strings;
  put16(table, 0);  // format
  put16(table, static_cast<quint16>(std::size(records)));
  put16(table, static_cast<quint16>(6 + 12 * std::size(records)));
  for (const auto& [id, text] : records) {
    put16(table, 3);       // Windows
    put16(table, 1);       // Unicode BMP
    put16(table, 0x0409);  // US English
    put16(table, id);
    put16(table, static_cast<quint16>(text.size()));
    put16(table, static_cast<quint16>(strings.size()));
    strings += text;
  }
  return table + strings;
}

struct ColourFont {
  QString family;
  QByteArray file;                   // the font file and the face's index in it
  int index = 0;
  std::vector<char32_t> codePoints;  // the emoji it draws in colour, ascending
};

// The font fontconfig gives for "emoji" when that font has colour glyphs.
ColourFont findColourFont() {
  ColourFont found;
  FcPattern* asked = FcPatternCreate();
  FcPatternAddString(asked, FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
  FcPatternAddBool(asked, FC_COLOR, FcTrue);
  FcConfigSubstitute(nullptr, asked, FcMatchPattern);
  FcDefaultSubstitute(asked);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, asked, &result);
  FcPatternDestroy(asked);
  if (match == nullptr) return found;
  FcBool colour = FcFalse;
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  const bool usable = FcPatternGetBool(match, FC_COLOR, 0, &colour) == FcResultMatch && colour == FcTrue &&
                      FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  if (usable) {
    const FreeType freeType;
    const Face face(freeType.get(), QByteArray(reinterpret_cast<const char*>(file)), index);
    if (face.get() != nullptr) {
      found.family = QString::fromUtf8(reinterpret_cast<const char*>(family));
      found.file = QByteArray(reinterpret_cast<const char*>(file));
      found.index = index;
      FT_UInt glyph = 0;
      for (FT_ULong c = FT_Get_First_Char(face.get(), &glyph); glyph != 0; c = FT_Get_Next_Char(face.get(), c, &glyph)) {
        if (isColourEmoji(static_cast<char32_t>(c))) found.codePoints.push_back(static_cast<char32_t>(c));
      }
    }
  }
  FcPatternDestroy(match);
  return found;
}

const ColourFont& colourFont() {
  static const ColourFont font = findColourFont();
  return font;
}

FcPattern* familyPattern(const QString& family) {
  FcPattern* pattern = FcPatternCreate();
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  return pattern;
}

// Whether `family` names one of fontconfig's generic families ("Sans Serif", "monospace").
bool isGenericFamily(const QString& family) {
  QString key = family.toLower();
  key.remove(u' ').remove(u'-');
  static const QSet<QString> generic{QStringLiteral("sansserif"), QStringLiteral("sans"),      QStringLiteral("serif"),
                                     QStringLiteral("monospace"), QStringLiteral("mono"),      QStringLiteral("systemui"),
                                     QStringLiteral("cursive"),   QStringLiteral("fantasy")};
  return generic.contains(key);
}

// The installed family fontconfig draws `family` with ("Sans Serif" is DejaVu Sans on Debian).
QString matchedFamily(const QString& family) {
  FcPattern* asked = familyPattern(family);
  FcConfigSubstitute(nullptr, asked, FcMatchPattern);
  FcDefaultSubstitute(asked);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, asked, &result);
  FcPatternDestroy(asked);
  QString out;
  FcChar8* name = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
    out = QString::fromUtf8(reinterpret_cast<const char*>(name));
  }
  if (match != nullptr) FcPatternDestroy(match);
  return out;
}

struct FaceFile {
  QByteArray path;
  int index = 0;
};

// Every installed face of `family`.
std::vector<FaceFile> facesOf(const QString& family) {
  std::vector<FaceFile> faces;
  FcPattern* pattern = familyPattern(family);
  FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, wanted);
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      faces.push_back({QByteArray(reinterpret_cast<const char*>(file)), index});
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(wanted);
  FcPatternDestroy(pattern);
  std::sort(faces.begin(), faces.end(), [](const FaceFile& a, const FaceFile& b) { return a.path < b.path; });
  return faces;
}

// Whether Qt draws a font of `family` with that family (or, for a generic one, with the family
// it stands for): only then may the colour emoji family follow it, since Qt would draw all
// text with the colour font when it skips a family it cannot find. Cached; any thread.
bool drawsWith(const QString& family) {
  static QMutex mutex;
  static QHash<QString, bool> known;  // guarded by mutex
  QMutexLocker lock(&mutex);
  const auto found = known.constFind(family);
  if (found != known.constEnd()) return *found;
  const bool draws = isGenericFamily(family) || QFontDatabase::hasFamily(family);
  known.insert(family, draws);
  return draws;
}

// What a file is now, for telling whether a copy made from it is still its copy: the file's
// identity, size and time of its last change; empty when it cannot be read.
QByteArray fileState(const QByteArray& path) {
  struct stat state{};
  if (::stat(path.constData(), &state) != 0) return {};
  return QByteArray::number(quint64(state.st_dev)) + ':' + QByteArray::number(quint64(state.st_ino)) + ':' +
         QByteArray::number(qint64(state.st_size)) + ':' + QByteArray::number(qint64(state.st_mtim.tv_sec)) + '.' +
         QByteArray::number(qint64(state.st_mtim.tv_nsec));
}

// Raise when the copies are written differently: the copies kept by an earlier version are
// then made again.
constexpr int kCopyFormat = 1;

// The name a face's copy is kept under: a digest of everything the copy is made from (the
// face's file, the colour font's file and face, the copy's family and the way it is written).
// Empty when a file cannot be read.
QString keptName(const FaceFile& face, const ColourFont& colour, const QString& copyFamily) {
  const QByteArray faceState = fileState(face.path);
  const QByteArray colourState = fileState(colour.file);
  if (faceState.isEmpty() || colourState.isEmpty()) return {};
  QCryptographicHash digest(QCryptographicHash::Sha256);
  for (const QByteArray& part : {QByteArray::number(kCopyFormat), face.path, QByteArray::number(face.index), faceState,
                                 colour.file, QByteArray::number(colour.index), colourState, copyFamily.toUtf8()}) {
    digest.addData(QByteArray(QByteArray::number(part.size()) + ':'));
    digest.addData(part);
  }
  return QString::fromLatin1(digest.result().toHex()) + QStringLiteral(".ttf");
}

// What fontWithoutCodePoints makes, written into the bytes `allocate(size)` gives (the size the
// copy has; written through constData(), as they may be raw data).
QByteArray writeWithoutCodePoints(const QByteArray& font, const std::vector<char32_t>& dropped, const QString& family,
                                  const std::function<QByteArray(qsizetype)>& allocate);

std::size_t pageRounded(qsizetype size) {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (static_cast<std::size_t>(size) + page - 1) / page * page;
}

// A made copy's bytes: in pages of their own where the system gives them, so that once the same
// bytes are in a kept file, the file's pages take their place at the same address (clean pages
// the system shares with its file cache and reads in only where a glyph is drawn, instead of
// the whole copy in the process's own memory). Qt reads a registered font's bytes at their
// address until the end of the process.
struct MadeCopy {
  QByteArray bytes;
  bool ownPages = false;  // bytes.constData() starts a mapping of pageRounded(bytes.size())
};

QByteArray pagesFor(qsizetype size, bool& ownPages) {
  void* pages = size > 0 ? ::mmap(nullptr, pageRounded(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                         : MAP_FAILED;
  ownPages = pages != MAP_FAILED;
  if (!ownPages) return QByteArray(size, Qt::Uninitialized);
  return QByteArray::fromRawData(static_cast<const char*>(pages), size);
}

void release(const MadeCopy& copy) {
  if (copy.ownPages) ::munmap(const_cast<char*>(copy.bytes.constData()), pageRounded(copy.bytes.size()));
}

// Puts the pages of the file at `path`, which holds the very bytes of `copy` (written through
// `written`, an open descriptor of it), in the place of the copy's own pages. The one call swaps
// them whole, so a reader sees the same bytes throughout. Left as it is when `path` is no longer
// that file.
void becomeFile(const MadeCopy& copy, int written, const QByteArray& path) {
  if (!copy.ownPages) return;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened{};
  struct stat wrote{};
  if (::fstat(fd, &opened) == 0 && ::fstat(written, &wrote) == 0 && opened.st_dev == wrote.st_dev &&
      opened.st_ino == wrote.st_ino && opened.st_size == copy.bytes.size()) {
    (void)::mmap(const_cast<char*>(copy.bytes.constData()), pageRounded(copy.bytes.size()), PROT_READ,
                 MAP_PRIVATE | MAP_FIXED, fd, 0);
  }
  ::close(fd);
}

// Registers each of `copies` (font files in memory); all or none. True when all were.
bool registerCopies(const std::vector<QByteArray>& copies, const QString& copyFamily) {
  std::vector<int> registered;
  for (const QByteArray& copy : copies) {
    const int id = QFontDatabase::addApplicationFontFromData(copy);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(copyFamily)) {
      if (id >= 0) QFontDatabase::removeApplicationFont(id);
      for (const int done : registered) QFontDatabase::removeApplicationFont(done);
      return false;
    }
    registered.push_back(id);
  }
  return true;
}

// A kept copy mapped for the rest of the process (Qt reads a registered font's bytes until the
// end), or an empty array. The mapping stays whole when the file is removed or replaced by a
// rename, the only ways its writer changes it (it is kept read-only, so that nobody cuts it
// short in place under the mapping).
QByteArray mapForGood(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat state{};
  void* mapped = MAP_FAILED;
  if (::fstat(fd, &state) == 0 && S_ISREG(state.st_mode) && state.st_size > 0) {
    mapped = ::mmap(nullptr, static_cast<std::size_t>(state.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (mapped == MAP_FAILED) return {};
  return QByteArray::fromRawData(static_cast<const char*>(mapped), static_cast<qsizetype>(state.st_size));
}

// Registers the copies an earlier run kept in `folder` under `names`, when every one is there
// and is a font of `copyFamily`. True when they were registered; a kept copy that is no such
// font is removed, to be made again.
bool registerKeptCopies(const QString& folder, const QStringList& names, const QString& copyFamily) {
  std::vector<QByteArray> copies;
  const auto unmapAll = [&copies] {
    for (const QByteArray& copy : copies) {
      ::munmap(const_cast<char*>(copy.constData()), static_cast<std::size_t>(copy.size()));
    }
  };
  for (const QString& name : names) {
    QByteArray copy = mapForGood(QDir(folder).filePath(name));
    if (copy.isEmpty()) {
      unmapAll();
      return false;
    }
    copies.push_back(std::move(copy));
  }
  if (registerCopies(copies, copyFamily)) return true;
  unmapAll();
  for (const QString& name : names) QFile::remove(QDir(folder).filePath(name));
  return false;
}

// Writes `copies` into `folder` under `names`, owner-only, each whole or not at all, and keeps
// the folder within bounds; each copy written takes its file's pages (see MadeCopy). On a pool
// thread: the program goes on with the copies in memory.
void keepCopies(const QString& folder, const QStringList& names, const std::vector<MadeCopy>& copies) {
  QThreadPool::globalInstance()->start([folder, names, copies] {
    try {
      if (!makePrivateFolder(folder)) return;
      for (std::size_t i = 0; i < copies.size(); ++i) {
        // A file of its own for each writer: starts beside this one may write the same copy.
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral("copy.XXXXXX")));
        // Read-only once written: see mapForGood.
        const QByteArray& bytes = copies[i].bytes;
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() ||
            ::fsync(file.handle()) != 0 || ::fchmod(file.handle(), 0400) != 0) {
          continue;
        }
        const QByteArray from = QFile::encodeName(file.fileName());
        const QByteArray to = QFile::encodeName(QDir(folder).filePath(names[static_cast<qsizetype>(i)]));
        if (::rename(from.constData(), to.constData()) != 0) continue;
        file.setAutoRemove(false);
        becomeFile(copies[i], file.handle(), to);
      }
      trimFolder(folder, kMaxKeptCopies, kMaxKeptBytes, names);
    } catch (...) {
      // A copy not kept is made again at the next start.
    }
  });
}

// The emoji-free copy of `family`'s faces, registered; `family` itself when none is needed or
// one cannot be made. The copies are kept in `folder` (none when it is empty) for later runs,
// which register the kept ones instead of copying the faces again.
QString makeTextFamily(const QString& family, const QString& folder) {
  const ColourFont& colour = colourFont();
  if (colour.family.isEmpty() || colour.codePoints.empty()) return family;
  const QString installed = matchedFamily(family);
  if (installed.isEmpty() || installed == colour.family) return family;
  // A family that is not installed stays as named (fontconfig would answer with a stand-in).
  if (installed.compare(family, Qt::CaseInsensitive) != 0 && !isGenericFamily(family)) return family;
  const std::vector<FaceFile> faces = facesOf(installed);
  if (faces.empty()) return family;
  const QString copyFamily = installed + QStringLiteral(" (NORVEL text)");
  QStringList names;
  for (const FaceFile& face : faces) {
    const QString name = folder.isEmpty() ? QString() : keptName(face, colour, copyFamily);
    if (name.isEmpty()) {
      names.clear();
      break;
    }
    names.append(name);
  }
  if (!names.isEmpty() && registerKeptCopies(folder, names, copyFamily)) return copyFamily;

  const FreeType freeType;
  std::vector<MadeCopy> made;
  const auto fail = [&made, &family] {
    for (const MadeCopy& copy : made) release(copy);
    return family;
  };
  bool anyEmoji = false;
  for (const FaceFile& file : faces) {
    // A face inside a collection has no file of its own to copy.
    if (file.index != 0) return fail();
    QFile source(QString::fromUtf8(file.path));
    if (!source.open(QIODevice::ReadOnly)) return fail();
    // Read through a mapping: only the copy's own bytes are written (as FreeType itself maps
    // the fonts it opens, the installed files are not changed in place).
    const uchar* mapped = source.size() > 0 ? source.map(0, source.size()) : nullptr;
    if (mapped == nullptr) return fail();
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), source.size());
    std::vector<char32_t> dropped;
    {
      const Face face(freeType.get(), data);
      if (face.get() == nullptr) return fail();
      for (const char32_t c : colour.codePoints) {
        if (FT_Get_Char_Index(face.get(), c) != 0) dropped.push_back(c);
      }
    }
    anyEmoji = anyEmoji || !dropped.empty();
    MadeCopy copy;
    copy.bytes = writeWithoutCodePoints(data, dropped, copyFamily,
                                        [&copy](qsizetype size) { return pagesFor(size, copy.ownPages); });
    if (copy.bytes.isEmpty()) return fail();
    made.push_back(std::move(copy));
  }
  std::vector<QByteArray> copies;
  for (const MadeCopy& copy : made) copies.push_back(copy.bytes);
  if (!anyEmoji || !registerCopies(copies, copyFamily)) return fail();
  if (!names.isEmpty()) keepCopies(folder, names, made);
  return copyFamily;
}

}  // namespace

bool isColourEmoji(char32_t c) {
  return c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF) || c == 0x231A || c == 0x231B || (c >= 0x23E9 && c <= 0x23FA) ||
         c == 0x2B1B || c == 0x2B1C || c == 0x2B50 || c == 0x2B55;
}

QString colourEmojiFamily() { return colourFont().family; }

QString keptCopiesFolder() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("velq/fonts"));
}

QString registerTextFamily(const QString& family, const QString& keptIn) { return makeTextFamily(family, keptIn); }

QString textFamilyFor(const QString& family) {
  static QMutex mutex;
  static QHash<QString, QString> known;  // guarded by mutex
  static QSet<QString> copies;           // guarded by mutex
  QMutexLocker lock(&mutex);
  if (copies.contains(family)) return family;
  const auto found = known.constFind(family);
  if (found != known.constEnd()) return *found;
  const QString text = makeTextFamily(family, keptCopiesFolder());
  known.insert(family, text);
  if (text != family) copies.insert(text);
  return text;
}

void useColourEmoji(QFont& font) {
  const QString emoji = colourEmojiFamily();
  if (emoji.isEmpty()) return;
  const QStringList families = font.families();
  QString first = families.isEmpty() ? font.family() : families.first();
  if (first.isEmpty()) first = QGuiApplication::font().family();
  if (first.isEmpty() || first == emoji || !drawsWith(first)) return;
  const QStringList wanted{textFamilyFor(first), emoji};
  if (families != wanted) font.setFamilies(wanted);
}

namespace {

QByteArray writeWithoutCodePoints(const QByteArray& font, const std::vector<char32_t>& dropped, const QString& family,
                                  const std::function<QByteArray(qsizetype)>& allocate) {
  if (font.size() < 12) return {};
  const quint32 version = qFromBigEndian<quint32>(font.constData());
  if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */) return {};
  const quint16 tableCount = qFromBigEndian<quint16>(font.constData() + 4);
  if (tableCount == 0 || 12 + 16 * qsizetype(tableCount) > font.size()) return {};

  std::vector<std::pair<char32_t, quint32>> map;
  QString style;
  {
    const FreeType freeType;
    const Face face(freeType.get(), font);
    if (face.get() == nullptr) return {};
    style = QString::fromUtf8(face.get()->style_name != nullptr ? face.get()->style_name : "Regular");
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(face.get(), &glyph); glyph != 0; c = FT_Get_Next_Char(face.get(), c, &glyph)) {
      if (!std::binary_search(dropped.begin(), dropped.end(), static_cast<char32_t>(c))) {
        map.emplace_back(static_cast<char32_t>(c), glyph);
      }
    }
  }

  // The copy is written once into a buffer of its final size: each table the copy keeps is
  // copied from `font` once, and the file's checksum is the sum of its directory's words and of
  // the tables' checksums (each table starts on four bytes and is padded with zeros).
  struct Table {
    quint32 tag;
    quint32 offset;    // in `font`, for a kept table
    quint32 length;
    quint32 sum;       // the directory's checksum
    QByteArray made;   // the character map, the names and the head: written here
  };
  std::vector<Table> tables;
  tables.reserve(tableCount);
  bool hasMap = false;
  const auto padded = [](quint32 length) { return (static_cast<quint64>(length) + 3) & ~quint64(3); };
  quint64 total = 12 + 16 * quint64(tableCount);
  for (quint16 i = 0; i < tableCount; ++i) {
    const char* entry = font.constData() + 12 + 16 * i;
    Table table{qFromBigEndian<quint32>(entry), qFromBigEndian<quint32>(entry + 8),
                qFromBigEndian<quint32>(entry + 12), qFromBigEndian<quint32>(entry + 4), {}};
    if (table.offset > quint64(font.size()) || table.length > quint64(font.size()) - table.offset) return {};
    if (table.tag == kCmapTag) {
      hasMap = true;
      table.made = characterMapTable(map);
    } else if (table.tag == kNameTag) {
      table.made = namingTable(family, style);
    } else if (table.tag == kHeadTag && table.length >= 12) {
      // The whole-file checksum is written below; the head's own is taken with it zero.
      table.made = font.mid(table.offset, table.length);
      std::fill(table.made.begin() + 8, table.made.begin() + 12, '\0');
    }
    // A kept table keeps the checksum the original's directory gives it.
    if (!table.made.isNull()) {
      table.length = static_cast<quint32>(table.made.size());
      table.sum = checksum(table.made);
    }
    total += padded(table.length);
    tables.push_back(std::move(table));
  }
  if (!hasMap || total > quint64(std::numeric_limits<qsizetype>::max())) return {};

  QByteArray out = allocate(static_cast<qsizetype>(total));
  if (out.size() != static_cast<qsizetype>(total)) return {};
  char* const start = const_cast<char*>(out.constData());
  char* at = start;
  const auto put16At = [&at](quint16 value) {
    qToBigEndian(value, at);
    at += 2;
  };
  const auto put32At = [&at](quint32 value) {
    qToBigEndian(value, at);
    at += 4;
  };
  put32At(version);
  put16At(tableCount);
  quint16 power = 1;
  quint16 log2 = 0;
  while (power * 2 <= tableCount) {
    power *= 2;
    ++log2;
  }
  put16At(static_cast<quint16>(power * 16));
  put16At(log2);
  put16At(static_cast<quint16>(tableCount * 16 - power * 16));
  quint64 bodyAt = 12 + 16 * quint64(tableCount);
  qsizetype headAt = -1;
  quint32 sum = 0;
  for (const Table& table : tables) {
    if (table.tag == kHeadTag && !table.made.isNull()) headAt = static_cast<qsizetype>(bodyAt);
    put32At(table.tag);
    put32At(table.sum);
    put32At(static_cast<quint32>(bodyAt));
    put32At(table.length);
    char* body = start + bodyAt;
    std::memcpy(body, table.made.isNull() ? font.constData() + table.offset : table.made.constData(), table.length);
    std::memset(body + table.length, 0, padded(table.length) - table.length);
    bodyAt += padded(table.length);
    sum += table.sum;
  }
  sum += checksum(QByteArray::fromRawData(out.constData(), 12 + 16 * qsizetype(tableCount)));
  if (headAt >= 0) qToBigEndian<quint32>(0xB1B0AFBA - sum, start + headAt + 8);
  return out;
}

}  // namespace

QByteArray fontWithoutCodePoints(const QByteArray& font, const std::vector<char32_t>& dropped, const QString& family) {
  return writeWithoutCodePoints(font, dropped, family, [](qsizetype size) { return QByteArray(size, Qt::Uninitialized); });
}

}  // namespace norvel
