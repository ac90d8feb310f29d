/*
 * Shows stickers in a grid, one section at a time, under a strip of buttons that choose the
 * section. selected_ names the section on view, and current() turns it into a list: the recent
 * ones, the favourites, the search results or a set kept in setStickers_. The loading coroutines
 * fill these lists and check after their waits that the tab still exists before they touch it.
 * Code that changes selected_ or a list then calls rebuildStrip for the buttons and showSection
 * for the grid. A tap sends the sticker, and a hold opens a menu whose actions end in a new
 * load().
 */
#include "app/features/composer/sticker_tab.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/composer/panel_grid.h"
#include "app/features/links/link_services.h"
#include "app/features/messages/media_host.h"
#include "app/routes/stickers.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <unordered_set>

namespace norvel {

namespace {

// One entry of the section strip: an icon, a sticker or a letter, underlined in the primary
// colour while its section is the chosen one.
class StripEntry final : public QAbstractButton {
 public:
  // Without a focus policy a click on an entry leaves the keyboard focus where it was, for example
  // in the search field.
  StripEntry(int width, QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(width, StickerTab::kStripHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  std::optional<Icon> glyph;
  QString letter;
  bool chosen = false;
  bool accent = false;  // the icon in the primary colour (search mode on)

 protected:
  // The glyph wins over the letter. An entry with neither paints just its hover background and
  // underline, and a child widget (a StickerThumb or a Label) supplies the picture.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (isDown() || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.selection.selection);
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -4), 8, 8);
    }
    // The larger margin at the bottom keeps the content clear of the 2 px underline.
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -8);
    if (glyph) {
      const double side = std::min(24.0, box.height());
      paintIcon(p, *glyph, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                accent ? theme.scheme.primary : theme.hint);
    } else if (!letter.isEmpty()) {
      p.setPen(theme.text);
      p.setFont(theme.font(18, QFont::Medium));
      p.drawText(box, Qt::AlignCenter, letter);
    }
    if (chosen) p.fillRect(QRectF(0, height() - 2, width(), 2), theme.scheme.primary);
  }
};

// Turns vertical wheel turns into sideways scrolling, as a one-row strip expects.
class SidewaysArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  // A sideways delta is used when there is one, else the vertical one. A usual wheel notch of 120
  // moves the strip by 60 px, and turning the wheel up moves it towards the start. Accepting the
  // event keeps it from scrolling a parent as well.
  void wheelEvent(QWheelEvent* event) override {
    const int delta = event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta / 2);
    event->accept();
  }
};

// Hands the row widget and its layout back through `row` and `layout`, for the caller to fill.
// SetFixedSize makes the row take the size of its contents, so the scroll range follows as entries
// are added and removed.
SidewaysArea* sidewaysArea(QWidget* parent, QWidget** row, QHBoxLayout** layout, int margin) {
  auto* area = new SidewaysArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  *row = new QWidget(area);
  *layout = new QHBoxLayout(*row);
  (*layout)->setContentsMargins(margin, 0, margin, 0);
  (*layout)->setSpacing(0);
  (*layout)->setSizeConstraint(QLayout::SetFixedSize);
  // setWidget switches the row's background filling on, so it has to be switched off after this
  // call, not before.
  area->setWidget(*row);
  // The scroll area fills its widget's background; the strip shows the tab's own.
  (*row)->setAutoFillBackground(false);
  return area;
}

// Cuts at a grapheme boundary, so an emoji made of several code points, such as a flag, stays
// whole. Empty text gives an empty string.
QString firstGrapheme(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return end > 0 ? text.left(end) : text.left(1);
}

// Compares the files' ids, since the same sticker can arrive as separate objects in different
// lists. A sticker without a file matches nothing.
bool sameFile(const td_api::Sticker& a, const td_api::Sticker& b) {
  return a.sticker && b.sticker && a.sticker->id == b.sticker->id;
}

}  // namespace

