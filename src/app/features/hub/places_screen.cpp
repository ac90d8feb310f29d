/*
 * Shows a filterable, endlessly scrolling list of places, with pills for area and nearest mode, a
 * search field, category chips and a bottom sheet for choosing the district. User actions change
 * the filters in PlacesFeed or the area providers and then start a reload; the feed answers with
 * changed(), and refresh() copies its state into the model, the chips, the pills and the failure
 * or empty view. The model appends pages as rows and keeps one footer row behind them, while the
 * delegate measures and paints the cards straight from the model. Scrolling and changes of the
 * scroll range ask for further pages. The work that waits runs in coroutines on the UI thread, so
 * code after a wait must first check that the screen still exists.
 */
#include "app/features/hub/places_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/hub_region.h"
#include "app/features/hub/hub_catalog.h"
#include "app/features/hub/hub_chip_strip.h"
#include "app/features/hub/hub_destinations.h"
#include "app/features/hub/hub_paint.h"
#include "app/features/hub/place_actions.h"
#include "app/features/hub/places_district.h"
#include "app/routes/hub.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace norvel {

namespace {

// Rest after the last change of the search text before a request goes out.
constexpr int kSearchDelayMs = 400;
// Pages are asked for once less than this is left below the visible end.
constexpr int kPageAhead = 600;

// The stadium-shaped buttons above the list: the area and nearest mode.
class Pill final : public QAbstractButton {
 public:
  Pill(Icon glyph, std::optional<Icon> trailing, QWidget* parent)
      : QAbstractButton(parent), glyph_(glyph), trailing_(trailing) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    update();
  }
  // The button is disabled while busy, so a click cannot start the same work twice.
  void setBusy(bool busy) {
    busy_ = busy;
    setEnabled(!busy);
    update();
  }
  // The new turn is stored even when idle, but a repaint is spent only while the spinner is
  // visible.
  void setSpin(double turn) {
    spin_ = turn;
    if (busy_) update();
  }
  void setLabel(const QString& label) {
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
  }
  // The sum must match the steps in paintEvent(). A label 60.2 wide gives 62, and with a trailing
  // glyph 14 + 19 + 8 + 62 + 24 + 14 = 141; painting then has 103 - 41 = 62 for the text, so
  // nothing is elided.
  QSize sizeHint() const override {
    const Theme& theme = themeOf(this);
    // The exact advance, rounded up: a width rounded down elides the label's last letters.
    const int text = int(std::ceil(QFontMetricsF(theme.font(15, 600)).horizontalAdvance(text_()))) + 1;
    return {14 + 19 + 8 + text + (trailing_ ? 4 + 20 : 0) + 14, 44};
  }
  // A small minimum lets a layout squeeze the pill below its sizeHint(); paintEvent() then elides
  // the label.
  QSize minimumSizeHint() const override { return {80, 44}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = selected_ ? withOpacity(theme.accent, 0.12) : groupCardColor(this);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor ink = selected_ ? readableAccent(theme, groupedBackground(this)) : theme.text;
    double x = 14;
    const double mid = height() / 2.0;
    if (busy_) {
      hub_paint::spinner(p, QRectF(x, mid - 9, 18, 18), spin_, theme.accent, 2.2);
      x += 18;
    } else {
      hub_paint::glyph(p, glyph_, QRectF(x, mid - 9.5, 19, 19), theme.accent);
      x += 19;
    }
    x += 8;
    // The 24 is the 20 wide trailing glyph and the gap of 4 before it, the same amount that
    // sizeHint() adds.
    const double right = width() - 14 - (trailing_ ? 24 : 0);
    p.setFont(theme.font(15, 600));
    p.setPen(ink);
    const QString shown = QFontMetricsF(p.font()).elidedText(text_(), Qt::ElideRight, right - x);
    p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (trailing_) hub_paint::glyph(p, *trailing_, QRectF(width() - 14 - 20, mid - 10, 20, 20), ink);
  }

 private:
  QString text_() const { return text(); }
  Icon glyph_;
  std::optional<Icon> trailing_;
  bool selected_ = false;
  bool busy_ = false;
  // Part of a full turn, from 0 up to but not including 1.
  double spin_ = 0;
};

