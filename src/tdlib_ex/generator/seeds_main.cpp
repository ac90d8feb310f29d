// norvel_td_seeds --out DIR --stamp FILE SCHEMA.tl...
// Writes the object decoder's fuzz seeds for the schema into DIR (one file per object class,
// seed_writer.h) and removes the seeds of classes the schema no longer has. A file whose
// content is unchanged is not touched.
#include "tdlib_ex/generator/schema_parser.h"
#include "tdlib_ex/generator/seed_writer.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Binary mode keeps the bytes as they are, so the comparison in writeIfChanged is exact. An empty
// file counts as read and gives an empty text.
bool readFile(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool writeIfChanged(const std::filesystem::path& path, const std::string& text) {
  std::string old;
  if (readFile(path, old) && old == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing first makes a failed write of buffered data show up in the result.
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  std::filesystem::path stamp;
  std::vector<norvel::tdgen::SchemaSource> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, falls through to the schema branch and is opened as
    // a file.
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--stamp" && i + 1 < argc) {
      stamp = argv[++i];
    } else {
      norvel::tdgen::SchemaSource source{arg, {}};
      if (!readFile(arg, source.text)) {
        std::cerr << arg << ": cannot be read\n";
        return 1;
      }
      sources.push_back(std::move(source));
    }
  }
  if (out.empty() || sources.empty()) {
    std::cerr << "usage: norvel_td_seeds --out DIR [--stamp FILE] SCHEMA.tl... (at least one schema file)\n";
    return 2;
  }
  norvel::tdgen::Schema schema;
  std::vector<std::string> errors;
  if (!norvel::tdgen::parseSchema(sources, schema, errors)) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    return 1;
  }
  const auto seeds = norvel::tdgen::writeSeeds(schema);
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  // Every .json file in the directory that is not a current seed is deleted, so it should hold no
  // other JSON. If the directory cannot be opened the loop does nothing, and the fault shows when
  // the first seed is written.
  for (const auto& entry : std::filesystem::directory_iterator(out, ec)) {
    if (entry.path().extension() == ".json" && !seeds.contains(entry.path().filename().string())) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
  for (const auto& [name, text] : seeds) {
    if (!writeIfChanged(out / name, text)) {
      std::cerr << (out / name).string() << ": cannot be written\n";
      return 1;
    }
  }
  // Reached only after every seed is in place. The stamp is rewritten even when no seed changed,
  // so its time records the last full run.
  if (!stamp.empty()) {
    std::ofstream touch(stamp, std::ios::trunc);
    touch << seeds.size() << " seeds\n";
  }
  return 0;
}
