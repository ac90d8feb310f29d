#pragma once

#include "app/state/holder_container.h"
#include "app/state/preferences.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

// One file the file guard blocked: the file's name, the title of the chat it came from, the
// message's date (Unix seconds) and whether the message was deleted (else it was only hidden).
struct BlockedFileEntry {
  QString fileName;
  QString chatName;
  std::int64_t date = 0;
  bool deleted = false;

  // {"f": name, "c": chat, "d": date, "x": deleted}, in that order.
  QString toJson() const;
  // An absent key, or one of another JSON kind, takes its default; nothing when the text is
  // not a JSON object.
  static std::optional<BlockedFileEntry> fromJson(const QString& text);

  friend bool operator==(const BlockedFileEntry&, const BlockedFileEntry&) = default;
};

// The journal of blocked files, newest first, at most kLimit entries, kept under
// "fileGuardLog". Each change writes the whole list without waiting for the file and
// replaces the state at once. UI thread only.
class BlockedFilesNotifier : public Notifier<std::vector<BlockedFileEntry>> {
 public:
  static constexpr int kLimit = 100;

  void add(const BlockedFileEntry& entry);
  void clear();

 protected:
  std::vector<BlockedFileEntry> build(Ref& ref) override;

 private:
  void save(std::vector<BlockedFileEntry> journal);
  std::shared_ptr<Preferences> store_;
};
extern const NotifierProvider<BlockedFilesNotifier> blockedFilesProvider;

}  // namespace norvel
