#pragma once

#include "app/core/tdlib/td_client.h"
#include "app/features/chat/message_glyphs.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/icons.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/ui_theme.h"

#include <QCoro/QCoroTask>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLabel;
class QListView;
class QStackedLayout;
class QWidget;

namespace norvel {

class AvatarPictures;
class ProviderContainer;
class Strings;

// The icons (icons.h) the topic screens draw, by the names the topic screens give them.
namespace topic_glyph {
inline constexpr Icon Tag = Icon::Tag;
inline constexpr Icon AlternateEmail = Icon::At;
inline constexpr Icon Poll = Icon::Poll;
inline constexpr Icon Lock = Icon::Lock;
inline constexpr Icon LockOpen = Icon::LockOpen;
inline constexpr Icon Visibility = Icon::Eye;
inline constexpr Icon VisibilityOff = Icon::EyeOff;
inline constexpr Icon DragHandle = Icon::DragHandle;
inline constexpr Icon Bookmark = Icon::Bookmark;
inline constexpr Icon PersonOff = Icon::PersonOff;
inline constexpr Icon Send = Icon::Send;
}  // namespace topic_glyph

// What the topic pages (direct-messages topics and their chat, Saved Messages topics and their
// messages) are built of. UI thread.

// The active account, or null when none is signed in under the page (it then lists nothing).
std::shared_ptr<TelegramAccount> topicPageAccount(ProviderContainer& container);

// Paints the avatar of `data` (senderAvatarData, a chat's) into `box` of a painted row: the photo
// when it is on disk, else its minithumbnail, else the seed's colours and the initials; a
// picture still decoding arrives through `pictures`' ready signal.
void paintRowAvatar(QPainter& painter, const QRectF& box, const Avatar::Data& data, TelegramAccount& account,
                    AvatarPictures& pictures, const Theme& theme, double dpr);

// A text on one line: line breaks become spaces.
QString oneLine(QString text);

// A row of a topics list: TDLib's object for the topic, and whether the row is the list's last
// (it draws no divider). A row changes when TDLib's object for it does.
template <typename Topic>
struct TopicListRow {
  std::int64_t id = 0;
  std::shared_ptr<const Topic> topic;
  bool last = false;
  bool operator==(const TopicListRow&) const = default;
};

// The rows of `topics` (id to TDLib's object) that are in the list, in TDLib's order, greatest
// first: a topic whose order is 0 is not listed.
template <typename Topic, typename Topics>
std::vector<TopicListRow<Topic>> listedTopicRows(const Topics& topics) {
  std::vector<TopicListRow<Topic>> rows;
  for (const auto& [id, topic] : topics) {
    if (topic && topic->order != 0) rows.push_back({id, topic, false});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.topic->order > b.topic->order; });
  if (!rows.empty()) rows.back().last = true;
  return rows;
}

// A list model whose rows one function builds whole on each rebuild. It answers no role beyond
// the id: the delegates of the topic pages read the row itself.
template <ListRow Row>
class BuiltRowModel : public RowListModel<Row> {
 public:
  BuiltRowModel(std::function<std::vector<Row>()> rows, Clock& clock, QObject* parent)
      : RowListModel<Row>(clock, parent), rows_(std::move(rows)) {}
  // How often the rows were built (a burst of updates should build them once).
  int rebuilds() const { return rebuilds_; }

 protected:
  void rebuild() override {
    ++rebuilds_;
    this->apply(rows_());
  }
  QVariant rowData(const Row&, int) const override { return {}; }

 private:
  std::function<std::vector<Row>()> rows_;
  int rebuilds_ = 0;
};

// The delegate of a list whose rows share one height and show avatars: an avatar that is still
// decoding repaints the list when it is ready.
class AvatarRowDelegate : public PaintedDelegate {
 public:
  AvatarRowDelegate(QListView* view, int rowHeight);

 protected:
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  AvatarPictures& pictures() const { return *pictures_; }

 private:
  int rowHeight_;
  AvatarPictures* pictures_;
};