// A category chip: its glyph in its colour, the label and the count when there is one.
class CategoryChip final : public QAbstractButton {
 public:
  CategoryChip(std::optional<Icon> glyph, QColor colour, QWidget* parent)
      : QAbstractButton(parent), glyph_(glyph), colour_(colour) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    update();
  }
  // Zero and negative counts are stored as none, so a chip shows no number until there is
  // something to count. The width depends on the number, hence updateGeometry().
  void setCount(std::optional<std::int64_t> count) {
    count_ = count && *count > 0 ? count : std::nullopt;
    updateGeometry();
    update();
  }
  std::optional<std::int64_t> count() const { return count_; }
  void setLabel(const QString& label) {
    setText(label);
    updateGeometry();
    update();
  }
  // Mirrors the steps of paintEvent(): with a glyph, a label 50 wide and a count 20 wide the
  // result is 14 + 50 + 14 + 24 + 26 = 128. The count is then painted from 94 to 114, which leaves
  // the right margin of 14.
  QSize sizeHint() const override {
    const Theme& theme = themeOf(this);
    const QFontMetrics label(theme.font(14.5, 600));
    int w = 14 + label.horizontalAdvance(text()) + 14;
    if (glyph_) w += 18 + 6;
    if (count_) w += 6 + QFontMetrics(theme.font(13, 600)).horizontalAdvance(QString::number(*count_));
    return {w, 38};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? theme.accent : groupCardColor(this));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = 14;
    const double mid = height() / 2.0;
    const QColor ink = selected_ ? theme.onAccent : theme.text;
    if (glyph_) {
      hub_paint::glyph(p, *glyph_, QRectF(x, mid - 9, 18, 18), selected_ ? theme.onAccent : colour_);
      x += 24;
    }
    p.setFont(theme.font(14.5, 600));
    p.setPen(ink);
    const int labelWidth = QFontMetrics(p.font()).horizontalAdvance(text());
    p.drawText(QRectF(x, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += labelWidth + 6;
    if (count_) {
      p.setFont(theme.font(13, 600));
      p.setPen(selected_ ? withOpacity(theme.onAccent, 0.7) : theme.hint);
      p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(*count_));
    }
  }

 private:
  std::optional<Icon> glyph_;
  QColor colour_;
  bool selected_ = false;
  // Either none or greater than zero; setCount() keeps it so.
  std::optional<std::int64_t> count_;
};

QString categoryLabel(const Strings& strings, const QString& category) {
  return strings.t(placeCategoryItem(category).labelKey);
}

// The area picker's content: the region drop-down, the whole-region row and the districts of
// the region chosen in it. Closes its route with an AreaChoice.
class AreaSheet final : public QWidget {
 public:
  // `context` lends its strings and theme, as the sheet itself has no parent at this point. The
  // chosen region and district decide which entry is preselected and which row carries the check
  // mark.
  AreaSheet(const QWidget* context, QString chosenRegion, std::optional<QString> chosenDistrict,
            std::vector<PlaceRegion> regions)
      : chosenRegion_(std::move(chosenRegion)),
        chosenDistrict_(std::move(chosenDistrict)),
        regions_(std::move(regions)) {
    setObjectName(QStringLiteral("area_sheet"));
    const Strings strings = stringsOf(context);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    auto* label = new Label(strings.t(u"places_region"), this);
    label->setContentsMargins(20, 4, 20, 4);
    label->setFont(themeOf(context).font(13, 500));
    setInk(label, Ink::Hint);
    column->addWidget(label);
    region_ = new QComboBox(this);
    region_->setObjectName(QStringLiteral("region"));
    QStringList names = hubRegions();
    // A stored region outside the list is still the one shown.
    if (!names.contains(chosenRegion_)) names.prepend(chosenRegion_);
    region_->addItems(names);
    region_->setCurrentText(chosenRegion_);
    auto* regionBox = new QWidget(this);
    auto* regionRow = new QHBoxLayout(regionBox);
    regionRow->setContentsMargins(16, 0, 16, 8);
    regionRow->addWidget(region_);
    column->addWidget(regionBox);
    whole_ = new SettingsRow(strings, u"places_whole_region", nullptr, SettingsRow::Trailing::None, this);
    whole_->setObjectName(QStringLiteral("whole_region"));
    whole_->setLeading(hub_paint::g::publicGlobe, SettingsRow::Tone::Primary);
    // No district in the answer means the whole region. The region is read at the tap, so it is
    // the one now shown in the drop-down.
    whole_->setHandler([this] { Navigator::close(this, AreaChoice{region_->currentText(), std::nullopt}); });
    column->addWidget(whole_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    column->addWidget(line);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* districtBox = new QWidget;
    districts_ = new QVBoxLayout(districtBox);
    districts_->setContentsMargins(0, 0, 0, 0);
    districts_->setSpacing(0);
    // The stretch stays behind the rows, because fillDistricts() inserts them by index from 0; it
    // keeps a short list at the top.
    districts_->addStretch(1);
    scroll->setWidget(districtBox);
    scroll_ = scroll;
    column->addWidget(scroll, 1);
    // Connected only after the drop-down is filled and the layout and scroll area exist: an
    // earlier signal would run fillDistricts() on null pointers. The first fill therefore needs
    // its own call.
    connect(region_, &QComboBox::currentTextChanged, this, [this] { fillDistricts(); });
    fillDistricts();
  }

  QComboBox* regionBox() const { return region_; }
  const std::vector<SettingsRow*>& districtRows() const { return rows_; }

 private:
  void fillDistricts() {
    // The old rows leave the layout only when the event loop deletes them. Until then the new
    // rows, inserted from index 0, stand in front of them.
    for (SettingsRow* row : rows_) row->deleteLater();
    rows_.clear();
    const QString region = region_->currentText();
    const std::vector<QString> names = districtsOf(regions_, region);
    int at = 0;
    for (const QString& name : names) {
      // The region is compared too, so a district of the same name in another region gets no check
      // mark. With no chosen district nothing is marked.
      const bool marked = region == chosenRegion_ && chosenDistrict_ == name;
      auto* row = new SettingsRow(name, QString(), marked ? SettingsRow::Trailing::Check : SettingsRow::Trailing::None);
      row->setObjectName(QStringLiteral("district"));
      row->setLeading(hub_paint::g::city, SettingsRow::Tone::Hint);
      if (marked) row->setOn(true);
      row->setHandler([this, region, name] { Navigator::close(this, AreaChoice{region, name}); });
      districts_->insertWidget(at++, row);
      rows_.push_back(row);
    }
    // As tall as the content, at most three quarters of the window.
    const QWidget* window = this->window();
    // In a window 800 high the limit is 600 - 180 = 420: ten districts want 560 and get 420, three
    // get their 168. In a window 360 high the limit of 90 is raised to 120. Without districts the
    // height is 0.
    const int limit = window ? window->height() * 3 / 4 - 180 : 400;
    const int wanted = int(names.size()) * 56;
    scroll_->setFixedHeight(std::max(0, std::min(wanted, std::max(limit, 120))));
  }

  QString chosenRegion_;
  // None stands for the whole region.
  std::optional<QString> chosenDistrict_;
  std::vector<PlaceRegion> regions_;
  QComboBox* region_ = nullptr;
  SettingsRow* whole_ = nullptr;
  QVBoxLayout* districts_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  // The rows of the region now shown, in list order. The widgets belong to their Qt parent; this
  // only points to them.
  std::vector<SettingsRow*> rows_;
};

}  // namespace

