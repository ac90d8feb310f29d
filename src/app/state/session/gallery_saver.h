#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

namespace norvel {

class TelegramAccount;

// How a save into the picture and video gallery ended.
enum class SaveResult { Saved, Denied, Failed };

// A failure of the gallery saver; `kind` tells an access denial ("access_denied") from the rest.
class GallerySaverError : public std::runtime_error {
 public:
  static constexpr const char* kAccessDenied = "access_denied";
  explicit GallerySaverError(std::string kind) : std::runtime_error(kind), kind_(std::move(kind)) {}
  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

// The system's gallery: whether the program may write it, asking for that, and storing a local
// picture or video in a named album. The window's saver is the host's service; tests give
// their own. Every call may throw GallerySaverError.
class GallerySaver {
 public:
  virtual ~GallerySaver() = default;
  virtual bool hasAccess() = 0;
  virtual bool requestAccess() = 0;
  // Stores a copy of the file at `path` in `album`; returns where the copy went.
  virtual QString save(const QString& path, const QString& album, bool asVideo) = 0;
};

// The album every saved file goes into.
inline constexpr const char* kGalleryAlbum = "NORVEL";

// Saves a network file into the gallery, as a video or a picture: asks for access when it is
// missing (still missing: denied), downloads the file at priority 32 when it is not complete
// (through its remote id anew when the download gives nothing), and stores it in the album.
// A saver's error is logged and gives denied for an access denial, else failed; no path
// gives failed. Other failures pass to the caller.
QCoro::Task<SaveResult> saveToGallery(std::shared_ptr<TelegramAccount> account,
                                      std::shared_ptr<const td_api::File> file, bool asVideo,
                                      std::shared_ptr<GallerySaver> saver);

// Whether the gallery may be written: the saver's answer, else the answer of asking. A saver's
// error is logged and gives false.
bool ensureGalleryAccess(GallerySaver& saver);

}  // namespace norvel
