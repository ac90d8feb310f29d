/*
 * Draws the row that stands in a message for a blocked file, a tinted disc with a crossed shield
 * beside a title, the file's name and its kind, and a smaller tile with the same shield. The
 * constructor measures the three texts once and fixes the row's size and whether the kind takes
 * one line or two. paint builds the same column again from the same fonts and constants, so a
 * change to one has to be made in the other. mediaFileName reads the name out of a message's
 * content.
 */
#include "app/features/chat/messages/blocked_file_view.h"

#include "app/widgets/icons.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// Glyphs of the icon font that the shared icon table does not name.
constexpr char16_t kShieldCrossedGlyph = 0xf012;  // gpp_bad

// The font size follows the box's height, and save and restore keep the caller's pen and font as
// they were.
void paintGlyph(QPainter& p, char16_t glyph, const QRectF& box, const QColor& colour) {
  p.save();
  p.setFont(iconFont(box.height()));
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
  p.restore();
}

constexpr double kGap = 10;
constexpr double kLineGap = 2;
constexpr double kTitleSize = 14;
constexpr double kNameSize = 13;
constexpr double kKindSize = 12.5;
// Shared by the row's disc and the tile's background, so both get the same tint.
constexpr double kDiscOpacity = 0.12;
constexpr double kShieldSize = 26;
constexpr double kTileShield = 28;
constexpr double kTileTextSize = 12;
// Outer space: left, top, right, bottom.
constexpr double kPadLeft = 8;
constexpr double kPadTop = 8;
constexpr double kPadRight = 8;
// Less than the top padding: with 8 above and 4 below, the content's centre lies 2 below the
// middle of the box.
constexpr double kPadBottom = 4;

// The type id is compared before the cast, so null or an object of another type gives null instead
// of a bad cast.
template <typename T>
const T* as(const td_api::TdObject* object) {
  return object != nullptr && object->getId() == T::ID ? static_cast<const T*>(object) : nullptr;
}

// The height `text` takes wrapped at words into `width`.
double kindHeight(const QFontMetricsF& metrics, const QString& text, double width) {
  // The height of 1e6 leaves the width as the only limit on wrapping; the floor of 1 keeps the
  // rectangle valid when the room left is zero or negative.
  return metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height();
}

}  // namespace

// Empty for other kinds of content, such as a photo, for null content and when the media object
// inside is null.
QString mediaFileName(const td_api::MessageContent* content) {
  if (const auto* video = as<td_api::MessageVideo>(content); video && video->video) {
    return QString::fromStdString(video->video->fileName);
  }
  if (const auto* document = as<td_api::MessageDocument>(content); document && document->document) {
    return QString::fromStdString(document->document->fileName);
  }
  if (const auto* audio = as<td_api::MessageAudio>(content); audio && audio->audio) {
    return QString::fromStdString(audio->audio->fileName);
  }
  if (const auto* animation = as<td_api::MessageAnimation>(content); animation && animation->animation) {
    return QString::fromStdString(animation->animation->fileName);
  }
  return {};
}

BlockedFileView::BlockedFileView(const QString& fileName, const FileVerdict& verdict, double maxWidth,
                                 const Strings& strings, const UiTheme& theme)
    : title_(strings.t(u"file_blocked")),
      name_(fileName),
      kind_(strings.t(QString(QStringLiteral("file_guard_kind_") + verdict.kind))) {
  const QFontMetricsF title(theme.font(kTitleSize, 600));
  const QFontMetricsF name(theme.font(kNameSize));
  const QFontMetricsF kind(theme.font(kKindSize));
  const double texts = std::max({title.horizontalAdvance(title_), name.horizontalAdvance(name_),
                                 kind.horizontalAdvance(kind_)});
  // Rounding the widest text up keeps it from being elided over a fraction of a pixel. Texts 150.3
  // wide need 151 + 26 for padding and gap, plus the disc, unless maxWidth is less.
  const double width = std::min(kPadLeft + 2 * kDiscRadius + kGap + std::ceil(texts) + kPadRight, maxWidth);
  // The kind's text (a category with its extensions) may take two lines where the room is short.
  kindLines_ = kindHeight(kind, kind_, width - kPadLeft - 2 * kDiscRadius - kGap - kPadRight) > kind.height() * 1.5 ? 2 : 1;
  const double column = title.height() + kLineGap + name.height() + kindLines_ * kind.height();
  size_ = QSizeF(width, std::ceil(kPadTop + std::max(2 * kDiscRadius, column) + kPadBottom));
}

