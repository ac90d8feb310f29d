// norvel_td_generator --out DIR --stamp FILE SCHEMA.tl...
// Reads the schema files, checks them and writes the C++ object model below DIR. A file
// whose content is unchanged is not touched, so an unchanged schema rebuilds nothing.
#include "tdlib_ex/generator/cpp_writer.h"
#include "tdlib_ex/generator/schema_parser.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Reads the raw bytes without newline translation, so the comparison in writeIfChanged sees
// exactly what is on disk. An empty file succeeds with an empty text; when the file can't be
// opened, `text` is left as it was.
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
  std::filesystem::create_directories(path.parent_path());
  // The temporary file lies beside the target, so the rename stays within one directory and a
  // failed write leaves the old content in place.
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    // The inner scope closes the stream before the rename; some platforms refuse to rename a file
    // that is still open.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

// Exits with 0 on success, 1 when reading, parsing or writing fails, and 2 when no output folder
// is given.
int main(int argc, char** argv) {
  std::filesystem::path out;
  std::filesystem::path stamp;
  std::vector<norvel::tdgen::SchemaSource> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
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
  if (out.empty()) {
    std::cerr << "usage: norvel_td_generator --out DIR [--stamp FILE] SCHEMA.tl...\n";
    return 2;
  }
  norvel::tdgen::Schema schema;
  std::vector<std::string> errors;
  if (!norvel::tdgen::parseSchema(sources, schema, errors)) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    std::cerr << errors.size() << " schema error(s); nothing generated\n";
    return 1;
  }
  for (const auto& [name, text] : norvel::tdgen::writeCpp(schema)) {
    if (!writeIfChanged(out / name, text)) {
      std::cerr << (out / name).string() << ": cannot be written\n";
      return 1;
    }
  }
  // Written last and on each successful run, even when no output changed, so its time shows that
  // the run finished.
  if (!stamp.empty()) {
    std::ofstream touch(stamp, std::ios::trunc);
    touch << schema.definitions.size() << " classes\n";
  }
  return 0;
}
