#include "app/state/file_guard_journal.h"

#include "app/state/settings_notifier.h"
#include "tdlib_ex/td_object.h"

namespace norvel {

namespace {

const QString kJournal = QStringLiteral("fileGuardLog");

}  // namespace

QString BlockedFileEntry::toJson() const {
  td_api::Json j = td_api::Json::object();
  j["f"] = fileName.toStdString();
  j["c"] = chatName.toStdString();
  j["d"] = date;
  j["x"] = deleted;
  return QString::fromStdString(j.dump());
}

std::optional<BlockedFileEntry> BlockedFileEntry::fromJson(const QString& text) {
  const td_api::Json j = td_api::Json::parse(text.toStdString(), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  BlockedFileEntry e;
  if (auto it = j.find("f"); it != j.end() && it->is_string())
    e.fileName = QString::fromStdString(it->get<std::string>());
  if (auto it = j.find("c"); it != j.end() && it->is_string())
    e.chatName = QString::fromStdString(it->get<std::string>());
  if (auto it = j.find("d"); it != j.end() && it->is_number_integer()) e.date = it->get<std::int64_t>();
  if (auto it = j.find("x"); it != j.end() && it->is_boolean()) e.deleted = it->get<bool>();
  return e;
}

std::vector<BlockedFileEntry> BlockedFilesNotifier::build(Ref& ref) {
  store_ = ref.watch(sharedPreferencesProvider);
  std::vector<BlockedFileEntry> journal;
  // Texts that are not JSON objects are never written; reading skips them.
  for (const QString& text : store_->getStringList(kJournal).value_or(QStringList())) {
    if (auto entry = BlockedFileEntry::fromJson(text)) journal.push_back(std::move(*entry));
  }
  return journal;
}

void BlockedFilesNotifier::add(const BlockedFileEntry& entry) {
  std::vector<BlockedFileEntry> journal;
  journal.reserve(kLimit);
  journal.push_back(entry);
  for (const BlockedFileEntry& e : state()) {
    if (journal.size() >= static_cast<std::size_t>(kLimit)) break;
    journal.push_back(e);
  }
  save(std::move(journal));
}

void BlockedFilesNotifier::clear() { save({}); }

void BlockedFilesNotifier::save(std::vector<BlockedFileEntry> journal) {
  QStringList texts;
  for (const BlockedFileEntry& e : journal) texts.append(e.toJson());
  store_->setStringList(kJournal, texts);
  setState(std::move(journal));
}

const NotifierProvider<BlockedFilesNotifier> blockedFilesProvider("blockedFilesProvider");

}  // namespace norvel
