/*
 * Lets the user pick an emoji status, for themselves or for a chat, and sends the choice to TDLib.
 * The flow loads the suggested emojis, merges them into two lists without repeats between them,
 * and shows them in a bottom sheet of grids. A tapped cell closes the sheet with one number that
 * carries the whole choice: 0 removes the status, a negative number points into the list of gift
 * statuses, any other is a custom emoji id. Unless the status is being removed, a second sheet
 * asks for the duration. The view may vanish during any wait, so the flow checks it again before
 * going on.
 */
#include "app/features/premium/emoji_status_picker.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/tdlib/td_client.h"
#include "app/routes/admin.h"
#include "app/routes/premium.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/custom_emoji_view.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace norvel {

namespace {

constexpr int kSheetWidth = 640;
constexpr int kMargin = 12;
constexpr int kMaxCell = 64;
constexpr Icon kRemoveGlyph = Icon::Block;      // a prohibition sign
constexpr Icon kForeverGlyph = Icon::Infinity;  // all inclusive
constexpr Icon kHoursGlyph = Icon::Schedule;    // a clock
// The durations offered, in hours; 0 is "forever".
constexpr int kDurations[] = {0, 1, 2, 8, 48};

// Prefers the root navigator's height. A view that is its own window has not been placed in one
// yet, so its own height says nothing about the room available and 800 is assumed.
int windowHeightOf(const QWidget* view) {
  if (const Navigator* root = rootNavigatorOf(view)) return root->height();
  return view->window() != nullptr && view->window() != view ? view->window()->height() : 800;
}

// kSheetWidth, or the root navigator's width when that is smaller.
int sheetWidthOf(const QWidget* view) {
  int width = kSheetWidth;
  if (const Navigator* root = rootNavigatorOf(view)) width = std::min(width, root->width());
  return width;
}

// The nearest scroll area `widget` sits in, or null.
QScrollArea* scrollAreaOf(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  }
  return nullptr;
}

// The three requests run side by side, but the lists are built after the last answer, so one
// failure fails the whole load.
QCoro::Task<EmojiStatusLists> loadOwnLists(std::shared_ptr<TelegramAccount> account) {
  // Sent together, awaited together.
  auto recent = account->send(td_api::GetRecentEmojiStatuses());
  auto defaults = account->send(td_api::GetDefaultEmojiStatuses());
  auto themed = account->send(td_api::GetThemedEmojiStatuses());
  const auto recentAnswer = co_await recent;
  const auto defaultAnswer = co_await defaults;
  const auto themedAnswer = co_await themed;
  co_return ownEmojiStatusLists(*themedAnswer, *recentAnswer, *defaultAnswer);
}

// Has the same shape as loadOwnLists, with the chat requests; the disallowed ids take the place of
// the recent ones.
QCoro::Task<EmojiStatusLists> loadChatLists(std::shared_ptr<TelegramAccount> account) {
  auto themed = account->send(td_api::GetThemedChatEmojiStatuses());
  auto defaults = account->send(td_api::GetDefaultChatEmojiStatuses());
  auto disallowed = account->send(td_api::GetDisallowedChatEmojiStatuses());
  const auto themedAnswer = co_await themed;
  const auto defaultAnswer = co_await defaults;
  const auto disallowedAnswer = co_await disallowed;
  co_return chatEmojiStatusLists(*themedAnswer, *defaultAnswer, *disallowedAnswer);
}

// Here a cell's answer is the emoji id itself; gift cells, made in the sheet, carry a coded
// position instead.
std::vector<CustomEmojiGrid::Cell> cellsOf(const std::vector<std::int64_t>& ids) {
  std::vector<CustomEmojiGrid::Cell> cells;
  cells.reserve(ids.size());
  for (const std::int64_t id : ids) cells.push_back({id, id});
  return cells;
}

