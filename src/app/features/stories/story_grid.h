#pragma once

#include "app/core/async/clock.h"
#include "app/features/stories/story_types.h"
#include "app/state/holder_container.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"

#include <QListView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class QLabel;

namespace norvel {

class PictureCache;
class StoryAvatarPainter;

// Stories of one chat shown as one block of a grid: a header row with the chat's avatar and
// title when `header` is set, then the grid of its stories.
struct StoryGroup {
  std::int64_t chatId = 0;
  std::vector<StoryPtr> stories;
  bool header = false;
};

// The viewer's entry for the stories of `chatId` from `from` on: read up to the largest taken
// id, so the viewer starts at the first taken story. Empty when nothing is taken.
ActiveStoriesPtr storiesFrom(std::int64_t chatId, const std::vector<StoryPtr>& stories, int from);

// One row of the grid list: a group's header, a line of up to `columns` cells, or the footer.
struct StoryGridRow {
  enum class Kind { Header, Cells, Footer };
  std::int64_t id = 0;
  Kind kind = Kind::Cells;
  int group = 0;
  int first = 0;  // the first cell's index in its group's stories
  int count = 0;
  std::uint64_t version = 0;  // moves on when what a row shows changes without its id
  bool operator==(const StoryGridRow&) const = default;
};

// The rows of every group at a column count; only the rows in view are painted, so only their
// cells exist on screen and ask for their thumbnails.
class StoryGridModel final : public RowListModel<StoryGridRow> {
 public:
  StoryGridModel(Clock& clock, QObject* parent = nullptr);

  const std::vector<StoryGroup>& groups() const { return groups_; }
  int columns() const { return columns_; }
  void setGroups(std::vector<StoryGroup> groups);
  // Adds each story to the group of its chat, a chat not shown yet getting a new group at the
  // end (with a header when `headers`). The rows before a changed one are left as they are:
  // a group's last line gains cells, new lines follow it.
  void appendStories(const std::vector<StoryPtr>& stories, bool headers);
  void setColumns(int columns);
  // A last row holding a button ("load_more"); empty text: none.
  void setFooter(QString text, bool enabled);
  const QString& footerText() const { return footer_; }
  bool footerEnabled() const { return footerEnabled_; }
  void refresh() { rebuild(); }

 protected:
  void rebuild() override;
  QVariant rowData(const StoryGridRow& row, int role) const override;

 private:
  StoryGridRow footerRow() const;

  std::vector<StoryGroup> groups_;
  std::unordered_map<std::int64_t, std::size_t> groupOf_;  // a chat's first group
  int columns_ = 3;
  QString footer_;
  bool footerEnabled_ = true;
  std::uint64_t version_ = 0;
};

// The grid of story thumbnails: cells at most 160 px wide in the ratio 9:16, 2 px apart and
// around, each the story's picture (a photo's size for 320, a video's thumbnail) covering it, a
// dark placeholder until it is on disk or when there is none; a pin mark on `pinned` stories, a
// play mark on videos. A cell's thumbnail is asked for only when its row is painted or is within
// a screen below the view. A tap plays the stories of its group from the tapped one on; a long
// press or right click runs `onMenu` when given. Groups with a header show the chat's avatar
// and title above their cells. "nothing_here" when there are no stories. UI thread only.
class StoryGrid final : public QWidget {
 public:
  static constexpr int kMaxCellWidth = 160;
  static constexpr int kGap = 2;

  StoryGrid(ProviderContainer& container, QWidget* parent = nullptr);

  void setGroups(std::vector<StoryGroup> groups);
  // Adds stories to their chats' groups (see StoryGridModel::appendStories).
  void appendStories(const std::vector<StoryPtr>& stories, bool headers);
  // The stories of one chat, without a header.
  void setStories(std::int64_t chatId, std::vector<StoryPtr> stories);
  void setPinned(std::set<std::int32_t> pinned);
  void setOnMenu(std::function<void(StoryPtr)> onMenu);
  void setFooter(QString text, bool enabled, std::function<void()> onPress);
  // Shows or hides the "nothing_here" text for an empty grid.
  void setEmptyText(bool shown);

  QListView* list() const { return list_; }
  StoryGridModel* model() const { return model_; }
  const std::set<std::int32_t>& pinned() const { return pinned_; }
  // The column count for a list `width` wide, and a cell's width in it.
  static int columnsFor(int width);
  static double cellWidthFor(int width, int columns);
  // The files asked for so far (thumbnails of the cells shown or about to be).
  int downloadsStarted() const { return static_cast<int>(asked_.size()); }
  QLabel* emptyLabel() const { return empty_; }
  // What a tap and a long press on a cell do.
  void play(int group, int index);
  void menu(int group, int index);
  // The story cell at `point` of the list's viewport: (group, index), or (-1, -1).
  std::pair<int, int> cellAt(QPoint point) const;
  // Asks for the thumbnails of the rows from the top of the view to a screen below it.
  void prefetch();
  // The thumbnail file a story's cell shows; null for a placeholder.
  static std::shared_ptr<const td_api::File> thumbnailOf(const td_api::Story& story);

  // Used by the delegate.
  void requestFile(const std::shared_ptr<const td_api::File>& file);
  PictureCache& pictures() const { return *pictures_; }
  StoryAvatarPainter& avatars() const { return *avatars_; }
  ProviderContainer& container() const { return container_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();

  ProviderContainer& container_;
  StoryGridModel* model_;
  QListView* list_;
  QLabel* empty_;
  std::shared_ptr<PictureCache> pictures_;
  StoryAvatarPainter* avatars_;
  std::set<std::int32_t> pinned_;
  std::set<std::int64_t> asked_;
  std::function<void(StoryPtr)> onMenu_;
  std::function<void()> onFooter_;
  bool emptyText_ = true;
  Clock::TimerHandle pressTimer_;
  std::pair<int, int> pressed_{-1, -1};
  bool longPressed_ = false;
};

}  // namespace norvel
