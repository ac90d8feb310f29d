#pragma once

// Where a process's resident memory is, read from /proc/self/smaps: every mapping's resident
// size put under a kind (the heap, threads' stacks, X shared-memory images, the GL stack, ICU's
// data, fontconfig's caches, font files, the program's emoji-free font copies, other libraries),
// and the libraries and files by name. A thread's stack is the anonymous mapping that holds its
// stack pointer as /proc/self/task/<id>/syscall gives it while the thread waits in a system call
// (a running thread's is counted as heap, a few pages).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvel::bench {

struct ResidentMap {
  std::map<std::string, double> byKind;   // MB
  std::map<std::string, double> byFile;   // MB, file-backed mappings by file name
  std::map<std::string, double> stacks;   // MB, by thread name
  double totalMb = 0;
  // Of totalMb, the pages that are the process's own (its heap, its stacks, the libraries' data
  // it wrote); the rest are pages of files and of shared memory: code, fonts, read-only data
  // (clean pages the system shares with its file cache and takes back under memory pressure, so
  // that they come and go) and the X images.
  double anonymousMb = 0;
};

namespace resident_map_detail {

struct Stack {
  std::uint64_t pointer;
  std::string thread;
};

// The stack pointer of every thread waiting in a system call, with its name.
inline std::vector<Stack> waitingStacks() {
  std::vector<Stack> out;
  const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& task : tasks) {
    QFile syscall(QStringLiteral("/proc/self/task/%1/syscall").arg(task));
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (!syscall.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) continue;
    // "number arg1 … arg6 stack-pointer program-counter", or "running", or "-1 sp pc".
    const QList<QByteArray> fields = syscall.readAll().trimmed().split(' ');
    if (fields.size() < 3) continue;
    bool ok = false;
    const std::uint64_t pointer = fields[fields.size() - 2].toULongLong(&ok, 16);
    if (ok) out.push_back({pointer, comm.readAll().trimmed().toStdString()});
  }
  return out;
}

inline bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

inline std::string fileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A thread name without the number some pools put after it ("llvmpipe-3" → "llvmpipe").
inline std::string threadGroup(std::string name) {
  while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '-')) name.pop_back();
  return name.empty() ? "(unnamed)" : name;
}

// The kind of a mapping of `path` (empty for an anonymous one) whose file is `program`.
inline std::string kindOf(const std::string& path, const std::string& program) {
  if (path.empty() || path == "[heap]") return "heap (malloc)";
  if (path == "[stack]") return "thread stacks";
  if (path.starts_with("[")) return "kernel ([vdso], [vvar])";
  if (path.starts_with("/SYSV") || contains(path, "/dev/shm/") || contains(path, "memfd:")) {
    return "shared memory (X images)";
  }
  const std::string name = fileName(path);
  if (path == program) return "this binary (program, world, harness)";
  if (name.starts_with("libnorvel_td_stand_in")) return "the stand-in of TDLib";
  if (name.starts_with("libLLVM") || name.starts_with("libz3") || contains(name, "_dri.so") ||
      name.starts_with("libGL") || name.starts_with("libEGL") || name.starts_with("libglapi") ||
      name.starts_with("libgbm") || name.starts_with("libdrm") || name.starts_with("libvulkan") ||
      name.starts_with("libOpenGL") || name.starts_with("libxcb-glx") || name.starts_with("libsensors")) {
    return "GL stack (mesa, LLVM)";
  }
  if (name.starts_with("libicudata")) return "ICU data";
  if (contains(path, "fontconfig") && contains(name, ".cache-")) return "fontconfig caches";
  if (contains(path, "velq/fonts/")) return "emoji-free font copies (files)";
  if (path.starts_with("/usr/share/fonts/") || name.ends_with(".ttf") || name.ends_with(".otf") ||
      name.ends_with(".ttc")) {
    return "font files";
  }
  if (contains(name, ".so")) return contains(path, "/plugins/") ? "Qt plugins" : "other libraries";
  return "other files";
}

}  // namespace resident_map_detail

// The resident memory of this process now, by kind and by file.
inline ResidentMap residentMap() {
  using namespace resident_map_detail;
  ResidentMap map;
  std::FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (smaps == nullptr) return map;
  const std::string program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
  const std::vector<Stack> stacks = waitingStacks();
  std::string kind;
  std::string file;
  std::string thread;
  char line[4096];
  while (std::fgets(line, sizeof line, smaps) != nullptr) {
    unsigned long long from = 0;
    unsigned long long to = 0;
    int pathAt = 0;
    char perms[8] = {};
    if (std::sscanf(line, "%llx-%llx %7s %*s %*s %*s %n", &from, &to, perms, &pathAt) == 3 && pathAt > 0) {
      std::string path(line + pathAt);
      while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
      kind = kindOf(path, program);
      file = path.empty() || path.starts_with("[") ? std::string() : fileName(path);
      thread.clear();
      if (path.empty() || path == "[stack]") {
        for (const Stack& s : stacks) {
          if (s.pointer >= from && s.pointer < to) {
            kind = "thread stacks";
            thread = threadGroup(s.thread);
          }
        }
      }
      continue;
    }
    unsigned long long kb = 0;
    if (std::sscanf(line, "Anonymous: %llu kB", &kb) == 1) {
      map.anonymousMb += static_cast<double>(kb) / 1024.0;
      continue;
    }
    if (std::sscanf(line, "Rss: %llu kB", &kb) != 1) continue;
    const double mb = static_cast<double>(kb) / 1024.0;
    map.byKind[kind] += mb;
    if (!file.empty()) map.byFile[file] += mb;
    if (!thread.empty()) map.stacks[thread] += mb;
    map.totalMb += mb;
  }
  std::fclose(smaps);
  return map;
}

