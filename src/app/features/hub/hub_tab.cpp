#include "app/features/hub/hub_tab.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/theme.h"
#include "app/features/business/hub_banners.h"
#include "app/features/business/hub_region.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/home_piece.h"
#include "app/features/home/open_chat.h"
#include "app/features/hub/hub_destinations.h"
#include "app/features/hub/hub_paint.h"
#include "app/routes/business.h"
#include "app/routes/hub.h"
#include "app/routes/settings.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// The widest the hub's column grows.
constexpr int kMaxColumnWidth = 720;

constexpr double kTileMaxWidth = 112;
constexpr double kTileMinWidth = 94;
constexpr double kTileRatio = 0.82;
constexpr int kGridSide = 10;
constexpr int kGridGap = 4;

QCoro::Task<TelegramAccount::ChatPtr> supportChat(std::shared_ptr<TelegramAccount> account) {
  auto asking = account->send(td_api::GetSupportUser());
  const auto user = co_await asking;
  auto opening = ChatActions::openPrivateChat(*account, user->id);
  co_return co_await opening;
}

// A section header's leading tile: the glyph at 22 in white on the colour.
class HeaderTile final : public QWidget {
 public:
  HeaderTile(Icon glyph, QColor colour, QWidget* parent) : QWidget(parent), glyph_(glyph), colour_(colour) {
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    hub_paint::iconTile(p, QRectF(rect()), 12, colour_, glyph_, 22, QColor(Qt::white));
  }

 private:
  Icon glyph_;
  QColor colour_;
};

// A header row: tile, title, trailing view; tappable when `onTap` is set.
class HubSectionHeader final : public QWidget {
 public:
  HubSectionHeader(Icon glyph, QColor colour, const QString& title, QWidget* trailing, std::function<void()> onTap,
                   QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 6);
    row->setSpacing(12);
    row->addWidget(new HeaderTile(glyph, colour, this));
    title_ = new Label(title, this);
    title_->setFont(themeOf(parent).font(19, 700));
    setInk(title_, Ink::Title);
    row->addWidget(title_, 1);
    row->addWidget(trailing);
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }
  QLabel* title() const { return title_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
  QLabel* title_;
};

}  // namespace

// ---- the grid -------------------------------------------------------------------------------

HubTileGrid::HubTileGrid(std::span<const HubItem> items, std::function<void(const HubItem&)> onTap, QWidget* parent)
    : QWidget(parent), items_(items), onTap_(std::move(onTap)) {
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setCursor(Qt::PointingHandCursor);
}

int HubTileGrid::columnsFor(int width) const {
  const double inner = std::max(1, width - 2 * kGridSide);
  const int n = std::max(1, int(std::ceil((inner + kGridGap) / (kTileMaxWidth + kGridGap))));
  // Just past a column's worth the tiles would shrink to two thirds, too narrow for a label
  // such as "Mehmonxonalar": one column fewer, a little wider than usual.
  if (n > 1 && (inner - (n - 1) * kGridGap) / n < kTileMinWidth) return n - 1;
  return n;
}

double HubTileGrid::tileWidthFor(int width) const {
  const int n = columnsFor(width);
  return (std::max(1, width - 2 * kGridSide) - (n - 1) * kGridGap) / double(n);
}

int HubTileGrid::columns() const { return columnsFor(width()); }

int HubTileGrid::heightForWidth(int width) const {
  const int n = columnsFor(width);
  const int rows = (int(items_.size()) + n - 1) / n;
  const double h = tileWidthFor(width) / kTileRatio;
  return int(std::ceil(rows * h + (rows - 1) * kGridGap)) + 10;
}

QSize HubTileGrid::sizeHint() const { return {360, heightForWidth(360)}; }

QRect HubTileGrid::tileRect(int index) const {
  const int n = columns();
  const double w = tileWidthFor(width());
  const double h = w / kTileRatio;
  const int row = index / n;
  const int column = index % n;
  return QRectF(kGridSide + column * (w + kGridGap), row * (h + kGridGap), w, h).toRect();
}

void HubTileGrid::tap(int index) {
  if (index >= 0 && index < int(items_.size()) && onTap_) onTap_(items_[std::size_t(index)]);
}

