/*
 * Builds the movie browsing screen: a search field, kind and category chips, and a grid of poster
 * cards that grows as it is scrolled. Input changes the feed's filters and calls reload(); the
 * feed answers with changed(), and refresh() then brings chips, grid and visible state in line
 * with it. The grid uses the feed's generation to tell a longer list from a new one. Movement or a
 * new range of the scroll bar runs maybeLoadMore(), as does the end of refresh(), so pages keep
 * coming until enough lies below the visible part.
 */
#include "app/features/hub/movies_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/features/home/home_shell.h"
#include "app/features/hub/hub_chip_strip.h"
#include "app/features/hub/hub_destinations.h"
#include "app/features/hub/hub_paint.h"
#include "app/routes/hub.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// The wait starts again with each change of the text: five letters typed 100 ms apart lead to one
// search, 400 ms after the fifth.
constexpr int kMoviesSearchDelayMs = 400;
// Pages are asked for once less than this is left below the visible end.
constexpr int kMoviesPageAhead = 600;
// Shared by the card's painted background and its poster image, so that their corners coincide.
constexpr double kCardRadius = 14;
constexpr double kTextInset = 8;
constexpr Icon kMoviesFilmGlyph = Icon::Movie;

// textHeight() measures with these two fonts and paintEvent() draws with them; a size changed in
// only one of those places would push the text out of its strip.
QFont titleFont(const Theme& theme) { return theme.font(14, QFont::Bold); }
QFont metaFont(const Theme& theme) { return theme.font(12); }

// `text` on at most `lines` lines of `box`'s width from its top, the last one cut with an
// ellipsis when the text goes on.
void drawLines(QPainter& p, const QRectF& box, const QString& text, int lines) {
  // Only the left, top and width of `box` are read, so a caller may pass a height of 0.
  const QFontMetricsF metrics(p.font());
  QTextLayout layout(text, p.font());
  layout.beginLayout();
  double y = box.top();
  for (int n = 0; n < lines; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width decides where the line breaks, so it must be set before the line's start and
    // length are read.
    line.setLineWidth(box.width());
    const QString part = text.mid(line.textStart(), line.textLength());
    // True only on the final permitted line with text left over. With two lines of a 30-character
    // text, the first covering 0 to 11 and the second 12 to 23, 24 is less than 30, so everything
    // from 12 on is handed to the eliding.
    const bool last = n == lines - 1 && line.textStart() + line.textLength() < text.size();
    // A line that is not cut is trimmed, because the wrapped part still carries the space it broke
    // at.
    const QString shown =
        last ? metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width()) : part.trimmed();
    p.drawText(QRectF(box.left(), y, box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    y += metrics.height();
  }
  layout.endLayout();
}

}  // namespace

// ---- chips ----------------------------------------------------------------------------------

MovieChip::MovieChip(const QString& label, bool outlined, QWidget* parent)
    : QAbstractButton(parent), outlined_(outlined) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setLabel(label);
}

// sizeHint() depends on the text, so a new label needs a new layout pass as well as a repaint.
void MovieChip::setLabel(const QString& label) {
  setText(label);
  setAccessibleName(label);
  updateGeometry();
  update();
}

void MovieChip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

QSize MovieChip::sizeHint() const {
  const QFontMetricsF metrics(themeOf(this).font(14, QFont::Bold));
  // The advance is rounded up, with one spare pixel and the 16 on either side that paintEvent()
  // insets the text by: an advance of 50.3 gives 51 + 1 + 32 = 84.
  return {int(std::ceil(metrics.horizontalAdvance(text()))) + 1 + 2 * 16, 38};
}

void MovieChip::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving in by half a pixel puts the one-pixel outline on pixel centres, which keeps it sharp.
  // The radius is half the remaining height, so a chip 38 high gets 18.5 and fully round ends.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = box.height() / 2;
  if (selected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.accent);
  } else if (outlined_) {
    p.setPen(QPen(withOpacity(theme.text, 0.18), 1));
    p.setBrush(Qt::NoBrush);
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(groupCardColor(this));
  }
  p.drawRoundedRect(box, r, r);
  // The hover wash lies over the background but under the text, and is left out on a selected
  // chip, which keeps its plain accent colour.
  if (underMouse() && !selected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.text, 0.05));
    p.drawRoundedRect(box, r, r);
  }
  p.setFont(theme.font(14, QFont::Bold));
  p.setPen(selected_ ? theme.onAccent : theme.text);
  p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignCenter, text());
}

