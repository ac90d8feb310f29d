// Turns the Unicode emoji list (emoji-test.txt) into the picker's table, at build time.
//
//   norvel_emoji_table --max-version 15.0 --out <table.txt> <emoji-test.txt>
//
// Keeps the fully-qualified entries of every group but "Component", only those of an emoji
// version the installed colour font draws, and folds the skin-tone variants under their base:
// "waving hand: medium skin tone" goes under "waving hand", "man: dark skin tone, red hair" under
// "man: red hair". Only variants with one tone throughout are offered in the picker; mixed ones
// ("handshake: light skin tone, dark skin tone") are dropped with their base still listed.
//
// The table is UTF-8 text, one record a line:
//   V<TAB>version                         the newest emoji version kept
//   G<TAB>group name                      starts a group; the entries below belong to it
//   E<TAB>emoji<TAB>name[<TAB>tone]x5     a cell, with its five tone variants when it has them
// The output is rewritten only when its content changed, so an unchanged list rebuilds nothing.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string emoji;
  std::string name;
  std::array<std::string, 5> tones;  // light .. dark; empty while unknown
};

struct Group {
  std::string name;
  std::vector<Entry> entries;
};

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// "15.0" -> 1500, "0.6" -> 6; -1 for anything else.
int versionOf(const std::string& text) {
  const auto dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) return -1;
  try {
    return std::stoi(text.substr(0, dot)) * 100 + std::stoi(text.substr(dot + 1));
  } catch (...) {
    return -1;
  }
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(", ", start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return parts;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "norvel_emoji_table: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, maxVersionText;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--max-version" && i + 1 < argc) {
      maxVersionText = argv[++i];
    } else {
      input = arg;
    }
  }
  const int maxVersion = versionOf(maxVersionText);
  if (input.empty() || output.empty() || maxVersion < 0) {
    return fail("usage: norvel_emoji_table --max-version X.Y --out <table> <emoji-test.txt>");
  }
  std::ifstream in(input);
  if (!in) return fail("cannot read " + input);

  std::vector<Group> groups;
  std::map<std::string, std::pair<std::size_t, std::size_t>> byName;  // name -> (group, entry)
  bool skipGroup = false;
  int newest = 0;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.rfind("# group:", 0) == 0) {
      const std::string name = trim(line.substr(8));
      skipGroup = name == "Component";
      if (!skipGroup) groups.push_back(Group{name, {}});
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const auto semicolon = line.find(';');
    const auto hash = line.find('#', semicolon == std::string::npos ? 0 : semicolon);
    if (semicolon == std::string::npos || hash == std::string::npos) {
      return fail("line " + std::to_string(lineNumber) + " is not an entry");
    }
    if (trim(line.substr(semicolon + 1, hash - semicolon - 1)) != "fully-qualified" || skipGroup) continue;
    if (groups.empty()) return fail("an entry before the first group");

    std::string emoji;
    int tone = -1;
    bool mixed = false;
    std::istringstream points(line.substr(0, semicolon));
    std::string hex;
    while (points >> hex) {
      const auto cp = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
      if (cp >= 0x1F3FB && cp <= 0x1F3FF) {
        const int t = int(cp - 0x1F3FB);
        if (tone >= 0 && tone != t) mixed = true;
        tone = t;
      }
      appendUtf8(emoji, cp);
    }
    // The comment is "<emoji> E<version> <name>".
    const std::string comment = trim(line.substr(hash + 1));
    const auto versionAt = comment.find(" E");
    const auto nameAt = versionAt == std::string::npos ? std::string::npos : comment.find(' ', versionAt + 2);
    if (nameAt == std::string::npos) return fail("line " + std::to_string(lineNumber) + " has no version or name");
    const int version = versionOf(comment.substr(versionAt + 2, nameAt - versionAt - 2));
    if (version < 0) return fail("line " + std::to_string(lineNumber) + " has a bad version");
    if (version > maxVersion) continue;
    const std::string name = trim(comment.substr(nameAt + 1));

    if (tone < 0) {
      Group& group = groups.back();
      byName[name] = {groups.size() - 1, group.entries.size()};
      group.entries.push_back(Entry{emoji, name, {}});
      if (version > newest) newest = version;
      continue;
    }
    // A variant: its base is the name without the tone words.
    const auto colon = name.find(": ");
    if (colon == std::string::npos) return fail("a skin-tone entry without a colon: " + name);
    const std::string prefix = name.substr(0, colon);
    std::string rest;
    for (const std::string& part : splitList(name.substr(colon + 2))) {
      if (endsWith(part, "skin tone")) continue;
      rest += rest.empty() ? part : ", " + part;
    }
    auto base = byName.find(rest.empty() ? prefix : prefix + ": " + rest);
    if (base == byName.end()) base = byName.find(prefix);
    if (base == byName.end()) return fail("a skin-tone entry without its base: " + name);
    if (mixed) continue;
    if (version > newest) newest = version;
    Entry& entry = groups[base->second.first].entries[base->second.second];
    // The first of several uniform variants of one base wins (the list puts the plain one first).
    if (entry.tones[std::size_t(tone)].empty()) entry.tones[std::size_t(tone)] = emoji;
  }

  std::string table;
  table += "V\t" + std::to_string(newest / 100) + "." + std::to_string(newest % 100) + "\n";
  std::size_t cells = 0;
  for (const Group& group : groups) {
    if (group.entries.empty()) continue;
    table += "G\t" + group.name + "\n";
    for (const Entry& entry : group.entries) {
      ++cells;
      table += "E\t" + entry.emoji + "\t" + entry.name;
      bool complete = true;
      bool any = false;
      for (const std::string& t : entry.tones) {
        complete = complete && !t.empty();
        any = any || !t.empty();
      }
      if (any && !complete) return fail("an incomplete set of skin tones for " + entry.name);
      if (complete) {
        for (const std::string& t : entry.tones) table += "\t" + t;
      }
      table += "\n";
    }
  }
  if (cells == 0) return fail("no emoji in " + input);

  std::ifstream old(output, std::ios::binary);
  if (old) {
    std::stringstream current;
    current << old.rdbuf();
    if (current.str() == table) return 0;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << table;
  return out ? 0 : fail("cannot write " + output);
}
