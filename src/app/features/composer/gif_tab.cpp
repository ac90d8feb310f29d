/*
 * Shows the saved GIFs, or the results of a search through an inline bot, in one grid and plays a
 * limited number of the cells in view. The results_ pointer selects the mode: while it is set,
 * counting, painting and taps use the results, otherwise saved_. Typing runs through onQuery(), a
 * delay and runSearch(); a changed list goes through show(), which drops the players and calls
 * updatePlayers() to start new ones. The network calls are coroutines that can outlive the widget,
 * so they test a QPointer after a wait before they touch a member.
 */
#include "app/features/composer/gif_tab.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/composer/inline_result_cell.h"
#include "app/features/composer/panel_grid.h"
#include "app/features/messages/media_host.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/video_player.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <unordered_set>

namespace norvel {

namespace {

// The search field's frame: an outline with corners of 20 and a search icon before the text.
class SearchFrame final : public QWidget {
 public:
  explicit SearchFrame(QWidget* parent) : QWidget(parent) { setFixedHeight(40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    p.setPen(QPen(theme.outline, 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel inset keeps the 1 pixel pen inside the widget, where its outer half would
    // otherwise be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    paintIcon(p, Icon::Search, QRectF(12, (height() - 20) / 2.0, 20, 20), theme.hint);
  }
};

// Added to the row of a search result to form its owner id for MediaHost, so that saved row 3 (id
// 3) and result row 3 (id 1'000'003) never share one.
constexpr std::int64_t kResultOwner = 1'000'000;

}  // namespace

struct GifTab::Cell {
  InlineThumb thumb;
  std::shared_ptr<const td_api::File> play;  // the file a player shows, when the cell plays
};

GifTab::GifTab(ProviderContainer& container, std::int64_t chatId, std::function<void(AnimationPtr)> sendAnimation,
               std::function<void(std::int64_t, QString)> sendInlineResult, QWidget* parent)
    : QWidget(parent),
      container_(container),
      chatId_(chatId),
      sendAnimation_(std::move(sendAnimation)),
      sendInlineResult_(std::move(sendInlineResult)) {
  setObjectName(QStringLiteral("gif_tab"));
  account_ = container_.read(accountProvider);
  host_ = std::make_unique<MediaHost>(container_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 0);
  column->setSpacing(4);
  auto* frame = new SearchFrame(this);
  auto* frameLayout = new QHBoxLayout(frame);
  // The icon covers x 12 to 32, so a left margin of 38 starts the text 6 pixels after it.
  frameLayout->setContentsMargins(38, 0, 14, 0);
  field_ = new QLineEdit(frame);
  field_->setObjectName(QStringLiteral("search_gifs"));
  field_->setFrame(false);
  // The frame around it draws the outline and the icon: the field itself is bare.
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  frameLayout->addWidget(field_);
  column->addWidget(frame);
  connect(field_, &QLineEdit::textChanged, this,
          [this](const QString& text) { catchAll("gif search", [&] { onQuery(text); }); });

  content_ = new QStackedWidget(this);
  grid_ = new PanelGrid(PanelGrid::Options{.maxCell = 130, .spacing = 4, .padding = 4, .radius = 6}, content_);
  grid_->setObjectName(QStringLiteral("gif_grid"));
  grid_->setPaintCell([this](QPainter& p, const QRect& cell, int row) { paintCell(p, cell, row); });
  grid_->setOnViewChanged([this] { updatePlayers(); });
  grid_->setOnTap([this](int row) {
    // The row is checked against the list of the current mode, as is the callback, which may be
    // empty.
    if (results_) {
      if (row >= 0 && row < int(results_->results.size()) && sendInlineResult_) {
        sendInlineResult_(results_->inlineQueryId, inlineResultId(results_->results[std::size_t(row)].get()));
      }
    } else if (row >= 0 && row < int(saved_.size()) && sendAnimation_) {
      sendAnimation_(saved_[std::size_t(row)]);
    }
  });
  grid_->setOnHold([this](int row) {
    // Holding a cell offers removal for saved GIFs only; on a search result it does nothing.
    if (!results_ && row >= 0 && row < int(saved_.size())) spawn(removeSaved(saved_[std::size_t(row)]), "remove gif");
  });
  content_->addWidget(grid_);
  nothing_ = new Label(content_);
  nothing_->setObjectName(QStringLiteral("nothing_here"));
  nothing_->setAlignment(Qt::AlignCenter);
  setInk(nothing_, Ink::Hint);
  content_->addWidget(nothing_);
  column->addWidget(content_, 1);
  // Besides the repaint, players are looked at again: a cell that updatePlayers() passed over
  // because its file was not complete may be able to play now.
  connect(host_.get(), &MediaHost::repaintNeeded, this, [this] {
    grid_->viewport()->update();
    updatePlayers();
  });
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    field_->setPlaceholderText(strings.t(u"search_gifs"));
    nothing_->setText(strings.t(u"nothing_here"));
  });
  show();
  spawn(loadSaved(), "saved gifs");
}

// The timer goes first, then each player is released before the map that owns it destroys it.
GifTab::~GifTab() {
  timer_.reset();
  for (auto& [row, player] : players_) player->release();
  players_.clear();
}

QCoro::Task<void> GifTab::loadSaved() {
  QPointer<GifTab> self(this);
  // The coroutine holds its own reference, so the account lives through the wait even if the tab
  // is destroyed meanwhile.
  const std::shared_ptr<TelegramAccount> account = account_;
  try {
    auto asking = ComposeActions::savedAnimations(*account);
    auto saved = co_await asking;
    if (self.isNull()) co_return;
    saved_ = std::move(saved);
    // During a search the new list is only stored; it appears once the query is cleared. A failed
    // request leaves the earlier list in place.
    if (!results_) show();
  } catch (const TdException& e) {
    debugLog(std::string("saved GIFs unavailable: ") + e.what());
  }
}

void GifTab::onQuery(const QString& text) {
  timer_.reset();
  const QString query = text.trimmed();
  // Each edit replaces the pending timer, so a search starts only after the text has rested for
  // kSearchDelay. Clearing the field takes the same path.
  timer_ = account_->clock().singleShot(kSearchDelay, this, [this, query] { spawn(runSearch(query), "gif search"); });
}

// Falls back to "gif" when the option is absent, is not a string or is empty.
QString GifTab::botUsername() const {
  if (const auto* option = account_->options.find("animation_search_bot_username")) {
    if (const auto* text = td_api::as<td_api::OptionValueString>(option->get()); text && !text->value.empty()) {
      return QString::fromStdString(text->value);
    }
  }
  return QStringLiteral("gif");
}

QCoro::Task<void> GifTab::runSearch(QString query) {
  QPointer<GifTab> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  // An empty query ends the search mode and returns to the saved GIFs without asking the server.
  if (query.isEmpty()) {
    results_.reset();
    show();
    co_return;
  }
  // The bot is looked up once and kept in bot_ for later searches; only a lookup that gave nothing
  // is repeated.
  if (!bot_) {
    try {
      auto finding = ComposeActions::inlineBot(*account, botUsername().toStdString());
      auto bot = co_await finding;
      if (self.isNull()) co_return;
      bot_ = std::move(bot);
    } catch (const TdException&) {
      // No bot this time; the next search looks again.
    }
  }
  if (!bot_) co_return;
  try {
    auto asking = ComposeActions::inlineResults(*account, bot_->id, chatId_, query.toStdString());
    auto found = co_await asking;
    // Replies can arrive after the text has changed: one for "cat" is dropped when the field
    // already says "cats" or is empty, so it can't replace newer content.
    if (self.isNull() || field_->text().trimmed() != query) co_return;
    results_ = std::move(found);
    show();
  } catch (const TdException& e) {
    debugLog(std::string("GIF search failed: ") + e.what());
  }
}

// Asks first, then removes the GIF and reloads the list. The pointer is taken by value, so a
// reload of saved_ while the question is open doesn't change which GIF is removed.
QCoro::Task<void> GifTab::removeSaved(AnimationPtr animation) {
  if (!animation) co_return;
  QPointer<GifTab> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto asking = confirm(this, stringsOf(this).t(u"gif_remove_saved"), ConfirmOptions{.destructive = true});
  const bool go = co_await asking;
  if (!go || self.isNull()) co_return;
  auto removing = guard(this, [&] { return ComposeActions::removeSavedGif(*account, animation); });
  const auto done = co_await removing;
  if (!done || self.isNull()) co_return;
  co_await loadSaved();
}

int GifTab::rowCount() const { return results_ ? int(results_->results.size()) : int(saved_.size()); }

// Describes a row in the current mode. A row out of range or a null entry gives an empty Cell,
// which has nothing to play, so callers needn't check the row themselves.
GifTab::Cell GifTab::cellOf(int row) const {
  if (results_) {
    if (row < 0 || row >= int(results_->results.size()) || !results_->results[std::size_t(row)]) return {};
    Cell cell{inlineThumbOf(*results_->results[std::size_t(row)]), nullptr};
    if (cell.thumb.kind == InlineThumb::Kind::Playing) cell.play = cell.thumb.file;
    return cell;
  }
  if (row < 0 || row >= int(saved_.size()) || !saved_[std::size_t(row)]) return {};
  const td_api::Animation& animation = *saved_[std::size_t(row)];
  Cell cell{thumbOf(animation.thumbnail, animation.minithumbnail), nullptr};
  // Without a still thumbnail the animation itself plays, over its minithumbnail.
  if (cell.thumb.kind != InlineThumb::Kind::Picture) {
    // The thumb's file stays null while play is set; paintCell() recognises a saved GIF without a
    // still picture by this pair.
    cell.thumb = InlineThumb{InlineThumb::Kind::Playing, nullptr, animation.minithumbnail};
    cell.play = animation.animation;
  }
  return cell;
}

// Rebuilds the view after the list or the mode changed. Players are keyed by row, and a row may
// now mean another GIF, so all of them go. The page is chosen before updatePlayers(), which starts
// nothing while the grid is hidden.
void GifTab::show() {
  for (auto& [row, player] : players_) player->release();
  players_.clear();
  // Players still initialising compare this number after their wait and don't start if it has
  // moved on.
  ++listSeq_;
  host_->keepOnly({});
  grid_->setCount(rowCount());
  // The label stands for an empty saved list only; a search without results shows the grid with no
  // cells.
  const bool empty = !results_ && saved_.empty();
  content_->setCurrentWidget(empty ? static_cast<QWidget*>(nothing_) : grid_);
  updatePlayers();
}

// Brings the players in line with the cells in view: stops those out of view, then fills free
// places from the visible rows in order. It can be called repeatedly, since rows that already have
// a player are left alone.
void GifTab::updatePlayers() {
  if (!grid_->isVisible()) {
    // Another tab is chosen: nothing plays, and the files of the cells last in view stay
    // followed, so coming back asks for nothing again.
    for (auto& [row, player] : players_) player->release();
    players_.clear();
    return;
  }
  const std::vector<int> visible = grid_->visibleRows();
  const std::unordered_set<int> inView(visible.begin(), visible.end());
  // Players of cells that left the view go at once.
  for (auto it = players_.begin(); it != players_.end();) {
    if (inView.count(it->first) == 0) {
      it->second->release();
      it = players_.erase(it);
    } else {
      ++it;
    }
  }
  // Only the cells in view keep their files followed (and fetched).
  std::unordered_set<std::int64_t> owners;
  for (int row : visible) owners.insert((results_ ? kResultOwner : 0) + row);
  host_->keepOnly(owners);
  for (int row : visible) {
    // Players kept from the last call count towards the limit, so a new row gets one only when a
    // place is free.
    if (int(players_.size()) >= kMaxPlayers) break;
    if (players_.count(row) != 0) continue;
    const Cell cell = cellOf(row);
    if (!cell.play) continue;
    const auto file = host_->file(cell.play, true, (results_ ? kResultOwner : 0) + row);
    // An incomplete file is skipped for now; the host's repaintNeeded signal leads back here.
    if (!file || !file->local || !file->local->isDownloadingCompleted || file->local->path.empty()) continue;
    std::unique_ptr<LocalVideoPlayer> player = makeVideoPlayer(this, QString::fromStdString(file->local->path));
    LocalVideoPlayer* raw = player.get();
    // A new frame repaints only its own cell, not the whole grid.
    connect(raw, &LocalVideoPlayer::frameChanged, this,
            [this, row] { grid_->viewport()->update(grid_->cellRect(row)); });
    players_.emplace(row, std::move(player));
    mostPlayers_ = std::max(mostPlayers_, int(players_.size()));
    const std::uint64_t seq = listSeq_;
    QPointer<LocalVideoPlayer> guardPlayer(raw);
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its frame, while captures would vanish with the temporary lambda at the
    // first suspension.
    spawn(
        [](QPointer<LocalVideoPlayer> p, QPointer<GifTab> self, std::uint64_t seq) -> QCoro::Task<void> {
          try {
            auto starting = p->initialise();
            co_await starting;
          } catch (const std::exception& e) {
            debugLog(std::string("gif player: ") + e.what());
            co_return;
          }
          // While the player was initialising, the cell may have left the view, the list may have
          // changed or the tab may be gone; playback starts only if none of this happened.
          if (p.isNull() || self.isNull() || self->listSeq_ != seq || p->isReleased()) co_return;
          p->setVolume(0);
          p->setLooping(true);
          p->play();
        }(guardPlayer, QPointer<GifTab>(this), seq),
        "gif player");
  }
}

void GifTab::paintCell(QPainter& p, const QRect& box, int row) {
  const Cell cell = cellOf(row);
  const std::int64_t owner = (results_ ? kResultOwner : 0) + row;
  QImage frame;
  // Without a player, or before its first picture, the frame stays null and the still content is
  // drawn instead.
  if (auto it = players_.find(row); it != players_.end()) frame = it->second->currentFrame();
  if (cell.play && cell.thumb.file == nullptr && frame.isNull()) {
    // A playing saved GIF before its first frame: its minithumbnail, or the faint box.
    const Theme& theme = themeOf(this);
    // The faint box is painted first, so it remains visible when there is no minithumbnail or it
    // can't be decoded.
    p.fillRect(box, withOpacity(theme.hint, 0.12));
    if (cell.thumb.minithumbnail) {
      const QImage mini = host_->minithumbnail(cell.thumb.minithumbnail.get());
      if (!mini.isNull()) drawFitted(p, mini, QRectF(box), ImageFit::Cover);
    }
    return;
  }
  paintInlineThumb(p, box, cell.thumb, *host_, owner, themeOf(this), frame);
}

}  // namespace norvel