// ---- poster card ----------------------------------------------------------------------------

namespace {

// The series badge in the poster's top-left corner: small bold white letters on translucent
// black.
class SeriesBadge final : public QWidget {
 public:
  explicit SeriesBadge(QWidget* parent) : QWidget(parent) {
    // Lets a click on the badge reach the card below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followTexts(this, [this] {
      text_ = stringsOf(this).t(u"movies_series");
      const QFontMetricsF metrics(themeOf(this).font(11, QFont::Bold));
      // No layout manages the badge, so it sizes itself whenever its text is set. The 14 is twice
      // the 7 that paintEvent() leaves at each side: a text 40.2 wide gives 41 + 14 = 55.
      resize(int(std::ceil(metrics.horizontalAdvance(text_))) + 14, int(std::ceil(metrics.height())) + 6);
      update();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, QColor(0, 0, 0, 150));
    p.setFont(themeOf(this).font(11, QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(7, 0, -7, 0), Qt::AlignCenter,
               QFontMetricsF(p.font()).elidedText(text_, Qt::ElideRight, width() - 14));
  }

 private:
  QString text_;
};

}  // namespace

PosterCard::PosterCard(MovieTitle title, QWidget* parent) : QAbstractButton(parent), title_(std::move(title)) {
  setObjectName(QStringLiteral("poster"));
  setCursor(Qt::PointingHandCursor);
  setText(title_.title);
  setAccessibleName(title_.title);
  poster_ = new NetImage(title_.posterUrl.value_or(QString()), NetImage::Fit::Cover, kMoviesFilmGlyph, this);
  poster_->setRadius(kCardRadius);
  // The image covers most of the card; without this it would take the clicks meant for the button.
  poster_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Created after the poster, since later siblings are stacked on top. Films get no badge, which
  // is why resizeEvent() tests the pointer.
  if (title_.isSeries) badge_ = new SeriesBadge(this);
}

void PosterCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The poster takes what the text strip leaves, with the fraction dropped: a card 300 high with
  // 71.5 of text gives it 228. A card lower than its text gives it 0 instead of a negative height.
  poster_->setGeometry(0, 0, width(), std::max(0, int(height() - textHeight(this))));
  if (badge_) badge_->move(8, 8);
}

// Joins the year and the first category only: 2019 with Drama and Crime becomes "2019 · Drama". A
// missing part takes its separator with it, and with neither the result is empty and paintEvent()
// draws no line.
QString PosterCard::metaLine(const MovieTitle& title) {
  QStringList parts;
  if (title.year) parts.append(QString::number(*title.year));
  if (!title.categories.empty()) parts.append(title.categories.front());
  return parts.join(QStringLiteral(" · "));
}

// Room is kept for two title lines and the meta line even when a title needs less, so posters and
// texts line up across a row. With line heights of 17 and 15 this is 8 + 34 + 2 + 15 + 8 = 67.
// paintEvent() steps down by the same amounts, so the two must change together.
double PosterCard::textHeight(const QWidget* context) {
  const Theme& theme = themeOf(context);
  return kTextInset + 2 * QFontMetricsF(titleFont(theme)).height() + 2 + QFontMetricsF(metaFont(theme)).height() +
         kTextInset;
}

void PosterCard::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  QPainterPath card;
  card.addRoundedRect(box, kCardRadius, kCardRadius);
  p.fillPath(card, groupCardColor(this));

  // The same split as in resizeEvent(), here without rounding; it only places the text, as the
  // image is a child widget that paints itself.
  const QRectF poster(box.left(), box.top(), box.width(), std::max(0.0, box.height() - textHeight(this)));
  // Children are painted after their parent, so the image comes on top of this tint, which mainly
  // shows behind the text.
  if (underMouse()) p.fillPath(card, withOpacity(theme.text, 0.04));

  const double left = box.left() + kTextInset;
  const double width = box.width() - 2 * kTextInset;
  double y = poster.bottom() + kTextInset;
  p.setFont(titleFont(theme));
  p.setPen(theme.text);
  drawLines(p, QRectF(left, y, width, 0), title_.title, 2);
  // Moves past both title lines even if only one was drawn, which keeps the meta line at the same
  // height on every card.
  y += 2 * QFontMetricsF(p.font()).height() + 2;
  const QString meta = metaLine(title_);
  if (!meta.isEmpty()) {
    p.setFont(metaFont(theme));
    p.setPen(theme.hint);
    const QFontMetricsF metrics(p.font());
    p.drawText(QRectF(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(meta, Qt::ElideRight, width));
  }
}