// Builds two pages, the spinner and the body, and the body's own two, the grid and the "nothing
// here" label. showSection picks between the pages of both stacks.
StickerTab::StickerTab(ProviderContainer& container, std::function<void(StickerPtr)> sendSticker, QWidget* parent)
    : QWidget(parent), container_(container), sendSticker_(std::move(sendSticker)) {
  setObjectName(QStringLiteral("sticker_tab"));
  account_ = container_.read(accountProvider);
  host_ = std::make_unique<MediaHost>(container_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  outer->addWidget(stack_);
  spinner_ = new BusySpinner(stack_);
  stack_->addWidget(spinner_);
  body_ = new QWidget(stack_);
  stack_->addWidget(body_);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  strip_ = sidewaysArea(body_, &stripRow_, &stripLayout_, 4);
  strip_->setObjectName(QStringLiteral("sticker_strip"));
  strip_->setFixedHeight(kStripHeight);
  column->addWidget(strip_);

  searchArea_ = new QWidget(body_);
  auto* searchColumn = new QVBoxLayout(searchArea_);
  searchColumn->setContentsMargins(8, 4, 8, 0);
  searchColumn->setSpacing(0);
  field_ = new QLineEdit(searchArea_);
  field_->setObjectName(QStringLiteral("sticker_search"));
  setLook(field_, Look::CardField);
  field_->setMinimumHeight(36);
  searchColumn->addWidget(field_);
  QWidget* emojiRow = nullptr;
  auto* emojiArea = sidewaysArea(searchArea_, &emojiRow, &emojiRowLayout_, 0);
  emojiArea->setFixedHeight(kEmojiRowHeight);
  emojiRowArea_ = emojiArea;
  searchColumn->addWidget(emojiArea);
  searchArea_->hide();
  column->addWidget(searchArea_);
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    catchAll("sticker search", [this] {
      // A query of spaces alone starts no search.
      const QString query = field_->text().trimmed();
      if (!query.isEmpty()) spawn(search(QString(), query), "sticker search");
    });
  });

  auto* divider = new QWidget(body_);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(false);
  column->addWidget(divider);
  followTheme(divider, [divider](const Theme& theme) {
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, theme.divider.color);
    divider->setPalette(palette);
    divider->setAutoFillBackground(true);
  });

  content_ = new QStackedWidget(body_);
  grid_ = new PanelGrid(PanelGrid::Options{.maxCell = 80, .spacing = 4, .padding = 6, .radius = 8}, content_);
  grid_->setPaintCell([this](QPainter& p, const QRect& cell, int row) { paintSticker(p, cell, row); });
  grid_->setOnTap([this](int row) {
    // The list is fetched and the row checked at the time of the tap, because a load or search may
    // have replaced the list since the grid was last filled.
    const StickerList& stickers = current();
    if (row >= 0 && row < int(stickers.size()) && sendSticker_) sendSticker_(stickers[std::size_t(row)]);
  });
  grid_->setOnHold([this](int row) {
    const StickerList& stickers = current();
    if (row >= 0 && row < int(stickers.size())) spawn(stickerMenu(stickers[std::size_t(row)]), "sticker menu");
  });
  content_->addWidget(grid_);
  nothing_ = new Label(content_);
  nothing_->setObjectName(QStringLiteral("nothing_here"));
  nothing_->setAlignment(Qt::AlignCenter);
  setInk(nothing_, Ink::Hint);
  content_->addWidget(nothing_);
  column->addWidget(content_, 1);

  // paintSticker draws an emoji while a picture is missing; this repaints the grid when the host
  // reports a change, so that the picture can take its place.
  connect(host_.get(), &MediaHost::repaintNeeded, this, [this] { grid_->viewport()->update(); });
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    nothing_->setText(strings.t(u"nothing_here"));
    field_->setPlaceholderText(strings.t(u"sticker_search"));
  });
  stack_->setCurrentWidget(spinner_);
  rebuildStrip();
  // Comes last because load() ends in rebuildStrip and showSection, which use the widgets made
  // above.
  spawn(load(), "stickers");
}

StickerTab::~StickerTab() = default;

