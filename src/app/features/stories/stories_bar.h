#pragma once

#include "app/core/async/clock.h"
#include "app/features/stories/story_ring.h"
#include "app/state/holder_container.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class QVariantAnimation;

namespace norvel {

class AvatarPictures;
class Strings;
class TelegramAccount;

// The ready account the painted story views read, or null while none is signed in.
std::shared_ptr<TelegramAccount> accountOr(ProviderContainer& container);

// Draws chat avatars of any size for the painted story views: the chat's small photo once it is
// on disk (asked for once), its minithumbnail meanwhile, else the initials on the chat's colours.
// `repaint` runs when a picture arrives.
class StoryAvatarPainter final : public QObject {
 public:
  StoryAvatarPainter(ProviderContainer& container, std::function<void()> repaint, QObject* parent);
  void paint(QPainter& painter, const QRectF& box, std::int64_t chatId, const QWidget* context);

 private:
  ProviderContainer& container_;
  std::function<void()> repaint_;
  AvatarPictures* pictures_;
  std::set<std::int64_t> asked_;
};

// One tile of the stories bar: a chat's stories, or the leading tile that adds a story.
struct StoryTileRow {
  static constexpr std::int64_t kAddTileId = INT64_MIN;
  std::int64_t id = 0;  // the chat id; kAddTileId for the add tile
  bool unread = false;
  bool own = false;
  QString label;
  bool operator==(const StoryTileRow&) const = default;
};

// The tiles of the bar over the story feed: the add tile first when the account has no story
// of its own (and posting is there to start), then one tile per feed entry in feed order. A new
// feed changes only the tiles of the entries that changed (an entry the feed hands over again
// is the same object): one changed entry is one dataChanged, plus one move when its place
// changed. refresh() builds every tile again (the labels' language or the chats' titles).
class StoryTileModel final : public RowListModel<StoryTileRow> {
 public:
  enum Role { UnreadRole = Qt::UserRole + 1, LabelRole, OwnRole, AddRole };
  // `context` is the view whose language the labels take.
  StoryTileModel(ProviderContainer& container, Clock& clock, const QWidget* context, QObject* parent = nullptr);

  // The feed the rows were built from: the viewer opens over this list.
  const std::vector<ActiveStoriesPtr>& feed() const { return feed_; }
  void setFeed(std::vector<ActiveStoriesPtr> feed);
  void setShowAddTile(bool show);
  // Builds every row again.
  void refresh();
  // The feed index of the entry a row shows; -1 for the add tile or a row out of range.
  int feedIndexOf(int row) const;

 protected:
  void rebuild() override;
  QVariant rowData(const StoryTileRow& row, int role) const override;

 private:
  // The rows of the current feed; a row of an entry in `kept` (by chat id, the same object as
  // before) is taken over from the model instead of being built again.
  std::vector<StoryTileRow> rowsFor(const std::unordered_map<std::int64_t, ActiveStoriesPtr>* kept) const;
  StoryTileRow rowOfEntry(const td_api::ChatActiveStories& entry, std::int64_t me, const Strings& strings,
                          const TelegramAccount* account) const;
  bool wantsAddTile(std::int64_t me) const;

  ProviderContainer& container_;
  const QWidget* context_;
  std::vector<ActiveStoriesPtr> feed_;
  bool showAddTile_ = false;
};

// The strip of story tiles, 104 high with a divider along its bottom, scrolling sideways. A tap
// on a chat's tile opens the viewer over the whole feed at that chat; the own tile's long press
// or right click, and the add tile's tap, start posting a story. Shows nothing for an empty feed.
class StoriesBar final : public QWidget {
 public:
  static constexpr int kHeight = 104;
  static constexpr int kTileWidth = 70;
  static constexpr Clock::Duration kLongPress{500};

  StoriesBar(ProviderContainer& container, QWidget* parent = nullptr);

  StoryTileModel* model() const { return model_; }
  QListView* list() const { return list_; }
  bool isEmpty() const { return model_->feed().empty(); }
  // What a tap or a long press on row `row` does.
  void activate(int row);
  void longPress(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void startPosting();

  ProviderContainer& container_;
  StoryTileModel* model_;
  QListView* list_;
  Clock::TimerHandle pressTimer_;
  int pressedRow_ = -1;
  bool longPressed_ = false;
};

// The bar's place above the main chat list: the bar while the feed is not empty and the bar is
// expanded, else an empty box, the height change animated over 220 ms. It follows the list
// below it: an upward wheel turn or drag at the list's top expands, scrolling on past 24 pixels
// collapses; scrolling that the user did not cause changes nothing.
class StoriesBarSlot final : public QWidget {
 public:
  StoriesBarSlot(ProviderContainer& container, QWidget* parent = nullptr);

  StoriesBar* bar() const { return bar_; }
  int targetHeight() const { return target_; }
  // The list whose scrolling is followed (found next to the slot once shown).
  void follow(QAbstractScrollArea* list);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void setExpanded(bool expanded);

  ProviderContainer& container_;
  StoriesBar* bar_;
  QVariantAnimation* animation_;
  QPointer<QAbstractScrollArea> followed_;
  int target_ = 0;
};

// The collapsed form in the home's app bar: up to three 34 px story avatars 20 px apart, the
// first on top, followed by a gap of 10; a tap expands the bar. Nothing, taking no room, while
// the feed is empty or the bar is expanded.
class StoriesStack final : public QWidget {
 public:
  StoriesStack(ProviderContainer& container, QWidget* parent = nullptr);

  int avatarCount() const { return static_cast<int>(std::min<std::size_t>(feed_.size(), 3)); }
  // The width of the avatars' box (without the gap after it); 0 when nothing shows.
  int boxWidth() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ProviderContainer& container_;
  std::vector<ActiveStoriesPtr> feed_;
  bool expanded_ = false;
  StoryAvatarPainter* avatars_;
};

}  // namespace norvel
