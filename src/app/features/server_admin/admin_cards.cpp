/*
 * Shows adverts, shops and customers as cards for moderation. Free functions turn a record into
 * display text; bind stores a copy of the record and sets the labels and buttons from it, and a
 * click on a card's button hands that stored copy to the owner's callback. Each card registers
 * with followTexts in its constructor, which applies the fonts and binds the stored record again.
 * AdCard and ShopCard wrap their texts, so their height follows their width through their layouts,
 * and bind invalidates the layout once the contents have changed. Buttons, segments, the cut-off
 * label and the wrapping layout are painted or arranged here by hand.
 */
#include "app/features/server_admin/admin_cards.h"

#include "app/core/async/unhandled.h"
#include "app/features/business/ad_banner_card.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/net_image.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

namespace glyph {
constexpr Icon receipt = Icon::Receipt, personOutline = Icon::PersonOutline;
}  // namespace glyph

const QString kDot = QStringLiteral(" · ");

// QString::number ignores the locale, so 12000 stays "12000" without a group separator.
QString number(std::int64_t n) { return QString::number(n); }

// The label has no parent until the caller puts it in a layout, which then hands it to the card.
QLabel* textLabel(const QString& name, Ink ink, bool wrap) {
  auto* label = new Label;
  label->setObjectName(name);
  // QLabel's default guesses whether a text is markup; names and descriptions from records must
  // show as typed.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  setInk(label, ink);
  return label;
}

