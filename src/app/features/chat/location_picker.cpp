/*
 * Lets the user choose a place, the current position, a venue or a live location, and closes the
 * screen with that choice. The first show starts locating; a position found leads to moveTo, which
 * loads the map picture and the nearby venues side by side. Dragging shifts the picture under a
 * fixed pin, and letting go makes the point under the pin the new centre. Screen members hold the
 * state, and refreshList rebuilds the rows from them after a change. Answers arrive late and out
 * of order, so moves are numbered by generation_ and those of an earlier move are dropped.
 */
#include "app/features/chat/location_picker.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/composer/composer_glyphs.h"
#include "app/features/services/service_shortcuts.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/actions/link_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/map_thumbnail.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace norvel {

// Moves a centre by screen pixels: projects it to Web Mercator pixels, adds the offset and
// projects back. At zoom 1 the world is 512 pixels wide, so from 0, 0 a dx of 128 gives x = 384
// and longitude 90. A positive dy goes south, as pixel rows grow downwards.
GeoPoint shiftCenter(int zoom, double latitude, double longitude, double dx, double dy) {
  constexpr double pi = std::numbers::pi;
  const double world = 256.0 * std::pow(2.0, zoom);
  // At a pole the sine is 1 or -1 and the logarithm below would be infinite; the clamp keeps it
  // finite.
  const double s = std::clamp(std::sin(latitude * pi / 180.0), -0.9999, 0.9999);
  const double x = (longitude + 180.0) / 360.0 * world + dx;
  const double y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * pi)) * world + dy;
  // fmod keeps the sign of its dividend: one more turn brings any result into 0..360.
  double turned = std::fmod(x / world * 360.0 - 180.0 + 540.0, 360.0);
  // With x at -1.5 worlds the remainder is -180; the added turn makes it 180, and the result is
  // longitude 0.
  if (turned < 0) turned += 360.0;
  // Undoes the projection: n is the Mercator height in radians, and the latitude is the arctangent
  // of its hyperbolic sine. The middle row, y = world / 2, gives n = 0 and latitude 0.
  const double n = pi - y * 2 * pi / world;
  return {std::atan((std::exp(n) - std::exp(-n)) / 2) * 180.0 / pi, turned - 180.0};
}