// ---- the model ------------------------------------------------------------------------------

PlacesListModel::PlacesListModel(QObject* parent) : QAbstractListModel(parent) {}

// The footer counts as busy while a next offset stands, which means that more pages may follow,
// not that a request is running at this moment.
void PlacesListModel::follow(const PlacesFeed& feed) {
  show(feed.generation(), feed.items(), feed.nextOffset().has_value());
}

// Brings the rows in line with the feed by the smallest change. Within one generation the list
// only grows, so new places are appended and the view keeps its scroll position; a new generation
// or a shorter list starts from empty. With 20 places shown and 40 given, rows 20 to 39 are
// inserted and the footer moves from row 20 to row 40.
void PlacesListModel::show(int generation, const std::vector<Place>& items, bool busy) {
  // The generation must be compared as well as the size: a reload can bring as many places as
  // before, and they would otherwise stay the old ones. The size test keeps `first` below from
  // pointing past the end of `items`.
  if (generation != generation_ || items.size() < places_.size()) {
    generation_ = generation;
    // An empty list is skipped because the range 0 to -1 is not valid for beginRemoveRows().
    if (!places_.empty()) {
      beginRemoveRows({}, 0, int(places_.size()) - 1);
      places_.clear();
      endRemoveRows();
    }
  }
  if (items.size() > places_.size()) {
    const int first = int(places_.size());
    beginInsertRows({}, first, int(items.size()) - 1);
    places_.insert(places_.end(), items.begin() + first, items.end());
    endInsertRows();
  }
  if (busy != busy_) {
    busy_ = busy;
    // Taken after the rows were changed, so that it names the footer's present row.
    const QModelIndex footer = index(int(places_.size()));
    Q_EMIT dataChanged(footer, footer);
  }
}

// Null for the footer row and for any row out of range. The pointer leads into the model's own
// vector and holds only until the next show() changes it.
const Place* PlacesListModel::place(int row) const {
  if (row < 0 || row >= int(places_.size())) return nullptr;
  return &places_[std::size_t(row)];
}

// The extra row is the footer, so even an empty model has one row. A valid parent gets 0, since
// the list is flat.
int PlacesListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(places_.size()) + 1;
}

QVariant PlacesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == FooterBusyRole) return isFooter(index.row()) && busy_;
  if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
    const Place* shown = place(index.row());
    return shown ? shown->name : QVariant();
  }
  return {};
}

// ---- the card -------------------------------------------------------------------------------

PlaceCardDelegate::PlaceCardDelegate(QObject* parent) : PaintedDelegate(parent) {}

// Used both for painting and for the hit test in tapRow(), so the area that calls cannot drift
// from the button that is drawn. `row` is the full item rectangle, with side margins and gap.
QRect PlaceCardDelegate::callButtonRect(const QRect& row) {
  const QRect card = row.adjusted(kSide, 0, -kSide, -kGap);
  return QRect(card.right() - 14 - 48, card.center().y() - 24, 48, 48);
}

