#include "app/features/chat/chat_bar.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/ui_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kTitleSize = 17;
constexpr double kSubtitleSize = 13;
constexpr int kPlainHeight = 56;
constexpr int kBrandHeight = 60;
constexpr int kRowSpacing = 4;
const QColor kTypingOnBrand(0xB9, 0xF6, 0xCA);

bool brandOf(const Theme& theme) { return onAppBar(theme) == QColor(Qt::white); }

}  // namespace

ChatTitleView::ChatTitleView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chat_title"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ChatTitleView::setTexts(const QString& title, const QString& subtitle, bool typing) {
  if (title == title_ && subtitle == subtitle_ && typing == typing_) return;
  title_ = title;
  subtitle_ = subtitle;
  typing_ = typing;
  updateGeometry();
  update();
}

void ChatTitleView::setBrand(bool brand) {
  if (brand == brand_) return;
  brand_ = brand;
  update();
}

QSize ChatTitleView::sizeHint() const {
  const Theme& theme = themeOf(this);
  const double h = QFontMetricsF(theme.font(kTitleSize, 600)).height() +
                   (subtitle_.isEmpty() ? 0 : QFontMetricsF(theme.font(kSubtitleSize)).height());
  return {200, static_cast<int>(std::ceil(h))};
}

QSize ChatTitleView::minimumSizeHint() const { return {40, sizeHint().height()}; }

void ChatTitleView::prepareFonts() const {
  const Theme& theme = themeOf(this);
  for (const QFont& font : {theme.font(kTitleSize, 600), theme.font(kTitleSize, 700), theme.font(kSubtitleSize)}) {
    QTextLayout sample(QStringLiteral("Aa"), font);
    sample.beginLayout();
    (void)sample.createLine();
    sample.endLayout();
  }
}

void ChatTitleView::paintLine(QPainter& p, Line& line, const QString& text, const QFont& font, const QRectF& box) {
  if (!line.layout || line.text != text || line.width != box.width() || line.font != font) {
    line.text = text;
    line.font = font;
    line.width = box.width();
    // Shaped once at its whole length: cut (and shaped again) only when it does not fit.
    const auto layOut = [&](const QString& shown) {
      auto layout = std::make_shared<QTextLayout>(shown, font);
      QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
      option.setWrapMode(QTextOption::NoWrap);
      layout->setTextOption(option);
      layout->setCacheEnabled(true);
      layout->beginLayout();
      QTextLine first = layout->createLine();
      if (first.isValid()) first.setLineWidth(box.width());
      layout->endLayout();
      return layout;
    };
    line.layout = layOut(text);
    const QTextLine first = line.layout->lineCount() > 0 ? line.layout->lineAt(0) : QTextLine();
    if (first.isValid() && first.naturalTextWidth() > box.width()) {
      line.layout = layOut(QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
    }
  }
  if (line.layout->lineCount() == 0) return;
  const QTextLine first = line.layout->lineAt(0);
  // Centred in the box's height, as a text drawn into the box is.
  p.setFont(font);
  line.layout->draw(&p, QPointF(box.x(), box.y() + (box.height() - first.height()) / 2));
}

void ChatTitleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Theme& theme = themeOf(this);
  const QFont titleFont = theme.font(kTitleSize, brand_ ? 700 : 600);
  const QFont subtitleFont = theme.font(kSubtitleSize);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF subtitleMetrics(subtitleFont);
  const double total = titleMetrics.height() + (subtitle_.isEmpty() ? 0 : subtitleMetrics.height());
  double y = std::max(0.0, (height() - total) / 2);
  const double w = width();
  QColor titleInk = brand_ ? QColor(Qt::white) : onAppBar(theme);
  QColor subtitleInk = brand_ ? withOpacity(Qt::white, 0.75) : onAppBarMuted(theme);
  if (typing_) subtitleInk = brand_ ? kTypingOnBrand : theme.scheme.primary;
  p.setPen(titleInk);
  paintLine(p, titleLine_, title_, titleFont, QRectF(0, y, w, titleMetrics.height()));
  y += titleMetrics.height();
  if (subtitle_.isEmpty()) return;
  p.setPen(subtitleInk);
  paintLine(p, subtitleLine_, subtitle_, subtitleFont, QRectF(0, y, w, subtitleMetrics.height()));
}