namespace {

using Kind = LocationPickerScreen::RowKind;

// The map pin's red, the same in every theme: it marks a place on the map picture, not a
// control of the page.
const QColor kPinColour = QColor::fromRgb(0xE53935);
constexpr double kPinSize = 44;
// A fraction of the free space above a centred pin: 0 would centre the square and -1 would put it
// at the top edge.
constexpr double kPinAlignment = -0.12;
constexpr int kButtonSize = 40;
constexpr int kLocationPickerButtonGap = 8;
constexpr int kButtonInset = 12;
constexpr int kLocationPickerSide = 16;
constexpr int kLocationPickerIconBox = 24;
constexpr Icon kZoomIn = Icon::ZoomIn;
constexpr Icon kZoomOut = Icon::ZoomOut;
constexpr Icon kMyLocation = Icon::MyLocation;
constexpr Icon kNearMe = Icon::NearMe;

// One row of the list under the map. `minutes` is filled for live rows and `venue` for venue rows.
// The defaulted comparison compares `venue` by pointer, so a venue loaded again counts as a
// different row even with the same texts.
struct PickerRow {
  std::int64_t id = 0;
  Kind kind = Kind::Header;
  QString title;
  QString subtitle;
  bool enabled = true;
  int minutes = 0;
  std::shared_ptr<const td_api::Venue> venue;
  friend bool operator==(const PickerRow&, const PickerRow&) = default;
};

// Venue rows count up from here, clear of the fixed ids 1, 2, 10 onwards and 20 to 22 that
// refreshList gives the other rows.
constexpr std::int64_t kVenueIds = 1000;

PickerRow pickerRow(std::int64_t id, Kind kind, QString title = {}, QString subtitle = {}) {
  PickerRow row;
  row.id = id;
  row.kind = kind;
  row.title = std::move(title);
  row.subtitle = std::move(subtitle);
  // Headers, the spinner and notices cannot be tapped. refreshList overrides this for the selected
  // point, which is disabled while there is no pin.
  row.enabled = kind != Kind::Header && kind != Kind::Loading && kind != Kind::Notice;
  return row;
}

QString errorLine(const std::exception& error) {
  // TDLib errors are logged with their code in front; other exceptions have just their text.
  if (const auto* td = dynamic_cast<const TdException*>(&error)) {
    return QStringLiteral("%1 %2").arg(td->code()).arg(QString::fromStdString(td->message()));
  }
  return QString::fromUtf8(error.what());
}

// The lines of `text` broken to `width` in `font`.
QStringList wrapped(const QString& text, const QFont& font, int width) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Setting the width is what breaks the line, so it has to come before the start and length are
    // read. At least 1, since a very narrow list could give a negative width.
    line.setLineWidth(std::max(1, width));
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

// `text` wrapped and centred in `box`, in the hint colour.
void paintNotice(QPainter& p, const QRectF& box, const QString& text, const Theme& theme) {
  const QFont font = theme.font(theme.typography.bodyLarge);
  const QFontMetrics metrics(font);
  const QStringList lines = wrapped(text, font, static_cast<int>(box.width()) - 2 * kLocationPickerSide);
  // The block of lines is centred as a whole: three lines of 20 pixels start 30 above the middle.
  double y = box.center().y() - metrics.lineSpacing() * lines.size() / 2.0;
  p.setFont(font);
  p.setPen(theme.hint);
  for (const QString& line : lines) {
    p.drawText(
        QRectF(box.left() + kLocationPickerSide, y, box.width() - 2 * kLocationPickerSide, metrics.lineSpacing()),
        Qt::AlignCenter, line);
    y += metrics.lineSpacing();
  }
}

// A round button over the map: the raised colour with an outline, a glyph in the text colour.
class MapButton final : public QAbstractButton {
 public:
  MapButton(Icon glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
    setFixedSize(kButtonSize, kButtonSize);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.outline, 1));
    p.setBrush(isDown() ? theme.scheme.surfaceContainerHighest : theme.raised);
    // Half a pixel in on each side, so the one-pixel outline is not cut off at the widget's edge.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QPointF c = QRectF(rect()).center();
    glyphs::paint(p, glyph_, QRectF(c.x() - 12, c.y() - 12, 24, 24), isEnabled() ? theme.text : theme.hint);
  }

 private:
  Icon glyph_;
};

}  // namespace

// The map picture of the picker: moved by dragging, the pin fixed over it, the round buttons
// at its bottom right; a spinner until the first picture, the notice when locating failed.
class MapArea final : public QWidget {
 public:
  explicit MapArea(LocationPickerScreen* screen) : QWidget(screen), screen_(screen) {
    setObjectName(QStringLiteral("map"));
    setCursor(Qt::OpenHandCursor);
    // Room for the three stacked buttons with their gaps and insets: 120 + 16 + 24 = 160 pixels.
    setMinimumHeight(3 * kButtonSize + 2 * kLocationPickerButtonGap + 2 * kButtonInset);
    spinner_ = new BusySpinner(this);
    // The spinner covers the whole area, so it must let presses through for the map to be dragged.
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    zoomIn_ = new MapButton(kZoomIn, this);
    zoomIn_->setObjectName(QStringLiteral("zoom_in"));
    zoomOut_ = new MapButton(kZoomOut, this);
    zoomOut_->setObjectName(QStringLiteral("zoom_out"));
    mine_ = new MapButton(kMyLocation, this);
    mine_->setObjectName(QStringLiteral("my_location"));
    connect(zoomIn_, &QAbstractButton::clicked, this, [this] { screen_->zoomBy(1); });
    connect(zoomOut_, &QAbstractButton::clicked, this, [this] { screen_->zoomBy(-1); });
    connect(mine_, &QAbstractButton::clicked, this, [this] {
      // No zoom is given, so moveTo keeps the present one.
      if (const auto& position = screen_->position_) {
        spawn(screen_->moveTo(position->latitude, position->longitude, std::nullopt), "map to my location");
      }
    });
  }