// ---- grid -----------------------------------------------------------------------------------

PosterGrid::PosterGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("poster_grid"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  followTheme(this, [this](const Theme&) {
    updateGeometry();
    place();
  });
}

int PosterGrid::columnsFor(int width) const {
  // The smallest number of columns whose cells do not exceed kMaxCellWidth. A width of exactly two
  // such cells and one gap gives 2 columns; one pixel more gives 3 narrower ones. Widths below 1
  // count as 1, so there is always a column to divide by.
  return std::max(1, int(std::ceil(double(std::max(width, 1) + kColumnGap) / double(kMaxCellWidth + kColumnGap))));
}

int PosterGrid::heightForWidth(int width) const {
  if (cards_.empty()) return 0;
  const int columns = columnsFor(width);
  const double cell = std::max(1.0, (width - kColumnGap * (columns - 1)) / double(columns));
  // Rounds up so that a partly filled last row counts: 7 cards in 3 columns make (7 + 2) / 3 = 3
  // rows. The gaps lie between rows only, hence one fewer than the rows.
  const int rows = int((cards_.size() + columns - 1) / columns);
  return int(std::ceil(rows * (cell / kAspect) + (rows - 1) * kRowGap));
}

QSize PosterGrid::sizeHint() const { return {360, heightForWidth(360)}; }

void PosterGrid::show(int generation, const std::vector<MovieTitle>& titles) {
  // A new generation, or fewer titles than cards, means the list is a different one and the cards
  // start over. Otherwise the titles can only have grown at the end, and the existing cards stay
  // as they are.
  if (generation != generation_ || titles.size() < cards_.size()) {
    generation_ = generation;
    for (PosterCard* card : cards_) card->deleteLater();
    // deleteLater() waits for the event loop; hiding takes the old cards out of sight at once.
    for (PosterCard* card : cards_) card->hide();
    cards_.clear();
  }
  // refresh() calls this on every change of the feed, so an unchanged count within a generation
  // must cost nothing.
  if (titles.size() == cards_.size()) return;
  // Only the new tail gets cards: with 40 shown and 80 titles, those at 40 to 79 are added.
  for (std::size_t i = cards_.size(); i < titles.size(); ++i) {
    auto* card = new PosterCard(titles[i], this);
    connect(card, &QAbstractButton::clicked, this, [this, card] {
      if (onTap_) catchAll("poster", [&] { onTap_(card->title()); });
    });
    cards_.push_back(card);
  }
  place();
  updateGeometry();
}

void PosterGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PosterGrid::place() {
  const int w = width();
  const int columns = columnsFor(w);
  // Must follow the same formula as heightForWidth(), or the last row would not end where the
  // reserved height does. The sizes stay fractional until toRect(), so rounding errors do not add
  // up across the columns.
  const double cell = std::max(1.0, (w - kColumnGap * (columns - 1)) / double(columns));
  const double height = cell / kAspect;
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    // Cards fill row by row: with 3 columns, card 7 lands in row 2, column 1, both counted from 0.
    const int row = int(i) / columns;
    const int column = int(i) % columns;
    cards_[i]->setGeometry(QRectF(column * (cell + kColumnGap), row * (height + kRowGap), cell, height).toRect());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    cards_[i]->show();
  }
  const int wanted = heightForWidth(w);
  // As a minimum, the height is respected by the surrounding layout, which makes the scroll range
  // grow with the rows. The resize this may cause comes back here, but the same width yields the
  // same height, so it settles.
  if (minimumHeight() != wanted) setMinimumHeight(wanted);
}

