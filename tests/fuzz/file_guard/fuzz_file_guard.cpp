// A file name and MIME type (split at the first NUL byte; the rest of the input is also the
// file's head) through the file guard: nothing crashes, the extension is lower case without a
// dot, a name with a direction control is always "disguised" while the guard is on, nothing is
// flagged while it is off, the visible form of a name holds no direction control, and the
// custom-extension editor keeps only valid pieces.
#include "app/core/file_guard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool isDirectionControl(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvel;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = size > 0 ? std::memchr(bytes, 0, size) : nullptr;
  const std::size_t nameSize = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
  const QString name = QString::fromUtf8(bytes, static_cast<qsizetype>(nameSize));
  const QString mime = nul ? QString::fromUtf8(bytes + nameSize + 1, static_cast<qsizetype>(size - nameSize - 1))
                           : QString();

  const QString ext = fileExtension(name);
  check(!ext.contains(u'.'));
  check(ext == ext.toLower());
  const bool controlled = std::any_of(name.begin(), name.end(), isDirectionControl);
  const FileGuardSettings defaults;
  for (const FileGuardSettings* settings : {&localFileGuardSettings(), &defaults}) {
    const std::optional<FileVerdict> verdict = checkFile(*settings, name, mime);
    if (controlled) check(verdict && verdict->kind == u"disguised" && verdict->deletable());
    if (verdict) check(verdict->extension == ext);
    check(verdict == checkFile(*settings, name, mime));
  }
  FileGuardSettings off;
  off.enabled = false;
  check(!checkFile(off, name, mime));

  const QString shown = visibleFileName(name);
  check(std::none_of(shown.begin(), shown.end(), isDirectionControl));
  if (!controlled) check(shown == name);

  const std::optional<QString> kind = sniffProgram(QByteArray(bytes, static_cast<qsizetype>(size)));
  if (kind) check(*kind == u"windows" || *kind == u"linux" || *kind == u"android" || *kind == u"apple");

  for (const QString& piece : parseCustomExtensions(name)) {
    check(!piece.isEmpty() && piece.size() <= 16 && piece == piece.toLower());
  }
  return 0;
}