// The second line of a topic row: `preview` on one line in the hint colour, elided to `line`.
void paintRowPreview(QPainter& painter, const QRectF& line, const QString& preview, const Theme& theme);

// The divider along the bottom of `row`, from `indent` to the end.
void paintRowDivider(QPainter& painter, const QRectF& row, double indent, const Theme& theme);

// The measures of a row of the direct-messages and Saved Messages topic lists, which look alike.
namespace topic_row {
inline constexpr double kAvatarSize = 46;
inline constexpr double kInset = 16;
inline constexpr double kTextLeft = 74;
inline constexpr double kDividerIndent = 72;
}  // namespace topic_row

// The avatar's box in `row`: at the start, centred on the row's height.
QRectF topicRowAvatarBox(const QRectF& row);

// The time of a row's last message, sent at `date` (Unix seconds), on the first line of `row` in the
// hint colour and ending at `right`; its width.
double paintRowTime(QPainter& painter, const QRectF& row, double right, std::int64_t date, const Strings& strings,
                    TelegramAccount& account, const Theme& theme);

// The delegate of a topics list over `model`: each row over its background and above its divider
// (none under the last row). It paints nothing while no account is signed in under the page.
template <typename Topic>
class TopicRowDelegate : public AvatarRowDelegate {
 public:
  using Row = TopicListRow<Topic>;

  TopicRowDelegate(QListView* view, int rowHeight, const RowListModel<Row>& model,
                   const std::shared_ptr<TelegramAccount>& account)
      : AvatarRowDelegate(view, rowHeight), model_(model), account_(account) {}

 protected:
  // Paints `row` (its topic is set) into `option.rect` with an antialiased painter, saved around the call.
  virtual void paintTopic(QPainter& painter, const QStyleOptionViewItem& option, const Row& row,
                          TelegramAccount& account, const Theme& theme) const = 0;

  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const final {
    if (index.row() < 0 || index.row() >= model_.rowCount() || !account_) return;
    const Row& row = model_.rowAt(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintRowBackground(painter, option, theme);
    paintTopic(*painter, option, row, *account_, theme);
    if (!row.last) paintRowDivider(*painter, option.rect, topic_row::kDividerIndent, theme);
    painter->restore();
  }

 private:
  const RowListModel<Row>& model_;
  // The page's own, read at each paint: the page sets it once, before its rows are shown.
  const std::shared_ptr<TelegramAccount>& account_;
};

// The body under a page's bar: a turning progress indicator, a centred hint text ("empty") and
// the list of painted rows ("list", named `listName`), one shown at a time.
struct TopicPageBody {
  QWidget* box = nullptr;
  QStackedLayout* stack = nullptr;
  QWidget* progress = nullptr;
  QLabel* empty = nullptr;
  QListView* list = nullptr;
  // The list when it has rows, else the progress while `loading`, else the empty text.
  void showState(bool hasRows, bool loading) const;
  // Shows `model` through `delegate`, rows of one height that open a menu on a right click.
  void showRows(QAbstractItemModel* model, QAbstractItemDelegate* delegate) const;
};
TopicPageBody makeTopicPageBody(QWidget* parent, const QString& listName);

// A clear of a range of days: the range picker (titled "clear_by_date", confirmed with
// "delete"), then a destructive confirmation titled `title` with "clear_history_confirm". The
// first day's local midnight and the last day's 23:59:59 in Unix seconds; nothing when
// cancelled or when `context` went meanwhile.
QCoro::Task<std::optional<std::pair<std::int64_t, std::int64_t>>> askClearRange(QWidget* context, QString title);

// Sends `request` again and again, at most `times` times, until TDLib answers with an error:
// how TDLib says a list of topics is loaded whole. Other failures pass on.
template <typename Request>
QCoro::Task<void> sendUntilFailure(std::shared_ptr<TelegramAccount> account, Request request, int times) {
  for (int i = 0; i < times; ++i) {
    try {
      auto sending = account->send(request);
      co_await sending;
    } catch (const TdException&) {
      co_return;
    }
  }
}

}  // namespace norvel