// Leaves out what would repeat or be blank: label "Pharmacy", subcategory "Pharmacy" and district
// "Centre" give "Pharmacy · Centre".
QString PlaceCardDelegate::metaLine(const Place& place, const QString& label) {
  QStringList parts{label};
  if (!place.subcategory.isEmpty() && place.subcategory != label) parts.append(place.subcategory);
  if (place.district && !place.district->isEmpty()) parts.append(*place.district);
  return parts.join(QStringLiteral(" · "));
}

// Stands for everything in a row that changes its height in measureRow(): bit 0 is the address
// line, bit 1 the line with opening hours or distance, and 256 the footer. A new optional line on
// the card needs a bit of its own here. The cast requires a PlacesListModel set directly on the
// view, without a proxy between.
std::uint64_t PlaceCardDelegate::sizeKey(const QModelIndex& index) const {
  const auto* model = static_cast<const PlacesListModel*>(index.model());
  if (model->isFooter(index.row())) return 1u << 8;
  const Place* place = model->place(index.row());
  if (place == nullptr) return 0;
  return (place->address.isEmpty() ? 0u : 1u) | (place->is24h || place->distanceM ? 2u : 0u);
}

// Adds up the same lines and gaps that paintRow() walks through, so the two must change together.
// With font heights of 22 and 17 the bare card has 16 + 22 + 2 + 17 + 16 = 73, raised to 92 for
// the 60 high tile and its margins; address and badges make it 73 + 21 + 28 = 122. kGap is added
// below the card.
QSize PlaceCardDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                                    const Theme& theme) const {
  const auto* model = static_cast<const PlacesListModel*>(index.model());
  if (model->isFooter(index.row())) return {width, 64};
  const Place* place = model->place(index.row());
  int h = 16 + QFontMetrics(theme.font(17, 700)).height() + 2 + QFontMetrics(theme.font(13.5)).height();
  if (place && !place->address.isEmpty()) h += 4 + QFontMetrics(theme.font(13.5)).height();
  if (place && (place->is24h || place->distanceM)) h += 6 + 22;
  h += 16;
  return {width, std::max(h, 60 + 32) + kGap};
}