PosterScroll::PosterScroll(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 8, 12, 16);
  grid_ = new PosterGrid(box);
  column->addWidget(grid_);
  // Takes the spare height when the cards do not fill the window, keeping the grid at the top.
  column->addStretch(1);
  // The scroll area becomes the owner of `box`, which was created without a parent.
  setWidget(box);
}

// The content width is worked out as if the vertical bar were showing, whether it is or not: 400
// of room and a bar of 14 give 386 in both cases. Otherwise the appearing bar would narrow the
// grid, which could change the columns and the height and make the bar vanish again.
int PosterScroll::roomBesideBar() const {
  int room = maximumViewportSize().width();
  const QScrollBar* bar = verticalScrollBar();
  // The area gives a shown bar the width it asks for, beside the content unless the style
  // draws bars over it.
  if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
      style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, this) == 0) {
    room -= bar->sizeHint().width();
  }
  return std::max(1, room);
}

void PosterScroll::resizeEvent(QResizeEvent* event) {
  // Before the area sizes its content for the new size.
  widget()->setMaximumWidth(roomBesideBar());
  QScrollArea::resizeEvent(event);
}

// ---- the screen -----------------------------------------------------------------------------

MoviesScreen::MoviesScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("movies_screen"));
  const Strings strings = stringsOf(parent);
  feed_ = std::make_unique<MoviesFeed>(container.read(velqApiProvider));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(strings.t(u"hub_movies"), this);
  column->addWidget(bar_);

  auto* searchBox = new QWidget(this);
  auto* searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(12, 8, 12, 4);
  search_ = new QLineEdit(searchBox);
  search_->setObjectName(QStringLiteral("movies_search"));
  setLook(search_, Look::CardField);
  search_->setMinimumHeight(44);
  clear_ = new QAction(search_);
  clear_->setObjectName(QStringLiteral("clear_search"));
  clear_->setVisible(false);
  search_->addAction(clear_, QLineEdit::TrailingPosition);
  connect(clear_, &QAction::triggered, this, [this] { clearSearch(); });
  followTheme(search_, [this](const Theme& theme) {
    // Each theme change adds a freshly coloured glyph, so the previous one is found by its object
    // name and removed first; otherwise they would pile up in the field. actions() returns a copy
    // of the list, so deleting inside the loop does not disturb it.
    for (QAction* old : search_->actions()) {
      if (old->objectName() == u"search_glyph") {
        search_->removeAction(old);
        delete old;
      }
    }
    auto* glyph = search_->addAction(icon(Icon::Search, theme.hint, 20), QLineEdit::LeadingPosition);
    glyph->setObjectName(QStringLiteral("search_glyph"));
    clear_->setIcon(icon(Icon::Close, theme.hint, 20));
  });
  searchRow->addWidget(search_);
  column->addWidget(searchBox);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    onSearch(text);
  });

  QHBoxLayout* kindRow = nullptr;
  QScrollArea* kinds = chipStrip(this, &kindRow);
  kinds->setObjectName(QStringLiteral("kind_chips"));
  // All, films, series: refresh() repeats this order and the label keys below follow it, so the
  // three lists must be changed together.
  const std::optional<bool> kindValues[] = {std::nullopt, false, true};
  for (int i = 0; i < 3; ++i) {
    auto* chip = new MovieChip(QString(), false, kinds->widget());
    chip->setObjectName(QStringLiteral("kind_chip"));
    kindRow->addWidget(chip);
    kindChips_.push_back(chip);
    connect(chip, &QAbstractButton::clicked, this, [this, kind = kindValues[i]] { selectKind(kind); });
  }
  kindRow->addStretch(1);
  column->addWidget(kinds);
  // The trailing stretch added here keeps the chips at the left; fillCategories() inserts them
  // before it and shows the strip once there are categories.
  categoryScroll_ = chipStrip(this, &categoryRow_);
  categoryScroll_->setObjectName(QStringLiteral("category_chips"));
  categoryRow_->addStretch(1);
  categoryScroll_->hide();
  column->addWidget(categoryScroll_);

  // The grid or its empty states; a failed first page shows the server's trouble in its place,
  // with a retry.
  auto* body = new QWidget;
  stack_ = new QStackedLayout(body);
  auto* posters = new PosterScroll(body);
  scroll_ = posters;
  scroll_->setObjectName(QStringLiteral("movies_scroll"));
  // The scroll area is left transparent so that the background painted by the screen's own
  // paintEvent() shows between the cards.
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  grid_ = posters->grid();
  grid_->setOnTap([this](const MovieTitle& title) { openTitle(title); });
  stack_->addWidget(scroll_);
  empty_ = new EmptyState(Icon::Search, strings.t(u"movies_empty"), {}, nullptr, body);
  stack_->addWidget(empty_);
  emptySearch_ = new EmptyState(Icon::Search, strings.t(u"movies_empty_search"), {}, nullptr, body);
  stack_->addWidget(emptySearch_);
  state_ = new ServerStateView(
      body, [this] { reload(); }, this);
  state_->showLoading();
  column->addWidget(state_, 1);

  QScrollBar* bar = scroll_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this] { maybeLoadMore(); });
  // New rows or a resized window change the range without moving the bar, so valueChanged alone
  // would miss them.
  connect(bar, &QScrollBar::rangeChanged, this, [this] { maybeLoadMore(); });
  connect(feed_.get(), &MoviesFeed::changed, this, [this] { refresh(); });

  followTexts(this, [this] {
    const Strings texts = stringsOf(this);
    bar_->setTitle(texts.t(u"hub_movies"));
    search_->setPlaceholderText(texts.t(u"movies_search"));
    clear_->setToolTip(plainToolTip(texts.t(u"close")));
    clear_->setText(texts.t(u"close"));
    const char16_t* keys[] = {u"movies_all", u"movies_films", u"movies_series"};
    for (int i = 0; i < 3; ++i) kindChips_[std::size_t(i)]->setLabel(texts.t(keys[i]));
    for (PosterCard* card : grid_->cards()) card->update();
  });

  catchAll("movies activity", [&] {
    if (const ActivityRecorder record = container_.read(activityRecorderProvider))
      record(container_, QStringLiteral("movies_open"));
  });
  refresh();
  reload();
}

