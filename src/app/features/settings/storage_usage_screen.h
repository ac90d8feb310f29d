#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace norvel {

class BusySpinner;
class LoadStateView;
class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The six kinds of media the cache cleaner tells apart, in the order shown.
enum class StorageKind { Documents, Videos, Music, Photos, Voice, Other };
inline constexpr int kStorageKindCount = 6;
// "documents", "videos", ... (the label is the text of "storage_kind_" and the name).
const char* storageKindName(StorageKind kind);
// The kind of a TDLib file type by its TL name ("fileTypeVideoNote" is a video).
StorageKind storageKindOf(std::string_view fileTypeName);
// The colour of a kind, for its share of the ring and its check box; the same in both themes.
QColor storageKindColour(StorageKind kind);

// What the files of one kind take, and their distinct file types in the order first met.
struct StorageKindSize {
  std::int64_t size = 0;
  std::vector<std::shared_ptr<const td_api::FileType>> types;
};
std::array<StorageKindSize, kStorageKindCount> storageByKind(const td_api::StorageStatistics& statistics);

// A share of the statistics' size as the rows write it: one decimal under 1 %, none above
// ("0.4%", "37%"); a size of 0 divides by 1.
QString storageShare(std::int64_t size, std::int64_t total);

// The ring of the selected kinds: each segment a share of their sum, clockwise from twelve
// o'clock with a gap after each; a faint grey circle when they add up to nothing. The size of
// everything, number over unit, in the middle.
class DonutPainter final : public QWidget {
 public:
  struct Segment {
    double value;
    QColor colour;
  };
  static constexpr double kStroke = 34;
  static constexpr double kGap = 0.03;

  explicit DonutPainter(QWidget* parent = nullptr);
  void setSegments(std::vector<Segment> segments);
  void setCentre(const QString& number, const QString& unit);
  const std::vector<Segment>& segments() const { return segments_; }
  // The arcs the ring draws now: start and sweep in radians, clockwise from twelve o'clock; one
  // full grey circle when empty.
  struct Arc {
    double start;
    double sweep;
    QColor colour;
  };
  std::vector<Arc> arcs() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Segment> segments_;
  QString number_;
  QString unit_;
};

// The cache cleaner: what the account's downloaded files take by kind (a ring and a row per
// kind that has any, each with a check box choosing it for the clearing), the clearing of the
// chosen kinds after a confirmation, how long media is kept and how large the cache may grow
// (the system's own settings, handed to TDLib when the size slider is released), and the chats
// that take the most, each cleared on a tap. "storage_counting" turns while TDLib counts; a
// failed count shows TDLib's message until a later count succeeds. Pushed on a navigator; UI
// thread only.
class StorageUsageScreen final : public SettingsPage {
 public:
  static constexpr int kKeepDays[] = {3, 7, 30, 0};
  static constexpr int kCacheGb[] = {5, 16, 32, 0};
  static constexpr int kListedChats = 50;

  StorageUsageScreen(ProviderContainer& container, const QWidget* context);

  DonutPainter* ring() const { return ring_; }
  QPushButton* clearButton() const { return clear_; }
  QSlider* cacheSlider() const { return slider_; }
  const std::vector<QLabel*>& cacheLabels() const { return cacheLabels_; }
  // The kind rows shown and the check of each kind.
  SettingsRow* kindRow(StorageKind kind) const;
  bool isSelected(StorageKind kind) const;
  void setSelected(StorageKind kind, bool on);
  SettingsRow* keepRow(int days) const;
  // The chat rows shown, in order, and their chat ids.
  const std::vector<std::pair<std::int64_t, SettingsRow*>>& chatRows() const { return chatRows_; }
  // The centred text shown instead of the page ("storage_counting" while counting, TDLib's
  // message after a failure), empty once the page shows.
  QString stateText() const;
  bool isClearing() const { return clearing_; }

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> clear(std::vector<std::shared_ptr<const td_api::FileType>> types, QString what,
                          std::vector<std::int64_t> chatIds);
  QCoro::Task<void> applyLimits();
  void show();
  void showSelection();
  void showSettings();
  void clearSelected();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<const td_api::StorageStatistics> statistics_;
  std::array<StorageKindSize, kStorageKindCount> kinds_{};
  std::vector<StorageKind> selected_;
  std::optional<QString> error_;
  bool clearing_ = false;
  QWidget* waiting_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLabel* stateLabel_ = nullptr;
  QWidget* content_ = nullptr;
  DonutPainter* ring_ = nullptr;
  SettingsGroup* kindGroup_ = nullptr;
  std::array<SettingsRow*, kStorageKindCount> kindRows_{};
  QPushButton* clear_ = nullptr;
  BusySpinner* clearSpinner_ = nullptr;
  std::vector<std::pair<int, SettingsRow*>> keepRows_;
  std::vector<QLabel*> cacheLabels_;
  QSlider* slider_ = nullptr;
  SettingsGroup* chatGroup_ = nullptr;
  std::vector<std::pair<std::int64_t, SettingsRow*>> chatRows_;
};

}  // namespace norvel