  QWidget* zoomIn() const { return zoomIn_; }
  QWidget* zoomOut() const { return zoomOut_; }
  QWidget* mine() const { return mine_; }

  // Brings the spinner and buttons in line with the screen's state. The screen has to call it
  // after changing the picture, position, centre, zoom or locateFailed_, as nothing here watches
  // them.
  void refresh() {
    spinner_->setVisible(screen_->mapImage_.isNull() && !screen_->locateFailed_);
    mine_->setEnabled(screen_->position_.has_value());
    zoomIn_->setEnabled(screen_->centre_.has_value() && screen_->zoom_ < LocationPickerScreen::kMaxZoom);
    zoomOut_->setEnabled(screen_->centre_.has_value() && screen_->zoom_ > LocationPickerScreen::kMinZoom);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    spinner_->setGeometry(rect());
    const int x = width() - kButtonInset - kButtonSize;
    int y = height() - kButtonInset - kButtonSize;
    // Stacked from the bottom up: at the minimum height of 160 the buttons stand at y = 108, 60
    // and 12.
    for (QWidget* button : {mine_, zoomOut_, zoomIn_}) {
      button->move(x, y);
      y -= kButtonSize + kLocationPickerButtonGap;
    }
    // The size is merely noted for the next picture request; until then the present picture is
    // scaled to cover the new area.
    screen_->setMapSize(size());
  }

  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    p.fillRect(box, theme.page);
    // The tint is translucent and needs the opaque page colour painted under it first.
    p.fillRect(box, withOpacity(theme.hint, 0.12));
    if (!screen_->mapImage_.isNull()) {
      p.save();
      p.setClipRect(box);
      // The picture moves with the drag while the clip holds it inside the area; the strip it
      // uncovers shows the tinted ground.
      drawFitted(p, screen_->mapImage_, box.translated(screen_->drag_), ImageFit::Cover);
      p.restore();
      // The glyph's tip sits near the bottom of its square: the square stands a little above
      // the middle so that the tip marks it.
      const double top = (box.height() - kPinSize) / 2.0 * (1.0 + kPinAlignment);
      paintIcon(p, Icon::MapPin, QRectF((box.width() - kPinSize) / 2.0, top, kPinSize, kPinSize), kPinColour);
    } else if (screen_->locateFailed_) {
      // Clear of the round buttons on both sides, so a wrapped notice never runs under them.
      const double clear = kButtonSize + kButtonInset;
      paintNotice(p, box.adjusted(clear, 0, -clear, 0), stringsOf(this).t(u"location_permission"), theme);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    last_ = event->position();
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_) return;
    // The step since the last event, not since the press: dragBy adds the steps up itself.
    const QPointF delta = event->position() - last_;
    last_ = event->position();
    screen_->dragBy(delta);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    // The screen turns the collected offset into a new centre; drag_ is cleared later, when moveTo
    // finishes.
    screen_->onDragEnd();
  }

 private:
  LocationPickerScreen* screen_;
  BusySpinner* spinner_ = nullptr;
  MapButton* zoomIn_ = nullptr;
  MapButton* zoomOut_ = nullptr;
  MapButton* mine_ = nullptr;
  QPointF last_;
  bool dragging_ = false;
};

// The model behind the list. It keeps a copy of the last rows given, so that rebuild can apply
// them again without asking the screen.
class LocationListModel final : public RowListModel<PickerRow> {
 public:
  LocationListModel(Clock& clock, QObject* parent) : RowListModel<PickerRow>(clock, parent) {}

  void setRows(std::vector<PickerRow> rows) {
    wanted_ = std::move(rows);
    apply(wanted_);
  }
  // Null outside the list. The pointer refers to the model's own row, so it must not be kept
  // across setRows.
  const PickerRow* at(int row) const { return row >= 0 && row < rowCount() ? &rowAt(row) : nullptr; }
  int angle = 0;  // of the venue spinner

 protected:
  void rebuild() override { apply(wanted_); }
  QVariant rowData(const PickerRow& row, int role) const override {
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row.title;
    // A long address is cut short when painted; the tooltip gives it whole.
    if (role == Qt::ToolTipRole && row.kind == Kind::Venue) return plainToolTip(row.subtitle);
    return {};
  }

