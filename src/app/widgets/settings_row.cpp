#include "app/widgets/settings_row.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/card_painting.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/switch_paint.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kInset = 16;
constexpr int kTrailingWidth = 52;
constexpr int kLeadingWidth = 36;
constexpr int kRemoveWidth = 36;
constexpr qsizetype kMeasuredTexts = 1024;

// The height of `text` wrapped at `width` in `font`. Layouts ask a row for its height many times
// a pass and at several widths, and measuring lays the text out again each time (for a colour
// emoji, decoding the glyph's picture too), so each text is measured once on one line, which
// holds for every width it fits in, and again only for a width it does not fit in (UI thread
// only; the texts of the rows on screen are few).
double wrappedHeight(const QFont& font, double width, const QString& text) {
  static QHash<QString, QSizeF> measured;
  const auto measure = [&](const QString& key, double at) {
    if (const auto found = measured.constFind(key); found != measured.cend()) return *found;
    if (measured.size() >= kMeasuredTexts) measured.clear();
    const QSizeF size = QFontMetricsF(font).boundingRect(QRectF(0, 0, at, 10000), Qt::TextWordWrap, text).size();
    measured.insert(key, size);
    return size;
  };
  QString key = font.key();
  key += QChar(0x1F);
  key += text;
  const QSizeF oneLine = measure(key, 1e6);
  if (width >= oneLine.width()) return oneLine.height();
  key += QChar(0x1F);
  key += QString::number(width, 'f', 2);
  return measure(key, width).height();
}

class RemoveButton final : public QToolButton {
 public:
  explicit RemoveButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(kRemoveWidth, kRemoveWidth);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPointF c = QRectF(rect()).center();
    paintIcon(p, Icon::Close, QRectF(c.x() - 10, c.y() - 10, 20, 20), themeOf(this).hint);
  }
};

}  // namespace

SettingsRow::SettingsRow(const QString& title, const QString& subtitle, Trailing trailing, QWidget* parent)
    : QAbstractButton(parent), title_(title), subtitle_(subtitle), trailing_(trailing) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setText(title);
  QObject::connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClick_) catchAll("settings row", onClick_);
  });
}

SettingsRow::SettingsRow(const Strings& strings, QStringView titleKey, QStringView subtitleKey, Trailing trailing,
                         QWidget* parent)
    : SettingsRow(strings.t(titleKey), subtitleKey.isNull() ? QString() : strings.t(subtitleKey), trailing, parent) {
  titleKey_ = titleKey.toString();
  subtitleKey_ = subtitleKey.toString();
  strings_ = strings;
  followKeys();
}

void SettingsRow::setTitle(const Strings& strings, QStringView key) {
  setTitle(strings.t(key));
  titleKey_ = key.toString();
  if (strings_.languageCode() != strings.languageCode()) strings_ = strings;
  followKeys();
}

void SettingsRow::setSubtitle(const Strings& strings, QStringView key) {
  setSubtitle(strings.t(key));
  subtitleKey_ = key.toString();
  if (strings_.languageCode() != strings.languageCode()) strings_ = strings;
  followKeys();
}

void SettingsRow::followKeys() {
  if (following_) return;
  following_ = true;
  followLanguage(this, strings_, [this] {
    if (!titleKey_.isEmpty()) {
      title_ = strings_.t(titleKey_);
      setText(title_);
    }
    if (!subtitleKey_.isEmpty()) subtitle_ = strings_.t(subtitleKey_);
    relayout();
  });
}

void SettingsRow::setOn(bool on) {
  if (on == on_) return;
  on_ = on;
  update();
}

void SettingsRow::setTitle(const QString& title) {
  titleKey_.clear();
  if (title == title_) return;
  title_ = title;
  setText(title);
  relayout();
}

void SettingsRow::setSubtitle(const QString& subtitle) {
  subtitleKey_.clear();
  if (subtitle == subtitle_) return;
  subtitle_ = subtitle;
  relayout();
}

void SettingsRow::setLeading(std::optional<Icon> icon, Tone tone) {
  leading_ = icon;
  tone_ = tone;
  relayout();
}

void SettingsRow::setLeadingWidget(QWidget* widget) {
  if (widget == leadingWidget_) return;
  delete leadingWidget_;
  leadingWidget_ = widget;
  if (widget != nullptr) {
    widget->setParent(this);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->show();
  }
  relayout();
}

void SettingsRow::setTitleTone(Tone tone) {
  titleTone_ = tone;
  update();
}

void SettingsRow::setTrailingText(const QString& text, double pointSize) {
  trailingText_ = text;
  trailingPointSize_ = pointSize;
  relayout();
}

