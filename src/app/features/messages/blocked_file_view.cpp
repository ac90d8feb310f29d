/*
 * Draws the replacement for media that the file guard blocked, either as a card in a bubble or as
 * a tile in an album cell, and finds the file name of a message's content. The card's constructor
 * turns the verdict into texts, measures them and decides whether the last one needs a second
 * line. paint then repeats the same sum of line heights to centre the column, so the two must stay
 * in step.
 */
#include "app/features/messages/blocked_file_view.h"

#include "app/features/messages/content_text.h"
#include "app/features/messages/media_painting.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// The icons (icons.h) this file draws, by their role here.
constexpr Icon kShieldCrossedGlyph = Icon::ShieldCrossed;

// The card's constructor and paint share these sizes; measuring with one value and drawing with
// another would cut the text or leave a gap.
constexpr double kBlockedGap = 10;
constexpr double kBlockedLineGap = 2;
constexpr double kBlockedTitleSize = 14;
constexpr double kBlockedNameSize = 13;
constexpr double kKindSize = 12.5;
constexpr double kBlockedDiscOpacity = 0.12;
constexpr double kShieldSize = 26;
constexpr double kTileShield = 28;
constexpr double kTileTextSize = 12;
// Outer space: left, top, right, bottom.
constexpr double kBlockedPadLeft = 8;
constexpr double kBlockedPadTop = 8;
constexpr double kBlockedPadRight = 8;
constexpr double kBlockedPadBottom = 4;

// The height `text` takes wrapped at words into `width`.
double kindHeight(const QFontMetricsF& metrics, const QString& text, double width) {
  // The height of 1e6 is in effect no limit, so only the width forces breaks. The width is at
  // least 1 because a narrow card can leave zero or less for the text.
  return metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height();
}

}  // namespace

// Each branch also checks the inner object, so a content without its file description ends in the
// empty name, as does a photo.
QString mediaFileName(const td_api::MessageContent* content) {
  if (const auto* video = td_api::as<td_api::MessageVideo>(content); video && video->video) {
    return QString::fromStdString(video->video->fileName);
  }
  if (const auto* document = td_api::as<td_api::MessageDocument>(content); document && document->document) {
    return QString::fromStdString(document->document->fileName);
  }
  if (const auto* audio = td_api::as<td_api::MessageAudio>(content); audio && audio->audio) {
    return QString::fromStdString(audio->audio->fileName);
  }
  if (const auto* animation = td_api::as<td_api::MessageAnimation>(content); animation && animation->animation) {
    return QString::fromStdString(animation->animation->fileName);
  }
  return {};
}

// Only texts made here are kept, and the verdict itself is not. The kind picks its text by key, so
// each kind the guard can report needs a matching string.
BlockedFileView::BlockedFileView(const QString& fileName, const FileVerdict& verdict, double maxWidth,
                                 const Strings& strings, const Theme& theme)
    : title_(strings.t(u"file_blocked")),
      name_(visibleFileName(fileName)),
      kind_(strings.t(QString(QStringLiteral("file_guard_kind_") + verdict.kind))) {
  const QFontMetricsF title(theme.font(kBlockedTitleSize, 600));
  const QFontMetricsF name(theme.font(kBlockedNameSize));
  const QFontMetricsF kind(theme.font(kKindSize));
  const double texts =
      std::max({title.horizontalAdvance(title_), name.horizontalAdvance(name_), kind.horizontalAdvance(kind_)});
  // Around the texts there are 8 + 48 + 10 + 8 = 74 pixels, so a widest text of 150 gives a card
  // of 224, unless maxWidth is smaller.
  const double width =
      std::min(kBlockedPadLeft + 2 * kDiscRadius + kBlockedGap + std::ceil(texts) + kBlockedPadRight, maxWidth);
  // The kind's text (a category with its extensions) may take two lines where the room is short.
  const double kindWidth = width - kBlockedPadLeft - 2 * kDiscRadius - kBlockedGap - kBlockedPadRight;
  // Half a line of tolerance keeps rounding from counting as a second line. With lines of 16 the
  // limit is 24: a height of 32 gives two lines, and so does 48, whose excess paint cuts.
  kindLines_ = kindHeight(kind, kind_, kindWidth) > kind.height() * 1.5 ? 2 : 1;
  const double column = title.height() + kBlockedLineGap + name.height() + kindLines_ * kind.height();
  size_ = QSizeF(width, std::ceil(kBlockedPadTop + std::max(2 * kDiscRadius, column) + kBlockedPadBottom));
}