 private:
  std::vector<PickerRow> wanted_;
};

namespace {

// Paints and measures the rows, reading them from the model rather than through item roles. The
// model is not owned and must outlive the delegate; both belong to the picker screen's object
// tree.
class PickerDelegate final : public PaintedDelegate {
 public:
  PickerDelegate(const LocationListModel* model, QObject* parent) : PaintedDelegate(parent), model_(model) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const PickerRow* row = model_->at(index.row());
    if (row == nullptr) return;
    const QRect box = option.rect;
    // The kinds without an icon are painted and done with here; the rest share the layout of icon,
    // title and subtitle below.
    switch (row->kind) {
      case Kind::Header: {
        p->setFont(theme.font(theme.typography.titleSmall));
        p->setPen(readableAccent(theme, theme.page));
        p->drawText(
            box.adjusted(kLocationPickerSide, 0, -kLocationPickerSide, 0),
            Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
            QFontMetrics(p->font()).elidedText(row->title, Qt::ElideRight, box.width() - 2 * kLocationPickerSide));
        return;
      }
      case Kind::Loading: {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(theme.scheme.primary, 3, Qt::SolidLine, Qt::RoundCap));
        const QRectF arc(box.center().x() - 14, box.center().y() - 14, 28, 28);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start makes the
        // growing angle turn clockwise, and 270 degrees leave a quarter open.
        p->drawArc(arc, -model_->angle * 16, 270 * 16);
        p->restore();
        return;
      }
      case Kind::Notice:
        paintNotice(*p, box, row->title, theme);
        return;
      default:
        break;
    }
    if (row->enabled) paintRowBackground(p, option, theme);
    // Of the rows that get this far, the selected point without a pin is the one that can be
    // disabled.
    const double alpha = row->enabled ? 1.0 : 0.38;
    const QColor accent = withOpacity(readableAccent(theme, theme.page), alpha);
    const QRectF icon(box.left() + kLocationPickerSide, box.top() + (box.height() - kLocationPickerIconBox) / 2.0,
                      kLocationPickerIconBox, kLocationPickerIconBox);
    switch (row->kind) {
      case Kind::SelectedPoint:
        paintIcon(*p, Icon::MapPin, icon, accent);
        break;
      case Kind::CurrentPosition:
        glyphs::paint(*p, kMyLocation, icon, accent);
        break;
      case Kind::Live:
        glyphs::paint(*p, kNearMe, icon, accent);
        break;
      default:
        paintIcon(*p, Icon::MapPin, icon, withOpacity(theme.hint, alpha));
        break;
    }
    const int left = box.left() + kLocationPickerSide + kLocationPickerIconBox + kLocationPickerSide;
    // The text starts 56 pixels in: side, icon and side again, 16 + 24 + 16. The floor of 20 keeps
    // the width positive in a very narrow list.
    const int width = std::max(20, box.right() - kLocationPickerSide - left);
    const QFont titleFont = theme.font(theme.typography.bodyLarge);
    const QFont subFont = theme.font(theme.typography.bodyMedium);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subMetrics(subFont);
    // Title and subtitle are centred as one block; a row without a subtitle centres its title
    // alone.
    const int height = titleMetrics.height() + (row->subtitle.isEmpty() ? 0 : 2 + subMetrics.height());
    int y = box.top() + (box.height() - height) / 2;
    p->setFont(titleFont);
    p->setPen(withOpacity(theme.text, alpha));
    p->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(row->title, Qt::ElideRight, width));
    if (row->subtitle.isEmpty()) return;
    y += titleMetrics.height() + 2;
    p->setFont(subFont);
    p->setPen(withOpacity(theme.hint, alpha));
    p->drawText(QRect(left, y, width, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                subMetrics.elidedText(row->subtitle, Qt::ElideRight, width));
  }

  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    const PickerRow* row = model_->at(index.row());
    if (row == nullptr) return {width, 56};
    switch (row->kind) {
      case Kind::Header:
        return {width, 40};
      case Kind::Loading:
        return {width, 72};
      case Kind::Notice: {
        const QFont font = theme.font(theme.typography.bodyLarge);
        // Wrapped with the same font and side margins as paintNotice uses, or the text would not
        // fit the height given here. Three lines of 20 pixels make 92; a single one stays at the
        // least height of 72.
        const int lines = static_cast<int>(wrapped(row->title, font, width - 2 * kLocationPickerSide).size());
        return {width, std::max(72, lines * QFontMetrics(font).lineSpacing() + 32)};
      }
      default:
        break;
    }
    const int title = QFontMetrics(theme.font(theme.typography.bodyLarge)).height();
    const int sub = row->subtitle.isEmpty() ? 0 : 2 + QFontMetrics(theme.font(theme.typography.bodyMedium)).height();
    return {width, std::max(56, title + sub + 20)};
  }
  // The texts change with the pin and the language: measured again each time.
  std::uint64_t sizeKey(const QModelIndex& index) const override {
    const PickerRow* row = model_->at(index.row());
    if (row == nullptr) return 0;
    // Title and subtitle both enter the key because the height depends on how a notice wraps and
    // on whether there is a subtitle.
    return static_cast<std::uint64_t>(row->id) * 1'000'003u + qHash(row->title) * 31u + qHash(row->subtitle);
  }

 private:
  const LocationListModel* model_;
};

}  // namespace