// Gives the language for sticker searches. When reading the settings throws, "uz" is used so that
// the search can still run.
QString StickerTab::languageCode() const {
  try {
    return container_.read(settingsProvider).localeCode;
  } catch (...) {
    return QStringLiteral("uz");
  }
}

// Returns a reference into the members, which holds only until that list is replaced, so it must
// not be kept across a co_await. A set whose stickers have not arrived gives the shared empty
// list.
const StickerTab::StickerList& StickerTab::current() const {
  static const StickerList none;
  switch (selected_) {
    case kRecent:
      return recent_;
    case kFavorites:
      return favorites_;
    case kSearch:
      return searchResults_;
    default: {
      const auto it = setStickers_.find(selected_);
      return it == setStickers_.end() ? none : it->second;
    }
  }
}

// Can run again while an earlier run is still waiting. Each run takes the next loadSeq_, and an
// answer whose number is no longer the latest is dropped, so an older answer doesn't overwrite a
// newer one. The local copy of the account keeps it alive across the waits.
QCoro::Task<void> StickerTab::load() {
  QPointer<StickerTab> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::uint64_t seq = ++loadSeq_;
  try {
    // All three requests are made before the first wait, so they can overlap instead of running
    // one after another.
    auto sets = ComposeActions::installedStickerSets(*account);
    auto recent = ComposeActions::recentStickers(*account);
    auto favorites = ComposeActions::favoriteStickers(*account);
    auto installed = co_await sets;
    auto recentList = co_await recent;
    auto favoriteList = co_await favorites;
    if (self.isNull() || seq != loadSeq_) co_return;
    sets_ = std::move(installed);
    recent_ = std::move(recentList);
    favorites_ = std::move(favoriteList);
    loaded_ = true;
    // The section chosen before stays unless there are no recent stickers. Then the first that
    // exists is taken: favourites, the first installed set, or the empty recent section. With no
    // favourites and a first set of id 77, selected_ becomes 77.
    if (recent_.empty()) {
      selected_ = !favorites_.empty() ? kFavorites : (!sets_.empty() ? sets_.front()->id : kRecent);
    }
    rebuildStrip();
    // Positive values are set ids. openSet requests the set's stickers if they are not held yet.
    if (selected_ > 0) openSet(selected_);
    showSection();
    // Asked for only after the sections are on view, so a slow answer doesn't hold up the grid. If
    // this request fails, the lists stored above stay.
    auto asking =
        account->send(td_api::GetEmojiCategories(std::make_shared<td_api::EmojiCategoryTypeRegularStickers>()));
    const auto categories = co_await asking;
    if (self.isNull() || seq != loadSeq_) co_return;
    categories_ = categories ? categories->categories : decltype(categories_){};
    rebuildStrip();
  } catch (const TdException& e) {
    debugLog(std::string("stickers unavailable: ") + e.what());
    if (self.isNull()) co_return;
    // Set on failure too, or showSection would keep the spinner on view; the tab then shows
    // whatever lists it has.
    loaded_ = true;
    rebuildStrip();
    showSection();
  }
}

// selected_ is set before the request starts, because loadSet refreshes the grid only if its set
// is still the selected one. A set that is already held is shown without a new request.
void StickerTab::openSet(std::int64_t setId) {
  selected_ = setId;
  if (!hasSet(setId)) spawn(loadSet(setId), "sticker set");
  rebuildStrip();
  showSection();
}

QCoro::Task<void> StickerTab::loadSet(std::int64_t setId) {
  QPointer<StickerTab> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  try {
    auto asking = ComposeActions::stickerSet(*account, setId);
    const auto set = co_await asking;
    if (self.isNull() || !set) co_return;
    // Stored even when the user has moved to another section, so that opening the set later finds
    // it here.
    setStickers_[setId] = set->stickers;
    if (selected_ == setId) showSection();
  } catch (const TdException& e) {
    debugLog("sticker set " + std::to_string(setId) + " failed: " + e.what());
  }
}

