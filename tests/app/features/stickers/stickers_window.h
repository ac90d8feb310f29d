#pragma once

#include "app/features/home/home_list_window.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/system_handoff.h"
#include "td_stand_in/td_json_builders.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

// TDLib's sticker objects as the stand-in sends them.
inline Json stickerJson(std::int64_t id, std::int32_t fileId, const std::string& format = "stickerFormatWebp",
                        const std::string& emoji = "🙂", bool downloaded = false, const std::string& path = {}) {
  // Remote and unique ids derive from the file id, so file 7 becomes "r7" and "u7" and two files
  // with different ids never share either.
  si::FileSpec file{
      .id = fileId, .size = 2048, .remoteId = "r" + std::to_string(fileId), .uniqueId = "u" + std::to_string(fileId)};
  // The path counts only for a downloaded file; its downloaded size equals the full 2048 bytes, so
  // size and completion flag agree.
  if (downloaded) {
    file.localPath = path;
    file.downloadedSize = 2048;
    file.downloadCompleted = true;
  }
  Json thumbnail = nullptr;
  // A WebP sticker goes out with a null thumbnail. Other formats get a WebP one whose file id is
  // shifted by 100000: sticker file 2001 has thumbnail file 102001. The two ranges stay apart
  // while sticker file ids are below 100000.
  if (format != "stickerFormatWebp") {
    thumbnail = {{"@type", "thumbnail"},
                 {"format", {{"@type", "thumbnailFormatWebp"}}},
                 {"width", 128},
                 {"height", 128},
                 {"file", si::file({.id = fileId + 100000, .size = 512})}};
  }
  // The 64-bit ids travel as strings, as TDLib's JSON interface writes int64 values.
  return {{"@type", "sticker"},
          {"id", std::to_string(id)},
          {"set_id", "1"},
          {"width", 512},
          {"height", 512},
          {"emoji", emoji},
          {"format", {{"@type", format}}},
          {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
          {"thumbnail", thumbnail},
          {"sticker", si::file(file)}};
}

struct SetSpec {
  std::int64_t id = 0;
  std::string title = "Cats";
  std::string name = "Cats";
  bool installed = false;
  bool archived = false;
  bool viewed = true;
  int stickers = 3;  // the set's stickers (sheet) or its size (info)
  std::string format = "stickerFormatWebp";
  bool covers = true;  // a set info with its first sticker as cover
};

inline Json stickerSetJson(const SetSpec& s) {
  Json stickers = Json::array();
  for (int i = 0; i < s.stickers; ++i) {
    // Sticker and file ids are numbered from the set id: set 2 with three stickers holds 2000,
    // 2001 and 2002. Sets don't overlap as long as none has more than 1000 stickers.
    stickers.push_back(stickerJson(s.id * 1000 + i, static_cast<std::int32_t>(s.id * 1000 + i), s.format));
  }
  return {{"@type", "stickerSet"},
          {"id", std::to_string(s.id)},
          {"title", s.title},
          {"name", s.name},
          {"thumbnail", nullptr},
          {"thumbnail_outline", nullptr},
          {"is_owned", false},
          {"is_installed", s.installed},
          {"is_archived", s.archived},
          {"is_official", false},
          {"sticker_type", {{"@type", "stickerTypeRegular"}}},
          {"needs_repainting", false},
          {"is_allowed_as_chat_emoji_status", false},
          {"is_viewed", s.viewed},
          {"stickers", stickers},
          {"emojis", Json::array()}};
}

inline Json setInfoJson(const SetSpec& s) {
  Json covers = Json::array();
  // The cover repeats the id and file id of the full set's first sticker, so set 2 shows 2000 in
  // both shapes.
  if (s.covers) covers.push_back(stickerJson(s.id * 1000, static_cast<std::int32_t>(s.id * 1000), s.format));
  return {{"@type", "stickerSetInfo"},
          {"id", std::to_string(s.id)},
          {"title", s.title},
          {"name", s.name},
          {"thumbnail", nullptr},
          {"thumbnail_outline", nullptr},
          {"is_owned", false},
          {"is_installed", s.installed},
          {"is_archived", s.archived},
          {"is_official", false},
          {"sticker_type", {{"@type", "stickerTypeRegular"}}},
          {"needs_repainting", false},
          {"is_allowed_as_chat_emoji_status", false},
          {"is_viewed", s.viewed},
          {"size", s.stickers},
          {"covers", covers}};
}

inline Json setsJson(const std::vector<SetSpec>& sets) {
  Json list = Json::array();
  for (const SetSpec& s : sets) list.push_back(setInfoJson(s));
  return {{"@type", "stickerSets"}, {"total_count", list.size()}, {"sets", list}};
}

inline Json trendingJson(const std::vector<SetSpec>& sets) {
  // The trending answer has the same fields plus the premium flag, so the plain list is built
  // first and its type overwritten.
  Json list = setsJson(sets);
  list["@type"] = "trendingStickerSets";
  list["is_premium"] = false;
  return list;
}

// What the share service was handed.
struct ShareRecorder final : ShareService {
  // Texts and file paths land in this one list, in the order of the calls.
  QStringList texts;
  void shareText(QWidget*, const QString& text) override { texts.append(text); }
  void shareFile(QWidget*, const QString& path) override { texts.append(path); }
};

// The home fixture's signed-in account in a window with a root navigator and a snack-bar host;
// the sticker screens open over `page`.
struct StickersWindow : HomeListWindow {
  SnackBarHost* snacks = nullptr;
  QWidget* page = nullptr;
  ShareRecorder shares;

  explicit StickersWindow(QSize size = {480, 800}, std::function<void()> script = {})
      : HomeListWindow({}, std::move(script)) {
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    // The services keep a plain pointer to the member, so the recorder is there only as long as
    // this fixture is.
    scope->services().handoff.share = &shares;
    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    show(page, size);
  }
  si::TdStandIn& standIn() { return td.standIn(); }
  QString toast() const { return snacks->currentText(); }
  QWidget* top() const { return navigator->top(); }
  std::vector<Json> sent(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& r : td.standIn().requests(0, type)) out.push_back(r.request);
    return out;
  }
};

}  // namespace norvel::testing