LocationPickerScreen::LocationPickerScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("location_picker"));
  // Read before the model is made, as the model takes its clock from the account.
  account_ = container_.read(accountProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  map_ = new MapArea(this);
  // Map and list share the height left under the bar 5 to 6.
  column->addWidget(map_, 5);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("location_list"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMouseTracking(true);
  model_ = new LocationListModel(account_->clock(), this);
  list_->setModel(model_);
  list_->setItemDelegate(new PickerDelegate(model_, list_));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { tapRow(index.row()); });
  column->addWidget(list_, 6);
  spin_.setInterval(40);
  connect(&spin_, &QTimer::timeout, this, [this] {
    // 12 degrees every 40 ms make a full turn in 1.2 seconds. The angle is no row data, so
    // repainting the viewport is enough.
    model_->angle = (model_->angle + 12) % 360;
    list_->viewport()->update();
  });
  followTexts(this, [this] {
    bar_->setTitle(stringsOf(this).t(u"location"));
    // The rows hold finished texts, so a change of language means building them again.
    refreshList();
    map_->update();
  });
  refreshList();
  map_->refresh();
}

LocationPickerScreen::~LocationPickerScreen() = default;

QWidget* LocationPickerScreen::mapArea() const { return map_; }
QWidget* LocationPickerScreen::zoomInButton() const { return map_->zoomIn(); }
QWidget* LocationPickerScreen::zoomOutButton() const { return map_->zoomOut(); }
QWidget* LocationPickerScreen::myLocationButton() const { return map_->mine(); }

std::optional<GeoPoint> LocationPickerScreen::centre() const { return centre_; }

// The point under the pin: nothing before the first centre, the centre itself at rest, and the
// shifted centre during a drag. After a drag of 30 pixels to the right it lies 30 pixels to the
// left of the centre on the map.
std::optional<GeoPoint> LocationPickerScreen::pin() const {
  if (!centre_) return std::nullopt;
  if (drag_.isNull()) return centre_;
  // The picture follows the pointer, so the point under the fixed pin moves the other way.
  return shiftCenter(zoom_, centre_->latitude, centre_->longitude, -drag_.x(), -drag_.y());
}

void LocationPickerScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown many times; locating starts with the first show and is not repeated.
  if (started_) return;
  started_ = true;
  // Held by shared pointer and passed by value, so the coroutine keeps it alive through its waits.
  auto geolocation = std::make_shared<Geolocation>(positionSource_);
  spawn(locate(std::move(geolocation)), "locate");
}

void LocationPickerScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