void SettingsRow::setTrailingTextStyle(Tone tone, int maxWidth) {
  trailingTone_ = tone;
  trailingToned_ = true;
  trailingMaxWidth_ = maxWidth;
  relayout();
}

void SettingsRow::setSubtitleTone(Tone tone) {
  subtitleTone_ = tone;
  update();
}

void SettingsRow::setTitleElided(bool elided) {
  titleElided_ = elided;
  relayout();
}

void SettingsRow::setTitleMark(std::optional<Icon> icon, QColor colour, int size) {
  titleMark_ = icon;
  titleMarkColour_ = colour;
  titleMarkSize_ = size;
  relayout();
}

double SettingsRow::trailingTextWidth() const {
  if (trailingText_.isEmpty()) return 0;
  const double width = QFontMetricsF(themeOf(this).font(trailingPointSize_)).horizontalAdvance(trailingText_);
  return trailingMaxWidth_ > 0 ? std::min<double>(width, trailingMaxWidth_) : width;
}

void SettingsRow::relayout() {
  // The height follows the texts at the row's width; the card's layout asks again.
  if (width() > 0) setMinimumHeight(heightForWidth(width()));
  if (leadingWidget_) leadingWidget_->move(kInset, (height() - leadingWidget_->height()) / 2);
  updateGeometry();
  update();
}

QAbstractButton* SettingsRow::addRemoveButton(const QString& tooltip, std::function<void()> onRemove) {
  remove_ = new RemoveButton(this);
  remove_->setToolTip(plainToolTip(tooltip));
  QObject::connect(remove_, &QAbstractButton::clicked, this,
                   [onRemove = std::move(onRemove)] { catchAll("settings row remove", onRemove); });
  trailing_ = Trailing::None;
  updateGeometry();
  return remove_;
}

QRectF SettingsRow::textRect(int width) const {
  double left = kInset + (leadingWidget_ ? leadingWidget_->width() + 14 : leading_ ? kLeadingWidth : 0);
  double right = kInset + (trailing_ != Trailing::None ? kTrailingWidth : 0) +
                 (remove_ && !remove_->isHidden() ? kRemoveWidth : 0);
  if (!trailingText_.isEmpty()) right += trailingTextWidth() + 8;
  if (titleMark_) right += titleMarkSize_ + 6;
  return QRectF(left, 0, std::max(40.0, width - left - right), 0);
}

int SettingsRow::heightForWidth(int width) const {
  const Theme& theme = themeOf(this);
  const double w = textRect(width).width();
  const QFont title = theme.font(15, 500);
  double h = titleElided_ ? QFontMetricsF(title).height() : wrappedHeight(title, w, title_);
  if (!subtitle_.isEmpty()) h += 2 + wrappedHeight(theme.font(13), w, subtitle_);
  return std::max(52, static_cast<int>(std::ceil(h)) + 24);
}

QSize SettingsRow::sizeHint() const {
  const int w = width() > 0 ? width() : 360;
  return {240, heightForWidth(w)};
}

QSize SettingsRow::minimumSizeHint() const { return {120, heightForWidth(width() > 0 ? width() : 360)}; }

void SettingsRow::resizeEvent(QResizeEvent*) {
  // Layouts of the cards do not ask rows for their height at a given width: say it here.
  const int needed = heightForWidth(width());
  if (minimumHeight() != needed) setMinimumHeight(needed);
  if (remove_) remove_->move(width() - kInset - kRemoveWidth + 8, (height() - kRemoveWidth) / 2);
  if (leadingWidget_) leadingWidget_->move(kInset, (height() - leadingWidget_->height()) / 2);
}