void HubTileGrid::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < int(items_.size()); ++i) {
    const HubItem& item = items_[std::size_t(i)];
    const QRectF box = tileRect(i);
    if (i == hovered_) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.text, 0.05));
      p.drawRoundedRect(box, 14, 14);
    }
    const double side = std::min(58.0, box.width() - 8);
    const QRectF tile(box.center().x() - side / 2, box.top() + 8, side, side);
    const QColor colour = QColor::fromRgba(item.color);
    hub_paint::iconTile(p, tile, 18 * side / 58, iconTileFill(item.color, theme.isDark()), item.glyph, 30 * side / 58,
                        colour);
    const QString text = strings.t(item.labelKey);
    const double width = box.width() - 4;
    const QFont labelFont = tileLabelFont(theme, text, width);
    const QFontMetrics metrics(labelFont);
    const QRectF label(box.left() + 2, tile.bottom() + 6, width, metrics.height() * 2 + 2);
    p.setFont(labelFont);
    p.setPen(theme.text);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, tileLabelLines(metrics, text, width));
  }
}

QFont HubTileGrid::tileLabelFont(const Theme& theme, const QString& text, double width) {
  // A long single word ("Mehmonxonalar") would be cut in the middle: the label gets smaller
  // until its longest word fits, down to 10.5 points, and is elided below that.
  const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
  for (double points = 13; points > 10.5; points -= 0.5) {
    const QFont font = theme.font(points, 500);
    const QFontMetricsF metrics(font);
    bool fits = true;
    for (const QString& word : words) fits = fits && metrics.horizontalAdvance(word) <= width;
    if (fits) return font;
  }
  return theme.font(10.5, 500);
}

QString HubTileGrid::tileLabelLines(const QFontMetrics& metrics, const QString& text, double width) {
  // Words fill the first line; the rest goes on the second, elided when it is longer.
  const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
  QString first;
  int used = 0;
  for (; used < words.size(); ++used) {
    const QString next = first.isEmpty() ? words[used] : first + u' ' + words[used];
    if (metrics.horizontalAdvance(next) > width) break;
    first = next;
  }
  if (first.isEmpty()) {
    first = metrics.elidedText(words.value(0), Qt::ElideRight, int(width));
    used = 1;
  }
  const QString rest = words.mid(used).join(u' ');
  if (rest.isEmpty()) return first;
  return first + u'\n' + metrics.elidedText(rest, Qt::ElideRight, int(width));
}

void HubTileGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < int(items_.size()); ++i) {
    if (tileRect(i).contains(event->position().toPoint())) {
      tap(i);
      return;
    }
  }
}

void HubTileGrid::mouseMoveEvent(QMouseEvent* event) {
  int over = -1;
  for (int i = 0; i < int(items_.size()); ++i) {
    if (tileRect(i).contains(event->position().toPoint())) over = i;
  }
  if (over != hovered_) {
    hovered_ = over;
    update();
  }
}

void HubTileGrid::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

// ---- the tab --------------------------------------------------------------------------------

