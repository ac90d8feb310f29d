#include "app/features/hub/movie_detail_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/theme.h"
#include "app/features/business/net_image.h"
#include "app/features/hub/hub_destinations.h"
#include "app/features/hub/hub_paint.h"
#include "app/features/hub/movie_positions.h"
#include "app/features/hub/movies_screen.h"
#include "app/routes/hub.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace norvel {

namespace {

constexpr Icon kFilmGlyph = Icon::Movie;
constexpr Icon kPlayCircleGlyph = Icon::PlayCircle;

QString durationText(std::int64_t seconds) {
  return formatDuration(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::seconds(seconds)));
}

// A category of the title: primary-coloured semi-bold text on the primary colour at 12 %.
class Tag final : public QWidget {
 public:
  Tag(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("category_tag"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(themeOf(this).font(12.5, QFont::DemiBold));
    return {int(std::ceil(metrics.horizontalAdvance(text_))) + 1 + 20, int(std::ceil(metrics.height())) + 8};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.accent, 0.12));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(theme.font(12.5, QFont::DemiBold));
    p.setPen(readableAccent(theme, groupedBackground(this)));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

QScrollArea* columnScroll(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(content);
  return scroll;
}

}  // namespace

QString movieLength(const Strings& strings, std::int64_t seconds) {
  if (seconds > 59) return strings.t(u"movies_minutes", {{QStringLiteral("n"), QString::number(seconds / 60)}});
  return durationText(seconds);
}

// ---- wrap box -------------------------------------------------------------------------------

WrapBox::WrapBox(int spacing, int rowSpacing, QWidget* parent)
    : QWidget(parent), spacing_(spacing), rowSpacing_(rowSpacing) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void WrapBox::add(QWidget* child) {
  child->setParent(this);
  children_.push_back(child);
  child->show();
  updateGeometry();
  place(width(), true);
}

int WrapBox::place(int width, bool apply) const {
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  for (QWidget* child : children_) {
    QSize s = child->sizeHint();
    s.setWidth(std::min(s.width(), std::max(1, width)));
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += rowHeight + rowSpacing_;
      rowHeight = 0;
    }
    if (apply) child->setGeometry(x, y, s.width(), s.height());
    x += s.width() + spacing_;
    rowHeight = std::max(rowHeight, s.height());
  }
  return children_.empty() ? 0 : y + rowHeight;
}

int WrapBox::heightForWidth(int width) const { return place(width, false); }

QSize WrapBox::sizeHint() const {
  int width = 0;
  for (const QWidget* child : children_) width += (width > 0 ? spacing_ : 0) + child->sizeHint().width();
  width = std::min(width, 400);
  return {width, heightForWidth(std::max(width, 1))};
}

QSize WrapBox::minimumSizeHint() const { return {0, 0}; }

void WrapBox::resizeEvent(QResizeEvent*) { place(width(), true); }

// ---- episode row ----------------------------------------------------------------------------