// Searches by emojis or by text; the callers here fill one and leave the other empty. The old
// results are cleared and the search section shown before the request, so stickers from an earlier
// search are not taken for the new answer.
QCoro::Task<void> StickerTab::search(QString emojis, QString query) {
  QPointer<StickerTab> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  selected_ = kSearch;
  searchResults_.clear();
  rebuildStrip();
  showSection();
  try {
    auto asking =
        account->send(td_api::SearchStickers(emojis.toStdString(), query.toStdString(), {languageCode().toStdString()},
                                             std::make_shared<td_api::StickerTypeRegular>(), 0, kSearchLimit));
    const auto found = co_await asking;
    // If another section was chosen during the wait, the answer is dropped and that section stays
    // on view.
    if (self.isNull() || selected_ != kSearch) co_return;
    searchResults_ = found ? found->stickers : StickerList{};
    showSection();
  } catch (const TdException& e) {
    debugLog(std::string("sticker search failed: ") + e.what());
  }
}

// Opens or closes the area with the text field and the emoji row. It leaves selected_ alone, so
// the grid keeps its section until a search starts.
void StickerTab::setSearchMode(bool on) {
  searchMode_ = on;
  // The field going away would hand its focus on to the composer's input (closing the panel).
  if (!on && field_->hasFocus()) setFocus(Qt::OtherFocusReason);
  searchArea_->setVisible(on);
  if (on) {
    field_->setFocus(Qt::OtherFocusReason);
    if (!emojisAsked_) {
      // Set before the request starts, so switching search mode off and on again doesn't ask a
      // second time.
      emojisAsked_ = true;
      spawn(loadStickerEmojis(), "sticker emojis");
    }
  }
  // Recolours the search button, which takes its accent from searchMode_ when it is built.
  rebuildStrip();
}

QCoro::Task<void> StickerTab::loadStickerEmojis() {
  QPointer<StickerTab> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  try {
    auto asking =
        account->send(td_api::GetAllStickerEmojis(std::make_shared<td_api::StickerTypeRegular>(), "", 0, true));
    const auto answer = co_await asking;
    if (self.isNull() || !answer) co_return;
    stickerEmojis_.clear();
    for (const std::string& emoji : answer->emojis) stickerEmojis_.push_back(QString::fromStdString(emoji));
    rebuildEmojiRow();
  } catch (const TdException& e) {
    debugLog(std::string("sticker search failed: ") + e.what());
  }
}