HubTab::HubTab(ProviderContainer& container, const QWidget* context, int bottomInset) : container_(container) {
  setObjectName(QStringLiteral("hub_tab"));
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The desktop's pull to refresh: a button in the bar and the system's refresh key.
  auto* refresh = new QToolButton;
  refresh->setObjectName(QStringLiteral("refresh"));
  refresh->setAutoRaise(true);
  refresh->setCursor(Qt::PointingHandCursor);
  refresh->setIconSize(QSize(24, 24));
  connect(refresh, &QToolButton::clicked, this, [this] { catchAll("hub refresh", [this] { this->refresh(); }); });
  auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
  refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(refreshKey, &QShortcut::activated, this, [this] { catchAll("hub refresh", [this] { this->refresh(); }); });
  auto* bar = new BrandTabBar(strings.t(u"tab_hub"), {refresh}, this);
  outer->addWidget(bar);
  followTexts(this, [this, bar, refresh] {
    const Strings now = stringsOf(this);
    bar->setTitle(now.t(u"tab_hub"));
    refresh->setToolTip(plainToolTip(now.t(u"retry")));
    refresh->setAccessibleName(refresh->toolTip());
    refresh->setIcon(icon(Icon::Refresh, brandHeaderInk(themeOf(this)), 24));
  });

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("hub_scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  // On a wide window (the hub opened from the drawer) the column keeps a phone's width in the
  // middle, so the banners keep their proportions instead of filling the screen.
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("norvelHubHolder"));
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->setSpacing(0);
  auto* content = new QWidget(holder);
  content->setObjectName(QStringLiteral("norvelHubBody"));
  content->setMaximumWidth(kMaxColumnWidth);
  centre->addStretch(1);
  centre->addWidget(content, 1000);
  centre->addStretch(1);
  scroll_->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#norvelHubBody, "
                     "QWidget#norvelHubHolder { background: transparent; border: none; }"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 8, 0, bottomInset + 12);
  column->setSpacing(0);
  scroll_->setWidget(holder);
  outer->addWidget(scroll_, 1);

  QWidget* banners = makeHomePiece(container, this, routes::hub::Banners{});
  auto* bannerBox = new QWidget(content);
  auto* bannerRow = new QVBoxLayout(bannerBox);
  bannerRow->setContentsMargins(12, 4, 12, 4);
  bannerRow->addWidget(banners);
  column->addWidget(bannerBox);

  const auto onTap = [this](const HubItem& item) { spawn(openHubItem(this, container_, item), "hub entry"); };
  const auto addSection = [&](Icon glyph, QRgb colour, const char16_t* titleKey, QWidget* trailing,
                              std::function<void()> onHeader, std::span<const HubItem> items) {
    auto* header =
        new HubSectionHeader(glyph, QColor::fromRgba(colour), strings.t(titleKey), trailing, onHeader, content);
    auto* grid = new HubTileGrid(items, onTap);
    grids_.push_back(grid);
    auto* group = new SettingsGroup(QString(), {header, grid}, content);
    column->addWidget(group);
    return header;
  };

  auto* regionBox = new QWidget;
  auto* regionRow = new QHBoxLayout(regionBox);
  regionRow->setContentsMargins(0, 0, 0, 0);
  regionRow->setSpacing(2);
  region_ = new Label(regionBox);
  region_->setObjectName(QStringLiteral("region"));
  region_->setFont(theme.font(15, 600));
  setInk(region_, Ink::Accent);
  regionRow->addWidget(region_);
  auto* chevron = new Label(regionBox);
  followTheme(chevron, [chevron](const Theme& t) {
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    hub_paint::glyph(p, hub_paint::g::chevronRight, QRectF(0, 0, 20, 20), t.hint);
    chevron->setPixmap(picture);
  });
  regionRow->addWidget(chevron);
  placesHeader_ = addSection(
      hub_paint::g::locationOn, 0xFF2EC27E, u"hub_region", regionBox,
      [this] { spawn(open(this, routes::hub::Places{}), "places"); }, hubPlacesSection());
  placesHeader_->setObjectName(QStringLiteral("places_header"));

  funCount_ = new Label(QString::number(hubFunSection().size()));
  funCount_->setFont(theme.font(15, 600));
  setInk(funCount_, Ink::Hint);
  addSection(hub_paint::g::sparkles, 0xFFFF5C8A, u"hub_fun", funCount_, {}, hubFunSection());
  toolsCount_ = new Label(QString::number(hubToolsSection().size()));
  toolsCount_->setFont(theme.font(15, 600));
  setInk(toolsCount_, Ink::Hint);
  addSection(hub_paint::g::build, 0xFF2EC27E, u"hub_tools", toolsCount_, {}, hubToolsSection());
  column->addStretch(1);

  new ViewWatch(this, container, [this](ViewWatch& w) { region_->setText(w.watch(hubRegionProvider)); });
}

void HubTab::refresh() { container_.invalidate(activeAdsProvider(container_.read(hubRegionProvider))); }

QString HubTab::regionShown() const { return region_->text(); }
QString HubTab::funCount() const { return funCount_->text(); }
QString HubTab::toolsCount() const { return toolsCount_->text(); }

void HubTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), groupedBackground(this));
}

QCoro::Task<void> openHubItem(QWidget* from, ProviderContainer& container, HubItem item) {
  const QString label = stringsOf(from).t(item.labelKey);
  switch (item.action) {
    case HubAction::Search:
      spawn(open(from, routes::hub::Results{.title = label, .query = item.query.value_or(label)}), "hub results");
      co_return;
    case HubAction::Themes:
      spawn(open(from, routes::settings::Appearance{}), "appearance");
      co_return;
    case HubAction::Business:
      spawn(open(from, routes::hub::Business{}), "business");
      co_return;
    case HubAction::Shops:
      spawn(open(from, routes::business::Shops{}), "shops");
      co_return;
    case HubAction::Places: {
      routes::hub::Places places;
      if (item.category) places.category = QString(*item.category);
      spawn(open(from, std::move(places)), "places");
      co_return;
    }
    case HubAction::Movies:
      spawn(open(from, routes::hub::Movies{}), "movies");
      co_return;
    case HubAction::Support: {
      QPointer<QWidget> view(from);
      const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
      auto looking = guard(from, [&] { return supportChat(account); });
      const auto chat = co_await looking;
      // A tab left meanwhile (another tab selected, the window closed) opens nothing.
      if (!chat || !*chat || !isStillShown(view) || !view->isVisible()) co_return;
      openChat(view, ChatId((*chat)->id));
      co_return;
    }
  }
}

}  // namespace norvel