// The resident pages of this binary's code that belong to functions whose mangled names start
// within the given namespaces (as "6norvel5world" for norvel::world), in MB: a page counts for
// the namespaces when most of its bytes are theirs. Read from the binary's symbol table and
// /proc/self/pagemap; 0 when either cannot be read.
inline double residentCodeMb(const std::vector<std::string>& namespaces) {
  const QByteArray exe = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  const int fd = ::open(exe.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat state{};
  void* mapped = ::fstat(fd, &state) == 0 ? ::mmap(nullptr, state.st_size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (mapped == MAP_FAILED) return 0;
  const auto* bytes = static_cast<const unsigned char*>(mapped);
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes);
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
  // The functions' address ranges (in the binary's addresses) that are the namespaces'.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> theirs;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> all;
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_SYMTAB) continue;
    const char* names = reinterpret_cast<const char*>(bytes + sections[sections[i].sh_link].sh_offset);
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + sections[i].sh_offset);
    for (std::size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
      const Elf64_Sym& symbol = symbols[k];
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_size == 0 || symbol.st_value == 0) continue;
      const std::string_view name(names + symbol.st_name);
      const std::string_view head = name.substr(0, 48);
      const bool ours = std::any_of(namespaces.begin(), namespaces.end(),
                                    [&](const std::string& space) { return head.find(space) != std::string_view::npos; });
      all.emplace_back(symbol.st_value, symbol.st_value + symbol.st_size);
      if (ours) theirs.emplace_back(symbol.st_value, symbol.st_value + symbol.st_size);
    }
  }
  ::munmap(mapped, state.st_size);
  if (theirs.empty()) return 0;
  std::sort(theirs.begin(), theirs.end());
  std::sort(all.begin(), all.end());
  const auto bytesIn = [](const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, std::uint64_t from,
                          std::uint64_t to) {
    std::uint64_t sum = 0;
    auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(from, std::uint64_t(0)));
    if (it != ranges.begin()) --it;
    for (; it != ranges.end() && it->first < to; ++it) {
      const std::uint64_t lo = std::max(it->first, from);
      const std::uint64_t hi = std::min(it->second, to);
      if (hi > lo) sum += hi - lo;
    }
    return sum;
  };
  // The binary's executable mappings, and where the binary's addresses start in memory.
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  std::FILE* pagemap = std::fopen("/proc/self/pagemap", "rb");
  double mb = 0;
  if (maps != nullptr && pagemap != nullptr) {
    const long page = ::sysconf(_SC_PAGESIZE);
    std::uint64_t base = 0;
    bool first = true;
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
      unsigned long long from = 0, to = 0, offset = 0;
      char perms[8] = {};
      int pathAt = 0;
      if (std::sscanf(line, "%llx-%llx %7s %llx %*s %*s %n", &from, &to, perms, &offset, &pathAt) != 4 || pathAt <= 0)
        continue;
      std::string path(line + pathAt);
      while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
      if (path != exe.toStdString()) continue;
      if (first) base = from - offset;
      first = false;
      if (perms[2] != 'x') continue;
      for (std::uint64_t at = from; at < to; at += page) {
        std::uint64_t entry = 0;
        if (std::fseek(pagemap, static_cast<long>(at / page * sizeof entry), SEEK_SET) != 0 ||
            std::fread(&entry, sizeof entry, 1, pagemap) != 1 || (entry >> 63) == 0) {
          continue;
        }
        const std::uint64_t in = at - base;
        const std::uint64_t their = bytesIn(theirs, in, in + page);
        if (their > 0 && 2 * their >= bytesIn(all, in, in + page)) mb += static_cast<double>(page) / (1024.0 * 1024.0);
      }
    }
  }
  if (maps != nullptr) std::fclose(maps);
  if (pagemap != nullptr) std::fclose(pagemap);
  return mb;
}

// The `count` largest entries of `figures`, largest first.
inline std::vector<std::pair<std::string, double>> largest(const std::map<std::string, double>& figures,
                                                           std::size_t count) {
  std::vector<std::pair<std::string, double>> out(figures.begin(), figures.end());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (out.size() > count) out.resize(count);
  return out;
}

}  // namespace norvel::bench