// The durations sheet: one row per duration; a tap closes it with the hours.
QWidget* durationSheet(const Strings& strings) {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("emoji_status_duration"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, kMargin);
  column->setSpacing(0);
  for (const int hours : kDurations) {
    const QString title = hours == 0
                              ? strings.t(u"emoji_status_forever")
                              : strings.t(u"emoji_status_for_hours", {{QStringLiteral("n"), QString::number(hours)}});
    auto* row = new SettingsRow(title, QString(), SettingsRow::Trailing::None, sheet);
    row->setObjectName(QStringLiteral("hours_%1").arg(hours));
    row->setLeading(hours == 0 ? kForeverGlyph : kHoursGlyph, SettingsRow::Tone::Primary);
    // The answer is stored as an int, the type the flow names when it opens this sheet with
    // showBottomSheet<int>.
    row->setHandler([row, hours] { Navigator::close(row, std::any(hours)); });
    column->addWidget(row);
  }
  return sheet;
}

}  // namespace

// ---- the lists ------------------------------------------------------------------------------

EmojiStatusLists ownEmojiStatusLists(const td_api::EmojiStatusCustomEmojis& themed, const td_api::EmojiStatuses& recent,
                                     const td_api::EmojiStatusCustomEmojis& defaults) {
  // Themed ids come first in their order, then recent ones that are not themed, then, in the
  // second list, defaults found in neither. Themed {1, 2}, recent {2, 3} and defaults {3, 4} give
  // {1, 2, 3} and {4}.
  EmojiStatusLists lists;
  const std::set<std::int64_t> themedIds(themed.customEmojiIds.begin(), themed.customEmojiIds.end());
  lists.first = themed.customEmojiIds;
  for (const auto& status : recent.emojiStatuses) {
    // Null entries and statuses of another type, such as upgraded gifts, have no custom emoji id
    // to take here and are passed over.
    const auto* custom = status ? td_api::as<td_api::EmojiStatusTypeCustomEmoji>(status->type.get()) : nullptr;
    if (custom != nullptr && !themedIds.contains(custom->customEmojiId)) lists.first.push_back(custom->customEmojiId);
  }
  const std::set<std::int64_t> firstIds(lists.first.begin(), lists.first.end());
  for (const std::int64_t id : defaults.customEmojiIds) {
    if (!firstIds.contains(id)) lists.second.push_back(id);
  }
  return lists;
}

EmojiStatusLists chatEmojiStatusLists(const td_api::EmojiStatusCustomEmojis& themed,
                                      const td_api::EmojiStatusCustomEmojis& defaults,
                                      const td_api::EmojiStatusCustomEmojis& disallowed) {
  // A disallowed id is dropped from both lists, and a default already in the first list is not
  // repeated. Themed {1, 2}, defaults {2, 3, 4} and disallowed {1, 4} give {2} and {3}.
  EmojiStatusLists lists;
  const std::set<std::int64_t> refused(disallowed.customEmojiIds.begin(), disallowed.customEmojiIds.end());
  for (const std::int64_t id : themed.customEmojiIds) {
    if (!refused.contains(id)) lists.first.push_back(id);
  }
  const std::set<std::int64_t> firstIds(lists.first.begin(), lists.first.end());
  for (const std::int64_t id : defaults.customEmojiIds) {
    if (!refused.contains(id) && !firstIds.contains(id)) lists.second.push_back(id);
  }
  return lists;
}

// Zero or fewer hours gives 0, meaning no end. Otherwise the result is a time in seconds: 2 hours
// from 1000 is 1000 + 7200 = 8200. The hours are widened before the multiplication, so it is done
// in 64 bits.
std::int64_t emojiStatusExpiration(std::int64_t nowSeconds, int hours) {
  return hours >= 1 ? nowSeconds + static_cast<std::int64_t>(hours) * 3600 : 0;
}

// ---- the grid -------------------------------------------------------------------------------