void SettingsRow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double alpha = isEnabled() ? 1.0 : 0.45;
  if (isDown()) p.fillRect(rect(), withOpacity(theme.text, 0.06));
  if (leading_ && !leadingWidget_) {
    const QRectF box(kInset, (height() - 22) / 2.0, 22, 22);
    QColor ink = theme.hint;
    switch (tone_) {
      case Tone::Hint:
        break;
      case Tone::Error:
        ink = theme.error;
        break;
      case Tone::Positive:
        ink = chatColors(theme).online;
        break;
      case Tone::Primary:
        ink = theme.scheme.primary;
        break;
    }
    paintIcon(p, *leading_, box, withOpacity(ink, alpha));
  }
  QRectF text = textRect(width());
  const QFont titleFont = theme.font(15, 500);
  const QFont subFont = theme.font(13);
  const double titleHeight =
      titleElided_ ? QFontMetricsF(titleFont).height() : wrappedHeight(titleFont, text.width(), title_);
  const QString title =
      titleElided_ ? QFontMetricsF(titleFont).elidedText(title_, Qt::ElideRight, text.width()) : title_;
  const double subHeight = subtitle_.isEmpty() ? 0 : 2 + wrappedHeight(subFont, text.width(), subtitle_);
  double y = (height() - titleHeight - subHeight) / 2.0;
  p.setFont(titleFont);
  p.setPen(withOpacity(titleTone_ == Tone::Error ? theme.error : theme.text, alpha));
  p.drawText(QRectF(text.left(), y, text.width(), titleHeight), Qt::TextWordWrap, title);
  if (titleMark_) {
    // After the title's end on a one-line title, else after the widest line.
    const double advance = std::min(QFontMetricsF(titleFont).horizontalAdvance(title), text.width());
    const double lineHeight = QFontMetricsF(titleFont).height();
    const QRectF box(text.left() + advance + 6, y + titleHeight - lineHeight + (lineHeight - titleMarkSize_) / 2.0,
                     titleMarkSize_, titleMarkSize_);
    paintIcon(p, *titleMark_, box, withOpacity(titleMarkColour_, alpha));
  }
  if (!subtitle_.isEmpty()) {
    p.setFont(subFont);
    p.setPen(withOpacity(subtitleTone_ == Tone::Error ? theme.error : theme.hint, alpha));
    p.drawText(QRectF(text.left(), y + titleHeight + 2, text.width(), subHeight), Qt::TextWordWrap, subtitle_);
  }
  const double cx = width() - kInset;
  const double cy = height() / 2.0;
  if (!trailingText_.isEmpty()) {
    const QFont font = theme.font(trailingPointSize_);
    const double end = cx - (trailing_ != Trailing::None ? kTrailingWidth : 0);
    const double textWidth = trailingTextWidth();
    QColor ink = theme.text;
    if (trailingToned_ && trailingTone_ == Tone::Primary) ink = theme.scheme.primary;
    if (trailingToned_ && trailingTone_ == Tone::Hint) ink = theme.hint;
    // Amounts that came in or went out (a star history) read in green or the error colour.
    if (trailingToned_ && trailingTone_ == Tone::Error) ink = theme.error;
    if (trailingToned_ && trailingTone_ == Tone::Positive) ink = chatColors(theme).online;
    p.setFont(font);
    p.setPen(withOpacity(ink, alpha));
    const QString shown = QFontMetricsF(font).elidedText(trailingText_, Qt::ElideRight, textWidth + 1);
    p.drawText(QRectF(end - textWidth - 2, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignRight, shown);
  }
  switch (trailing_) {
    case Trailing::Switch:
      paintSwitch(p, QPointF(cx, cy), on_, theme, alpha);
      break;
    case Trailing::Check:
      paintCheckBox(p, QRectF(cx - 20, cy - 10, 20, 20), on_, theme, alpha);
      break;
    case Trailing::Radio: {
      const QPointF centre(cx - 10, cy);
      // Marked in the primary colour, as the switch and the check; unmarked rings stay quiet.
      p.setPen(QPen(on_ ? withOpacity(theme.scheme.primary, alpha) : withOpacity(theme.hint, 0.6 * alpha), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(centre, 9, 9);
      if (on_) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(theme.scheme.primary, alpha));
        p.drawEllipse(centre, 5, 5);
      }
      break;
    }
    case Trailing::Chevron:
      paintIcon(p, Icon::ChevronRight, QRectF(cx - 19, cy - 12, 24, 24), withOpacity(theme.hint, alpha));
      break;
    case Trailing::None:
      break;
  }
}

void paintGlyph(QPainter& painter, Icon glyph, const QRectF& box, const QColor& colour) {
  paintIcon(painter, glyph, box, colour);
}

QLabel* cardText(const QString& text, QWidget* context) {
  auto* label = new Label(text);
  label->setWordWrap(true);
  label->setContentsMargins(kInset, 12, kInset, 12);
  label->setFont(themeOf(context).font(13));
  setInk(label, Ink::Hint);
  return label;
}

void paintSwitch(QPainter& p, QPointF end, bool on, const Theme& theme, double alpha) {
  const QRectF track(end.x() - 44, end.y() - 12, 44, 24);
  p.save();
  p.setPen(on ? Qt::NoPen : QPen(withOpacity(theme.outline, alpha), 1.5));
  p.setBrush(on ? withOpacity(theme.scheme.primary, alpha) : withOpacity(theme.scheme.surfaceContainerHighest, alpha));
  p.drawRoundedRect(track, 12, 12);
  const double d = on ? 18 : 14;
  const QPointF knob(on ? track.right() - 12 : track.left() + 12, end.y());
  p.setPen(Qt::NoPen);
  p.setBrush(on ? withOpacity(theme.scheme.onPrimary, alpha) : withOpacity(theme.outline, alpha));
  p.drawEllipse(knob, d / 2, d / 2);
  p.restore();
}

}  // namespace norvel
