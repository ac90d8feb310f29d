/*
 * Draws and lays out the small widgets that the marketplace pages are put together from, and holds
 * helpers for shop links, cut texts and category lists. The painted widgets read the theme when
 * they paint, and the sizes they report are worked out from the same fonts and margins, so the two
 * sides have to be changed together. The banner box keeps a single card that is replaced as a
 * whole and then placed by the resize handler.
 */
#include "app/features/market/market_views.h"

#include "app/core/network_links.h"
#include "app/features/business/ad_banner_card.h"
#include "app/features/hub/place_actions.h"
#include "app/features/links/link_router.h"
#include "app/features/links/link_services.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <set>

namespace norvel {

QIcon glyphIcon(Icon glyph, const QColor& colour) {
  QPixmap picture(40, 40);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  paintGlyph(p, glyph, QRectF(0, 0, 40, 40), colour);
  p.end();
  // The ratio is set after painting, so the drawing above works in plain pixels. 40 pixels at a
  // ratio of 2 make an icon of 20 by 20, the icon size of the contact buttons. Set earlier, the 40
  // wide glyph would span 80 pixels and be cut.
  picture.setDevicePixelRatio(2);
  return QIcon(picture);
}

QString shopChatAddress(const QWidget* context, const QString& username) {
  const QString name = publicUsernameIn(username);
  if (name.isEmpty()) return {};
  QUrl link;
  link.setScheme(QStringLiteral("https"));
  link.setHost(publicLinkHostOf(context));
  // The leading slash is required: a QUrl with a host and a path that does not start with one is
  // invalid and turns into an empty string.
  link.setPath(u'/' + name);
  return link.toString(QUrl::FullyEncoded);
}

ContactButtons::ContactButtons(const Shop& shop, const char16_t* writeKey, int minimumHeight, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("contact_buttons"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // A name the server sent that breaks the network's rules is offered to nobody.
  const QString username = publicUsernameIn(shop.telegram);
  const QString phone = shop.phone;
  if (!username.isEmpty()) {
    chat_ = new QPushButton;
    chat_->setObjectName(QStringLiteral("contact_chat"));
    chat_->setStyleSheet(QStringLiteral("min-height: %1px;").arg(minimumHeight));
    chat_->setCursor(Qt::PointingHandCursor);
    chat_->setIconSize(QSize(20, 20));
    row->addWidget(chat_, 1);
    // The cleaned username is captured by value, since the shop passed to the constructor may be
    // gone when the button is pressed.
    QObject::connect(chat_, &QPushButton::clicked, this, [this, username] { openUsernameFrom(this, username); });
  }
  if (!phone.trimmed().isEmpty()) {
    call_ = new QPushButton;
    call_->setObjectName(QStringLiteral("contact_call"));
    call_->setStyleSheet(QStringLiteral("min-height: %1px;").arg(minimumHeight));
    call_->setCursor(Qt::PointingHandCursor);
    call_->setIconSize(QSize(20, 20));
    setLook(call_, Look::OutlinedButton);
    row->addWidget(call_, 1);
    QObject::connect(call_, &QPushButton::clicked, this, [this, phone] { callPlace(this, phone); });
  }
  if (chat_ == nullptr && call_ == nullptr) hide();
  // The function keeps `writeKey` as a bare pointer, so the key has to outlive the widget, as a
  // string literal does. Either button may be null here.
  followTexts(this, [this, writeKey] {
    const Strings strings = stringsOf(this);
    const Theme& theme = themeOf(this);
    if (chat_ != nullptr) {
      chat_->setText(strings.t(writeKey));
      chat_->setIcon(glyphIcon(market_glyph::send, theme.onAccent));
    }
    if (call_ != nullptr) {
      call_->setText(strings.t(u"shop_contact_call"));
      call_->setIcon(glyphIcon(market_glyph::call, readableAccent(theme, theme.page)));
    }
  });
}

bool ContactButtons::stacked() const {
  // The cast holds because the constructor installs a QHBoxLayout, which is a QBoxLayout whose
  // direction can be changed.
  return static_cast<QBoxLayout*>(layout())->direction() == QBoxLayout::TopToBottom;
}

void ContactButtons::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (chat_ == nullptr || call_ == nullptr) return;
  // With labels asking for 150 and 120 and a spacing of 10, the row needs 280: at 279 the buttons
  // are stacked, at 280 they stand side by side.
  const int needed = chat_->sizeHint().width() + call_->sizeHint().width() + layout()->spacing();
  const auto direction = width() < needed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  auto* row = static_cast<QBoxLayout*>(layout());
  // The direction is set just when it differs, so that an ordinary resize does not make the layout
  // start over.
  if (row->direction() != direction) row->setDirection(direction);
}

GlyphMessage::GlyphMessage(Icon glyph, QString text, QWidget* parent)
    : QWidget(parent), glyph_(glyph), text_(std::move(text)) {
  setObjectName(QStringLiteral("glyph_message"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void GlyphMessage::set(Icon glyph, const QString& text) {
  glyph_ = glyph;
  text_ = text;
  // The height depends on the text, so the layout has to ask for it again; a repaint alone would
  // keep the old height.
  updateGeometry();
  update();
}

QSize GlyphMessage::sizeHint() const { return QSize(320, heightForWidth(320)); }

int GlyphMessage::heightForWidth(int width) const {
  const QFontMetricsF metrics(themeOf(this).font(15));
  const QRectF text =
      metrics.boundingRect(QRectF(0, 0, std::max(40, width - 64), 10000), Qt::AlignHCenter | Qt::TextWordWrap, text_);
  // Top margin, glyph, gap, text and bottom margin. One line of 20 gives 48 + 72 + 16 + 20 + 48 =
  // 204. paintEvent() relies on the same numbers.
  return static_cast<int>(std::ceil(48 + 72 + 16 + text.height() + 48));
}

void GlyphMessage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  QColor tint = theme.scheme.primary;
  tint.setAlphaF(0.6);
  // Centres glyph and text in the height at hand; 96 is the two margins of 48. If 204 is needed
  // and 300 is there, top is (300 - 204 + 96) / 2 = 96. A widget that is too short still keeps 24
  // above the glyph.
  const double top = std::max(24.0, (height() - heightForWidth(width()) + 96) / 2.0);
  paintGlyph(p, glyph_, QRectF((width() - 72) / 2.0, top, 72, 72), tint);
  p.setFont(theme.font(15));
  p.setPen(theme.hint);
  p.drawText(QRectF(32, top + 72 + 16, width() - 64, height()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             text_);
}

ChoiceChip::ChoiceChip(QString label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChoiceChip::setLabel(const QString& label) {
  setText(label);
  // The size policy is fixed to the size hint, which follows the label's width.
  updateGeometry();
  update();
}

QSize ChoiceChip::sizeHint() const {
  const QFontMetricsF metrics(themeOf(this).font(14, QFont::DemiBold));
  // 16 on either side of the label: a text 61.2 wide gives 62 + 32 = 94.
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 32, 36);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  // Half a pixel inwards, so that the outline, one pixel wide and centred on the path, is not cut
  // at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, box.height() / 2, box.height() / 2);
  if (isChecked()) {
    p.fillPath(path, theme.accent);
  } else {
    p.fillPath(path, theme.card.background);
    p.setPen(QPen(theme.outline, 1));
    p.drawPath(path);
  }
  if (underMouse() && !isChecked()) {
    QColor hover = theme.accent;
    hover.setAlphaF(0.08);
    p.fillPath(path, hover);
  }
  p.setFont(theme.font(14, QFont::DemiBold));
  p.setPen(isChecked() ? theme.onAccent : theme.text);
  p.drawText(rect(), Qt::AlignCenter, text());
}

BannerBox::BannerBox(const Ad& ad, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("banner_box"));
  // Allowed to grow, so that a layout gives it the height its width asks for (a fixed policy
  // would hold it to the height of its size hint and cut the card's lower part, text and all).
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAd(ad);
}

void BannerBox::setAd(const Ad& ad) {
  // On the first call `card_` is null and the delete does nothing.
  delete card_;
  card_ = new AdBannerCard(ad, false, nullptr, this);
  // A child added to a parent that is already visible stays hidden until it is shown.
  card_->show();
  // A new card causes no resize of the box, so the handler is called directly to place and clip
  // it. It must not use its event, which is null here.
  resizeEvent(nullptr);
}

QSize BannerBox::sizeHint() const { return QSize(440, heightForWidth(440)); }

// 440 wide gives 200 high; from 640 on the height stays at 291.
int BannerBox::heightForWidth(int width) const { return static_cast<int>(std::round(std::min(width, 640) / 2.2)); }

void BannerBox::resizeEvent(QResizeEvent*) {
  const int w = std::min(width(), 640);
  const QRect box((width() - w) / 2, 0, w, heightForWidth(w));
  card_->setGeometry(box);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, box.width(), box.height()), 16, 16);
  // A mask is in the card's own coordinates, which is why the clip starts at 0, 0 and not at the
  // box's place.
  card_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

StepRow::StepRow(int number, bool done, QWidget* parent) : QWidget(parent), number_(number), done_(done) {
  setObjectName(QStringLiteral("step_%1").arg(number));
  auto* row = new QHBoxLayout(this);
  // The left margin of 56 keeps free the place where paintEvent() draws the circle: 16 before it,
  // its 28, and 12 up to the text.
  row->setContentsMargins(16 + 28 + 12, 10, 16, 10);
  label_ = new Label;
  label_->setWordWrap(true);
  setInk(label_, Ink::Text);
  row->addWidget(label_, 1);
  followTheme(this, [this](const Theme& theme) { label_->setFont(theme.font(14.5)); });
}

void StepRow::setText(const QString& text) { label_->setText(text); }

QString StepRow::text() const { return label_->text(); }

void StepRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  // Centres the circle on the row up to a height of 60 and then leaves it near the first lines. A
  // row of 40 puts it at 6, one of 60 at 16, and one of 100 at 16 as well.
  const QRectF circle(16, 10 + (std::min(height() - 20, 40) - 28) / 2.0, 28, 28);
  p.setPen(Qt::NoPen);
  p.setBrush(done_ ? QColor::fromRgba(0xFF2EAD5Bu) : theme.scheme.primary);
  p.drawEllipse(circle);
  if (done_) {
    paintGlyph(p, market_glyph::check, circle.adjusted(5, 5, -5, -5), Qt::white);
    return;
  }
  p.setPen(Qt::white);
  p.setFont(theme.font(14, QFont::Bold));
  p.drawText(circle, Qt::AlignCenter, QString::number(number_));
}

double paintLines(QPainter& painter, const QRectF& box, const QString& text, int lines) {
  if (text.isEmpty() || lines < 1 || box.width() <= 0) return 0;
  const QFontMetricsF metrics(painter.font());
  // The layout is used just to find where the lines break; the pieces are painted one by one
  // below.
  QTextLayout layout(text, painter.font());
  layout.setTextOption(QTextOption(Qt::AlignLeft));
  layout.beginLayout();
  double y = 0;
  int shown = 0;
  while (shown < lines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    const int start = line.textStart();
    const bool last = shown == lines - 1;
    const bool more = start + line.textLength() < text.size();
    // The last permitted line takes the whole rest of the text, so that eliding has something to
    // cut. With `lines` at 2 and text for three, the second piece holds lines two and three and
    // ends in an ellipsis.
    QString piece = text.mid(start, last && more ? -1 : line.textLength());
    if (last && more) piece = metrics.elidedText(piece.simplified(), Qt::ElideRight, box.width());
    painter.drawText(QRectF(box.left(), box.top() + y, box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                     piece.trimmed());
    y += metrics.height();
    ++shown;
  }
  layout.endLayout();
  return y;
}

std::vector<QString> categoriesOf(const std::vector<Product>& products) {
  std::vector<QString> out;
  std::set<QString> seen;
  for (const Product& product : products) {
    // The set tells whether a category is new, while the vector keeps the order. "Tea", "",
    // "Cups", "Tea" gives "Tea", "Cups". The comparison is exact, so "tea" would be a category of
    // its own.
    if (product.category.isEmpty() || !seen.insert(product.category).second) continue;
    out.push_back(product.category);
  }
  return out;
}

}  // namespace norvel
