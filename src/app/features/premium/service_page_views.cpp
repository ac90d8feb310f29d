/*
 * Draws the shared parts of a service page: a centred header, a feature row and a wide buy button.
 * Colours, glyphs and handlers come in through the constructors; fonts and row texts are set
 * inside theme and language callbacks, so they are kept out of the constructors' straight path.
 * The header passes its texts through its own setters, the same way a later change goes. The
 * circle and the button are painted by hand on each paint event from their current size and state,
 * and keep no cached picture.
 */
#include "app/features/premium/service_page_views.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kHeroGlyph = 64;
constexpr double kTitleSize = 26;
constexpr double kSubtitleSize = 15.5;
constexpr double kButtonTextSize = 16.5;
constexpr double kMinButtonTextSize = 13;
constexpr int kButtonRadius = 14;

// Turns plain text into the HTML the rich-text subtitle needs. Escaping has to come before the
// line breaks are put in, or the inserted tags would be escaped as well: "a<b", a newline and "c"
// become "a&lt;b<br>c".
QString lined(const QString& text) {
  QString html = text.toHtmlEscaped();
  html.replace(u'\n', QStringLiteral("<br>"));
  return QStringLiteral("<p style=\"line-height:135%\">%1</p>").arg(html);
}

// The circle of the header, painted with the gradient and the glyph.
class HeroCircle final : public QWidget {
 public:
  HeroCircle(Icon glyph, std::vector<QColor> colours, QWidget* parent)
      : QWidget(parent), glyph_(glyph), colours_(std::move(colours)) {
    setFixedSize(Hero::kCircle, Hero::kCircle);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    const std::size_t n = colours_.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Spreads the stops evenly from 0 to 1: two colours sit at 0 and 1, three at 0, 0.5 and 1. A
      // single colour is placed at 0, because n - 1 would make the division 0 / 0.
      gradient.setColorAt(n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1), colours_[i]);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(rect());
    // Centres the glyph: (110 - 64) / 2 leaves 23 px on each side of the circle.
    const double inset = (Hero::kCircle - kHeroGlyph) / 2.0;
    paintGlyph(p, glyph_, QRectF(rect()).adjusted(inset, inset, -inset, -inset), Qt::white);
  }

 private:
  Icon glyph_;
  std::vector<QColor> colours_;
};

}  // namespace

Hero::Hero(Icon glyph, std::vector<QColor> colours, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), glyph_(glyph), colours_(std::move(colours)) {
  setObjectName(QStringLiteral("hero"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(10);
  // The members are passed on, not the parameters, as `colours` was already moved from in the
  // initialiser list. The circle gets a copy of its own.
  circle_ = new HeroCircle(glyph_, colours_, this);
  column->addWidget(circle_, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  title_ = new Label(this);
  title_->setObjectName(QStringLiteral("hero_title"));
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignHCenter);
  title_->setWordWrap(true);
  setInk(title_, Ink::Text);
  column->addWidget(title_);
  subtitleLabel_ = new Label(this);
  subtitleLabel_->setObjectName(QStringLiteral("hero_subtitle"));
  subtitleLabel_->setTextFormat(Qt::RichText);
  subtitleLabel_->setAlignment(Qt::AlignHCenter);
  subtitleLabel_->setWordWrap(true);
  setInk(subtitleLabel_, Ink::Secondary);
  column->addWidget(subtitleLabel_);
  followTheme(this, [this](const Theme& theme) {
    title_->setFont(theme.font(kTitleSize, 700));
    subtitleLabel_->setFont(theme.font(kSubtitleSize));
  });
  // Both labels must exist by now, since the setters write straight into them.
  setTitle(title);
  setSubtitle(subtitle);
}

void Hero::setTitle(const QString& title) { title_->setText(title); }

// Keeps the text as given next to the label, because the label holds the HTML made from it and
// subtitle() has to return the plain form.
void Hero::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  subtitleLabel_->setText(lined(subtitle));
}

QString Hero::title() const { return title_->text(); }

// The base row starts with empty texts; the language callback fills them from the key, so "abc"
// gives the title "abc" and the subtitle "abc_sub". From the body on only key_ may be used, since
// `key` has been moved from.
Feature::Feature(Icon glyph, QColor colour, QString key, QWidget* parent)
    : SettingsRow(QString(), QString(), Trailing::None, parent), key_(std::move(key)) {
  setObjectName(key_);
  setLeadingWidget(new TileIcon(glyph, colour));
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    setTitle(strings.t(key_));
    setSubtitle(strings.t(QString(key_ + QStringLiteral("_sub"))));
  });
}

BuyButton::BuyButton(const QString& label, std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("buy_button"));
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The handler is moved into the connection, which owns it until the button is destroyed.
  QObject::connect(this, &QAbstractButton::clicked, this,
                   [onTap = std::move(onTap)] { catchAll("buy button", onTap); });
}

QSize BuyButton::sizeHint() const { return {320, kHeight}; }

void BuyButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(rect().topLeft(), rect().topRight());
  gradient.setColorAt(0.0, tile_colour::blue());
  gradient.setColorAt(0.5, tile_colour::violet());
  gradient.setColorAt(1.0, tile_colour::pink());
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kButtonRadius, kButtonRadius);
  p.fillPath(shape, gradient);
  // A pressed button gets the stronger white veil even while the pointer is over it: alpha 46 of
  // 255 when down, 24 when only hovered.
  if (isDown() || underMouse()) p.fillPath(shape, QColor(255, 255, 255, isDown() ? 46 : 24));
  if (hasFocus()) {
    p.setPen(QPen(Qt::white, 2));
    p.drawPath(shape);
  }
  // A long label gets a smaller size before it is cut.
  QFont font = themeOf(this).font(kButtonTextSize, 600);
  // Goes down in steps of 0.5 from 16.5 until the label fits between the 16 px side margins, in at
  // most seven steps to 13. The size is worked out anew at each paint, so a wider button gets the
  // larger text back; what is still too long at 13 is elided below.
  for (double size = kButtonTextSize;
       size > kMinButtonTextSize && QFontMetrics(font).horizontalAdvance(text()) > width() - 32;) {
    size -= 0.5;
    font = themeOf(this).font(size, 600);
  }
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextSingleLine,
             QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 32));
}

}  // namespace norvel