QCoro::Task<void> LocationPickerScreen::locate(std::shared_ptr<Geolocation> geolocation) {
  QPointer<QWidget> self(this);
  GeoPermission permission = geolocation->permission();
  // Asked just when refused but still askable. DeniedForever skips the question, and the answer is
  // judged below like a permission known from the start.
  if (permission == GeoPermission::Denied) {
    auto asking = geolocation->requestPermission();
    permission = co_await asking;
    if (!isStillShown(self)) co_return;
  }
  std::optional<GeoPosition> found;
  // Set on each path that leaves `found` empty, which the log line below relies on: a null pointer
  // must not be appended to a string.
  const char* failure = nullptr;
  if (permission == GeoPermission::DeniedForever) {
    failure = "no position service";
  } else if (permission == GeoPermission::Denied) {
    failure = "permission refused";
  } else {
    auto locating = geolocation->currentPosition();
    found = co_await locating;
    if (!isStillShown(self)) co_return;
    if (!found) failure = "no position";
  }
  if (!found) {
    debugLog(std::string("location failed: ") + failure);
    locateFailed_ = true;
    map_->refresh();
    refreshList();
    co_return;
  }
  // Stored before the map moves, so the current position can already be sent while the picture
  // loads.
  position_ = found;
  map_->refresh();
  refreshList();
  auto moving = moveTo(found->latitude, found->longitude, std::nullopt);
  co_await moving;
}

// Moves the map to a point and, if given, a zoom. Centre and zoom are taken over after the picture
// request has ended, so until then pin() still matches the picture on screen.
QCoro::Task<void> LocationPickerScreen::moveTo(double latitude, double longitude, std::optional<int> zoom) {
  QPointer<QWidget> self(this);
  const int generation = ++generation_;
  // Before the first layout there is no size yet, and an empty picture must not be requested.
  const QSize size = mapSize_.isEmpty() ? QSize(400, 400) : mapSize_;
  const int z = zoom.value_or(zoom_);
  // Started with the same generation and not awaited: the venues and the picture arrive
  // independently.
  spawn(loadVenues(generation, latitude, longitude), "venues");
  auto loading = loadMapThumbnail(account_, latitude, longitude, size.width(), size.height(), z);
  const std::optional<QString> path = co_await loading;
  // A later move has raised generation_ meanwhile. If moves 4 and 5 overlap, the picture of 4 is
  // dropped whichever comes first.
  if (!isStillShown(self) || generation != generation_) co_return;
  centre_ = GeoPoint{latitude, longitude};
  zoom_ = z;
  // Without a readable picture the former one stays, while centre, zoom and rows are still brought
  // up to date.
  if (path) {
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (!image.isNull()) {
      mapPath_ = *path;
      mapImage_ = image;
    }
  }
  // The new centre already contains the drag, so the offset goes in the same step; left in place,
  // pin() would apply it a second time.
  drag_ = QPointF();
  map_->refresh();
  refreshList();
}

QCoro::Task<void> LocationPickerScreen::loadVenues(int generation, double latitude, double longitude) {
  QPointer<QWidget> self(this);
  // A copy of its own keeps the account alive for the coroutine across its waits.
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  try {
    // The bot is looked up until it is found once; later moves reuse its id.
    if (!venueBot_) {
      auto finding = LinkActions::publicChat(*account, "foursquare");
      std::shared_ptr<const td_api::Chat> chat;
      try {
        chat = co_await finding;
      } catch (const TdException& error) {
        // Not found now: asked again at the next move, the spinner stays meanwhile.
        debugLog("venue bot not found: " + errorLine(error).toStdString());
      }
      // The generation is not checked here, since the bot found serves any point.
      if (!isStillShown(self)) co_return;
      if (const auto* type = chat ? td_api::as<td_api::ChatTypePrivate>(chat->type.get()) : nullptr) {
        venueBot_ = type->userId;
      }
      if (!venueBot_) co_return;
    }
    auto asking = ComposeActions::inlineResults(*account, *venueBot_, chatId, "", "",
                                                std::make_shared<const td_api::Location>(latitude, longitude, 0.0));
    const std::shared_ptr<const td_api::InlineQueryResults> results = co_await asking;
    if (!isStillShown(self) || generation != generation_) co_return;
    std::vector<std::shared_ptr<const td_api::Venue>> venues;
    if (results) {
      for (const auto& result : results->results) {
        const auto* venue = td_api::as<td_api::InlineQueryResultVenue>(result.get());
        // Results of other kinds and those without a venue are passed over.
        if (venue != nullptr && venue->venue != nullptr) venues.push_back(venue->venue);
      }
    }
    // The former venues stay listed until this point, so a move does not empty the list while it
    // waits.
    venues_ = std::move(venues);
  } catch (const StateError&) {
    // Passed on to whoever runs the task instead of being turned into an empty venue list like the
    // errors below.
    throw;
  } catch (const std::exception& error) {
    debugLog("venues failed: " + errorLine(error).toStdString());
    if (!isStillShown(self) || generation != generation_) co_return;
    // An empty list, unlike no list, means the search is over: it stops the spinner and leaves the
    // header without rows under it.
    venues_.emplace();
  }
  refreshList();
}