CustomEmojiGrid::CustomEmojiGrid(ProviderContainer& container, std::vector<Cell> cells, QWidget* parent)
    : QWidget(parent), container_(container), cells_(std::move(cells)) {
  setObjectName(QStringLiteral("emoji_status_grid"));
  // Without tracking, move events would arrive only while a button is held, and hovering would
  // mark no cell.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Rounds up to whole rows: with 8 columns, 17 cells take (17 + 7) / 8 = 3 rows. The width does not
// matter, because the column count and the row height are fixed; no cells give a height of 0.
int CustomEmojiGrid::heightForWidth(int) const {
  const int rows = (cellCount() + kColumns - 1) / kColumns;
  return rows * kRowHeight;
}

QSize CustomEmojiGrid::sizeHint() const { return {kSheetWidth, heightForWidth(kSheetWidth)}; }

// Cells share the width up to kMaxCell each; on a wider sheet the grid keeps to the left edge,
// under the section headers.
int CustomEmojiGrid::cellWidth() const { return std::clamp((width() - 2 * kMargin) / kColumns, kEmojiSize, kMaxCell); }

// An index out of range gives an empty rectangle. The left edge is half the spare width, kept
// between 0 and kMargin: with 8 columns and a width of 640 the cells are 64 wide, half the spare
// width is 64, and the grid starts at 12.
QRect CustomEmojiGrid::cellRect(int index) const {
  if (index < 0 || index >= cellCount()) return {};
  const int w = cellWidth();
  const int left = std::min(kMargin, std::max(0, (width() - kColumns * w) / 2));
  return {left + (index % kColumns) * w, (index / kColumns) * kRowHeight, w, kRowHeight};
}

// The inverse of cellRect: width and left edge must be worked out the same way in both, or taps
// land on the wrong cell. Gives -1 outside the cells, including the empty end of the last row.
int CustomEmojiGrid::cellAt(QPoint at) const {
  const int w = cellWidth();
  const int left = std::min(kMargin, std::max(0, (width() - kColumns * w) / 2));
  // Tested before dividing, since integer division rounds toward zero and a point just left of the
  // grid would otherwise count as column 0.
  if (at.x() < left || at.y() < 0) return -1;
  const int column = (at.x() - left) / w;
  if (column >= kColumns) return -1;
  const int index = (at.y() / kRowHeight) * kColumns + column;
  return index < cellCount() ? index : -1;
}

// The grid is built before it sits in a scroll area, so this is tried again on show and on resize
// until one is found; followed_ then keeps the signal from being connected twice.
void CustomEmojiGrid::followScrolling() {
  if (followed_) return;
  QScrollArea* area = scrollAreaOf(this);
  if (area == nullptr) return;
  followed_ = area->verticalScrollBar();
  connect(followed_, &QScrollBar::valueChanged, this, [this] { makeVisible(); });
}

// Creates emoji views just for the rows in or near sight, so a long list does not load all its
// emojis at once. Views once made stay in made_ and are skipped on later calls.
void CustomEmojiGrid::makeVisible() {
  if (!isVisible() || cells_.empty() || width() <= 0) return;
  QRect view = rect();
  if (QScrollArea* area = scrollAreaOf(this)) {
    QWidget* port = area->viewport();
    // The viewport's rectangle in the grid's own coordinates, cut to the grid; it is empty while
    // the grid is scrolled out of sight.
    view = QRect(mapFrom(port, QPoint(0, 0)), port->size()).intersected(rect());
  }
  if (view.isEmpty()) return;
  // A row beyond each edge, so that a short scroll finds its emoji already asked for.
  const int firstRow = std::max(0, view.top() / kRowHeight - 1);
  // With rows 50 high and a view from 120 to 319, rows 1 to 7 are filled: 120 / 50 - 1 to 319 / 50
  // + 1. `end` is cut to the cell count, as the last row may be partly empty or not exist.
  const int lastRow = view.bottom() / kRowHeight + 1;
  const int end = std::min(cellCount(), (lastRow + 1) * kColumns);
  for (int index = firstRow * kColumns; index < end; ++index) {
    if (made_.contains(index)) continue;
    auto* emoji = new CustomEmojiView(container_, cells_[static_cast<std::size_t>(index)].customEmojiId, kEmojiSize,
                                      QString(), this);
    // Lets the mouse through to the grid, which does the hit testing for its cells.
    emoji->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRect box = cellRect(index);
    // QRect::center() falls one pixel short of the middle for even sizes, which the + 1 makes up
    // for: in a cell 64 wide at 0 the centre is 31, and an emoji of 32 goes to 31 - 16 + 1 = 16.
    // resizeEvent uses the same sum.
    emoji->move(box.center().x() - kEmojiSize / 2 + 1, box.center().y() - kEmojiSize / 2 + 1);
    // A child added to a widget already on screen stays hidden until it is shown explicitly.
    emoji->setVisible(true);
    made_.emplace(index, emoji);
  }
}

void CustomEmojiGrid::resizeEvent(QResizeEvent*) {
  // The cell width follows the grid's width, so views made earlier have to move to their new
  // places; the calls below then fill rows that have come into sight.
  for (const auto& [index, emoji] : made_) {
    const QRect box = cellRect(index);
    emoji->move(box.center().x() - kEmojiSize / 2 + 1, box.center().y() - kEmojiSize / 2 + 1);
  }
  followScrolling();
  makeVisible();
}

void CustomEmojiGrid::showEvent(QShowEvent*) {
  // makeVisible does nothing while the grid is hidden, so the first emojis are created from here
  // at the latest.
  followScrolling();
  makeVisible();
}

void CustomEmojiGrid::paintEvent(QPaintEvent*) {
  // A pressed cell takes precedence over the hovered one and is drawn slightly stronger; at most
  // one cell is marked.
  const int marked = pressed_ >= 0 ? pressed_ : hovered_;
  if (marked < 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(themeOf(this).text, pressed_ >= 0 ? 0.08 : 0.05));
  p.drawRoundedRect(QRectF(cellRect(marked)).adjusted(2.5, 2.5, -2.5, -2.5), 12, 12);
}

void CustomEmojiGrid::mouseMoveEvent(QMouseEvent* event) {
  const int at = cellAt(event->position().toPoint());
  // Repaints only when the pointer has entered another cell, not on each move.
  if (at != hovered_) {
    hovered_ = at;
    update();
  }
}

void CustomEmojiGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = cellAt(event->position().toPoint());
  update();
}

void CustomEmojiGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Taken and cleared first, so that no path out of this handler leaves a cell looking pressed.
  // The tap counts only if the left button is released over the cell it went down on.
  const int pressed = std::exchange(pressed_, -1);
  update();
  if (event->button() != Qt::LeftButton || pressed < 0 || cellAt(event->position().toPoint()) != pressed) return;
  const std::int64_t value = cells_[static_cast<std::size_t>(pressed)].value;
  // The value is copied out before closing. It goes in as std::int64_t, the type the flow opens
  // this sheet with, and catchAll keeps an exception from passing into Qt's event handling.
  catchAll("emoji status cell", [this, value] { Navigator::close(this, std::any(value)); });
}

void CustomEmojiGrid::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

// ---- the sheet ------------------------------------------------------------------------------

EmojiStatusSheet::EmojiStatusSheet(ProviderContainer& container, std::shared_ptr<TelegramAccount> account,
                                   Content content, const Strings& strings) {
  setObjectName(QStringLiteral("emoji_status_picker"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, kMargin);
  column->setSpacing(0);
  if (content.premiumHint) {
    auto* hint = new GroupHint(strings, u"emoji_status_premium");
    hint->setObjectName(QStringLiteral("emoji_status_premium"));
    column->addWidget(hint);
  }
  auto* remove = new SettingsRow(strings, u"emoji_status_remove", nullptr, SettingsRow::Trailing::None);
  remove->setObjectName(QStringLiteral("emoji_status_remove"));
  remove->setLeading(kRemoveGlyph, SettingsRow::Tone::Hint);
  // The explicit type matters: a plain 0 would put an int in the std::any, while the sheet is
  // opened for an std::int64_t.
  remove->setHandler([remove] { Navigator::close(remove, std::any(std::int64_t{0})); });
  column->addWidget(remove);
  if (!content.lists.first.empty()) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, kMargin, 0);
    row->addWidget(new SectionHeader(strings.t(u"recent")), 1);
    // Clearing the recent statuses concerns the user's own list, so the button is left out when
    // the sheet is for a chat.
    if (content.ownStatus) {
      auto* clear = new QPushButton(strings.t(u"clear"), line);
      clear->setObjectName(QStringLiteral("clear"));
      clear->setFlat(true);
      clear->setCursor(Qt::PointingHandCursor);
      setLook(clear, Look::TextButton);
      connect(clear, &QPushButton::clicked, this, [this, account] {
        if (account) {
          // The account is a parameter rather than a capture: the coroutine keeps its parameters
          // for as long as it runs, whereas the captures would go with the temporary lambda at the
          // first suspension.
          spawnIgnoringFailure([](std::shared_ptr<TelegramAccount> a) -> QCoro::Task<void> {
            auto clearing = a->send(td_api::ClearRecentEmojiStatuses());
            co_await clearing;
          }(account));
        }
        // Closes at once without waiting for the request, and passes no value, so no status is
        // chosen.
        Navigator::close(this);
      });
      row->addWidget(clear, 0, Qt::AlignBottom);
    }
    column->addWidget(line);
    first_ = new CustomEmojiGrid(container, cellsOf(content.lists.first));
    first_->setObjectName(QStringLiteral("first_grid"));
    column->addWidget(first_);
  }
  // Added even when the list is empty; such a grid has no rows and takes no height.
  second_ = new CustomEmojiGrid(container, cellsOf(content.lists.second));
  second_->setObjectName(QStringLiteral("second_grid"));
  column->addWidget(second_);
  if (!content.gifts.empty()) {
    column->addWidget(new SectionHeader(strings.t(u"gift_statuses")));
    std::vector<CustomEmojiGrid::Cell> cells;
    // Position 0 becomes -1 and position 4 becomes -5. The result is below zero even for the first
    // gift, so it cannot be mistaken for the 0 that means removal; the flow undoes it with the
    // same sum.
    for (const auto& [position, emojiId] : content.gifts) cells.push_back({emojiId, -1 - position});
    gifts_ = new CustomEmojiGrid(container, std::move(cells));
    gifts_->setObjectName(QStringLiteral("gift_grid"));
    column->addWidget(gifts_);
  }
  column->addStretch(1);
  setWidget(inner);
  viewport()->setAutoFillBackground(false);
}