// Replaces the whole row of emojis that search on a click. Each entry is as wide as its emoji in
// the emoji font plus 12 px, since emojis differ in width.
void StickerTab::rebuildEmojiRow() {
  while (QLayoutItem* item = emojiRowLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const Theme& theme = themeOf(this);
  QFont font = theme.font(22);
  font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
  const QFontMetrics metrics(font);
  for (const QString& emoji : stickerEmojis_) {
    auto* entry = new StripEntry(metrics.horizontalAdvance(emoji) + 12, emojiRowLayout_->parentWidget());
    // The constructor set the strip's height. This must come before the label takes its geometry
    // from the entry's rect.
    entry->setFixedHeight(kEmojiRowHeight);
    entry->setObjectName(QStringLiteral("sticker_emoji"));
    entry->setText(emoji);
    // StripEntry paints `letter`, not the button's text, so a label on top draws the emoji in the
    // emoji font. It lets the mouse through, so the entry still gets the click.
    auto* label = new Label(emoji, entry);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(entry->rect());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(entry, &QAbstractButton::clicked, this,
            [this, emoji] { catchAll("sticker emoji", [&] { spawn(search(emoji, QString()), "sticker search"); }); });
    emojiRowLayout_->addWidget(entry);
  }
}

// Throws all buttons away and builds them anew from selected_, searchMode_, favorites_,
// categories_ and sets_, so it has to run after a change to one of these that should show. The
// order is settings, search, recent, favourites, categories, sets.
void StickerTab::rebuildStrip() {
  // takeAt hands over the layout item, which is deleted here, but the widget is only marked for
  // deletion: a category's click leads through search() back to this method while that button is
  // still handling the click.
  while (QLayoutItem* item = stripLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  entries_.clear();
  settings_ = nullptr;
  // Section 0 is given to the buttons that choose no section, which are settings and search.
  auto add = [this](std::int64_t section, int width) {
    auto* entry = new StripEntry(width, stripRow_);
    stripLayout_->addWidget(entry);
    entries_.push_back(Entry{section, entry});
    return entry;
  };
  // The installed sets screen is offered only once a screen is registered for it.
  const bool setsScreen = hasRoute<routes::stickers::Sets>(container_);
  if (setsScreen) {
    StripEntry* settings = add(0, 44);
    settings->setObjectName(QStringLiteral("sticker_settings"));
    settings->glyph = Icon::Gear;
    connect(settings, &QAbstractButton::clicked, this, [this] { spawn(openSettings(), "sticker sets"); });
    settings_ = settings;
  }
  StripEntry* searchEntry = add(0, 44);
  searchEntry->setObjectName(QStringLiteral("sticker_search_toggle"));
  searchEntry->glyph = Icon::Search;
  searchEntry->accent = searchMode_;
  connect(searchEntry, &QAbstractButton::clicked, this, [this] {
    // Waits until the click has been handled, because setSearchMode rebuilds the strip and
    // replaces this very button. With `this` as the context, the call is dropped if the tab goes
    // first.
    QTimer::singleShot(0, this, [this] { catchAll("sticker search", [this] { setSearchMode(!searchMode_); }); });
  });
  searchButton_ = searchEntry;

  // Present even when there are no recent stickers, unlike the favourites button, which appears
  // only when there are some.
  StripEntry* recent = add(kRecent, 44);
  recent->setObjectName(QStringLiteral("sticker_recent"));
  recent->glyph = Icon::Schedule;
  recent->chosen = selected_ == kRecent;
  connect(recent, &QAbstractButton::clicked, this, [this] {
    QTimer::singleShot(0, this, [this] {
      selected_ = kRecent;
      rebuildStrip();
      showSection();
    });
  });
  if (!favorites_.empty()) {
    StripEntry* favorites = add(kFavorites, 44);
    favorites->setObjectName(QStringLiteral("sticker_favorites"));
    favorites->glyph = Icon::Star;
    favorites->chosen = selected_ == kFavorites;
    connect(favorites, &QAbstractButton::clicked, this, [this] {
      QTimer::singleShot(0, this, [this] {
        selected_ = kFavorites;
        rebuildStrip();
        showSection();
      });
    });
  }
  int categoryIndex = 0;
  for (const auto& category : categories_) {
    const auto* source = category ? td_api::as<td_api::EmojiCategorySourceSearch>(category->source.get()) : nullptr;
    // Only categories that carry emojis to search for get a button.
    if (source == nullptr) continue;
    // Counts just the categories shown, so they get -100, -101, -102 and so on, apart from 0 and
    // the positive set ids. These numbers never go into selected_: a click starts a search, so a
    // category is not marked as chosen.
    StripEntry* entry = add(-100 - categoryIndex++, 40);
    entry->setObjectName(QStringLiteral("sticker_category"));
    entry->setToolTip(plainToolTip(QString::fromStdString(category->name)));
    entry->chosen = false;
    if (category->icon) {
      auto* thumb = new StickerThumb(container_, category->icon, entry);
      thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
      thumb->setGeometry(8, 8, 24, 24);
    }
    QString joined;
    // The category's emojis go into a single string and are searched for in one request.
    for (const std::string& emoji : source->emojis) joined += QString::fromStdString(emoji);
    connect(entry, &QAbstractButton::clicked, this,
            [this, joined] { spawn(search(joined, QString()), "sticker search"); });
  }
  for (const auto& set : sets_) {
    if (!set) continue;
    StripEntry* entry = add(set->id, 44);
    entry->setObjectName(QStringLiteral("sticker_set"));
    entry->setToolTip(plainToolTip(QString::fromStdString(set->title)));
    entry->chosen = selected_ == set->id;
    // A set without a cover shows the first character of its title instead.
    if (!set->covers.empty() && set->covers.front()) {
      auto* thumb = new StickerThumb(container_, set->covers.front(), entry);
      thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
      thumb->setGeometry(6, 6, 32, 32);
    } else {
      entry->letter = firstGrapheme(QString::fromStdString(set->title));
    }
    // The click keeps the id and not the set, so it doesn't depend on sets_, which a load may
    // replace.
    const std::int64_t id = set->id;
    connect(entry, &QAbstractButton::clicked, this,
            [this, id] { QTimer::singleShot(0, this, [this, id] { catchAll("sticker set", [&] { openSet(id); }); }); });
  }
}

// Brings the page, the followed files and the grid's count in line with current(). It must run
// after the list on view changes, because the grid knows only a count and asks for stickers by
// row. Until the first load has ended or failed, the spinner stays on top.
void StickerTab::showSection() {
  stack_->setCurrentWidget(loaded_ ? body_ : spinner_);
  const StickerList& stickers = current();
  std::unordered_set<std::int64_t> ids;
  for (const StickerPtr& sticker : stickers) {
    if (sticker) ids.insert(sticker->id);
  }
  // Files of stickers no longer shown stop being followed.
  host_->keepOnly(ids);
  grid_->setCount(int(stickers.size()));
  content_->setCurrentWidget(stickers.empty() ? static_cast<QWidget*>(nothing_) : grid_);
}

// Draws the downloaded picture if there is one, and otherwise the emoji. The row is checked again
// here, as a repaint can come after the list has changed and before the grid has its new count.
void StickerTab::paintSticker(QPainter& p, const QRect& cell, int row) {
  const StickerList& stickers = current();
  if (row < 0 || row >= int(stickers.size()) || !stickers[std::size_t(row)]) return;
  const td_api::Sticker& sticker = *stickers[std::size_t(row)];
  const Theme& theme = themeOf(this);
  const QRect box = cell.adjusted(4, 4, -4, -4);
  const std::shared_ptr<const td_api::File> file = host_->file(stickerThumbFile(sticker), true, sticker.id);
  if (file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
    // Read at the sticker's own proportions inside the cell, so nothing is cut off.
    const double w = std::max<std::int64_t>(1, sticker.width);
    const double h = std::max<std::int64_t>(1, sticker.height);
    // The smaller ratio makes both sides fit: a 512 x 256 sticker in a 72 x 72 box is shown at 72
    // x 36. Sides of 0 were raised to 1 above, so there is no division by zero.
    const double scale = std::min(box.width() / w, box.height() / h);
    const QSizeF shown(w * scale, h * scale);
    const qreal ratio = grid_->devicePixelRatioF() > 0 ? grid_->devicePixelRatioF() : 1.0;
    // Asked for in device pixels, so it stays sharp on dense screens: 72 x 36 at a ratio of 2 is
    // read as 144 x 72. A null image falls through to the emoji below.
    const QImage image = host_->picture(QString::fromStdString(file->local->path), (shown * ratio).toSize());
    if (!image.isNull()) {
      const QRectF target(box.center().x() - shown.width() / 2 + 0.5, box.center().y() - shown.height() / 2 + 0.5,
                          shown.width(), shown.height());
      p.drawImage(target, image);
      return;
    }
  }
  // Until the picture is there: the sticker's emoji, faint.
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(theme.hint, 0.10));
  p.drawRoundedRect(QRectF(box), 8, 8);
  // A third of the box's height but at least 12, so a 72 px box gives 24.
  QFont font = theme.font(std::max(12, box.height() / 3));
  font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
  p.setFont(font);
  p.setOpacity(0.5);
  p.drawText(box, Qt::AlignCenter, QString::fromStdString(sticker.emoji));
  p.setOpacity(1.0);
}

// Waits for the screen of installed sets to close and then loads everything again. Emptying
// setStickers_ first makes load() fetch the set on view anew instead of showing the held copy.
QCoro::Task<void> StickerTab::openSettings() {
  QPointer<StickerTab> self(this);
  auto opening = open(this, routes::stickers::Sets{});
  co_await opening;
  if (self.isNull()) co_return;
  // The sets may have changed there.
  setStickers_.clear();
  co_await load();
}

// Takes the pointer by value, so the sticker outlives a load that replaces the lists while the
// sheet is open.
QCoro::Task<void> StickerTab::stickerMenu(StickerPtr sticker) {
  if (!sticker) co_return;
  QPointer<StickerTab> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  // Worked out once, before the sheet opens: it picks the row's text and icon, and the action
  // below sets the opposite.
  const bool favorite = std::any_of(favorites_.begin(), favorites_.end(),
                                    [&](const StickerPtr& f) { return f && sameFile(*f, *sticker); });
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);

  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("sticker_menu"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(12, 8, 12, 12);
  column->setSpacing(0);
  auto* picture = new StickerThumb(container_, sticker, sheet);
  picture->setFixedSize(120, 120);
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  // `code` names the button, is the value the sheet closes with, and is what the branches at the
  // end compare with, so a new row needs a branch there too.
  struct Row {
    Icon icon;
    const char16_t* key;
    QString code;
  };
  std::vector<Row> rows;
  rows.push_back(favorite ? Row{Icon::Star, u"sticker_unfavorite", QStringLiteral("favorite")}
                          : Row{Icon::StarFilled, u"sticker_favorite", QStringLiteral("favorite")});
  // A sticker with set id 0 has no set to show.
  if (sticker->setId != 0) rows.push_back(Row{Icon::GridOutline, u"sticker_view_set", QStringLiteral("set")});
  // Removing and clearing act on the recent list, so they are offered only while that section is
  // on view.
  if (selected_ == kRecent) {
    rows.push_back(Row{Icon::Close, u"sticker_remove_recent", QStringLiteral("recent")});
    if (!recent_.empty()) rows.push_back(Row{Icon::Archive, u"sticker_clear_recent", QStringLiteral("clear")});
  }
  for (const Row& row : rows) {
    auto* button = new QToolButton(sheet);
    button->setObjectName(QStringLiteral("menu_") + row.code);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setText(strings.t(row.key));
    button->setIcon(icon(row.icon, theme.hint, 22));
    button->setIconSize(QSize(22, 22));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(48);
    button->setFont(theme.font(theme.typography.bodyLarge));
    const QString code = row.code;
    // The value must be a QString, the type showBottomSheet is asked for below.
    connect(button, &QToolButton::clicked, sheet, [sheet, code] { Navigator::close(sheet, std::any(code)); });
    column->addWidget(button);
  }
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await showing;
  // Dismissing the sheet without a choice changes nothing and starts no load.
  if (!chosen || self.isNull()) co_return;
  if (*chosen == QLatin1String("favorite")) {
    // The lambda refers to locals of this coroutine, which stay alive because the result is
    // awaited right here.
    auto done = guard(this, [&] { return ComposeActions::setFavoriteSticker(*account, sticker, !favorite); });
    co_await done;
  } else if (*chosen == QLatin1String("set")) {
    const LinkServices services = linkServicesOf(this);
    // The service may be unset; then no sheet opens, and only the reload below takes place.
    if (services.showStickerSetSheet) {
      auto opening = services.showStickerSetSheet(this, account, sticker->setId);
      co_await opening;
    }
  } else if (*chosen == QLatin1String("recent")) {
    auto done = guard(this, [&] { return ComposeActions::removeRecentSticker(*account, sticker); });
    co_await done;
  } else if (*chosen == QLatin1String("clear")) {
    auto done = guard(this, [&] { return ComposeActions::clearRecentStickers(*account); });
    co_await done;
  } else {
    co_return;
  }
  if (self.isNull()) co_return;
  // The lists are not edited here but requested again, so the tab shows what the account now
  // holds.
  co_await load();
}

}  // namespace norvel