// The disc and the text column are each centred on the padded box, so either may be the taller
// one.
void BlockedFileView::paint(QPainter& p, const QRectF& box, MediaHost*, const Theme& theme) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF inner = box.adjusted(kBlockedPadLeft, kBlockedPadTop, -kBlockedPadRight, -kBlockedPadBottom);
  const QRectF disc(inner.left(), inner.center().y() - kDiscRadius, 2 * kDiscRadius, 2 * kDiscRadius);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(theme.error, kBlockedDiscOpacity));
  p.drawEllipse(disc);
  const QRectF shield(disc.center().x() - kShieldSize / 2, disc.center().y() - kShieldSize / 2, kShieldSize,
                      kShieldSize);
  paintContentGlyph(p, kShieldCrossedGlyph, shield, theme.error);

  const QFont titleFont = theme.font(kBlockedTitleSize, 600);
  const QFont nameFont = theme.font(kBlockedNameSize);
  const QFont kindFont = theme.font(kKindSize);
  const QFontMetricsF title(titleFont);
  const QFontMetricsF name(nameFont);
  const QFontMetricsF kind(kindFont);
  const double left = disc.right() + kBlockedGap;
  const double width = std::max(1.0, inner.right() - left);
  // Must be the same sum as in the constructor, or the column is no longer centred in the height
  // measured there.
  const double column = title.height() + kBlockedLineGap + name.height() + kindLines_ * kind.height();
  double y = inner.center().y() - column / 2;
  // Draws one line and moves y below it, so the order of the calls is the order on screen.
  const auto line = [&](const QFont& font, const QFontMetricsF& metrics, const QColor& colour, const QString& text) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(text, Qt::ElideRight, width));
    y += metrics.height();
  };
  line(titleFont, title, theme.error, title_);
  // The gap stands only between title and name, as it is counted in the column.
  y += kBlockedLineGap;
  line(nameFont, name, chatColors(theme).incomingText, name_);
  if (kindLines_ == 1) {
    line(kindFont, kind, theme.hint, kind_);
  } else {
    // Two lines at most, the second cut with an ellipsis.
    QTextLayout layout(kind_, kindFont);
    // Only the first line is laid out, to learn where the words break at this width. Both parts
    // are then drawn as plain single lines.
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    // The length includes the space at the break, which is why both halves are trimmed before
    // drawing.
    const int cut = first.isValid() ? first.textLength() : 0;
    p.setFont(kindFont);
    p.setPen(theme.hint);
    p.drawText(QRectF(left, y, width, kind.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               kind_.left(cut).trimmed());
    y += kind.height();
    // Everything after the break goes on this line, so a text that would need three lines ends in
    // an ellipsis.
    p.drawText(QRectF(left, y, width, kind.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               kind.elidedText(kind_.mid(cut).trimmed(), Qt::ElideRight, width));
  }
  p.restore();
}

// Returning true takes the tap, so the row does not pass it on as unhandled.
bool BlockedFileView::tap(QPointF, const QRectF&, MediaHost&, QWidget*) const { return true; }

void paintBlockedTile(QPainter& p, const QRectF& box, const QString& title, const Theme& theme) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(box, withOpacity(theme.error, kBlockedDiscOpacity));
  const QFont font = theme.font(kTileTextSize, 600);
  const QFontMetricsF metrics(font);
  // The shield, a gap of 4 and the title must fit together. With a title 15 high that is 47
  // pixels; a lower cell shows the shield alone, centred.
  const bool room = box.height() >= kTileShield + 4 + metrics.height();
  const double top = box.center().y() - (room ? (kTileShield + 4 + metrics.height()) / 2 : kTileShield / 2);
  paintContentGlyph(p, kShieldCrossedGlyph, QRectF(box.center().x() - kTileShield / 2, top, kTileShield, kTileShield),
                    theme.error);
  if (room) {
    p.setFont(font);
    p.setPen(theme.error);
    // Keeps 4 pixels free on both sides, and the title is cut to what remains.
    const QRectF line(box.left() + 4, top + kTileShield + 4, box.width() - 8, metrics.height());
    p.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, metrics.elidedText(title, Qt::ElideRight, line.width()));
  }
  p.restore();
}

}  // namespace norvel
