// A full message archive (3,000 kept deletions of mixed content, 3,000 edit chains of three
// versions) read the way the worker reads it and saved the way the account saves it, against
// the JSON floor of the same file in the same run: nlohmann parsing and writing the text
// alone. "Ratios" reports load/parse and save/dump, and the part of a save the calling (UI)
// thread does against encoding and writing the same file there (what a save once cost it).
//
// "EditFlood": one message edited 10,000 times, a change a millisecond on the archive's clock,
// so that its timers save as they fall due. Reported: the longest the UI thread spent on one
// edit with whatever save fell due with it, against one frame (8.3 ms) and against encoding
// and writing the file on that thread; the file's size against the same message edited 20
// times, and against what 10,000 kept versions would have made.
#include "app/core/async/clock.h"
#include "app/core/private_files.h"
#include "app/state/history/message_archive.h"
#include "support/await_task.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace {

using norvel::MessageArchive;
using td_api::Json;

Json formatted(const std::string& text, int entities) {
  Json list = Json::array();
  for (int i = 0; i < entities; ++i) {
    const char* kinds[] = {"textEntityTypeBold", "textEntityTypeUrl", "textEntityTypeItalic"};
    list.push_back({{"@type", "textEntity"}, {"offset", i * 4}, {"length", 3}, {"type", {{"@type", kinds[i % 3]}}}});
  }
  return {{"@type", "formattedText"}, {"text", text}, {"entities", list}};
}

Json file(int id, int size) {
  return {{"@type", "file"},
          {"id", id},
          {"size", size},
          {"expected_size", size},
          {"local",
           {{"@type", "localFile"},
            {"path", ""},
            {"can_be_downloaded", true},
            {"can_be_deleted", false},
            {"is_downloading_active", false},
            {"is_downloading_completed", false},
            {"download_offset", 0},
            {"downloaded_prefix_size", 0},
            {"downloaded_size", 0}}},
          {"remote",
           {{"@type", "remoteFile"},
            {"id", "AgACAgIAAxkBAAIBZ2V" + std::to_string(id * 7919) + "QAAkrGMRs5uRlIGdQAAQADAgADeQADMwQ"},
            {"unique_id", "AQADrMYxGzm5GUh" + std::to_string(id)},
            {"is_uploading_active", false},
            {"is_uploading_completed", true},
            {"uploaded_size", size}}}};
}