EpisodeRow::EpisodeRow(const MovieVideo& video, const QString& name, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), episode_(video.episode), subtitle_(subtitle) {
  setObjectName(QStringLiteral("episode"));
  setCursor(Qt::PointingHandCursor);
  setText(name);
  setAccessibleName(name);
  setAccessibleDescription(subtitle);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize EpisodeRow::sizeHint() const {
  const Theme& theme = themeOf(this);
  const double text = QFontMetricsF(theme.font(16, QFont::Medium)).height() +
                      (subtitle_.isEmpty() ? 0 : 2 + QFontMetricsF(theme.font(13.5)).height());
  return {320, int(std::ceil(std::max(40.0, text) + 2 * 12))};
}

void EpisodeRow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse()) p.fillRect(rect(), withOpacity(theme.text, 0.04));
  const double mid = height() / 2.0;
  const QRectF circle(16, mid - 18, 36, 36);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(theme.accent, 0.12));
  p.drawEllipse(circle);
  p.setFont(theme.font(14, QFont::Bold));
  p.setPen(readableAccent(theme, groupCardColor(this)));
  p.drawText(circle, Qt::AlignCenter, QString::number(episode_));

  const QRectF play(width() - 16 - 30, mid - 15, 30, 30);
  hub_paint::glyph(p, kPlayCircleGlyph, play, theme.accent);

  const double left = circle.right() + 14;
  const double w = std::max(10.0, play.left() - 12 - left);
  const QFont titleFont = theme.font(16, QFont::Medium);
  const QFont subFont = theme.font(13.5);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF subMetrics(subFont);
  const double content = titleMetrics.height() + (subtitle_.isEmpty() ? 0 : 2 + subMetrics.height());
  double y = mid - content / 2;
  p.setFont(titleFont);
  p.setPen(theme.text);
  p.drawText(QRectF(left, y, w, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             titleMetrics.elidedText(text(), Qt::ElideRight, w));
  if (!subtitle_.isEmpty()) {
    y += titleMetrics.height() + 2;
    p.setFont(subFont);
    p.setPen(theme.hint);
    p.drawText(QRectF(left, y, w, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               subMetrics.elidedText(subtitle_, Qt::ElideRight, w));
  }
}

// ---- the page -------------------------------------------------------------------------------

MovieDetailScreen::MovieDetailScreen(ProviderContainer& container, QString id, MovieTitle title, QWidget* parent)
    : QWidget(parent), container_(container), id_(std::move(id)), handed_(std::move(title)) {
  setObjectName(QStringLiteral("movie_detail_screen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(handed_.title, this);
  column->addWidget(bar_);
  followTexts(this, [this] {
    if (built_) rebuild();
  });
  followTheme(this, [this](const Theme&) {
    if (built_) rebuild();
  });
  rebuild();
  spawn(load(), "movie details");
}

std::optional<std::chrono::seconds> MovieDetailScreen::savedPosition(const QString& videoId) const {
  const std::shared_ptr<Preferences> prefs = container_.read(sharedPreferencesProvider);
  return prefs ? moviePosition(*prefs, videoId) : std::nullopt;
}

QCoro::Task<void> MovieDetailScreen::load() {
  QPointer<MovieDetailScreen> self(this);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  std::optional<MovieTitle> record;
  try {
    auto asking = api->movie(id_);
    record = co_await asking;
  } catch (const ApiException& failure) {
    // The catalogue's record stays.
    debugLog("movie details unavailable: " + failure.text().toStdString());
    co_return;
  }
  if (!self || !isStillShown(this)) co_return;
  loaded_ = std::move(record);
  rebuild();
}

std::vector<std::int64_t> MovieDetailScreen::seasons() const {
  std::set<std::int64_t> distinct;
  for (const MovieVideo& video : record().videos) distinct.insert(video.season);
  return {distinct.begin(), distinct.end()};
}

std::int64_t MovieDetailScreen::currentSeason() const {
  if (chosenSeason_) return *chosenSeason_;
  const std::vector<std::int64_t> all = seasons();
  return all.empty() ? 0 : all.front();
}

void MovieDetailScreen::chooseSeason(std::int64_t season) {
  chosenSeason_ = season;
  rebuild();
}

QString MovieDetailScreen::factsLine() const {
  const MovieTitle& shown = record();
  QStringList parts;
  if (shown.year) parts.append(QString::number(*shown.year));
  if (!shown.country.isEmpty()) parts.append(shown.country);
  if (!shown.language.isEmpty()) parts.append(shown.language);
  if (!shown.isSeries && !shown.videos.empty() && shown.videos.front().durationSeconds > 0)
    parts.append(movieLength(stringsOf(this), shown.videos.front().durationSeconds));
  return parts.join(QStringLiteral(" · "));
}

QWidget* MovieDetailScreen::info(bool wide) {
  const MovieTitle& shown = record();
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);

  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  auto* poster = new NetImage(shown.posterUrl.value_or(QString()), NetImage::Fit::Cover, kFilmGlyph, box);
  poster->setObjectName(QStringLiteral("poster"));
  poster->setRadius(12);
  poster->setFixedSize(wide ? QSize(150, 225) : QSize(120, 180));
  top->addWidget(poster, 0, Qt::AlignTop);
  auto* facts = new QVBoxLayout;
  facts->setSpacing(8);
  auto* title = new Label(shown.title, box);
  title->setObjectName(QStringLiteral("title"));
  QFont titleFont = theme.font(theme.typography.titleLarge);
  titleFont.setWeight(QFont::ExtraBold);
  title->setFont(titleFont);
  title->setWordWrap(true);
  setInk(title, Ink::Title);
  facts->addWidget(title);
  if (const QString line = factsLine(); !line.isEmpty()) {
    auto* label = new Label(line, box);
    label->setObjectName(QStringLiteral("facts"));
    label->setWordWrap(true);
    label->setFont(theme.font(14));
    setInk(label, Ink::Hint);
    facts->addWidget(label);
  }
  if (!shown.categories.empty()) {
    auto* tags = new WrapBox(6, 6, box);
    tags->setObjectName(QStringLiteral("categories"));
    for (const QString& category : shown.categories) tags->add(new Tag(category, tags));
    facts->addWidget(tags);
  }
  facts->addStretch(1);
  top->addLayout(facts, 1);
  column->addLayout(top);

  play_ = nullptr;
  if (!shown.isSeries && !shown.videos.empty()) {
    const std::optional<std::chrono::seconds> saved = savedPosition(shown.videos.front().id);
    const QString label = saved
                              ? strings.t(u"movies_continue", {{QStringLiteral("time"), durationText(saved->count())}})
                              : strings.t(u"movies_watch");
    play_ = new QPushButton(label, box);
    play_->setObjectName(QStringLiteral("play"));
    play_->setIcon(icon(Icon::Play, theme.onAccent, 22));
    play_->setIconSize(QSize(22, 22));
    play_->setMinimumHeight(48);
    QFont bold = play_->font();
    bold.setBold(true);
    play_->setFont(bold);
    connect(play_, &QPushButton::clicked, this, [this] { spawn(play(0), "movie player"); });
    column->addWidget(play_);
  }
  if (!shown.description.isEmpty()) {
    auto* description = new Label(box);
    description->setObjectName(QStringLiteral("description"));
    description->setWordWrap(true);
    description->setTextFormat(Qt::RichText);
    description->setText(QStringLiteral("<div style=\"line-height:145%\">") +
                         shown.description.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                         QStringLiteral("</div>"));
    description->setFont(theme.font(15));
    setInk(description, Ink::Title);
    column->addWidget(description);
  }
  column->addStretch(1);
  return box;
}

QWidget* MovieDetailScreen::videos() {
  seasonChips_.clear();
  episodes_.clear();
  episodesHeader_ = nullptr;
  const MovieTitle& shown = record();
  if (!shown.isSeries || shown.videos.empty()) return nullptr;
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 16, 0, 16);
  column->setSpacing(10);
  auto* header = new Label(strings.t(u"movies_episodes"), box);
  header->setObjectName(QStringLiteral("episodes_header"));
  QFont headerFont = theme.font(theme.typography.titleMedium);
  headerFont.setWeight(QFont::ExtraBold);
  header->setFont(headerFont);
  header->setContentsMargins(16, 0, 16, 0);
  setInk(header, Ink::Title);
  column->addWidget(header);
  episodesHeader_ = header;

  const std::vector<std::int64_t> all = seasons();
  const std::int64_t current = currentSeason();
  if (all.size() >= 2) {
    auto* holder = new QWidget(box);
    auto* holderRow = new QVBoxLayout(holder);
    holderRow->setContentsMargins(16, 0, 16, 0);
    auto* chips = new WrapBox(8, 8, holder);
    chips->setObjectName(QStringLiteral("season_chips"));
    for (std::int64_t season : all) {
      auto* chip = new MovieChip(strings.t(u"movies_season", {{QStringLiteral("n"), QString::number(season)}}), false);
      chip->setObjectName(QStringLiteral("season_chip"));
      chip->setSelected(season == current);
      chips->add(chip);
      seasonChips_.push_back(chip);
      connect(chip, &QAbstractButton::clicked, this, [this, season] { chooseSeason(season); });
    }
    holderRow->addWidget(chips);
    column->addWidget(holder);
  }

  std::vector<QWidget*> rows;
  for (std::size_t i = 0; i < shown.videos.size(); ++i) {
    const MovieVideo& video = shown.videos[i];
    if (video.season != current) continue;
    QStringList parts;
    if (video.durationSeconds > 0) parts.append(movieLength(strings, video.durationSeconds));
    if (const auto saved = savedPosition(video.id)) parts.append(QStringLiteral("▶ ") + durationText(saved->count()));
    const QString name = video.name.isEmpty()
                             ? strings.t(u"movies_episode", {{QStringLiteral("n"), QString::number(video.episode)}})
                             : video.name;
    auto* row = new EpisodeRow(video, name, parts.join(QStringLiteral(" · ")), box);
    connect(row, &QAbstractButton::clicked, this, [this, index = int(i)] { spawn(play(index), "movie player"); });
    rows.push_back(row);
    episodes_.push_back(row);
  }
  auto* group = new SettingsGroup(QString(), rows, box);
  group->setObjectName(QStringLiteral("episodes"));
  column->addWidget(group);
  column->addStretch(1);
  return box;
}

void MovieDetailScreen::rebuild() {
  built_ = true;
  std::vector<int> offsets;
  for (QScrollArea* scroll : scrolls_) offsets.push_back(scroll->verticalScrollBar()->value());
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  scrolls_.clear();
  bar_->setTitle(record().title);
  wide_ = width() >= kWideWidth;
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("movie_body"));
  if (wide_) {
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QScrollArea* left = columnScroll(info(true));
    row->addWidget(left, 42);
    scrolls_.push_back(left);
    QWidget* list = videos();
    QScrollArea* right = columnScroll(list ? list : new QWidget);
    row->addWidget(right, 58);
    scrolls_.push_back(right);
  } else {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(info(false));
    if (QWidget* list = videos()) column->addWidget(list);
    column->addStretch(1);
    QScrollArea* scroll = columnScroll(content);
    auto* single = new QVBoxLayout(body_);
    single->setContentsMargins(0, 0, 0, 0);
    single->addWidget(scroll);
    scrolls_.push_back(scroll);
  }
  static_cast<QVBoxLayout*>(layout())->addWidget(body_, 1);
  body_->show();
  if (offsets.size() == scrolls_.size()) {
    for (std::size_t i = 0; i < scrolls_.size(); ++i) {
      QPointer<QScrollBar> bar = scrolls_[i]->verticalScrollBar();
      const int offset = offsets[i];
      // The content has its height only once it is laid out.
      QMetaObject::invokeMethod(
          this,
          [bar, offset] {
            if (bar) bar->setValue(offset);
          },
          Qt::QueuedConnection);
    }
  }
}

QCoro::Task<void> MovieDetailScreen::play(int index) {
  QPointer<MovieDetailScreen> self(this);
  const MovieTitle shown = record();
  if (index < 0 || index >= int(shown.videos.size())) co_return;
  auto opening = open(this, routes::hub::MoviePlayer{.title = shown, .index = index});
  co_await opening;
  // The play button and the marks show the positions as the player left them.
  if (self && isStillShown(self.data())) rebuild();
}

void MovieDetailScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if ((width() >= kWideWidth) != wide_) rebuild();
}

void MovieDetailScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), groupedBackground(this));
}

}  // namespace norvel
