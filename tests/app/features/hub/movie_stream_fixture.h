#pragma once

// What the movie player's tests and benchmark play: a short VP8 WebM clip made with GStreamer's
// test source, posted as the video of a channel post that the stand-in resolves from its public
// link, with the file complete on disk so that the loopback stream server serves it at once.

#include "app/core/api/movie_models.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace norvel::testing {

// A clip of `seconds` at 320x180 into `path`; false when GStreamer cannot make it.
inline bool makeMovieClip(const QString& path, int seconds) {
  const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
  if (gst.isEmpty()) return false;
  QProcess make;
  make.start(gst,
             {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=%1").arg(seconds * 25),
              QStringLiteral("pattern=ball"), QStringLiteral("!"),
              QStringLiteral("video/x-raw,width=320,height=180,framerate=25/1"), QStringLiteral("!"),
              QStringLiteral("vp8enc"), QStringLiteral("deadline=1"), QStringLiteral("!"), QStringLiteral("webmmux"),
              QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=%1").arg(path)});
  const bool made = make.waitForFinished(60'000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0 &&
                    QFileInfo(path).size() > 0;
  if (made) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return made;
}

// The channel's posts by message id: each a video file on disk, or (no path) a text post.
struct MovieChannel {
  std::string username = "kinoteka";
  std::int64_t chatId = -1001234567;
  struct Post {
    std::int32_t fileId = 0;
    std::string path;  // empty: a text post
  };
  std::map<std::int64_t, Post> posts;
  // Set: every link is refused with this TDLib error.
  std::string refusal;

  stand_in::Json file(const Post& post) const {
    const std::int64_t size = QFileInfo(QString::fromStdString(post.path)).size();
    return stand_in::file(
        {.id = post.fileId, .size = size, .localPath = post.path, .downloadedSize = size, .downloadCompleted = true});
  }

  stand_in::Json videoContent(const Post& post) const {
    using stand_in::Json;
    return Json{{"@type", "messageVideo"},
                {"video",
                 {{"@type", "video"},
                  {"duration", 4},
                  {"width", 320},
                  {"height", 180},
                  {"file_name", "film.webm"},
                  {"mime_type", "video/webm"},
                  {"has_stickers", false},
                  {"supports_streaming", true},
                  {"minithumbnail", nullptr},
                  {"thumbnail", nullptr},
                  {"video", file(post)}}},
                {"alternative_videos", Json::array()},
                {"storyboards", Json::array()},
                {"cover", nullptr},
                {"start_timestamp", 0},
                {"caption", stand_in::formattedText("")},
                {"show_caption_above_media", false},
                {"has_spoiler", false},
                {"is_secret", false}};
  }

  // What TDLib answers for `url`: "https://t.me/<username>/<id>" leads to its post, any other
  // link to no message.
  stand_in::Json linkInfo(const std::string& url) const {
    using stand_in::Json;
    const std::string prefix = "https://t.me/" + username + "/";
    Json message = nullptr;
    if (url.rfind(prefix, 0) == 0) {
      const auto found = posts.find(std::stoll(url.substr(prefix.size())));
      if (found != posts.end()) {
        stand_in::MessageSpec fields{.id = found->first << 20,
                                     .chatId = chatId,
                                     .senderChatId = chatId,
                                     .isChannelPost = true,
                                     .text = "a text post"};
        if (!found->second.path.empty()) fields.content = videoContent(found->second);
        message = stand_in::message(fields);
      }
    }
    return Json{{"@type", "messageLinkInfo"}, {"is_public", true},    {"chat_id", message.is_null() ? 0 : chatId},
                {"topic_id", nullptr},        {"message", message},   {"media_timestamp", 0},
                {"checklist_task_id", 0},     {"poll_option_id", ""}, {"for_album", false}};
  }

  // The stand-in keeps a copy: changes made afterwards need another install.
  void install(stand_in::TdStandIn& td) const {
    using stand_in::Json;
    auto self = std::make_shared<const MovieChannel>(*this);
    td.handle("getMessageLinkInfo", [self](int, const Json& r) -> std::optional<Json> {
      if (!self->refusal.empty()) return stand_in::error(400, self->refusal);
      return self->linkInfo(r.value("url", ""));
    });
    const auto fileOf = [self](const Json& r) -> std::optional<Json> {
      const std::int64_t id = r.value("file_id", std::int64_t{0});
      for (const auto& [messageId, post] : self->posts) {
        if (post.fileId == id && !post.path.empty()) return self->file(post);
      }
      return stand_in::error(404, "Not Found");
    };
    td.handle("getFile", [fileOf](int, const Json& r) { return fileOf(r); });
    td.handle("downloadFile", [fileOf](int, const Json& r) { return fileOf(r); });
    td.handle("getFileDownloadedPrefixSize", [self](int, const Json& r) -> std::optional<Json> {
      const std::int64_t id = r.value("file_id", std::int64_t{0});
      const std::int64_t offset = r.value("offset", std::int64_t{0});
      for (const auto& [messageId, post] : self->posts) {
        if (post.fileId != id) continue;
        const std::int64_t size = QFileInfo(QString::fromStdString(post.path)).size();
        return Json{{"@type", "fileDownloadedPrefixSize"}, {"size", std::max<std::int64_t>(0, size - offset)}};
      }
      return stand_in::error(404, "Not Found");
    });
    td.handle("cancelDownloadFile", [](int, const Json&) -> std::optional<Json> { return Json{{"@type", "ok"}}; });
  }
};

// A title of `count` videos of the channel's posts 1, 2, ...: a series when count > 1.
inline MovieTitle movieTitleOf(const MovieChannel& channel, int count,
                               const QString& name = QStringLiteral("Kechki shahar")) {
  MovieTitle title;
  title.id = QStringLiteral("t1");
  title.isSeries = count > 1;
  title.title = name;
  for (int i = 1; i <= count; ++i) {
    MovieVideo v;
    v.id = QStringLiteral("v%1").arg(i);
    v.season = count > 1 ? 1 + (i - 1) / 2 : 0;
    v.episode = count > 1 ? 1 + (i - 1) % 2 : 0;
    v.durationSeconds = 120;
    v.channel = QString::fromStdString(channel.username);
    v.messageId = i;
    title.videos.push_back(v);
  }
  return title;
}

}  // namespace norvel::testing