void ChatTitleView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (onClick_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    catchAll("chat title", onClick_);
  }
}

ChatBar::ChatBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chat_bar"));
  background_ = new BrandBarBackground(this);
  background_->lower();
  background_->hide();
  setFixedHeight(kPlainHeight);
  row_ = new QHBoxLayout(this);
  row_->setSpacing(kRowSpacing);
  applyGaps();
}

void ChatBar::setHeading(QWidget* avatar, std::function<void()> onClick) {
  headingAvatar_ = avatar;
  onHeading_ = std::move(onClick);
  if (avatar != nullptr) avatar->setCursor(Qt::PointingHandCursor);
  if (titleView_ != nullptr) {
    titleView_->setCursor(Qt::PointingHandCursor);
    titleView_->setOnClick(onHeading_);
  }
}

QRect ChatBar::headingRect() const {
  if (headingAvatar_ == nullptr || titleView_ == nullptr) return {};
  const QRect avatar = headingAvatar_->geometry();
  const QRect title = titleView_->geometry();
  return QRect(QPoint(avatar.left(), rect().top()), QPoint(title.right(), rect().bottom()));
}

// Presses and releases on the avatar and the gap come here (the avatar takes no clicks); the
// title column carries out its own.
void ChatBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onHeading_ && headingRect().contains(event->position().toPoint())) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void ChatBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onHeading_ && headingRect().contains(event->position().toPoint())) {
    event->accept();
    catchAll("chat heading", onHeading_);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void ChatBar::addAvatarGap() {
  avatarGap_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  row_->addItem(avatarGap_);
  applyGaps();
}

void ChatBar::applyGaps() {
  row_->setContentsMargins(kStartMargin, 0, kEndMargin + (brand_ ? kBrandEndGap : 0), 0);
  if (avatarGap_ != nullptr) {
    // The row's spacing stands between the avatar and the spacer, none after a spacer.
    avatarGap_->changeSize((brand_ ? kBrandAvatarGap : kAvatarGap) - kRowSpacing, 0, QSizePolicy::Fixed,
                           QSizePolicy::Minimum);
    row_->invalidate();
  }
}

void ChatBar::followTheme() {
  const bool brand = brandOf(themeOf(this));
  brand_ = brand;
  background_->setVisible(brand);
  background_->setGeometry(rect());
  setFixedHeight(brand ? kBrandHeight : kPlainHeight);
  applyGaps();
  if (titleView_ != nullptr) titleView_->setBrand(brand);
}

void ChatBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followTheme();
}

void ChatBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) followTheme();
}

void ChatBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  background_->setGeometry(rect());
}

void ChatBar::paintEvent(QPaintEvent*) {
  if (brand_) return;  // the gradient child paints it
  QPainter p(this);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), theme.appBar.background.isValid() ? theme.appBar.background : theme.page);
  if (theme.appBar.hairline > 0) {
    p.fillRect(QRectF(0, height() - theme.appBar.hairline, width(), theme.appBar.hairline), theme.appBar.hairlineColor);
  }
}

ServicePill::ServicePill(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void ServicePill::setText(const QString& text) {
  text_ = text;
  update();
}

void ServicePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // It fills the list area of an empty chat: the chat background around the pill.
  p.fillRect(rect(), chatColors(themeOf(this)).background);
  if (text_.isEmpty()) return;
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QFont font = theme.font(13.5, 500);
  const QFontMetricsF metrics(font);
  const double room = std::max(40.0, std::min(420.0, width() - 40.0));
  const QRectF text = metrics.boundingRect(QRectF(0, 0, room, 10'000), Qt::AlignCenter | Qt::TextWordWrap, text_);
  const QRectF pill(QRectF(rect()).center().x() - text.width() / 2 - 10,
                    QRectF(rect()).center().y() - text.height() / 2 - 4, text.width() + 20, text.height() + 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 56));
  const double radius = std::min(12.0, pill.height() / 2);
  p.drawRoundedRect(pill, radius, radius);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(pill.adjusted(10, 4, -10, -4), Qt::AlignCenter | Qt::TextWordWrap, text_);
}

}  // namespace norvel