void LocationPickerScreen::followWeather(GeoPoint point) {
  const auto show = [this, point](const AsyncValue<std::shared_ptr<const td_api::CurrentWeather>>& value) {
    // The weather is shown only when known.
    if (!value.hasValue() || value.value() == nullptr || !weatherPoint_) return;
    // An answer for a point the pin has since left is ignored.
    if (weatherPoint_->latitude != point.latitude || weatherPoint_->longitude != point.longitude) return;
    const td_api::CurrentWeather& weather = *value.value();
    // Rounded to whole degrees: 12.6 is shown as 13.
    weather_ = QString::fromStdString(weather.emoji) + QLatin1Char(' ') +
               QString::number(static_cast<long long>(std::lround(weather.temperature))) + QStringLiteral("°C");
    refreshList();
  };
  const auto& holder = currentWeatherProvider(WeatherPoint{point.latitude, point.longitude});
  weatherWatch_ = container_.listen(holder, [show](const auto&, const auto& next) { show(next); });
  try {
    // The watch reports later changes; this read covers a value that is already there.
    show(container_.read(holder));
  } catch (const std::exception& error) {
    debugLog(std::string("weather failed: ") + error.what());
  }
}

void LocationPickerScreen::setMapSize(QSize area) {
  // Each side is capped by itself, so a large window may ask for a picture of other proportions
  // than the area; painting it as a cover evens that out.
  mapSize_ = QSize(std::min(area.width(), kMaxMapSide), std::min(area.height(), kMaxMapSide));
}

void LocationPickerScreen::zoomBy(int delta) {
  const int z = std::clamp(zoom_ + delta, kMinZoom, kMaxZoom);
  // Nothing to do without a centre or at either end of the zoom range. zoom_ itself changes in
  // moveTo, once the request has ended.
  if (!centre_ || z == zoom_) return;
  spawn(moveTo(centre_->latitude, centre_->longitude, z), "map zoom");
}

void LocationPickerScreen::dragBy(QPointF delta) {
  drag_ += delta;
  map_->update();
  // The rows are built again at each step so that the coordinates shown follow the pin.
  refreshList();
}

void LocationPickerScreen::onDragEnd() {
  if (!centre_) return;
  // pin() has a value whenever centre_ does, so it can be dereferenced after the check above.
  const GeoPoint target = *pin();
  spawn(moveTo(target.latitude, target.longitude, std::nullopt), "map drag");
}