MoviesScreen::~MoviesScreen() = default;

// shownCategories_ and categoryChips_ run in parallel, so the index found in one is valid in the
// other. Null when the row has no such category.
MovieChip* MoviesScreen::categoryChip(const QString& name) const {
  for (std::size_t i = 0; i < shownCategories_.size(); ++i) {
    if (shownCategories_[i].name == name) return categoryChips_[i];
  }
  return nullptr;
}

QString MoviesScreen::shownState() const {
  switch (state_->shown()) {
    case ServerStateView::Shown::Loading:
      return QStringLiteral("loading");
    case ServerStateView::Shown::Failure:
      return QStringLiteral("error");
    case ServerStateView::Shown::Content:
      break;
  }
  // The stack keeps its last page while loading or a failure is shown, so it is consulted only
  // once the content is known to be visible.
  if (stack_->currentWidget() == empty_) return QStringLiteral("empty");
  if (stack_->currentWidget() == emptySearch_) return QStringLiteral("empty_search");
  return QStringLiteral("grid");
}

// Reads the field at the moment of the call, so choosing a chip also sends text whose typing pause
// has not yet run out.
void MoviesScreen::reload() { spawn(feed_->reload(search_->text()), "movies"); }

void MoviesScreen::onSearch(const QString&) {
  debounce_.reset();
  Clock* clock = container_.read(clockProvider);
  // Only the pause matters: the field is read when the timer fires.
  debounce_ = clock->singleShot(std::chrono::milliseconds(kMoviesSearchDelayMs), this, [this] {
    debounce_.reset();
    reload();
  });
  // The choice between the two empty pages depends on the field's text, so it is brought up to
  // date without waiting for the search.
  refresh();
}

void MoviesScreen::clearSearch() {
  search_->clear();
  reload();
}

void MoviesScreen::selectKind(std::optional<bool> kind) {
  feed_->setKind(kind);
  // Categories are asked for per kind, and the chosen one may not exist under the new kind.
  feed_->setCategory(QString());
  refresh();
  reload();
}