// Paints either the footer or one card. The painter is shared between rows, so each way out
// restores the state saved at the start.
void PlaceCardDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 const Theme& theme) const {
  const auto* model = static_cast<const PlacesListModel*>(index.model());
  const QWidget* view = option.widget;
  const Strings strings = stringsOf(view);
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (model->isFooter(index.row())) {
    const QRect box = option.rect;
    // The spinner turns while more may follow; once the list is complete, the same place names the
    // source of the data.
    if (model->footerBusy()) {
      hub_paint::spinner(p, QRectF(box.center().x() - 12, box.top() + 12, 24, 24), spin_, theme.accent, 2.6);
    } else {
      p.setFont(theme.font(12.5));
      p.setPen(theme.hint);
      p.drawText(box.adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, strings.t(u"places_source"));
    }
    p.restore();
    return;
  }
  const Place* place = model->place(index.row());
  if (place == nullptr) {
    p.restore();
    return;
  }
  const HubItem& item = placeCategoryItem(place->category);
  const QColor colour = QColor::fromRgba(item.color);
  const QRectF card = QRectF(option.rect.adjusted(kSide, 0, -kSide, -kGap));
  p.setPen(Qt::NoPen);
  p.setBrush(groupCardColor(view));
  p.drawRoundedRect(card, 20, 20);
  if (option.state & QStyle::State_MouseOver) {
    p.setBrush(withOpacity(theme.text, 0.04));
    p.drawRoundedRect(card, 20, 20);
  }
  const QRectF tile(card.left() + 14, card.center().y() - 30, 60, 60);
  hub_paint::iconTile(p, tile, 16.8, iconTileFill(item.color, theme.isDark()), item.glyph, 30, colour);

  const bool canCall = !place->phones.empty();
  const double left = tile.right() + 14;
  // The text ends 12 before the call button, or at the card's margin when the place has no phone
  // number.
  const double right = card.right() - 14 - (canCall ? 48 + 12 : 0);
  // The floor of 10 keeps the widths for eliding from going negative in a very narrow view.
  const double w = std::max(10.0, right - left);
  const QFont nameFont = theme.font(17, 700);
  const QFont small = theme.font(13.5);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics smallMetrics(small);
  double y = card.top() + 16;
  // The height of the text lines without the outer margins. With fonts of 22 and 17 a bare card
  // has 41 of content in 92, so the text starts at 46 - 20.5 = 25.5; a full card has 90 in 122 and
  // starts at the margin of 16.
  const double content = nameMetrics.height() + 2 + smallMetrics.height() +
                         (place->address.isEmpty() ? 0 : 4 + smallMetrics.height()) +
                         (place->is24h || place->distanceM ? 6 + 22 : 0);
  // Centred when the tile is the taller of the two.
  y = std::max(y, card.center().y() - content / 2);

  // Room for the 16 wide check glyph and the gap of 4 before it. The name is elided to what is
  // left, so the glyph still fits behind a long name.
  const double badge = place->verified ? 20 : 0;
  p.setFont(nameFont);
  p.setPen(theme.text);
  const QString name = nameMetrics.elidedText(place->name, Qt::ElideRight, int(w - badge));
  p.drawText(QRectF(left, y, w - badge, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
  if (place->verified) {
    // Measured on the elided name, so the glyph follows the text really drawn.
    const double nx = left + nameMetrics.horizontalAdvance(name) + 4;
    hub_paint::glyph(p, hub_paint::g::verified, QRectF(nx, y + (nameMetrics.height() - 16) / 2, 16, 16), theme.accent);
  }
  y += nameMetrics.height() + 2;
  p.setFont(small);
  p.setPen(theme.hint);
  const QString meta = metaLine(*place, strings.t(item.labelKey));
  p.drawText(QRectF(left, y, w, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             smallMetrics.elidedText(meta, Qt::ElideRight, int(w)));
  y += smallMetrics.height();
  if (!place->address.isEmpty()) {
    y += 4;
    hub_paint::glyph(p, hub_paint::g::locationOn, QRectF(left, y + (smallMetrics.height() - 15) / 2, 15, 15),
                     theme.hint);
    p.setPen(theme.secondaryText);
    p.drawText(QRectF(left + 18, y, w - 18, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               smallMetrics.elidedText(place->address, Qt::ElideRight, int(w - 18)));
    y += smallMetrics.height();
  }
  if (place->is24h || place->distanceM) {
    y += 6;
    double x = left;
    if (place->is24h) {
      const QFont f = theme.font(12.5, 700);
      const QString text = QStringLiteral("● 24/7");
      const double tw = QFontMetrics(f).horizontalAdvance(text) + 16;
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(hub_paint::callGreen(), 0.14));
      p.drawRoundedRect(QRectF(x, y, tw, 22), 11, 11);
      p.setFont(f);
      p.setPen(hub_paint::allDayInk());
      p.drawText(QRectF(x, y, tw, 22), Qt::AlignCenter, text);
      // The distance moves behind the 24/7 badge; without that badge it starts at the left edge of
      // the text.
      x += tw + 10;
    }
    if (place->distanceM) {
      hub_paint::glyph(p, hub_paint::g::nearMe, QRectF(x, y + 3, 16, 16), theme.accent);
      p.setFont(theme.font(13, 600));
      p.setPen(theme.secondaryText);
      p.drawText(QRectF(x + 19, y, std::max(0.0, right - x - 19), 22), Qt::AlignLeft | Qt::AlignVCenter,
                 formatDistance(*place->distanceM));
    }
  }
  if (canCall) {
    const QRectF button = callButtonRect(option.rect);
    p.setPen(Qt::NoPen);
    p.setBrush(hub_paint::callGreen());
    p.drawEllipse(button);
    hub_paint::glyph(p, hub_paint::g::phone, button.adjusted(13, 13, -13, -13), QColor(Qt::white));
  }
  p.restore();
}

// ---- the screen -----------------------------------------------------------------------------

PlacesScreen::PlacesScreen(ProviderContainer& container, std::optional<QString> category, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("places_screen"));
  const Strings strings = stringsOf(parent);
  // The area is read through this function at the time of a request, so pickArea() only has to
  // write the providers before it reloads.
  feed_ = std::make_unique<PlacesFeed>(container.read(velqApiProvider), [this] {
    return PlacesFeed::Area{container_.read(hubRegionProvider), container_.read(placesDistrictProvider)};
  });
  feed_->setCategory(std::move(category));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(strings.t(u"hub_region"), this);
  column->addWidget(bar_);

  auto* pills = new QWidget(this);
  auto* pillRow = new QHBoxLayout(pills);
  pillRow->setContentsMargins(12, 8, 12, 4);
  pillRow->setSpacing(8);
  auto* area = new Pill(hub_paint::g::navigation, hub_paint::g::expandMore, pills);
  area->setObjectName(QStringLiteral("area_pill"));
  area->setSelected(true);
  // Kept under a base type, as Pill is local to this source. The later static_casts hold only
  // while a Pill is stored here; the same goes for the nearest pill and the chips.
  areaPill_ = area;
  pillRow->addWidget(area, 1);
  auto* nearest = new Pill(hub_paint::g::nearMe, std::nullopt, pills);
  nearest->setObjectName(QStringLiteral("nearest_pill"));
  nearestPill_ = nearest;
  // The short nearest pill keeps its whole label; the area pill takes the rest and elides.
  nearest->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  pillRow->addWidget(nearest, 0);
  column->addWidget(pills);
  connect(area, &QAbstractButton::clicked, this, [this] { spawn(pickArea(), "area picker"); });
  connect(nearest, &QAbstractButton::clicked, this, [this] { spawn(toggleNearest(), "nearest places"); });

  auto* searchBox = new QWidget(this);
  auto* searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(12, 6, 12, 4);
  search_ = new QLineEdit(searchBox);
  search_->setObjectName(QStringLiteral("places_search"));
  setLook(search_, Look::CardField);
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(44);
  // The glyph is drawn in a theme colour and has to be made again for a new theme. The old one is
  // found by its object name, which leaves other actions of the field alone; actions() returns a
  // copy, so removing inside the loop does not disturb it.
  followTheme(search_, [this](const Theme& theme) {
    for (QAction* old : search_->actions()) {
      if (old->objectName() == u"search_glyph") {
        search_->removeAction(old);
        delete old;
      }
    }
    auto* glyph = search_->addAction(icon(Icon::Search, theme.hint, 20), QLineEdit::LeadingPosition);
    glyph->setObjectName(QStringLiteral("search_glyph"));
  });
  searchRow->addWidget(search_);
  column->addWidget(searchBox);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { onSearch(text); });

  QHBoxLayout* chipRow = nullptr;
  auto* chipScroll = chipStrip(this, &chipRow);
  chipScroll->setObjectName(QStringLiteral("category_chips"));
  QWidget* chipBox = chipScroll->widget();
  // A chip without a key stands for all categories. The click handler copies the key, because this
  // helper's arguments are gone by the time of a click.
  const auto addChip = [&](std::optional<QString> key, std::optional<Icon> glyph, QColor colour) {
    auto* chip = new CategoryChip(glyph, colour, chipBox);
    chip->setObjectName(key ? QStringLiteral("chip_") + *key : QStringLiteral("chip_all"));
    chipRow->addWidget(chip);
    chips_.emplace_back(key, chip);
    connect(chip, &QAbstractButton::clicked, this, [this, key] { selectCategory(key); });
  };
  addChip(std::nullopt, std::nullopt, QColor());
  // Entries of the section without a category get no chip, as there is nothing to filter by.
  for (const HubItem& item : hubPlacesSection()) {
    if (item.category) addChip(item.category, item.glyph, QColor::fromRgba(item.color));
  }
  chipRow->addStretch(1);
  column->addWidget(chipScroll);

  // The list or its empty state; a failed first page shows the server's trouble in its place,
  // with a retry.
  auto* body = new QWidget;
  stack_ = new QStackedLayout(body);
  list_ = new QListView(body);
  list_->setObjectName(QStringLiteral("places"));
  list_->setFrameShape(QFrame::NoFrame);
  // Also makes the scroll bar count in pixels, which the comparison with kPageAhead in
  // maybeLoadMore() relies on; scrolling by item would turn 600 into a number of rows.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  model_ = new PlacesListModel(this);
  delegate_ = new PlaceCardDelegate(list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // Mouse events of an item view arrive at its viewport, so the filter has to sit there and not on
  // the list.
  list_->viewport()->installEventFilter(this);
  stack_->addWidget(list_);
  empty_ = new EmptyState(Icon::Search, strings.t(u"places_empty"), strings.t(u"places_empty_hint"), nullptr, body);
  stack_->addWidget(empty_);
  state_ = new ServerStateView(
      body, [this] { spawn(reload(), "places retry"); }, this);
  state_->showContent();
  column->addWidget(state_, 1);

  QScrollBar* bar = list_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this] { maybeLoadMore(true); });
  // The range changes when a page is laid out or the window is resized, so a list too short to
  // scroll still gets its next page.
  connect(bar, &QScrollBar::rangeChanged, this, [this] { maybeLoadMore(false); });
  connect(feed_.get(), &PlacesFeed::changed, this, [this] { refresh(); });

  spinner_ = new QTimer(this);
  spinner_->setInterval(40);
  connect(spinner_, &QTimer::timeout, this, [this] {
    static double turn = 0;
    // 25 ticks of 40 ms at 0.04 each make one turn per second.
    turn = std::fmod(turn + 0.04, 1.0);
    delegate_->setSpin(turn);
    static_cast<Pill*>(nearestPill_)->setSpin(turn);
    // The pill repaints itself in setSpin(); the viewport needs a repaint only while the footer
    // shows its spinner.
    if (model_->footerBusy()) list_->viewport()->update();
  });

  // Renews just the label when the region or district changes; the list itself is asked again by
  // pickArea().
  watch_ = new ViewWatch(this, container, [this](ViewWatch& w) {
    w.watch(hubRegionProvider);
    w.watch(placesDistrictProvider);
    static_cast<Pill*>(areaPill_)->setLabel(areaLabel());
  });
  // The nearest pill and the chips are created without text and get their labels here, as does the
  // placeholder of the search field.
  followTexts(this, [this] {
    const Strings texts = stringsOf(this);
    bar_->setTitle(texts.t(u"hub_region"));
    static_cast<Pill*>(nearestPill_)->setLabel(texts.t(u"places_nearest"));
    search_->setPlaceholderText(texts.t(u"places_search_hint"));
    for (auto& [key, chip] : chips_) {
      static_cast<CategoryChip*>(chip)->setLabel(key ? categoryLabel(texts, *key) : texts.t(u"places_all"));
    }
    static_cast<Pill*>(areaPill_)->setLabel(areaLabel());
    list_->viewport()->update();
  });
  // Gives a first picture before any answer: the feed starts with a next offset of 0, so the list
  // with its turning footer appears and not the empty state.
  refresh();
  spawn(reload(), "places");
}