// A label of at most `lines` lines whose last shown line ends in an ellipsis when the text is
// longer: QLabel has no line limit, so the text is cut to what fits at the label's width.
class LinesLabel final : public Label {
 public:
  LinesLabel(const QString& name, Ink ink, int lines) : lines_(lines) {
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setInk(this, ink);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  // The whole text stays in full_ and is cut anew at each width, so a wider label can show more of
  // it again. The height depends on the text, hence updateGeometry.
  void setFull(const QString& text) {
    full_ = text;
    setText(text);
    updateGeometry();
  }
  const QString& full() const { return full_; }
  bool hasHeightForWidth() const override { return true; }
  // Measuring and painting both go through cut, so the height reserved always matches the lines
  // drawn. A short text takes fewer than lines_ lines, an empty one still takes one.
  int heightForWidth(int width) const override { return static_cast<int>(cut(width).size()) * lineHeight(); }
  QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
  QSize minimumSizeHint() const override { return QSize(0, lineHeight()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString& line : cut(width())) {
      p.drawText(QRect(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += lineHeight();
    }
  }

 private:
  int lineHeight() const { return QFontMetrics(font()).lineSpacing(); }
  // The lines shown at `width`: the text's own lines wrapped, the last one elided.
  std::vector<QString> cut(int width) const {
    // Paragraphs are wrapped in turn until only one line is left, and that line takes everything
    // that remains. With three lines, "a", "b", "c" and "d" on lines of their own come out as "a",
    // "b" and "c …".
    std::vector<QString> out;
    const QFontMetrics metrics(font());
    width = std::max(width, 1);
    const QStringList paragraphs = full_.split(QLatin1Char('\n'));
    for (int i = 0; i < paragraphs.size() && static_cast<int>(out.size()) < lines_; ++i) {
      QString rest = paragraphs[i];
      // The body runs at least once per paragraph, so an empty paragraph still gives a blank line.
      do {
        if (static_cast<int>(out.size()) == lines_ - 1) {
          QString last = rest;
          // Later paragraphs are joined on with spaces, so that the elision sees all the text that
          // is left.
          for (int j = i + 1; j < paragraphs.size(); ++j) last += QLatin1Char(' ') + paragraphs[j];
          const bool more = i + 1 < paragraphs.size();
          QString shown = metrics.elidedText(last, Qt::ElideRight, width);
          // If the joined remainder fits, nothing would show that line breaks were lost, so the
          // last line gets an ellipsis of its own. In the example "c d" fits, and becomes "c …".
          if (more && shown == last) shown = metrics.elidedText(rest + QStringLiteral(" …"), Qt::ElideRight, width);
          out.push_back(shown);
          return out;
        }
        // As many whole words as fit; a single word longer than the line is cut.
        int taken = rest.size();
        // Each round steps back to the previous space, or by one character where there is none:
        // "hello world foo" that is too wide is tried next as "hello world", then as "hello".
        while (taken > 0 && metrics.horizontalAdvance(rest.left(taken)) > width) {
          const int space = rest.lastIndexOf(QLatin1Char(' '), taken - 1);
          taken = space > 0 ? space : taken - 1;
        }
        // At least one character is taken per line, even in a label one pixel wide; otherwise rest
        // would never get shorter and the loop would not end.
        if (taken <= 0) taken = 1;
        out.push_back(rest.left(taken));
        // Trimming drops the space at the break, so the next line starts with a word.
        rest = rest.mid(taken).trimmed();
      } while (!rest.isEmpty());
    }
    if (out.empty()) out.push_back(QString());
    return out;
  }

  int lines_;
  QString full_;
};

// The card's rounded background in the group card colour.
void paintCardBackground(QWidget* card) {
  QPainter p(card);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(card->rect()), 18, 18);
  p.fillPath(path, groupCardColor(card));
}

// The advertisement's banner at the ratio 2.2 of its width, its corners rounded over whatever
// the banner paints.
class BannerBox final : public QWidget {
 public:
  BannerBox() {
    setObjectName(QStringLiteral("banner"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Takes ownership of a banner that must not be null. The previous one is deleted at once, not
  // later, so this must not be reached from inside a handler of the old banner.
  void setBanner(QWidget* banner) {
    delete banner_;
    banner_ = banner;
    banner_->setParent(this);
    banner_->setGeometry(rect());
    // A child given to a parent that is already visible stays hidden until it is shown explicitly.
    banner_->show();
  }
  bool hasHeightForWidth() const override { return true; }
  // A width of 340 gives 340 / 2.2 = 154.5, rounded to 155. The lower bound of 1 keeps a very
  // narrow box from having no height.
  int heightForWidth(int width) const override { return std::max(1, qRound(width / 2.2)); }
  QSize sizeHint() const override { return QSize(340, heightForWidth(340)); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (banner_ != nullptr) banner_->setGeometry(rect());
    // A mask clips the child widgets too, which painting rounded corners in this widget could not
    // do. It is bound to the size, so it is built again on each resize.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 16, 16);
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
  }

 private:
  QWidget* banner_ = nullptr;
};

// The widget must have a layout. When nothing in it depends on the width, the hint's height is
// used, where QWidget's own heightForWidth would answer -1.
int layoutHeight(const QWidget* widget, int width) {
  QLayout* layout = widget->layout();
  return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

}  // namespace

// ---- texts ----------------------------------------------------------------------------------

QString adDetailLines(const Strings& strings, const Ad& ad) {
  // Gives two or three lines: the days, the link if there is one, and the media address. AdCard's
  // label shows four, which leaves a line for a long address to wrap into.
  QString out = strings.t(u"ad_days", {{QStringLiteral("n"), number(ad.days)}});
  if (!ad.linkUrl.isEmpty()) out += QLatin1Char('\n') + ad.linkUrl;
  out += QLatin1Char('\n') + ad.mediaUrl;
  return out;
}

QString shopSubtitle(const Strings& strings, const Shop& shop) {
  QStringList parts{shop.region,
                    strings.t(u"shop_products_n", {{QStringLiteral("n"), number(shop.productCount.value_or(0))}})};
  if (!shop.phone.isEmpty()) parts.append(shop.phone);
  if (!shop.telegram.isEmpty()) parts.append(QLatin1Char('@') + shop.telegram);
  return parts.join(kDot);
}

// No owner gives no value, on which ShopCard hides the whole line. The username and phone get
// their "@" and "+" here, so the record is expected to hold them without.
std::optional<QString> shopOwnerLine(const Strings& strings, const Shop& shop) {
  if (!shop.owner) return std::nullopt;
  // An owner who shared no name is named by the rest alone.
  QStringList parts;
  if (!shop.owner->name().isEmpty()) parts.append(shop.owner->name());
  if (!shop.owner->username.isEmpty()) parts.append(QLatin1Char('@') + shop.owner->username);
  if (!shop.owner->phone.isEmpty()) parts.append(QLatin1Char('+') + shop.owner->phone);
  return strings.t(u"admin_owner", {{QStringLiteral("name"), parts.join(kDot)}});
}

// Two cases are kept apart: no profile at all reads as anonymous, a profile with an empty name as
// a dash.
QString customerTitle(const Strings& strings, const AdminCustomer& customer) {
  if (!customer.profile) return strings.t(u"admin_anonymous");
  const QString name = customer.profile->name();
  return name.isEmpty() ? QStringLiteral("—") : name;
}

// The shop and advert counts are added for everyone, so the line is never empty, even for a
// customer without a profile. A creation date of 5 March 2024 reads 05.03.2024.
QString customerSubtitle(const Strings& strings, const AdminCustomer& customer) {
  QStringList parts;
  if (customer.profile && !customer.profile->phone.isEmpty()) parts.append(QLatin1Char('+') + customer.profile->phone);
  if (customer.profile && !customer.profile->username.isEmpty())
    parts.append(QLatin1Char('@') + customer.profile->username);
  parts.append(strings.t(u"admin_shops_n", {{QStringLiteral("n"), number(customer.shops)}}));
  parts.append(strings.t(u"admin_ads_n", {{QStringLiteral("n"), number(customer.ads)}}));
  if (!customer.platform.isEmpty()) parts.append(customer.platform);
  if (customer.createdAt) parts.append(customer.createdAt->toString(QStringLiteral("dd.MM.yyyy")));
  return parts.join(kDot);
}

// ---- CardButton -----------------------------------------------------------------------------

CardButton::CardButton(Style style, QWidget* parent) : QAbstractButton(parent), style_(style) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Fixed both ways, so layouts give the button exactly its sizeHint. That is why setGlyph calls
  // updateGeometry, while setStyle, which leaves the size alone, only repaints.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CardButton::setStyle(Style style) {
  style_ = style;
  update();
}

void CardButton::setGlyph(Icon glyph) {
  glyph_ = glyph;
  updateGeometry();
}

// Uses the same font and the same 26 for the glyph (20 and a gap of 6) as paintEvent; the two must
// change together. A text 60 wide with a glyph gives 60 + 26 + 32 = 118.
QSize CardButton::sizeHint() const {
  const QFontMetrics metrics(themeOf(this).font(14, QFont::DemiBold));
  const int glyphWidth = glyph_.has_value() ? 26 : 0;
  return QSize(metrics.horizontalAdvance(text()) + glyphWidth + 32, 40);
}

void CardButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it from being cut at
  // the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 12, 12);
  // This ink, chosen to be readable on the card's colour, stays for Outlined and Text; the other
  // styles replace it in the switch.
  QColor ink = readableAccent(theme, groupCardColor(this));
  switch (style_) {
    case Style::Filled:
      p.fillPath(path, theme.accent);
      ink = theme.onAccent;
      break;
    case Style::FilledError:
      p.fillPath(path, theme.error);
      ink = theme.scheme.onError;
      break;
    case Style::Outlined:
      p.setPen(QPen(theme.outline, 1));
      p.drawPath(path);
      break;
    case Style::OutlinedError:
      ink = theme.error;
      p.setPen(QPen(theme.error, 1));
      p.drawPath(path);
      break;
    case Style::Text:
      break;
  }
  // The tint lies over the fill and under the text: white on filled buttons, the text colour on
  // the rest, and twice as strong while pressed.
  if (underMouse() || hasFocus() || isDown())
    p.fillPath(path, withOpacity(style_ == Style::Filled || style_ == Style::FilledError ? Qt::white : theme.text,
                                 isDown() ? 0.14 : 0.07));
  // Comes after the switch so that a disabled button gets the hint colour whatever its style.
  if (!isEnabled()) ink = theme.hint;
  const QFont font = theme.font(14, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const double glyphWidth = glyph_.has_value() ? 26 : 0;
  const double textWidth = metrics.horizontalAdvance(text());
  // Glyph and text are centred as one group: at width 118 with a text of 60 the glyph starts at 16
  // and the text at 42.
  double x = (width() - glyphWidth - textWidth) / 2;
  if (glyph_.has_value()) {
    paintGlyph(p, *glyph_, QRectF(x, (height() - 20) / 2.0, 20, 20), ink);
    x += glyphWidth;
  }
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// paintEvent reads underMouse, so entering and leaving have to ask for a repaint.
void CardButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void CardButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

// ---- SegmentRow -----------------------------------------------------------------------------

namespace {

// One segment: the glyph and the text, the selected one on a tint of the primary colour.
class SegmentButton final : public QAbstractButton {
 public:
  // Only the pointer to the key is kept, because the text is looked up again whenever the texts
  // change; the key must outlive the button, as a string literal does.
  SegmentButton(const char16_t* key, Icon glyph, bool first, bool last)
      : key_(key), glyph_(glyph), first_(first), last_(last) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTexts(this, [this] {
      setText(stringsOf(this).t(key_));
      updateGeometry();
    });
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(themeOf(this).font(13, QFont::DemiBold));
    // Room for the text, 24 for the glyph and 20 at the sides, which is 4 more than paintEvent
    // takes off, so at this width the glyph fits.
    return QSize(metrics.horizontalAdvance(text()) + 24 + 20, 40);
  }
  // Lets the row shrink below the length of its texts; paintEvent then drops the glyph first and
  // breaks the text last.
  QSize minimumSizeHint() const override { return QSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    const double r = 20;
    // Only the outer ends of the row are rounded.
    path.moveTo(box.left() + (first_ ? r : 0), box.top());
    path.lineTo(box.right() - (last_ ? r : 0), box.top());
    // Qt counts angles counter-clockwise from three o'clock, so 90 is the top and a sweep of -180
    // runs clockwise down to the bottom, the way the rest of the path goes round.
    if (last_)
      path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, box.height()), 90, -180);
    else
      path.lineTo(box.right(), box.bottom());
    path.lineTo(box.left() + (first_ ? r : 0), box.bottom());
    // The matching left end: from 270, the bottom, clockwise back up to the top.
    if (first_)
      path.arcTo(QRectF(box.left(), box.top(), 2 * r, box.height()), 270, -180);
    else
      path.lineTo(box.left(), box.top());
    path.closeSubpath();
    if (isChecked())
      p.fillPath(path, withOpacity(theme.accent, theme.isDark() ? 0.32 : 0.16));
    else if (underMouse())
      p.fillPath(path, withOpacity(theme.text, 0.05));
    p.setPen(QPen(theme.outline, 1));
    p.drawPath(path);
    const QColor ink = isChecked() ? theme.text : theme.secondaryText;
    const QFont font = theme.font(13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double available = width() - 16.0;
    if (metrics.horizontalAdvance(text()) > available) {
      // Too long for the segment: two smaller lines rather than a cut word.
      p.setFont(theme.font(11.5, QFont::DemiBold));
      p.setPen(ink);
      p.drawText(QRectF(rect()).adjusted(8, 1, -8, -1), Qt::AlignCenter | Qt::TextWordWrap, text());
      return;
    }
    // At width 100 there are 84 for the content: a text of 60 keeps its glyph (60 + 24 = 84), one
    // of 70 is drawn without it, and one over 84 has already taken the two-line branch above.
    const bool withGlyph = metrics.horizontalAdvance(text()) + 24 <= available;
    const QString shown = text();
    const double textWidth = metrics.horizontalAdvance(shown);
    double x = (width() - textWidth - (withGlyph ? 24 : 0)) / 2;
    if (withGlyph) {
      paintGlyph(p, glyph_, QRectF(x, (height() - 18) / 2.0, 18, 18), ink);
      x += 24;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  const char16_t* key_;
  Icon glyph_;
  bool first_;
  bool last_;
};

}  // namespace

SegmentRow::SegmentRow(std::vector<Segment> segments, std::function<void(int)> onChoose, QWidget* parent)
    : QWidget(parent), onChoose_(std::move(onChoose)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    auto* button = new SegmentButton(segments[i].textKey, segments[i].glyph, i == 0, i + 1 == segments.size());
    button->setObjectName(QStringLiteral("segment_%1").arg(i));
    // The first segment starts checked without a call to onChoose_, since setChecked does not emit
    // clicked.
    button->setChecked(i == 0);
    // Segments share the row by the length of their texts, so a long one is not cut first.
    row->addWidget(button);
    buttons_.push_back(button);
    const int index = static_cast<int>(i);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, index] {
      // The buttons are checkable one by one, with no exclusive group, so a click on the selected
      // segment has just unchecked it. It is checked again, and the choice is not reported twice.
      if (index == selected_) {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
      }
      // The selection is moved before the callback runs, so the callback already finds the new
      // state in the row.
      setSelected(index);
      if (onChoose_) catchAll("segment choice", [&] { onChoose_(index); });
    });
  }
}

// Changes the selection without calling onChoose_. An index outside the row leaves no segment
// checked.
void SegmentRow::setSelected(int index) {
  selected_ = index;
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(static_cast<int>(i) == index);
}

QAbstractButton* SegmentRow::segment(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

QSize SegmentRow::sizeHint() const { return QSize(QWidget::sizeHint().width(), 40); }

// ---- WrapRow --------------------------------------------------------------------------------

WrapRow::WrapRow(int spacing, int rowSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), rowSpacing_(rowSpacing) {
  // arrange and sizeHint do not count margins, so the style's default ones are removed here.
  setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow() {
  // The layout owns its items but not the widgets in them; those belong to their parent widget.
  for (QLayoutItem* item : items_) delete item;
}

void WrapRow::addItem(QLayoutItem* item) { items_.push_back(item); }

// QLayout's own code walks the items until it gets null, so an index past the end must return
// null.
QLayoutItem* WrapRow::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// Ownership of the item passes to the caller, and the items after it move down by one index.
QLayoutItem* WrapRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

// The hint puts everything on one line: widths of 80, 90 and 70 with a spacing of 8 give 256.
// Items of hidden widgets are empty and count neither their width nor a gap.
QSize WrapRow::sizeHint() const {
  int width = 0;
  int height = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    if (width > 0) width += spacing_;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  return QSize(width, height);
}

// The widest single item is enough, because in the narrowest case each item has a row to itself.
QSize WrapRow::minimumSize() const {
  QSize out;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) out = out.expandedTo(item->minimumSize());
  }
  return out;
}

// A dry run of the same arrangement that setGeometry applies, so the height promised and the rows
// placed agree.
int WrapRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void WrapRow::setGeometry(const QRect& rect) {
  // The base class stores the rectangle that geometry() reports; it does not place the items.
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrapRow::arrange(const QRect& rect, bool apply) const {
  // Rows are filled from the start, then each is pushed to the end of the line.
  std::vector<std::vector<QLayoutItem*>> rows(1);
  int lineWidth = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const int w = item->sizeHint().width();
    // Example at width 200 with spacing 8: 80 and 90 take 178, and 70 more would make 256, so it
    // opens a second row. The first item of a row is never moved on, however wide it is.
    if (!rows.back().empty() && lineWidth + spacing_ + w > rect.width()) {
      rows.emplace_back();
      lineWidth = 0;
    }
    lineWidth += (rows.back().empty() ? 0 : spacing_) + w;
    rows.back().push_back(item);
  }
  int y = rect.y();
  for (const auto& row : rows) {
    // Happens only when there is no visible item at all; the result is then 0.
    if (row.empty()) continue;
    int used = 0;
    int height = 0;
    for (QLayoutItem* item : row) {
      used += item->sizeHint().width();
      height = std::max(height, item->sizeHint().height());
    }
    used += spacing_ * static_cast<int>(row.size() - 1);
    // A row of 178 in a width of 200 starts at 22. One that is too wide starts at the left edge,
    // and its item is narrowed below to the width there is.
    int x = rect.x() + std::max(0, rect.width() - used);
    for (QLayoutItem* item : row) {
      const QSize size = item->sizeHint();
      if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(size.width(), rect.width()), size.height())));
      x += size.width() + spacing_;
    }
    y += height + rowSpacing_;
  }
  // The last row has no gap after it: two rows of 40 with a row spacing of 4 bring y to 88, and
  // the height is 84.
  return std::max(0, y - rect.y() - rowSpacing_);
}

