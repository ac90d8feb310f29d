// The world's media beside its messages: a document someone sends, as the server hands it to
// TDLib (a remote file, not on disk until it is downloaded).

#include "world/world_state.h"

#include "td_stand_in/td_json_builders.h"

#include <QFile>
#include <QMimeDatabase>
#include <QString>

namespace norvel::world {

namespace si = stand_in;

Json World::State::arrivingDocument(const std::string& fileName, std::int64_t size) {
  const std::int32_t id = nextFileId++;
  Json f = si::file({.id = id,
                     .size = size,
                     .remoteId = "world-" + std::to_string(id),
                     .uniqueId = "world-unique-" + std::to_string(id)});
  f["remote"]["is_uploading_completed"] = true;
  f["remote"]["uploaded_size"] = size;
  fileIndex[id] = f;
  fileKinds[id] = "document";
  // The type TDLib's content type detection gives the sender's file by its name.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(fileName), QMimeDatabase::MatchExtension);
  const std::string mime = type.isDefault() ? "application/octet-stream" : type.name().toStdString();
  return Json{{"@type", "messageDocument"},
              {"document",
               {{"@type", "document"},
                {"file_name", fileName},
                {"mime_type", mime},
                {"minithumbnail", nullptr},
                {"thumbnail", nullptr},
                {"document", f}}},
              {"caption", si::formattedText("")}};
}

std::optional<Json> pictureRefusal(const Json& content) {
  if (content.value("@type", std::string()) != "messagePhoto") return std::nullopt;
  const Json& sizes = content["photo"].value("sizes", Json::array());
  if (sizes.empty()) return std::nullopt;
  const std::string path = sizes.back()["photo"]["local"].value("path", std::string());
  QFile file(QString::fromStdString(path));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray head = file.read(12);
  // The picture formats the server makes photos of: JPEG, PNG, GIF, WebP, BMP.
  const bool picture = head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG") || head.startsWith("GIF8") ||
                       (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") || head.startsWith("BM");
  if (picture) return std::nullopt;
  return si::error(400, "IMAGE_PROCESS_FAILED");
}

void unsentFiles(const Json& content, std::vector<Json>& uploads) {
  if (content.is_object()) {
    if (content.value("@type", std::string()) == "file") {
      const Json& remote = content.value("remote", Json::object());
      if (!content["local"].value("path", std::string()).empty() && !remote.value("is_uploading_completed", false)) {
        Json again = content;
        again["remote"]["is_uploading_active"] = true;
        again["remote"]["uploaded_size"] = 0;
        uploads.push_back(std::move(again));
      }
      return;
    }
    for (const auto& [key, value] : content.items()) {
      if (value.is_structured()) unsentFiles(value, uploads);
    }
  } else if (content.is_array()) {
    for (const auto& value : content) unsentFiles(value, uploads);
  }
}

}  // namespace norvel::world