Json content(int i, int version) {
  const std::string text = "Salom! Uchrashuv soat 18:00 da, manzil: https://example.org/map?id=" + std::to_string(i) +
                           " Привет, версия " + std::to_string(version);
  switch (i % 4) {
    case 0:
    case 1:
      return {{"@type", "messageText"},
              {"text", formatted(text, i % 3 + 1)},
              {"link_preview", nullptr},
              {"link_preview_options", nullptr}};
    case 2: {
      Json sizes = Json::array();
      for (int k = 0; k < 3; ++k) {
        sizes.push_back({{"@type", "photoSize"},
                         {"type", std::string(1, "smx"[k])},
                         {"photo", file(i * 10 + k, 20000 * (k + 1))},
                         {"width", 320 * (k + 1)},
                         {"height", 240 * (k + 1)},
                         {"progressive_sizes", Json::array()}});
      }
      return {{"@type", "messagePhoto"},
              {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", sizes}}},
              {"video", nullptr},
              {"caption", formatted(text, 1)},
              {"show_caption_above_media", false},
              {"has_spoiler", false},
              {"is_secret", false}};
    }
    default:
      return {{"@type", "messageDocument"},
              {"document",
               {{"@type", "document"},
                {"file_name", "report-" + std::to_string(i) + ".pdf"},
                {"mime_type", "application/pdf"},
                {"minithumbnail", nullptr},
                {"thumbnail", nullptr},
                {"document", file(i * 10 + 5, 1 << 20)}}},
              {"caption", formatted(text, 2)}};
  }
}

Json message(int i, int version) {
  return {{"@type", "message"},
          {"id", static_cast<std::int64_t>(i) << 20},
          {"sender_id", {{"@type", "messageSenderUser"}, {"user_id", 1000 + i % 50}}},
          {"chat_id", -1000000000000LL - i % 40},
          {"is_outgoing", false},
          {"can_be_saved", true},
          {"date", 1'700'000'000 + i},
          {"edit_date", version > 0 ? 1'700'000'500 + i : 0},
          {"interaction_info", nullptr},
          {"unread_reactions", Json::array()},
          {"reply_to", nullptr},
          {"media_album_id", "0"},
          {"effect_id", "0"},
          {"content", content(i, version)},
          {"reply_markup", nullptr}};
}

// A full archive in memory and its file on disk.
struct Fixture {
  QTemporaryDir folder;
  QString path;
  norvel::ManualClock clock;
  std::unique_ptr<MessageArchive> archive;
  QByteArray text;

  Fixture() {
    path = folder.filePath("velq_archive.json");
    archive = std::make_unique<MessageArchive>(path, clock);
    for (int i = 1; i <= 3000; ++i) {
      auto kept =
          std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::toTdObject(message(i, 0)));
      archive->remember(kept);
      archive->onDeleted(norvel::ChatId(kept->chatId), {norvel::MessageId(kept->id)});
      // A separate message edited three times.
      auto edited = std::dynamic_pointer_cast<const td_api::Message>(
          td_api::ConvertExtensions::toTdObject(message(i + 10000, 0)));
      archive->remember(edited);
      for (int v = 1; v <= 3; ++v) {
        auto next = std::dynamic_pointer_cast<const td_api::MessageContent>(
            td_api::ConvertExtensions::toTdObject(content(i + 10000, v)));
        archive->onContentChanged(norvel::ChatId(edited->chatId), norvel::MessageId(edited->id), next);
      }
    }
    norvel::test::awaitTask(archive->save());
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    text = f.readAll();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double millis(const std::function<void()>& work, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void load(Fixture& f) {
  auto tables = MessageArchive::_read(f.path);
  benchmark::DoNotOptimize(tables.deleted.size());
}
void save(Fixture& f) { norvel::test::awaitTask(f.archive->save()); }
void parse(Fixture& f) {
  Json json = Json::parse(f.text.constData(), f.text.constData() + f.text.size());
  benchmark::DoNotOptimize(json.size());
}

void BM_Load(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) load(f);
  state.counters["file_MB"] = static_cast<double>(f.text.size()) / 1e6;
}
void BM_Save(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) save(f);
}

// Interleaved in one run: the archive's load and save against parsing and writing the same
// JSON with nothing else.
void BM_Ratios(benchmark::State& state) {
  Fixture& f = fixture();
  const Json parsed = Json::parse(f.text.constData(), f.text.constData() + f.text.size());
  double loadMs = 0, saveMs = 0, parseMs = 0, dumpMs = 0;
  for (auto _ : state) {
    parseMs = millis([&] { parse(f); }, 5);
    loadMs = millis([&] { load(f); }, 5);
    dumpMs = millis([&] { benchmark::DoNotOptimize(parsed.dump().size()); }, 5);
    saveMs = millis([&] { save(f); }, 5);
  }
  state.counters["load_ms"] = loadMs;
  state.counters["save_ms"] = saveMs;
  state.counters["parse_ms"] = parseMs;
  state.counters["dump_ms"] = dumpMs;
  state.counters["load_vs_parse"] = loadMs / parseMs;
  state.counters["save_vs_dump"] = saveMs / dumpMs;
  state.counters["deleted"] = f.archive->deletedCount();
  state.counters["edited"] = f.archive->editedCount();

  // The UI thread's part of a save (the snapshot and its hand-over) against encoding and
  // writing the whole file on that thread.
  double uiMs = 1e9;
  double inlineMs = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    auto pending = f.archive->save();
    uiMs = std::min(uiMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    norvel::test::awaitTask(std::move(pending));
    inlineMs = std::min(inlineMs, millis([&] { norvel::writeFileAtomically(f.path, f.archive->_encode()); }, 1));
  }
  state.counters["save_ui_ms"] = uiMs;
  state.counters["save_inline_ms"] = inlineMs;
  state.counters["save_ui_vs_inline"] = uiMs / inlineMs;
}

std::int64_t fileSize(const QString& path) {
  QFile file(path);
  return file.exists() ? file.size() : 0;
}

// The file after one message was edited `edits` times, and the longest edit (with the saves
// that fell due in it) on the calling thread.
struct Flood {
  std::int64_t bytes = 0;
  double longestMs = 0;
  std::int64_t versionBytes = 0;  // one kept version in the file
};

Flood flood(int edits) {
  QTemporaryDir folder;
  const QString path = folder.filePath("velq_archive.json");
  norvel::ManualClock clock;
  MessageArchive archive(path, clock);
  auto kept = std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::toTdObject(message(1, 0)));
  archive.remember(kept);
  Flood result;
  for (int v = 1; v <= edits; ++v) {
    auto next =
        std::dynamic_pointer_cast<const td_api::MessageContent>(td_api::ConvertExtensions::toTdObject(content(1, v)));
    const auto start = std::chrono::steady_clock::now();
    archive.onContentChanged(norvel::ChatId(kept->chatId), norvel::MessageId(kept->id), next);
    clock.advance(std::chrono::milliseconds(1));  // fires the saves that fall due
    result.longestMs = std::max(
        result.longestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  norvel::test::awaitTask(archive.save());
  result.bytes = fileSize(path);
  const auto one =
      std::dynamic_pointer_cast<const td_api::MessageContent>(td_api::ConvertExtensions::toTdObject(content(1, 1)));
  result.versionBytes = static_cast<std::int64_t>(one->toJson().dump().size()) + 16;
  return result;
}

void BM_EditFlood(benchmark::State& state) {
  Fixture& f = fixture();
  double inlineMs = 0;
  Flood many;
  Flood few;
  for (auto _ : state) {
    many = flood(10'000);
    few = flood(20);
    inlineMs = millis([&] { norvel::writeFileAtomically(f.path, f.archive->_encode()); }, 3);
  }
  state.counters["longest_edit_ms"] = many.longestMs;
  state.counters["longest_vs_frame"] = many.longestMs / 8.3;
  state.counters["full_save_inline_ms"] = inlineMs;
  state.counters["longest_vs_inline_save"] = many.longestMs / inlineMs;
  state.counters["file_bytes"] = static_cast<double>(many.bytes);
  state.counters["bytes_vs_20_edits"] = static_cast<double>(many.bytes) / static_cast<double>(few.bytes);
  state.counters["bytes_vs_unbounded"] =
      static_cast<double>(many.bytes) / static_cast<double>(many.versionBytes * 10'000);
}

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EditFlood)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