PlacesScreen::~PlacesScreen() = default;

// Dropping the present Geolocation makes the next toggleNearest() build one from the new factory.
// Call it while no position is being looked for, since that coroutine holds a plain pointer to the
// object across its waits.
void PlacesScreen::setPositionSource(Geolocation::SourceFactory factory) {
  positionSource_ = std::move(factory);
  geolocation_.reset();
}

// No category finds the chip for all. Null when the category has no chip.
QAbstractButton* PlacesScreen::chip(const std::optional<QString>& category) const {
  for (const auto& [key, chip] : chips_) {
    if (key == category) return chip;
  }
  return nullptr;
}

// The failure is tested first, because refresh() leaves the stack on its last widget while a
// failure is shown.
QString PlacesScreen::shownState() const {
  if (state_->shown() == ServerStateView::Shown::Failure) return QStringLiteral("error");
  if (stack_->currentWidget() == empty_) return QStringLiteral("empty");
  return QStringLiteral("list");
}

// District "Centre" in region "North" gives "Centre, North"; without a district the region stands
// alone. When the pill elides the text, the region is cut first.
QString PlacesScreen::areaLabel() const {
  const QString region = container_.read(hubRegionProvider);
  const std::optional<QString> district = container_.read(placesDistrictProvider);
  return district ? *district + QStringLiteral(", ") + region : region;
}