// Builds the whole list anew from the members: the pin, the own position, the live periods and the
// venues or what stands in for them. Ids are fixed per row, apart from venues, which are numbered
// by their place in the result. It also starts the weather request and runs the spinner's timer.
void LocationPickerScreen::refreshList() {
  const Strings strings = stringsOf(this);
  std::vector<PickerRow> rows;
  const std::optional<GeoPoint> point = pin();
  PickerRow selected = pickerRow(1, Kind::SelectedPoint, strings.t(u"send_selected_location"));
  selected.enabled = point.has_value();
  if (point) {
    selected.subtitle = QStringLiteral("%1, %2").arg(point->latitude, 0, 'f', 5).arg(point->longitude, 0, 'f', 5);
    // Weather is asked for by hundredths of a degree, so 48.85837 becomes 48.86 and small moves
    // share one answer. Comparing doubles exactly works because both sides went through this same
    // rounding.
    const GeoPoint rounded{std::round(point->latitude * 100) / 100, std::round(point->longitude * 100) / 100};
    const bool sameWeather =
        weatherPoint_ && weatherPoint_->latitude == rounded.latitude && weatherPoint_->longitude == rounded.longitude;
    if (sameWeather && !weather_.isEmpty()) selected.subtitle += QStringLiteral("   ") + weather_;
    // Asked once the pin rests, not for every point a drag passes.
    if (!sameWeather && drag_.isNull()) {
      // Set before the call because followWeather may come back into refreshList at once; that
      // inner run then finds the point unchanged and does not ask again.
      weatherPoint_ = rounded;
      weather_.clear();
      followWeather(rounded);
    }
  }
  rows.push_back(selected);
  if (position_) {
    rows.push_back(pickerRow(
        2, Kind::CurrentPosition, strings.t(u"send_current_location"),
        strings.t(u"location_accuracy", {{QStringLiteral("m"), QString::number(std::lround(position_->accuracy))}})));
  }
  for (std::size_t i = 0; i < std::size(kLiveMinutes); ++i) {
    const int minutes = kLiveMinutes[i];
    // Whole hours from 60 minutes on: 480 would read as 8.
    const QString time = minutes < 60
                             ? strings.t(u"live_minutes", {{QStringLiteral("n"), QString::number(minutes)}})
                             : strings.t(u"live_hours", {{QStringLiteral("n"), QString::number(minutes / 60)}});
    // The ids run from 10 and have to stay below the header's 20, which leaves room for ten
    // periods.
    PickerRow live = pickerRow(10 + static_cast<std::int64_t>(i), Kind::Live,
                               strings.t(u"share_live_location", {{QStringLiteral("time"), time}}));
    live.minutes = minutes;
    rows.push_back(std::move(live));
  }
  rows.push_back(pickerRow(20, Kind::Header, strings.t(u"nearby_places")));
  // A list, even an empty one, wins over the notice, and the spinner row is left for when neither
  // a result nor a failure is known.
  if (venues_) {
    std::int64_t id = kVenueIds;
    for (const auto& venue : *venues_) {
      PickerRow row =
          pickerRow(id++, Kind::Venue, QString::fromStdString(venue->title), QString::fromStdString(venue->address));
      row.venue = venue;
      rows.push_back(std::move(row));
    }
  } else if (locateFailed_) {
    rows.push_back(pickerRow(22, Kind::Notice, strings.t(u"location_permission")));
  } else {
    rows.push_back(pickerRow(21, Kind::Loading));
  }
  const bool loading = !venues_ && !locateFailed_;
  // Starting a running timer would begin its interval again, and the frequent calls during a drag
  // could hold the spinner still.
  if (loading && !spin_.isActive()) spin_.start();
  if (!loading) spin_.stop();
  model_->setRows(std::move(rows));
}

// Turns a tap into the screen's result and tells whether there was one. Disabled rows and indexes
// outside the list give false and leave the screen open.
bool LocationPickerScreen::tapRow(int row) {
  const PickerRow* tapped = model_->at(row);
  if (tapped == nullptr || !tapped->enabled) return false;
  switch (tapped->kind) {
    case Kind::SelectedPoint: {
      // Taken from pin() and not centre_, so what is sent is the point under the pin even while
      // the picture for the last drag is still loading.
      const std::optional<GeoPoint> point = pin();
      if (!point) return false;
      choose(PointChoice{point->latitude, point->longitude});
      return true;
    }
    case Kind::CurrentPosition:
      if (!position_) return false;
      // The position found by locating, wherever the map has been moved since.
      choose(PointChoice{position_->latitude, position_->longitude});
      return true;
    case Kind::Live:
      choose(LiveChoice{tapped->minutes});
      return true;
    case Kind::Venue:
      choose(VenueChoice{tapped->venue});
      return true;
    default:
      return false;
  }
}

// The one way out with a result: each kind of tap ends here, and closing hands the choice to the
// navigator.
void LocationPickerScreen::choose(LocationChoice choice) { Navigator::close(this, std::move(choice)); }

}  // namespace norvel
