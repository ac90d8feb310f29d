#pragma once

#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QPainter;
class QWidget;

namespace norvel {

class MediaHost;
class ProviderContainer;

// The picture a link preview shows by its kind: the photo of an article, a photo or an app, the
// thumbnail of an embedded player; none for the other kinds.
std::shared_ptr<const td_api::Photo> linkPreviewPhoto(const td_api::LinkPreview& preview);
// The proportions of a large preview picture of `width` × `height`: width / height within
// 0.6..2.2, 16:9 when the height is below 1.
double linkPreviewAspect(double width, double height);

// The card under a text message with a link preview: on the primary colour at 8 % with a 3 px
// primary bar down its left edge and corners of 8, its content clipped to it. A column of the
// site name (primary, 13.5 semi-bold), the title (14 semi-bold, two lines) and the description's
// plain text (13.5, line height 1.25, four lines), each only when not empty and cut with an
// ellipsis; the picture (the size bestPhotoSize picks for 1600 when the preview shows large
// media, else 320) as a 56 × 56 square on the right, or under the texts as wide as the card in
// its own proportions (linkPreviewAspect), corners of 6, its minithumbnail first; with an
// instant view, an outlined "instant_view" button with a lightning icon last. Built from the
// preview, the bubble's text colour and the "instant_view" text, then laid out for a width
// (its margins in the bubble included). Plain value, no widget; UI thread (fonts).
class LinkPreviewCard {
 public:
  static constexpr double kMarginX = 10;
  static constexpr double kMarginTop = 6;
  static constexpr double kMarginBottom = 4;
  static constexpr double kBar = 3;
  static constexpr double kRadius = 8;
  static constexpr double kPictureRadius = 6;
  static constexpr double kSmallSide = 56;
  static constexpr double kFillOpacity = 0.08;
  static constexpr int kTitleLines = 2;
  static constexpr int kDescriptionLines = 4;

  LinkPreviewCard(std::shared_ptr<const td_api::LinkPreview> preview, QColor textColour, QString instantViewText,
                  const Theme& theme);

  const std::shared_ptr<const td_api::LinkPreview>& preview() const { return preview_; }
  // The photo size drawn, null without a picture; whether it stands below the texts.
  const std::shared_ptr<const td_api::PhotoSize>& pictureSize() const { return size_; }
  bool large() const { return large_; }
  bool instantView() const;

  // The widest the card wants to be (margins included), and its layout for `width`.
  double naturalWidth(double room) const;
  void layout(double width);
  QSizeF size() const { return size_box_; }

  // Where things lie after layout(), from the view's top left.
  QRectF card() const { return card_; }
  QRectF picture() const { return picture_; }
  QRectF button() const { return button_; }
  // The lines shown, top to bottom: site name, title lines, description lines.
  QStringList siteLines() const { return site_.lines; }
  QStringList titleLines() const { return title_.lines; }
  QStringList descriptionLines() const { return description_.lines; }

  void paint(QPainter& painter, QPointF origin, MediaHost* host, const Theme& theme, std::int64_t owner) const;

 private:
  struct Block {
    QString text;
    QFont font;
    int maxLines = 1;
    double lineHeight = 0;  // of the size; 0: the font's own
    double pixels = 0;      // the size, text scale applied
    QStringList lines;
    double top = 0;
    double step() const;
    double height() const { return lines.size() * step(); }
  };
  void wrap(Block& block, double width) const;

  std::shared_ptr<const td_api::LinkPreview> preview_;
  std::shared_ptr<const td_api::Photo> photo_;
  std::shared_ptr<const td_api::PhotoSize> size_;
  bool large_ = false;
  QColor textColour_;
  QString instantViewText_;
  QFont buttonFont_;
  Block site_;
  Block title_;
  Block description_;
  QSizeF size_box_;
  QRectF card_;
  QRectF picture_;
  QRectF button_;
  double textLeft_ = 0;
};

// A tap on a link preview: its instant view (routes::links::InstantView, completing when the page
// closes) when it has one and the program registered that screen, else openLink with its
// address, which asks before a risky link.
QCoro::Task<void> openLinkPreview(QWidget* context, ProviderContainer& container,
                                  std::shared_ptr<const td_api::LinkPreview> preview);

}  // namespace norvel