// The result is not shown from here: the feed's changed() signal leads to refresh() while the
// request runs and when it ends.
QCoro::Task<void> PlacesScreen::reload() {
  QPointer<PlacesScreen> self(this);
  auto reloading = feed_->reload();
  co_await reloading;
  if (!self) co_return;
}

// The delay starts again with each change: keys at 0, 150 and 300 ms lead to one request at 700
// ms. The feed learns the text only then, so a category chosen in the meantime still reloads with
// the previous query.
void PlacesScreen::onSearch(const QString& text) {
  debounce_.reset();
  Clock* clock = container_.read(clockProvider);
  debounce_ = clock->singleShot(std::chrono::milliseconds(kSearchDelayMs), this, [this, text] {
    debounce_.reset();
    feed_->setQuery(text.trimmed());
    spawn(reload(), "places search");
  });
}

void PlacesScreen::selectCategory(std::optional<QString> category) {
  feed_->setCategory(std::move(category));
  // Marks the new chip at once, without waiting for the answer.
  refresh();
  spawn(reload(), "places category");
}

// Switches nearest mode off if a position is set; otherwise it gets permission, then a position,
// and reloads with it. `locating_` keeps a second run out while one waits, so every path that ends
// with the screen alive must clear it, or the pill would stay busy and refuse later taps.
QCoro::Task<void> PlacesScreen::toggleNearest() {
  if (locating_) co_return;
  if (feed_->position()) {
    feed_->setPosition(std::nullopt);
    refresh();
    auto reloading = reload();
    co_await reloading;
    co_return;
  }
  QPointer<PlacesScreen> self(this);
  locating_ = true;
  refresh();
  if (!geolocation_) geolocation_ = std::make_unique<Geolocation>(positionSource_);
  Geolocation* geo = geolocation_.get();
  GeoPermission permission = geo->permission();
  // Only a plain denial is worth asking about again; the answer then replaces the first value for
  // the test that follows.
  if (permission == GeoPermission::Denied) {
    auto asking = geo->requestPermission();
    permission = co_await asking;
    // The screen may have been closed during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
  }
  if (permission != GeoPermission::Granted) {
    locating_ = false;
    refresh();
    showToast(this, stringsOf(this).t(u"location_permission"));
    // Without any position service there is nothing to allow: the districts are the way to
    // narrow the list.
    if (permission == GeoPermission::DeniedForever) {
      auto picking = pickArea();
      co_await picking;
    }
    co_return;
  }
  auto locating = geo->currentPosition(Geolocation::kTimeoutMs);
  const std::optional<GeoPosition> position = co_await locating;
  if (!self) co_return;
  locating_ = false;
  if (!position) {
    debugLog("location failed: no position within the time limit");
    refresh();
    showToast(this, stringsOf(this).t(u"hub_region_failed"));
    co_return;
  }
  // Set before the reload, so that the request carries the position and the pill already shows as
  // selected.
  feed_->setPosition(PlacesFeed::Position{position->latitude, position->longitude});
  refresh();
  auto reloading = reload();
  co_await reloading;
}

