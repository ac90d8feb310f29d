#pragma once

#include "app/core/async/subscription.h"
#include "app/l10n/strings.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class AccountLookup;
class TelegramAccount;

// What a download's row shows, from its entry in TDLib's list and the file's latest state (null
// while the account knows nothing of it).
struct DownloadState {
  std::int64_t total = 0;  // the size, else the expected size; 0 when unknown
  bool completed = false;
  bool active = false;
  std::optional<double> progress;   // 0..1; nothing for a running bar without a value
  std::int64_t playablePrefix = 0;  // the bytes from the start already on disk
};
DownloadState downloadState(const td_api::FileDownload& download, const td_api::File* file);

// A document's or video's file name, an audio's title (its file name without one), else the
// message's preview; "file" when that is empty.
QString downloadTitle(const td_api::Message* message, const AccountLookup& account, const Strings& strings);

// One row of the downloads list; equal rows show the same.
struct DownloadRow {
  std::int64_t id = 0;  // the file id
  std::shared_ptr<const td_api::FileDownload> download;
  std::shared_ptr<const td_api::File> file;
  std::int64_t prefix = 0;  // what TDLib said is playable from the start; 0 until it said
  friend bool operator==(const DownloadRow& a, const DownloadRow& b) {
    return a.id == b.id && a.download == b.download && a.file == b.file && a.prefix == b.prefix;
  }
};

// The rows of TDLib's download list in its order, each following its file's updates in place
// (one row's dataChanged per update, nothing else repaints). The playable prefix of an
// unfinished file is asked once per file while its row exists. Owned by its screen; UI thread.
class DownloadListModel final : public RowListModel<DownloadRow> {
 public:
  enum Role { RowRole = Qt::UserRole + 1 };

  DownloadListModel(Clock& clock, std::shared_ptr<TelegramAccount> account, QObject* parent = nullptr);
  void setDownloads(std::vector<std::shared_ptr<const td_api::FileDownload>> downloads);
  const DownloadRow* rowById(std::int64_t fileId) const;

 protected:
  void rebuild() override;
  QVariant rowData(const DownloadRow& row, int role) const override;

 private:
  void follow(std::int64_t fileId);
  void askPrefix(std::int64_t fileId);

  std::shared_ptr<TelegramAccount> account_;
  std::vector<std::shared_ptr<const td_api::FileDownload>> downloads_;
  std::map<std::int64_t, Subscription> following_;
  std::map<std::int64_t, std::int64_t> prefixes_;
  std::map<std::int64_t, bool> prefixAsked_;
};

// Paints a download's row: the state's round mark (file, downloading, paused), the title, the
// chat and the size, the progress bar and the playable prefix of an unfinished file, and the
// menu mark at the end. Sizes are kept per file and state. UI thread.
class DownloadTileDelegate final : public PaintedDelegate {
 public:
  static constexpr int kMenuWidth = 48;
  DownloadTileDelegate(std::shared_ptr<TelegramAccount> account, Strings strings, QObject* parent = nullptr);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  std::uint64_t sizeKey(const QModelIndex& index) const override;

 private:
  std::shared_ptr<TelegramAccount> account_;
  Strings strings_;
};

// The subtitle's first line: the chat's title and the size, the empty parts left out.
QString downloadSubtitle(const DownloadRow& row, const TelegramAccount* account);

}  // namespace norvel