void MoviesScreen::selectCategory(const QString& name) {
  // Tapping the chosen category again removes the filter: with Drama in force, Drama leads to the
  // empty string, and another name replaces it.
  feed_->setCategory(feed_->category() == name ? QString() : name);
  refresh();
  reload();
}

void MoviesScreen::fillCategories() {
  const std::vector<MovieCategory>& categories = feed_->categories();
  // Names, counts and order must all match for the chips to be kept. Most refreshes change none of
  // them, and rebuilding would replace chips under the pointer for nothing.
  const bool same =
      categories.size() == shownCategories_.size() &&
      std::equal(categories.begin(), categories.end(), shownCategories_.begin(),
                 [](const MovieCategory& a, const MovieCategory& b) { return a.name == b.name && a.count == b.count; });
  if (!same) {
    // This can be reached from a chip's own click through selectCategory() and refresh(), so the
    // chips must outlive the current call.
    for (MovieChip* chip : categoryChips_) chip->deleteLater();
    categoryChips_.clear();
    shownCategories_ = categories;
    int at = 0;
    for (const MovieCategory& category : shownCategories_) {
      auto* chip = new MovieChip(category.name + QStringLiteral(" · ") + QString::number(category.count), true,
                                 categoryScroll_->widget());
      chip->setObjectName(QStringLiteral("category_chip"));
      // Counting up from 0 keeps the categories in order and the row's stretch behind them.
      categoryRow_->insertWidget(at++, chip);
      categoryChips_.push_back(chip);
      connect(chip, &QAbstractButton::clicked, this, [this, name = category.name] { selectCategory(name); });
    }
    categoryScroll_->setVisible(!shownCategories_.empty());
  }
  for (std::size_t i = 0; i < shownCategories_.size(); ++i) {
    const bool chosen = shownCategories_[i].name == feed_->category();
    categoryChips_[i]->setSelected(chosen);
    // The chosen category stays in sight, also when the row comes anew.
    if (chosen) categoryScroll_->ensureWidgetVisible(categoryChips_[i], 12, 0);
  }
}

void MoviesScreen::refresh() {
  const std::optional<bool> kindValues[] = {std::nullopt, false, true};
  // Compares optionals, so "all" (no value) and "films" (false) remain distinct and exactly one
  // chip is selected.
  for (std::size_t i = 0; i < kindChips_.size(); ++i) kindChips_[i]->setSelected(feed_->kind() == kindValues[i]);
  fillCategories();
  grid_->show(feed_->generation(), feed_->titles());
  // Titles take precedence over loading and errors: while a later page loads, or after it failed,
  // the grid stays in view. Only with no titles do the loading, failure and empty states get their
  // turn, in that order.
  if (!feed_->titles().empty()) {
    state_->showContent();
    stack_->setCurrentWidget(scroll_);
  } else if (feed_->loading()) {
    state_->showLoading();
  } else if (feed_->error()) {
    state_->showFailure(std::make_exception_ptr(*feed_->error()));
  } else {
    state_->showContent();
    // The field's own text decides, spaces included, though none of it was sent.
    const bool narrowed = !search_->text().isEmpty() || !feed_->category().isEmpty();
    stack_->setCurrentWidget(narrowed ? emptySearch_ : empty_);
  }
  // Comes last, when the new cards are in place. A page requested here emits changed() and
  // re-enters refresh(), but the feed is loading by then, so the inner call asks for nothing more.
  maybeLoadMore();
}

void MoviesScreen::maybeLoadMore() {
  if (feed_->titles().empty() || !feed_->morePossible()) return;
  // A first page that does not fill the window asks for the next at once: no scroll could.
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // What counts is the distance left to the end: with a maximum of 2000, a value of 1300 leaves
  // 700 and waits, while 1500 leaves 500 and asks. Without any scroll range the distance is 0,
  // which also asks.
  if (std::max(0, bar->maximum() - bar->value()) < kMoviesPageAhead) spawn(feed_->loadMore(), "movies page");
}

void MoviesScreen::openTitle(const MovieTitle& title) {
  spawn(open(this, routes::hub::MovieDetail{.id = title.id, .title = title}), "movie details");
}

void MoviesScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), groupedBackground(this));
}

}  // namespace norvel