void BlockedFileView::paint(QPainter& p, const QRectF& box, MediaHost*, const UiTheme& theme) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF inner = box.adjusted(kPadLeft, kPadTop, -kPadRight, -kPadBottom);
  const QRectF disc(inner.left(), inner.center().y() - kDiscRadius, 2 * kDiscRadius, 2 * kDiscRadius);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(theme.error, kDiscOpacity));
  p.drawEllipse(disc);
  const QRectF shield(disc.center().x() - kShieldSize / 2, disc.center().y() - kShieldSize / 2, kShieldSize, kShieldSize);
  paintGlyph(p, kShieldCrossedGlyph, shield, theme.error);

  const QFont titleFont = theme.font(kTitleSize, 600);
  const QFont nameFont = theme.font(kNameSize);
  const QFont kindFont = theme.font(kKindSize);
  const QFontMetricsF title(titleFont);
  const QFontMetricsF name(nameFont);
  const QFontMetricsF kind(kindFont);
  const double left = disc.right() + kGap;
  const double width = std::max(1.0, inner.right() - left);
  // Has to stay the constructor's formula, or the texts no longer fit the height reserved for
  // them.
  const double column = title.height() + kLineGap + name.height() + kindLines_ * kind.height();
  double y = inner.center().y() - column / 2;
  // Captures y by reference, so a call also moves down to the next line. The gap after the title
  // is added by hand, because the column counts it once.
  const auto line = [&](const QFont& font, const QFontMetricsF& metrics, const QColor& colour, const QString& text) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(text, Qt::ElideRight, width));
    y += metrics.height();
  };
  line(titleFont, title, theme.error, title_);
  y += kLineGap;
  line(nameFont, name, chatColors(theme).incomingText, name_);
  if (kindLines_ == 1) {
    line(kindFont, kind, theme.hint, kind_);
  } else {
    // Two lines at most, the second cut with an ellipsis.
    QTextLayout layout(kind_, kindFont);
    // One line is laid out just to learn where the word wrap breaks; setLineWidth has to come
    // before textLength is read.
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int cut = first.isValid() ? first.textLength() : 0;
    p.setFont(kindFont);
    p.setPen(theme.hint);
    // Trimming drops the space at the break: "Programs exe, msi" cut at 9 is drawn as "Programs"
    // and "exe, msi".
    p.drawText(QRectF(left, y, width, kind.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               kind_.left(cut).trimmed());
    y += kind.height();
    p.drawText(QRectF(left, y, width, kind.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               kind.elidedText(kind_.mid(cut).trimmed(), Qt::ElideRight, width));
  }
  p.restore();
}

// Answers true wherever the tap lands and does nothing with the file.
bool BlockedFileView::tap(QPointF, const QRectF&, MediaHost&, QWidget*) const { return true; }

void paintBlockedTile(QPainter& p, const QRectF& box, const QString& title, const UiTheme& theme) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(box, withOpacity(theme.error, kDiscOpacity));
  const QFont font = theme.font(kTileTextSize, 600);
  const QFontMetricsF metrics(font);
  // The title is left out when the tile is too low for it: with text 16 high the tile needs 28 + 4
  // + 16 = 48.
  const bool room = box.height() >= kTileShield + 4 + metrics.height();
  // Centres shield and title as one block, or the shield alone. For that block of 48, it starts 24
  // above the centre and the title 32 below its start.
  const double top = box.center().y() - (room ? (kTileShield + 4 + metrics.height()) / 2 : kTileShield / 2);
  paintGlyph(p, kShieldCrossedGlyph, QRectF(box.center().x() - kTileShield / 2, top, kTileShield, kTileShield), theme.error);
  if (room) {
    p.setFont(font);
    p.setPen(theme.error);
    const QRectF line(box.left() + 4, top + kTileShield + 4, box.width() - 8, metrics.height());
    p.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, metrics.elidedText(title, Qt::ElideRight, line.width()));
  }
  p.restore();
}

}  // namespace norvel