QSize EmojiStatusSheet::sizeHint() const {
  const int width = sheetWidthOf(this);
  // heightForWidth gives a negative number when the content's height does not depend on its width,
  // and the plain size hint is used then. The sheet takes at most 7/10 of the window, 560 of 800,
  // and scrolls beyond that.
  int needed = widget() != nullptr ? widget()->heightForWidth(width) : 0;
  if (needed < 0) needed = widget()->sizeHint().height();
  return {width, std::min(needed, windowHeightOf(this) * 7 / 10)};
}

// ---- the flow -------------------------------------------------------------------------------

QCoro::Task<void> showEmojiStatusPicker(QWidget* context, ProviderContainer& container,
                                        std::optional<std::int64_t> chatId) {
  // The widget can be destroyed while the coroutine is suspended; the QPointer turns null then,
  // and isStillShown is asked before the view is used for the next step.
  QPointer<QWidget> view(context);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container);
  if (!account || !isStillShown(view)) co_return;
  const bool own = !chatId.has_value();

  std::optional<EmojiStatusLists> lists;
  if (own) {
    auto loading = guard(view.data(), [&] { return loadOwnLists(account); });
    lists = co_await loading;
  } else {
    auto loading = guard(view.data(), [&] { return loadChatLists(account); });
    lists = co_await loading;
  }
  // The lists are empty here when guard caught a failed request, and there is nothing to offer
  // then.
  if (!lists || !isStillShown(view)) co_return;

  std::vector<std::shared_ptr<const td_api::EmojiStatus>> giftStatuses;
  if (own) {
    // Gift statuses are an extra: when TDLib refuses them the sheet still opens, without the gift
    // section, and the reason goes to the debug log.
    try {
      auto asking = account->send(td_api::GetUpgradedGiftEmojiStatuses());
      const auto answer = co_await asking;
      giftStatuses = answer->emojiStatuses;
    } catch (const TdException& error) {
      debugLog("gift statuses unavailable: " + error.toString());
    }
    if (!isStillShown(view)) co_return;
  }

  EmojiStatusSheet::Content content;
  content.lists = std::move(*lists);
  content.ownStatus = own;
  if (own) {
    const auto me = account->me();
    // An account whose own user is not known yet is treated as one without Premium, so the hint is
    // shown.
    content.premiumHint = me == nullptr || !me->isPremium;
  }
  for (std::size_t i = 0; i < giftStatuses.size(); ++i) {
    const auto* gift =
        giftStatuses[i] ? td_api::as<td_api::EmojiStatusTypeUpgradedGift>(giftStatuses[i]->type.get()) : nullptr;
    // Statuses of other kinds are not offered but keep their place in the list.
    if (gift != nullptr) content.gifts.emplace_back(static_cast<int>(i), gift->modelCustomEmojiId);
  }
  auto* sheet = new EmojiStatusSheet(container, account, std::move(content), stringsOf(view));
  auto picking = showBottomSheet<std::int64_t>(view, sheet);
  const std::optional<std::int64_t> chosen = co_await picking;
  // No value means the sheet was dismissed, which changes nothing; 0 is a real choice and goes on
  // to remove the status.
  if (!chosen || !isStillShown(view)) co_return;

  std::shared_ptr<const td_api::EmojiStatus> status;
  // For a removal no duration is asked and `status` stays null, which is how TDLib is told to take
  // the status away.
  if (*chosen != 0) {
    auto asking = showBottomSheet<int>(view, durationSheet(stringsOf(view)));
    const std::optional<int> hours = co_await asking;
    if (!hours || !isStillShown(view)) co_return;
    AppScope* scope = AppScope::of(view);
    // Declared out here so that the reference below stays valid when there is no scope to take a
    // clock from.
    SystemClock systemClock;
    const Clock& clock = scope != nullptr ? static_cast<const Clock&>(scope->clock()) : systemClock;
    const std::int64_t expiration = emojiStatusExpiration(clock.wallMs() / 1000, *hours);
    std::shared_ptr<const td_api::EmojiStatusType> type;
    if (*chosen < 0) {
      // Turns the cell's value back into a position, -5 into 4. It indexes the unfiltered answer,
      // which is why the gift cells were numbered by their place there and not among the gifts
      // shown.
      const auto at = static_cast<std::size_t>(-1 - *chosen);
      if (at >= giftStatuses.size() || !giftStatuses[at]) co_return;
      // The type is passed on as TDLib gave it; only the expiration is new.
      type = giftStatuses[at]->type;
    } else {
      type = std::make_shared<const td_api::EmojiStatusTypeCustomEmoji>(*chosen);
    }
    status = std::make_shared<const td_api::EmojiStatus>(std::move(type), expiration);
  }
  bool done = false;
  if (own) {
    // An empty answer means the request failed, and the closing toast is then left out.
    auto setting = guard(view.data(), [&] { return account->send(td_api::SetEmojiStatus(status)); });
    const auto answer = co_await setting;
    done = answer.has_value();
  } else {
    const std::int64_t chat = *chatId;
    auto setting = guard(view.data(), [&] { return account->send(td_api::SetChatEmojiStatus(chat, status)); });
    const auto answer = co_await setting;
    done = answer.has_value();
  }
  if (done && isStillShown(view)) showToast(view, stringsOf(view).t(u"done"));
}

void addEmojiStatusDestinations(DestinationTable& table) {
  // No chat id is passed, which makes the picker work on the user's own status.
  table.add<routes::premium::EmojiStatus>([](RouteRequest<routes::premium::EmojiStatus> request) -> QCoro::Task<void> {
    auto picking = showEmojiStatusPicker(request.from, request.container);
    co_await picking;
  });
  table.add<routes::admin::EmojiStatus>([](RouteRequest<routes::admin::EmojiStatus> request) -> QCoro::Task<void> {
    const std::int64_t chatId = request.route.chat.value();
    // A route with chat id 0 names no chat, so nothing is opened.
    if (chatId == 0) co_return;
    auto picking = showEmojiStatusPicker(request.from, request.container, chatId);
    co_await picking;
  });
}

}  // namespace norvel