// ---- AdCard ---------------------------------------------------------------------------------

AdCard::AdCard(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("ad_card"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  // BannerBox and LinesLabel are local to this file, so the fields hold them under a wider type
  // and are cast back later. The casts rely on exactly these objects being created here.
  bannerBox_ = new BannerBox;
  column->addWidget(bannerBox_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = textLabel(QStringLiteral("regions"), Ink::Text, true);
  texts->addWidget(title_);
  details_ = new LinesLabel(QStringLiteral("details"), Ink::Hint, 4);
  texts->addWidget(details_);
  row->addLayout(texts, 1);
  auto* amount = new QVBoxLayout;
  amount->setSpacing(0);
  amountLabel_ = textLabel(QStringLiteral("amount_label"), Ink::Hint, false);
  amountLabel_->setAlignment(Qt::AlignRight);
  amount_ = textLabel(QStringLiteral("amount"), Ink::Accent, false);
  amount_->setAlignment(Qt::AlignRight);
  amount->addWidget(amountLabel_);
  amount->addWidget(amount_);
  amount->addStretch(1);
  row->addLayout(amount);
  column->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  receipt_ = new CardButton(CardButton::Style::Text);
  receipt_->setObjectName(QStringLiteral("receipt"));
  receipt_->setGlyph(glyph::receipt);
  reject_ = new CardButton(CardButton::Style::OutlinedError);
  reject_->setObjectName(QStringLiteral("reject"));
  approve_ = new CardButton(CardButton::Style::Filled);
  approve_->setObjectName(QStringLiteral("approve"));
  buttons->addWidget(receipt_);
  buttons->addStretch(1);
  buttons->addWidget(reject_);
  buttons->addWidget(approve_);
  column->addLayout(buttons);
  QObject::connect(receipt_, &QAbstractButton::clicked, this, [this] {
    // ad_ is read when the button is clicked, so the callback gets the advert bound last, not the
    // one from the time of connecting.
    if (actions_.receipt) catchAll("ad receipt", [&] { actions_.receipt(ad_); });
  });
  QObject::connect(reject_, &QAbstractButton::clicked, this, [this] {
    if (actions_.decide) catchAll("ad rejection", [&] { actions_.decide(ad_, false); });
  });
  QObject::connect(approve_, &QAbstractButton::clicked, this, [this] {
    if (actions_.decide) catchAll("ad approval", [&] { actions_.decide(ad_, true); });
  });
  followTexts(this, [this] {
    applyFonts();
    // Before the first bind there is no advert to show, and only the fonts are applied.
    if (bound_) bind(ad_, running_);
  });
}

void AdCard::bind(const Ad& ad, bool running) {
  // followTexts passes ad_ itself, so both names may mean one object; nothing here may clear ad_
  // while ad is still being read.
  ad_ = ad;
  running_ = running;
  bound_ = true;
  const Strings strings = stringsOf(this);
  // A new banner is made on each bind, and setBanner deletes the one before it. banner_ already
  // points to the new one by then.
  banner_ = new AdBannerCard(ad, false, nullptr, this);
  static_cast<BannerBox*>(bannerBox_)->setBanner(banner_);
  QStringList regions;
  for (const QString& region : ad.regions) regions.append(region);
  title_->setText(strings.t(u"ad_regions_list", {{QStringLiteral("list"), regions.join(QStringLiteral(", "))}}));
  static_cast<LinesLabel*>(details_)->setFull(adDetailLines(strings, ad));
  amountLabel_->setText(strings.t(u"admin_amount"));
  amount_->setText(formatUzs(strings, ad.priceUzs));
  receipt_->setText(strings.t(u"admin_receipt"));
  receipt_->setVisible(ad.hasReceipt);
  reject_->setText(strings.t(u"admin_reject"));
  approve_->setText(strings.t(u"admin_approve"));
  // An advert that is already running can no longer be approved, only rejected.
  approve_->setVisible(!running);
  for (QWidget* button :
       {static_cast<QWidget*>(receipt_), static_cast<QWidget*>(reject_), static_cast<QWidget*>(approve_)})
    button->updateGeometry();
  // Drops the sizes the layout has cached; without it heightForWidth could still answer for the
  // previous texts and buttons.
  layout()->invalidate();
}

int AdCard::heightForWidth(int width) const { return layoutHeight(this, width); }

QSize AdCard::sizeHint() const { return QSize(360, heightForWidth(360)); }

QString AdCard::titleText() const { return title_->text(); }
// Returns the whole text, including what the label cuts off on screen.
QString AdCard::detailText() const { return static_cast<LinesLabel*>(details_)->full(); }

void AdCard::paintEvent(QPaintEvent*) { paintCardBackground(this); }

void AdCard::applyFonts() {
  const Theme& theme = themeOf(this);
  title_->setFont(theme.font(15, QFont::DemiBold));
  details_->setFont(theme.font(13));
  amountLabel_->setFont(theme.font(11.5));
  amount_->setFont(theme.font(16, QFont::Black));
}

// ---- ShopCard -------------------------------------------------------------------------------

ShopCard::ShopCard(OnAction onAction, QWidget* parent) : QWidget(parent), onAction_(std::move(onAction)) {
  setObjectName(QStringLiteral("shop_card"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 12);
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  logo_ = new NetImage(QString(), NetImage::Fit::Cover, admin_glyph::storefront);
  logo_->setObjectName(QStringLiteral("logo"));
  logo_->setFixedSize(52, 52);
  logo_->setRadius(12);
  top->addWidget(logo_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = textLabel(QStringLiteral("name"), Ink::Text, true);
  subtitle_ = textLabel(QStringLiteral("subtitle"), Ink::Hint, true);
  texts->addWidget(name_);
  texts->addWidget(subtitle_);
  top->addLayout(texts, 1);
  price_ = textLabel(QStringLiteral("price"), Ink::Accent, false);
  price_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  top->addWidget(price_, 0, Qt::AlignTop);
  column->addLayout(top);
  owner_ = textLabel(QStringLiteral("owner"), Ink::Hint, true);
  description_ = new LinesLabel(QStringLiteral("description"), Ink::Secondary, 3);
  reason_ = textLabel(QStringLiteral("close_reason"), Ink::Error, true);
  column->addWidget(owner_);
  column->addWidget(description_);
  column->addWidget(reason_);
  // Up to five buttons may not fit on a narrow card. This layout wraps them and leaves no gaps for
  // the hidden ones.
  auto* buttons = new WrapRow(8, 4);
  const std::vector<std::pair<Action, CardButton::Style>> kinds = {{Action::Receipt, CardButton::Style::Text},
                                                                   {Action::Reject, CardButton::Style::OutlinedError},
                                                                   {Action::Approve, CardButton::Style::Filled},
                                                                   {Action::Keep, CardButton::Style::Outlined},
                                                                   {Action::Close, CardButton::Style::FilledError}};
  // Runs parallel to kinds by index and must be kept in the same order: each name becomes the
  // object name of the button at that place.
  const char* names[] = {"receipt", "reject", "approve", "keep", "close"};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    auto* button = new CardButton(kinds[i].second);
    button->setObjectName(QString::fromLatin1(names[i]));
    if (kinds[i].first == Action::Receipt) button->setGlyph(glyph::receipt);
    buttons->addWidget(button);
    buttons_.emplace_back(kinds[i].first, button);
    // Captured by value, since kinds is gone when the constructor returns.
    const Action action = kinds[i].first;
    QObject::connect(button, &QAbstractButton::clicked, this, [this, action] {
      if (onAction_) catchAll("shop moderation", [&] { onAction_(shop_, action); });
    });
  }
  column->addLayout(buttons);
  followTexts(this, [this] {
    applyFonts();
    if (bound_) bind(shop_, tab_);
  });
}

void ShopCard::bind(const Shop& shop, ShopTab tab) {
  shop_ = shop;
  tab_ = tab;
  bound_ = true;
  const Strings strings = stringsOf(this);
  logo_->setUrl(shop.logoUrl);
  name_->setText(shop.name);
  subtitle_->setText(shopSubtitle(strings, shop));
  // A price below 1 hides the label instead of showing a zero amount.
  price_->setVisible(shop.priceUzs >= 1);
  price_->setText(formatUzs(strings, shop.priceUzs));
  const std::optional<QString> owner = shopOwnerLine(strings, shop);
  owner_->setVisible(owner.has_value());
  owner_->setText(owner.value_or(QString()));
  description_->setVisible(!shop.description.isEmpty());
  static_cast<LinesLabel*>(description_)->setFull(shop.description);
  // Both are needed: a stored reason without a pending request to close stays hidden.
  const bool reason = shop.closeRequested && shop.closeReason.has_value();
  reason_->setVisible(reason);
  reason_->setText(reason ? strings.t(u"reject_reason", {{QStringLiteral("reason"), *shop.closeReason}}) : QString());
  // The tab picks the buttons: Pending shows Reject and Approve, Closing shows Keep and Close,
  // Live shows Close alone. Receipt follows the shop's record instead and can appear on any tab.
  for (const auto& [action, button] : buttons_) {
    bool shown = false;
    switch (action) {
      case Action::Receipt:
        shown = shop.hasReceipt;
        button->setText(strings.t(u"admin_payment"));
        break;
      case Action::Reject:
        shown = tab == ShopTab::Pending;
        button->setText(strings.t(u"admin_reject"));
        break;
      case Action::Approve:
        shown = tab == ShopTab::Pending;
        button->setText(strings.t(u"admin_approve"));
        break;
      case Action::Keep:
        shown = tab == ShopTab::Closing;
        button->setText(strings.t(u"admin_keep"));
        break;
      case Action::Close:
        shown = tab != ShopTab::Pending;
        button->setText(strings.t(u"admin_close"));
        // Closing a running shop is the lesser choice of its card: outlined, not filled.
        button->setStyle(tab == ShopTab::Live ? CardButton::Style::OutlinedError : CardButton::Style::FilledError);
        break;
    }
    button->setVisible(shown);
    button->updateGeometry();
  }
  layout()->invalidate();
}

QAbstractButton* ShopCard::button(Action action) const {
  for (const auto& [kind, button] : buttons_) {
    // A button hidden for the current tab counts as absent. isVisibleTo judges it relative to the
    // card, so the answer also holds while the card itself is not on screen.
    if (kind == action) return button->isVisibleTo(this) ? button : nullptr;
  }
  return nullptr;
}

QLabel* ShopCard::label(const QString& name) const {
  // Looks a label up by the object name given in the constructor, such as "owner" or
  // "close_reason"; an unknown name and a hidden label both give null.
  auto* found = findChild<QLabel*>(name);
  return found != nullptr && found->isVisibleTo(this) ? found : nullptr;
}

int ShopCard::heightForWidth(int width) const { return layoutHeight(this, width); }
QSize ShopCard::sizeHint() const { return QSize(360, heightForWidth(360)); }

void ShopCard::paintEvent(QPaintEvent*) { paintCardBackground(this); }

void ShopCard::applyFonts() {
  const Theme& theme = themeOf(this);
  name_->setFont(theme.font(16, QFont::Bold));
  subtitle_->setFont(theme.font(13));
  price_->setFont(theme.font(15, QFont::Black));
  owner_->setFont(theme.font(13));
  description_->setFont(theme.font(14));
  reason_->setFont(theme.font(13));
}

// ---- UserTile -------------------------------------------------------------------------------

UserTile::UserTile(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("user_tile"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  // The left margin of 74 keeps the texts clear of the circle that paintEvent draws: 16 before it,
  // 44 for it and 14 after it.
  row->setContentsMargins(16 + 44 + 14, 10, 16, 10);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  title_ = new ElidedLabel;
  title_->setObjectName(QStringLiteral("title"));
  title_->setTextFormat(Qt::PlainText);
  setInk(title_, Ink::Text);
  subtitle_ = new ElidedLabel;
  subtitle_->setObjectName(QStringLiteral("subtitle"));
  subtitle_->setTextFormat(Qt::PlainText);
  setInk(subtitle_, Ink::Hint);
  column->addWidget(title_);
  column->addWidget(subtitle_);
  row->addLayout(column, 1);
  press_ = new QTimer(this);
  press_->setSingleShot(true);
  press_->setInterval(kLongPressMs);
  QObject::connect(press_, &QTimer::timeout, this, [this] { catchAll("copy the phone", [this] { copyPhone(); }); });
  followTexts(this, [this] {
    const Theme& theme = themeOf(this);
    title_->setFont(theme.font(15, QFont::DemiBold));
    subtitle_->setFont(theme.font(13));
    // No flag guards this, unlike in the other cards: a tile not bound yet shows its default
    // record.
    bind(customer_);
  });
}

void UserTile::bind(const AdminCustomer& customer) {
  customer_ = customer;
  const Strings strings = stringsOf(this);
  title_->setText(customerTitle(strings, customer));
  subtitle_->setText(customerSubtitle(strings, customer));
  // Worked out once here instead of at each paint. Without a profile it stays empty, and
  // paintEvent draws a person glyph in its place.
  initials_ = customer.profile ? initialsOf(customer.profile->name()) : QString();
  // The hand cursor appears under the same condition as copyPhone acts on; keep the two in step.
  setCursor(customer.profile && !customer.profile->phone.isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

QString UserTile::titleText() const { return title_->text(); }
QString UserTile::subtitleText() const { return subtitle_->text(); }

// Returns false, with no toast and the clipboard untouched, when there is no phone to copy.
bool UserTile::copyPhone() {
  if (!customer_.profile || customer_.profile->phone.isEmpty()) return false;
  copyText(this, QLatin1Char('+') + customer_.profile->phone);
  showToast(this, stringsOf(this).t(u"copied"));
  return true;
}

// The minimum of 68 leaves 12 above and below the circle of 44.
QSize UserTile::sizeHint() const { return QSize(320, std::max(68, layout()->sizeHint().height())); }

void UserTile::paintEvent(QPaintEvent*) {
  paintCardBackground(this);
  // The painter in paintCardBackground has ended by now; a widget can have only one active painter
  // at a time.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QRectF circle(16, (height() - 44) / 2.0, 44, 44);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(theme.accent, 0.14));
  p.drawEllipse(circle);
  if (!customer_.profile) {
    paintGlyph(p, glyph::personOutline, circle.adjusted(10, 10, -10, -10), theme.hint);
    return;
  }
  p.setFont(theme.font(16, QFont::Bold));
  p.setPen(readableAccent(theme, groupCardColor(this)));
  p.drawText(circle, Qt::AlignCenter, initials_);
}

void UserTile::mousePressEvent(QMouseEvent* event) {
  // Copying happens when the timer fires, with the button still down. A release before that stops
  // the timer, so a short click copies nothing.
  if (event->button() == Qt::LeftButton) press_->start();
}

void UserTile::mouseReleaseEvent(QMouseEvent*) { press_->stop(); }

}  // namespace norvel