// Loads the regions, lets the user choose in the sheet, stores the choice and reloads. Closing the
// sheet without a choice changes nothing.
QCoro::Task<void> PlacesScreen::pickArea() {
  QPointer<PlacesScreen> self(this);
  std::vector<PlaceRegion> regions;
  try {
    const std::shared_ptr<PlaceRegionsCache> cache = container_.read(placeRegionsProvider);
    auto loading = cache->get(container_.read(velqApiProvider));
    regions = co_await loading;
  } catch (const ApiException& failure) {
    // Not fatal: the sheet opens with an empty list of place regions, and a whole region can still
    // be chosen.
    debugLog("place regions unavailable: " + failure.text().toStdString());
  }
  // The screen can be gone or covered after the wait, and then no sheet may open over what is
  // shown now.
  if (!self || !isStillShown(this)) co_return;
  auto* sheet = new AreaSheet(this, container_.read(hubRegionProvider), container_.read(placesDistrictProvider),
                              std::move(regions));
  auto showing = showBottomSheet<AreaChoice>(this, sheet);
  const std::optional<AreaChoice> choice = co_await showing;
  if (!self || !isStillShown(this) || !choice) co_return;
  // Region and district are both stored before the reload, which reads them together. The district
  // is written even when it is none, so choosing the whole region clears an earlier one.
  if (choice->region != container_.read(hubRegionProvider))
    container_.notifier(hubRegionProvider).select(choice->region);
  container_.notifier(placesDistrictProvider).select(choice->district);
  static_cast<Pill*>(areaPill_)->setLabel(areaLabel());
  auto reloading = reload();
  co_await reloading;
}

// Derives everything visible from the feed and `locating_`, so it can be called after any change
// and as often as needed.
void PlacesScreen::refresh() {
  model_->follow(*feed_);
  const bool empty = feed_->items().empty();
  // A failure takes over the view only when there are no places; if a later page fails, those
  // already loaded stay on screen.
  if (feed_->error() && empty) {
    state_->showFailure(std::make_exception_ptr(*feed_->error()));
  } else {
    state_->showContent();
    // No places with an offset still standing means the first page is awaited, so the list with
    // its spinner stays; the empty state needs the server's word that nothing follows.
    stack_->setCurrentWidget(empty && !feed_->nextOffset() ? empty_ : list_);
  }
  for (auto& [key, chip] : chips_) {
    auto* c = static_cast<CategoryChip*>(chip);
    c->setSelected(key == feed_->category());
    if (key) {
      const auto found = feed_->counts().find(*key);
      c->setCount(found == feed_->counts().end() ? std::nullopt : std::optional<std::int64_t>(found->second));
    } else {
      // The chip for all shows the total of the categories. Before the counts arrive the sum is 0,
      // which setCount() turns into no number.
      std::int64_t sum = 0;
      for (const auto& [k, n] : feed_->counts()) sum += n;
      c->setCount(sum);
    }
  }
  auto* nearest = static_cast<Pill*>(nearestPill_);
  nearest->setSelected(feed_->position().has_value());
  nearest->setBusy(locating_);
  // The timer runs only while something turns, so an idle screen is not repainted 25 times a
  // second.
  const bool spin = locating_ || model_->footerBusy();
  if (spin && !spinner_->isActive()) spinner_->start();
  if (!spin) spinner_->stop();
  // A new page may still leave the window unfilled, so the next one is considered after each
  // refresh. The loading() test in maybeLoadMore() keeps this from asking twice.
  maybeLoadMore(false);
}

// `scrolled` tells a movement of the list from a mere change of state. An empty list is left
// alone, since its first page belongs to reload().
void PlacesScreen::maybeLoadMore(bool scrolled) {
  if (!feed_->nextOffset() || feed_->loading() || feed_->items().empty()) return;
  // After a failed page only a scroll asks again; a list that does not fill its window asks
  // until it does, since no scroll can.
  if (feed_->error() && !scrolled) return;
  const QScrollBar* bar = list_->verticalScrollBar();
  // With a maximum of 2000, a value of 1500 leaves 500 and asks, while 1300 leaves 700 and does
  // not. A list that fits its window has a maximum of 0 and so asks as well.
  if (bar->maximum() - bar->value() < kPageAhead) spawn(feed_->loadMore(), "places page");
}

// `pos` is in viewport coordinates, as is visualRect(). A tap on the call button rings the first
// number and opens nothing; anywhere else on the row opens the details. The footer has no place
// and ignores taps.
void PlacesScreen::tapRow(int row, QPoint pos) {
  const Place* place = model_->place(row);
  if (place == nullptr) return;
  const QRect rect = list_->visualRect(model_->index(row));
  if (!place->phones.empty() && PlaceCardDelegate::callButtonRect(rect).contains(pos)) {
    callPlace(this, place->phones.front());
    return;
  }
  spawn(open(this, routes::hub::PlaceDetail{*place}), "place details");
}

// Acts on a released left button over a row and then passes the event on, so the list still
// handles it in its own way.
bool PlacesScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const QModelIndex index = list_->indexAt(mouse->position().toPoint());
      if (index.isValid()) tapRow(index.row(), mouse->position().toPoint());
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The list and its viewport are transparent, so this fill is the background seen between the
// cards.
void PlacesScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), groupedBackground(this));
}

}  // namespace norvel
