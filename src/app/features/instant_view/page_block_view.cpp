/*
 * Turns one block of an instant view page into positioned parts (texts, boxes, glyphs, pictures,
 * tap areas, sideways scrollers, nested views), then paints them and answers taps from the same
 * lists. layout() clears the lists and runs a Builder, whose cursor moves down the block and ends
 * as its height; painting, hit testing and scrolling read what it left, so layout() comes first.
 * Nested blocks are views placed relative to their parent, so points and visible areas are shifted
 * by the child's position on the way down. Child views and scroll offsets outlive a layout, which
 * preserves opened details and scrolled tables.
 */
#include "app/features/instant_view/page_block_view.h"

#include "app/core/formatters/value_formatters.h"
#include "app/features/media/photo_viewer.h"
#include "app/widgets/icons.h"
#include "app/widgets/td_image.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace norvel {

namespace {

using namespace td_api;

// A multiple of the font size. list() uses it again to centre a checkbox on the first line of
// text, so the two stay level only while they share this value.
constexpr double kBodyLineHeight = 1.45;
constexpr double kCaptionSize = 13;
constexpr double kCaptionSpace = 6;
// Width of the column that holds an item's bullet, number or checkbox. It is taken off the room
// for the item's blocks: a list 360 wide leaves them 332.
constexpr double kListLeading = 28;
constexpr double kCheckBox = 18;
constexpr double kQuoteBorder = 3;
constexpr double kPostBorder = 2;
// Serves as the padding around preformatted text and as the indent beside the border of block
// quotes and embedded posts.
constexpr double kBoxInset = 12;
constexpr double kBoxRadius = 8;
constexpr double kCellInset = 6;
constexpr double kCellSize = 14;
constexpr double kArticlePicture = 56;
constexpr double kArticleRadius = 6;
constexpr double kArticleGap = 12;
constexpr double kArticleRowGap = 8;
constexpr double kRowIcon = 24;
constexpr double kRowIconGap = 12;
constexpr double kPlayIcon = 52;
constexpr double kPlayOpacity = 0.7;
// The least height of a details header; a header that wraps to more than this makes its row
// taller.
constexpr double kDetailsRow = 40;
constexpr double kButtonHeight = 36;
constexpr double kButtonIcon = 18;

const QString kMapSite = QStringLiteral("https://www.openstreetmap.org/");

PageAction linkAction(QString address) {
  PageAction a;
  a.kind = PageAction::Kind::OpenLink;
  a.address = std::move(address);
  return a;
}

PageAction fileAction(PageAction::Kind kind, std::shared_ptr<const td_api::File> file,
                      std::shared_ptr<const Minithumbnail> minithumbnail = nullptr) {
  PageAction a;
  a.kind = kind;
  a.file = std::move(file);
  a.minithumbnail = std::move(minithumbnail);
  return a;
}

// The page's text styles, from the theme of the moment.
struct Styles {
  SpanStyle body;
  SpanStyle caption;
  QColor hint;
  QColor primary;

  // The body follows the theme's large body style except for the line height, which is the page's
  // own. The caption starts from a default style and gets only a size and a colour, so the theme's
  // body weight and letter spacing do not reach it.
  explicit Styles(const Theme& theme) {
    const TextStyle& large = theme.typography.bodyLarge;
    body.size = large.size;
    body.weight = large.weight;
    // A theme may leave the style's colour unset, which shows as an invalid QColor; the general
    // text colour then takes its place.
    body.colour = large.color.isValid() ? large.color : theme.text;
    body.letterSpacing = large.letterSpacing;
    body.lineHeight = kBodyLineHeight;
    hint = theme.hint;
    primary = theme.scheme.primary;
    caption.size = kCaptionSize;
    caption.colour = hint;
  }
};

}  // namespace

// Gives the fewest digits that read back as exactly the same double, with a point whatever the
// locale: 0.1 stays "0.1", where 17 digits would print 0.10000000000000001. The 17-digit form is
// only the fallback, and it reads back exactly too.
QString shortestDecimal(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return QString::number(value, 'g', 17);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
}

// Five decimals are for reading only: 48.858370 and 2.294481 become "48.85837, 2.29448". The
// address is built from the unrounded values by mapAddress().
QString mapTitle(double latitude, double longitude) {
  return QString::number(latitude, 'f', 5) + QStringLiteral(", ") + QString::number(longitude, 'f', 5);
}

// Puts the coordinates in the query at full precision, so the marker on the map does not move by
// rounding.
QString mapAddress(double latitude, double longitude) {
  QUrl url(kMapSite);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("mlat"), shortestDecimal(latitude));
  query.addQueryItem(QStringLiteral("mlon"), shortestDecimal(longitude));
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

// Shortens an address to its host for the label. Text that does not parse, or has no scheme, is
// returned whole: for "example.com/video" the strict parser finds a path and no host, so taking
// the host would leave the label blank.
QString embeddedHostLabel(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return url;
  return parsed.host();
}

// Lays one block out: every part is placed at the cursor `y`, within `left` .. `left + width`.
class PageBlockView::Builder {
 public:
  // The environment must carry a theme, because it is dereferenced here; layout() checks that
  // first. The builder keeps references to the view and the environment, so it must not outlive
  // the layout() call that makes it.
  Builder(PageBlockView& view, const PageEnv& env, double width, PagePictures* pictures)
      : v_(view),
        env_(env),
        theme_(*env.theme),
        styles_(theme_),
        colours_(SpanColours::of(theme_)),
        width_(width),
        pictures_(pictures) {}

  // The final cursor becomes the view's height. A null block returns early and keeps the height of
  // 0 that layout() has set.
  void build() {
    const PageBlock* block = v_.block_.get();
    if (block == nullptr) return;
    dispatch(*block);
    v_.height_ = y_;
  }

 private:
  Qt::Alignment leading() const { return env_.rightToLeft ? Qt::AlignRight : Qt::AlignLeft; }

  RichSpan span(const RichText* text, const SpanStyle& style) const { return richTextSpan(text, style, colours_); }

  // A paragraph at the cursor; the cursor moves below it.
  void paragraph(RichSpan text, double left, double width, Qt::Alignment align, int scroller = -1, bool wrap = true,
                 int maxLines = 0) {
    y_ += place(std::move(text), left, y_, width, align, scroller, wrap, maxLines);
  }

  // Lays the text out at the given width and records it at a fixed spot without moving the cursor.
  // It returns the height, so callers can set things side by side and then advance by the tallest.
  // A scroller of -1 means the text stands directly on the block.
  double place(RichSpan text, double left, double top, double width, Qt::Alignment align, int scroller = -1,
               bool wrap = true, int maxLines = 0) {
    RichParagraph::Options options;
    options.alignment = align;
    options.rightToLeft = env_.rightToLeft;
    options.wrap = wrap;
    options.maxLines = maxLines;
    RichParagraph p(std::move(text), theme_, options);
    p.layout(width);
    const double h = p.height();
    v_.texts_.push_back({std::move(p), QPointF(left, top), scroller});
    return h;
  }

  void textBlock(const RichText* text, const SpanStyle& style, double space) {
    // Space goes above a block only, so the gap between two blocks is the one the lower block asks
    // for.
    y_ += space;
    paragraph(span(text, style), left_, width_, leading());
  }

  // Nested blocks one under another at the cursor.
  void children(const std::vector<std::shared_ptr<const PageBlock>>& blocks, double left, double width) {
    for (const auto& block : blocks) {
      if (block == nullptr) continue;
      PageBlockView& child = childView(block);
      child.layout(env_, width, revision_, pictures_);
      // childView() has already moved next_ on, so the part just used is the one before it.
      ChildPart& part = v_.children_[next_ - 1];
      part.at = QPointF(left, y_);
      part.shown = true;
      y_ += child.height();
    }
  }

  // Views are reused by position, not by block: the first nested block met in any layout gets the
  // first view again, with its expanded state and scroll offsets. This holds only while every
  // layout visits the same blocks in the same order, so a new block kind must not skip or reorder
  // children from one layout to the next. Collapsed details visit none, which leaves the kept
  // views in place for later.
  PageBlockView& childView(const std::shared_ptr<const PageBlock>& block) {
    if (next_ == v_.children_.size()) v_.children_.push_back({std::make_unique<PageBlockView>(block), {}, false});
    return *v_.children_[next_++].view;
  }

  // Registers a viewport and returns its index, which texts and boxes carry to be scrolled with
  // it. Offsets are matched to scrollers by this index, since the scrollers are rebuilt in each
  // layout while the offsets stay.
  int scroller(QRectF viewport, double contentWidth) {
    const int index = static_cast<int>(v_.scrollers_.size());
    v_.scrollers_.push_back({viewport, contentWidth});
    if (v_.offsets_.size() <= static_cast<std::size_t>(index)) {
      v_.offsets_.resize(index + 1, 0);
      // A right-to-left page starts a wide table at its right end, where its first column is.
      v_.startAtEnd_.resize(index + 1, env_.rightToLeft);
      // Set only when the offset is first made, so a later layout keeps the place the reader
      // scrolled to. Content 600 wide in a viewport of 360 starts at 240.
      if (env_.rightToLeft) v_.offsets_[index] = std::max(0.0, contentWidth - viewport.width());
    }
    // A kept offset may be too large after the width changed: an offset of 240 for content 600
    // wide falls to 100 once the viewport grows to 500.
    v_.offsets_[index] = std::clamp(v_.offsets_[index], 0.0, std::max(0.0, contentWidth - viewport.width()));
    return index;
  }

  // Text and credit form one paragraph, with the credit in italics on a line of its own. A null
  // caption takes no room, not even the space above it.
  void caption(const PageBlockCaption* caption, double left, double width, Qt::Alignment align) {
    if (caption == nullptr) return;
    y_ += kCaptionSpace;
    RichSpan text = span(caption->text.get(), styles_.caption);
    if (caption->credit != nullptr) {
      RichSpan credit = span(caption->credit.get(), styles_.caption.withItalic());
      if (!credit.isEmpty()) {
        // The line break is added only between two non-empty pieces, so a credit alone does not
        // start with an empty line.
        if (!text.isEmpty()) text.append(QStringLiteral("\n"), styles_.caption);
        text.append(credit);
      }
    }
    paragraph(std::move(text), left, width, align);
  }

  // Layout asks for the file, so loading can begin before the first paint. A null picture source
  // is allowed and asks for nothing.
  void want(const std::shared_ptr<const td_api::File>& file) {
    if (file != nullptr && pictures_ != nullptr) pictures_->want(*file);
  }

  // A photo, video or animation box filling the width in the photo's shape (16:9 without one).
  void media(const Photo* photo, std::shared_ptr<const td_api::File> thumbnail,
             std::shared_ptr<const Minithumbnail> minithumbnail, std::shared_ptr<const td_api::File> playable,
             const PageBlockCaption* caption) {
    std::shared_ptr<const PhotoSize> best = photo != nullptr ? bestPhotoSize(*photo) : nullptr;
    // The photo's own size wins over the thumbnail handed in, which is what a video or animation
    // brings.
    std::shared_ptr<const td_api::File> image = best != nullptr && best->photo != nullptr ? best->photo : thumbnail;
    // A photo's minithumbnail replaces the one passed in, so photo blocks can pass null for it.
    if (photo != nullptr && photo->minithumbnail != nullptr) minithumbnail = photo->minithumbnail;
    // The height test avoids dividing by zero. At a width of 360, a photo of 800 by 600 gets a box
    // 270 high. Videos and animations pass no photo, so theirs is 202.5 high whatever their own
    // shape.
    const double aspect =
        best != nullptr && best->height >= 1 ? double(best->width) / double(best->height) : 16.0 / 9.0;
    const QRectF box(left_, y_, width_, width_ / aspect);
    v_.media_.push_back({box, kBoxRadius, image, minithumbnail, playable != nullptr});
    want(image);
    // One tap area at most: something playable wins over the still picture. With neither, the box
    // is drawn but does not answer taps.
    if (playable != nullptr) {
      v_.hits_.push_back({box, fileAction(PageAction::Kind::OpenVideo, playable)});
    } else if (image != nullptr) {
      v_.hits_.push_back({box, fileAction(PageAction::Kind::OpenPhoto, image, minithumbnail)});
    }
    y_ += box.height();
    this->caption(caption, left_, width_, leading());
  }

  // A row of an icon and one or two lines beside it, tappable as a whole.
  void iconRow(Icon glyph, RichSpan title, RichSpan subtitle, PageAction action) {
    // At a width of 360 the text gets 324, after 24 for the icon and 12 for the gap. The lower
    // bound of 1 keeps the layout width positive in a very narrow block.
    const double textWidth = std::max(1.0, width_ - kRowIcon - kRowIconGap);
    const double textLeft = env_.rightToLeft ? left_ : left_ + kRowIcon + kRowIconGap;
    const double top = y_;
    double h = place(std::move(title), textLeft, top, textWidth, leading(), -1, true, 1);
    if (!subtitle.isEmpty()) h += place(std::move(subtitle), textLeft, top + h, textWidth, leading(), -1, true, 1);
    // The row is never lower than its icon, which is then centred on the height of the lines.
    h = std::max(h, kRowIcon);
    const double iconLeft = env_.rightToLeft ? left_ + width_ - kRowIcon : left_;
    v_.icons_.push_back({glyph, QRectF(iconLeft, top + (h - kRowIcon) / 2, kRowIcon, kRowIcon), styles_.primary});
    v_.hits_.push_back({QRectF(left_, top, width_, h), std::move(action)});
    y_ += h;
  }

  // Each case casts according to the id just read, so the case label and the cast must name the
  // same type. Cases add their own space above before placing anything.
  void dispatch(const PageBlock& block) {
    const SpanStyle& body = styles_.body;
    switch (block.getId()) {
      case PageBlockTitle::ID: {
        SpanStyle s = body.withSize(26).withWeight(700);
        s.lineHeight = 1.2;
        textBlock(static_cast<const PageBlockTitle&>(block).title.get(), s, 4);
        return;
      }
      case PageBlockSubtitle::ID:
        textBlock(static_cast<const PageBlockSubtitle&>(block).subtitle.get(),
                  body.withSize(19).withColour(styles_.hint), 10);
        return;
      case PageBlockHeader::ID:
        textBlock(static_cast<const PageBlockHeader&>(block).header.get(), body.withSize(22).withWeight(700), 18);
        return;
      case PageBlockSubheader::ID:
        textBlock(static_cast<const PageBlockSubheader&>(block).subheader.get(), body.withSize(18).withWeight(600), 14);
        return;
      case PageBlockSectionHeading::ID:
        textBlock(static_cast<const PageBlockSectionHeading&>(block).text.get(), body.withSize(18).withWeight(600), 14);
        return;
      case PageBlockKicker::ID: {
        SpanStyle s = body.withSize(13).withColour(styles_.primary);
        s.letterSpacing = 1.0;
        textBlock(static_cast<const PageBlockKicker&>(block).kicker.get(), s, 10);
        return;
      }
      case PageBlockParagraph::ID:
        textBlock(static_cast<const PageBlockParagraph&>(block).text.get(), body, 10);
        return;
      case PageBlockFooter::ID:
        textBlock(static_cast<const PageBlockFooter&>(block).footer.get(), body.withSize(13).withColour(styles_.hint),
                  16);
        return;
      case PageBlockAuthorDate::ID: {
        const auto& b = static_cast<const PageBlockAuthorDate&>(block);
        const SpanStyle s = body.withSize(13).withColour(styles_.hint);
        RichSpan text = span(b.author.get(), s);
        // The date is left out when the block has none or when the environment has no clock to
        // format it against.
        if (b.publishDate > 0 && env_.clock != nullptr) {
          text.append(QStringLiteral(" • ") + formatChatTime(b.publishDate, env_.language, *env_.clock), s);
        }
        y_ += 10;
        paragraph(std::move(text), left_, width_, leading());
        return;
      }
      case PageBlockPreformatted::ID:
        preformatted(static_cast<const PageBlockPreformatted&>(block));
        return;
      case PageBlockDivider::ID: {
        y_ += 14;
        // A theme thickness below 1 is raised to 1, so the line keeps a visible height; the block
        // then takes 29 in all.
        const double thickness = std::max(1.0, theme_.divider.thickness);
        v_.boxes_.push_back({QRectF(left_, y_, width_, thickness), theme_.divider.color, 0});
        y_ += thickness + 14;
        return;
      }
      case PageBlockList::ID:
        list(static_cast<const PageBlockList&>(block));
        return;
      case PageBlockBlockQuote::ID: {
        const auto& b = static_cast<const PageBlockBlockQuote&>(block);
        y_ += 10;
        const double top = y_;
        const double inner = std::max(1.0, width_ - kBoxInset);
        children(b.blocks, left_ + kBoxInset, inner);
        if (b.credit != nullptr) {
          y_ += 4;
          paragraph(span(b.credit.get(), body.withSize(13).withColour(styles_.hint)), left_ + kBoxInset, inner,
                    leading());
        }
        // The border stays on the left, whatever the page's direction.
        v_.boxes_.push_back({QRectF(left_, top, kQuoteBorder, y_ - top), styles_.primary, 0});
        return;
      }
      case PageBlockPullQuote::ID: {
        const auto& b = static_cast<const PageBlockPullQuote&>(block);
        pullQuote(b.text.get(), b.credit.get());
        return;
      }
      case PageBlockExpandableBlockQuote::ID: {
        const auto& b = static_cast<const PageBlockExpandableBlockQuote&>(block);
        pullQuote(b.text.get(), b.credit.get());
        return;
      }
      case PageBlockPhoto::ID: {
        const auto& b = static_cast<const PageBlockPhoto&>(block);
        if (b.photo == nullptr) return;
        y_ += 10;
        media(b.photo.get(), nullptr, nullptr, nullptr, b.caption.get());
        return;
      }
      case PageBlockVideo::ID: {
        const auto& b = static_cast<const PageBlockVideo&>(block);
        if (b.video == nullptr) return;
        y_ += 10;
        const auto& thumb = b.video->thumbnail;
        // The thumbnail file stands in as the picture, while the video file becomes the tap's
        // target and brings the play glyph.
        media(nullptr, thumb != nullptr ? thumb->file : nullptr, b.video->minithumbnail, b.video->video,
              b.caption.get());
        return;
      }
      case PageBlockAnimation::ID: {
        const auto& b = static_cast<const PageBlockAnimation&>(block);
        if (b.animation == nullptr) return;
        y_ += 10;
        const auto& thumb = b.animation->thumbnail;
        media(nullptr, thumb != nullptr ? thumb->file : nullptr, b.animation->minithumbnail, b.animation->animation,
              b.caption.get());
        return;
      }
      case PageBlockAudio::ID:
        // Only the caption is shown for audio and voice notes; a block without one takes no room.
        caption(static_cast<const PageBlockAudio&>(block).caption.get(), left_, width_, leading());
        return;
      case PageBlockVoiceNote::ID:
        caption(static_cast<const PageBlockVoiceNote&>(block).caption.get(), left_, width_, leading());
        return;
      case PageBlockCover::ID: {
        const auto& cover = static_cast<const PageBlockCover&>(block).cover;
        // The cover wraps a single block, passed as a list of one so that it goes through the same
        // view reuse; a null cover is skipped there.
        children({cover}, left_, width_);
        return;
      }
      case PageBlockCollage::ID: {
        const auto& b = static_cast<const PageBlockCollage&>(block);
        y_ += 10;
        children(b.blocks, left_, width_);
        caption(b.caption.get(), left_, width_, Qt::AlignHCenter);
        return;
      }
      case PageBlockSlideshow::ID: {
        const auto& b = static_cast<const PageBlockSlideshow&>(block);
        y_ += 10;
        children(b.blocks, left_, width_);
        caption(b.caption.get(), left_, width_, Qt::AlignHCenter);
        return;
      }
      case PageBlockEmbedded::ID:
        embedded(static_cast<const PageBlockEmbedded&>(block));
        return;
      case PageBlockEmbeddedPost::ID:
        embeddedPost(static_cast<const PageBlockEmbeddedPost&>(block));
        return;
      case PageBlockDetails::ID:
        details(static_cast<const PageBlockDetails&>(block));
        return;
      case PageBlockRelatedArticles::ID:
        related(static_cast<const PageBlockRelatedArticles&>(block));
        return;
      case PageBlockTable::ID:
        table(static_cast<const PageBlockTable&>(block));
        return;
      case PageBlockChatLink::ID: {
        const auto& b = static_cast<const PageBlockChatLink&>(block);
        y_ += 10;
        QUrl link;
        link.setScheme(QStringLiteral("https"));
        link.setHost(env_.publicLinkHost);
        // Decoded mode takes the name literally, so a percent sign in it is not read as an escape;
        // the full encoding below then escapes whatever a path cannot hold.
        link.setPath(QStringLiteral("/") + pageText(b.username), QUrl::DecodedMode);
        RichSpan title;
        title.append(pageText(b.title), body.withWeight(600));
        RichSpan subtitle;
        subtitle.append(QStringLiteral("@") + pageText(b.username), body.withSize(14).withColour(styles_.hint));
        iconRow(PageBlockView::kForumGlyph, std::move(title), std::move(subtitle),
                linkAction(link.toString(QUrl::FullyEncoded)));
        return;
      }
      case PageBlockMap::ID: {
        const auto& b = static_cast<const PageBlockMap&>(block);
        y_ += 10;
        const double lat = b.location != nullptr ? b.location->latitude : 0;
        const double lon = b.location != nullptr ? b.location->longitude : 0;
        RichSpan title;
        title.append(mapTitle(lat, lon), body.withColour(styles_.primary));
        iconRow(PageBlockView::kMapGlyph, std::move(title), {}, linkAction(mapAddress(lat, lon)));
        caption(b.caption.get(), left_, width_, Qt::AlignHCenter);
        return;
      }
      default:
        // Anchors, and the kinds the page cannot show (buttons, documents, formulas, thinking,
        // unsupported blocks), take no room.
        return;
    }
  }

  PageAction toggleAction() {
    PageAction a;
    a.kind = PageAction::Kind::Toggle;
    // A plain pointer to this view, good only while the view lives. holds() lets an owner find
    // which top-level block contains it.
    a.details = &v_;
    return a;
  }

  static PageAction articleAction(QString url, QString title) {
    PageAction a;
    a.kind = PageAction::Kind::OpenInstantView;
    a.address = std::move(url);
    a.title = std::move(title);
    return a;
  }

  void pullQuote(const RichText* text, const RichText* credit) {
    y_ += 10;
    paragraph(span(text, styles_.body.withSize(19).withItalic()), left_, width_, Qt::AlignHCenter);
    if (credit != nullptr) {
      y_ += 4;
      paragraph(span(credit, styles_.body.withSize(13).withColour(styles_.hint)), left_, width_, Qt::AlignHCenter);
    }
  }

  // Code keeps its lines unwrapped. The box always fills the block's width, and lines longer than
  // its inside make the text scroll while the background stays still.
  void preformatted(const PageBlockPreformatted& block) {
    y_ += 10;
    SpanStyle s = styles_.body.withSize(13.5);
    s.monospace = true;
    RichSpan text = span(block.text.get(), s);
    const double top = y_;
    const double inner = std::max(1.0, width_ - 2 * kBoxInset);
    RichParagraph::Options options;
    options.rightToLeft = env_.rightToLeft;
    options.alignment = leading();
    options.wrap = false;
    RichParagraph p(std::move(text), theme_, options);
    p.layout(inner);
    // Rounded up so that a fraction of a pixel does not leave the text slightly wider than its own
    // layout.
    const double natural = std::ceil(p.naturalWidth());
    const QColor fill =
        theme_.scheme.surfaceContainerHighest.isValid() ? theme_.scheme.surfaceContainerHighest : theme_.scheme.surface;
    const double h = p.height() + 2 * kBoxInset;
    v_.boxes_.push_back({QRectF(left_, top, width_, h), fill, kBoxRadius});
    int index = -1;
    if (natural > inner) {
      // Wider than the box: laid out at its own width and scrolled sideways inside the box.
      index = scroller(QRectF(left_ + kBoxInset, top, inner, h), natural);
      // The second layout changes the width the lines are aligned in; the height measured above
      // still holds because nothing wraps.
      p.layout(natural);
    }
    v_.texts_.push_back({std::move(p), QPointF(left_ + kBoxInset, top + kBoxInset), index});
    y_ = top + h;
  }

  // The label column stands on the side where reading starts, so right to left it moves to the
  // right edge and the blocks begin at the left.
  void list(const PageBlockList& block) {
    y_ += 10;
    const double contentWidth = std::max(1.0, width_ - kListLeading);
    const double contentLeft = env_.rightToLeft ? left_ : left_ + kListLeading;
    const double leadLeft = env_.rightToLeft ? left_ + width_ - kListLeading : left_;
    for (const auto& item : block.items) {
      if (item == nullptr) continue;
      const double top = y_;
      double lead = 0;
      if (item->hasCheckbox) {
        // Level with the first line of a paragraph beside it.
        const double line = QFontMetricsF(spanFont(theme_, styles_.body)).height();
        // The height of one line as a paragraph would take it, but never below the font's own. At
        // size 16 and text scale 1 that is 23.2, so the box of 18 sits 2.6 below the line's top.
        const double step = std::max(line, styles_.body.sizeOr16() * theme_.textScale * kBodyLineHeight);
        const QRectF box(leadLeft, top + 10 + (step - kCheckBox) / 2, kCheckBox, kCheckBox);
        v_.icons_.push_back({item->isChecked ? PageBlockView::kCheckBoxGlyph : PageBlockView::kCheckBoxBlankGlyph, box,
                             item->isChecked ? styles_.primary : styles_.hint});
        lead = 10 + step;
      } else {
        RichSpan label;
        label.append(item->label.empty() ? QStringLiteral("•") : pageText(item->label), styles_.body);
        // The 10 matches the space a paragraph adds above itself, which puts the label on the
        // paragraph's first line. Unwrapped, a long label stays on one line.
        lead = 10 + place(std::move(label), leadLeft, top + 10, kListLeading, leading(), -1, false);
      }
      children(item->blocks, contentLeft, contentWidth);
      // An item whose blocks are lower than its label, or that has none, still takes the label's
      // height, so the next item does not run into it.
      y_ = std::max(y_, top + lead);
    }
  }

  void embedded(const PageBlockEmbedded& block) {
    y_ += 10;
    // Any poster brings its own tap area, which opens the photo; the label below opens the
    // address.
    if (block.posterPhoto != nullptr) media(block.posterPhoto.get(), nullptr, nullptr, nullptr, nullptr);
    if (!block.url.empty()) {
      const QString url = pageText(block.url);
      RichSpan label;
      label.append(embeddedHostLabel(url), styles_.body.withSize(14).withWeight(600).withColour(styles_.primary));
      RichParagraph::Options options;
      options.wrap = false;
      RichParagraph p(std::move(label), theme_, options);
      p.layout(width_);
      const double labelWidth = std::min(p.naturalWidth(), width_ - kButtonIcon - 6);
      // Icon, gap and label are centred as one group. For a label 120 wide in a width of 360 the
      // group is 144 wide and starts at 108; the tap area reaches 8 further on both sides, from
      // 100 to 260.
      const double total = kButtonIcon + 6 + labelWidth;
      const double x = left_ + (width_ - total) / 2;
      const double top = y_ + 4;
      v_.icons_.push_back({PageBlockView::kOpenInNewGlyph,
                           QRectF(x, top + (kButtonHeight - kButtonIcon) / 2, kButtonIcon, kButtonIcon),
                           styles_.primary});
      const double textTop = top + (kButtonHeight - p.height()) / 2;
      v_.texts_.push_back({std::move(p), QPointF(x + kButtonIcon + 6, textTop), -1});
      v_.hits_.push_back({QRectF(x - 8, top, total + 16, kButtonHeight), linkAction(url)});
      y_ = top + kButtonHeight;
    }
    caption(block.caption.get(), left_, width_, Qt::AlignHCenter);
  }

  void embeddedPost(const PageBlockEmbeddedPost& block) {
    y_ += 10;
    const double top = y_;
    const double left = left_ + kBoxInset;
    const double inner = std::max(1.0, width_ - kBoxInset);
    RichSpan header;
    const SpanStyle s = styles_.body.withWeight(600);
    header.append(pageText(block.author), s);
    if (block.date > 0 && env_.clock != nullptr) {
      header.append(QStringLiteral(" • ") + formatChatTime(block.date, env_.language, *env_.clock), s);
    }
    const double h = place(std::move(header), left, y_, inner, leading());
    // Only the header line answers with the post's address; the blocks below keep their own taps.
    if (!block.url.empty()) {
      v_.hits_.push_back({QRectF(left, y_, inner, h), linkAction(pageText(block.url))});
    }
    y_ += h;
    children(block.blocks, left, inner);
    caption(block.caption.get(), left, inner, leading());
    // The border runs beside the header, the blocks and the caption, so it is added once the
    // cursor has passed them all.
    v_.boxes_.push_back({QRectF(left_, top, kPostBorder, y_ - top), styles_.hint, 0});
  }

  // The header row is always laid out, the content only while expanded. The arrow stands at the
  // side where reading ends.
  void details(const PageBlockDetails& block) {
    const double top = y_;
    const double textWidth = std::max(1.0, width_ - kRowIcon - 8);
    const double textLeft = env_.rightToLeft ? left_ + kRowIcon + 8 : left_;
    RichParagraph::Options options;
    options.alignment = leading();
    options.rightToLeft = env_.rightToLeft;
    RichParagraph p(span(block.header.get(), styles_.body.withWeight(600)), theme_, options);
    p.layout(textWidth);
    const double h = std::max(kDetailsRow, p.height());
    const double textTop = top + (h - p.height()) / 2;
    v_.texts_.push_back({std::move(p), QPointF(textLeft, textTop), -1});
    const double iconLeft = env_.rightToLeft ? left_ : left_ + width_ - kRowIcon;
    v_.icons_.push_back({v_.expanded_ ? PageBlockView::kCollapseGlyph : PageBlockView::kExpandGlyph,
                         QRectF(iconLeft, top + (h - kRowIcon) / 2, kRowIcon, kRowIcon), styles_.hint});
    // The whole row toggles, yet a link inside the header text still opens, because actionAt()
    // looks at links before tap areas.
    v_.hits_.push_back({QRectF(left_, top, width_, h), toggleAction()});
    y_ = top + h;
    // When collapsed, the nested views are not visited and stay marked as not shown, but they are
    // not destroyed, so what was open inside them is still open later.
    if (v_.expanded_) children(block.blocks, left_, width_);
  }

  void related(const PageBlockRelatedArticles& block) {
    y_ += 10;
    paragraph(span(block.header.get(), styles_.body.withWeight(700)), left_, width_, leading());
    for (const auto& article : block.articles) {
      if (article == nullptr) continue;
      y_ += kArticleRowGap;
      const double top = y_;
      std::shared_ptr<const PhotoSize> picture;
      if (article->photo != nullptr && !article->photo->sizes.empty()) picture = bestPhotoSize(*article->photo, 160);
      const bool pictured = picture != nullptr && picture->photo != nullptr;
      // At a width of 360 a pictured article leaves 292 for its text, after 56 for the picture and
      // 12 for the gap; without a picture the text takes the whole width.
      const double textWidth = std::max(1.0, width_ - (pictured ? kArticlePicture + kArticleGap : 0));
      const double textLeft = pictured && !env_.rightToLeft ? left_ + kArticlePicture + kArticleGap : left_;
      RichSpan title;
      // An article without a title shows its address instead, while the action below still carries
      // the empty title.
      title.append(article->title.empty() ? pageText(article->url) : pageText(article->title),
                   styles_.body.withWeight(600));
      double h = place(std::move(title), textLeft, top, textWidth, leading(), -1, true, 2);
      if (!article->description.empty()) {
        RichSpan description;
        description.append(pageText(article->description), styles_.body.withSize(14).withColour(styles_.hint));
        h += place(std::move(description), textLeft, top + h, textWidth, leading(), -1, true, 2);
      }
      if (pictured) {
        const double pictureLeft = env_.rightToLeft ? left_ + width_ - kArticlePicture : left_;
        v_.media_.push_back({QRectF(pictureLeft, top, kArticlePicture, kArticlePicture), kArticleRadius, picture->photo,
                             article->photo->minithumbnail, false});
        want(picture->photo);
        // With a picture the row is at least as high as the picture, so the next row starts below
        // it even beside a single line of text.
        h = std::max(h, kArticlePicture);
      }
      // The whole row opens the article, the empty part beside short text included.
      v_.hits_.push_back(
          {QRectF(left_, top, width_, h), articleAction(pageText(article->url), pageText(article->title))});
      y_ = top + h;
    }
  }

  // Measures every cell, turns the largest measures into column widths and row heights, then
  // places the texts and the lines. A table wider than the block keeps its natural width and
  // scrolls sideways instead of wrapping its cells.
  void table(const PageBlockTable& block) {
    y_ += 10;
    if (block.caption != nullptr)
      paragraph(span(block.caption.get(), styles_.body.withWeight(600)), left_, width_, leading());
    const auto rows = PageBlockView::squareRows(block.cells);
    // A table without cells ends here; its caption has already been placed and counts towards the
    // height.
    if (rows.empty() || rows.front().empty()) return;
    const std::size_t columns = rows.front().size();
    // Every cell laid out unwrapped first, to find each column's width.
    struct Cell {
      std::optional<RichParagraph> text;
      double natural = 0;
    };
    std::vector<std::vector<Cell>> grid(rows.size());
    std::vector<double> widths(columns, 0);
    std::vector<double> heights(rows.size(), 0);
    const SpanStyle cellStyle = styles_.body.withSize(kCellSize);
    const double emptyLine = QFontMetricsF(spanFont(theme_, cellStyle)).height();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      grid[r].resize(columns);
      // Starting from one line of text keeps a row open when all of its cells are empty.
      heights[r] = emptyLine;
      for (std::size_t c = 0; c < columns; ++c) {
        const auto& cell = rows[r][c];
        if (cell == nullptr || cell->text == nullptr) continue;
        RichParagraph::Options options;
        options.wrap = false;
        options.rightToLeft = env_.rightToLeft;
        options.alignment = leading();
        RichParagraph p(span(cell->text.get(), cell->isHeader ? cellStyle.withWeight(700) : cellStyle), theme_,
                        options);
        // The width given here does not matter, because unwrapped text reports its natural width
        // anyway; the real width is set once the columns are known.
        p.layout(1);
        grid[r][c].natural = std::ceil(p.naturalWidth());
        widths[c] = std::max(widths[c], grid[r][c].natural);
        heights[r] = std::max(heights[r], p.height());
        grid[r][c].text = std::move(p);
      }
    }
    const double line = 1;
    double gridWidth = line;
    for (double& w : widths) {
      // Padding on both sides plus one line after each column, with one more line in front.
      // Columns of natural width 40 and 60 become 52 and 72, and the grid is 1 + 53 + 73 = 127
      // wide.
      w += 2 * kCellInset;
      gridWidth += w + line;
    }
    double gridHeight = line;
    for (double& h : heights) {
      h += 2 * kCellInset;
      gridHeight += h + line;
    }
    const double top = y_;
    int index = -1;
    // Registered only when the table does not fit; otherwise the index stays -1 and the cells
    // stand directly on the block.
    if (gridWidth > width_) index = scroller(QRectF(left_, top, width_, gridHeight), gridWidth);
    // Right to left, the first column stands at the right end.
    const double origin = env_.rightToLeft && gridWidth <= width_ ? left_ + width_ - gridWidth : left_;
    const QColor divider = theme_.divider.color;
    std::vector<double> columnLeft(columns);
    double x = line;
    for (std::size_t c = 0; c < columns; ++c) {
      columnLeft[c] = x;
      x += widths[c] + line;
    }
    if (env_.rightToLeft) {
      // Mirrors the column positions within the grid. In a grid 127 wide with columns of 52 and
      // 72, the positions 1 and 54 become 74 and 1, so the first column is on the right.
      for (std::size_t c = 0; c < columns; ++c) columnLeft[c] = gridWidth - columnLeft[c] - widths[c];
    }
    double rowTop = top + line;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < columns; ++c) {
        Cell& cell = grid[r][c];
        if (!cell.text) continue;
        // Each text is laid out again at its column's inner width, so that its alignment works
        // against the column and not against the 1 used for measuring.
        cell.text->layout(widths[c] - 2 * kCellInset);
        v_.texts_.push_back(
            {std::move(*cell.text), QPointF(origin + columnLeft[c] + kCellInset, rowTop + kCellInset), index});
      }
      rowTop += heights[r] + line;
    }
    // The lines around the table and between every row and column.
    double lineY = top;
    // The scroller's index makes the line move and be clipped together with the cells.
    v_.boxes_.push_back({QRectF(origin, lineY, gridWidth, line), divider, 0, index});
    for (std::size_t r = 0; r < rows.size(); ++r) {
      lineY += line + heights[r];
      v_.boxes_.push_back({QRectF(origin, lineY, gridWidth, line), divider, 0, index});
    }
    double lineX = origin;
    v_.boxes_.push_back({QRectF(lineX, top, line, gridHeight), divider, 0, index});
    for (std::size_t c = 0; c < columns; ++c) {
      lineX += line + widths[c];
      v_.boxes_.push_back({QRectF(lineX, top, line, gridHeight), divider, 0, index});
    }
    y_ = top + gridHeight;
  }

 public:
  // layout() must set this before build(), because it is handed on to the nested views, which
  // compare it with their own to decide whether their layout still holds.
  int revision_ = 0;

 private:
  PageBlockView& v_;
  const PageEnv& env_;
  // Declared before the styles and the span colours, since members are initialised in this order
  // and both are made from it.
  const Theme& theme_;
  Styles styles_;
  SpanColours colours_;
  double left_ = 0;
  double width_;
  double y_ = 0;
  // Index of the next nested view to use; it starts at 0 for each builder, which is what lets
  // childView() find the same views again.
  std::size_t next_ = 0;
  PagePictures* pictures_;
};

// The block's own flag decides only how details start out; after that toggle() owns the state, and
// no layout resets it.
PageBlockView::PageBlockView(std::shared_ptr<const td_api::PageBlock> block) : block_(std::move(block)) {
  if (const auto* details = as<PageBlockDetails>(block_.get())) expanded_ = details->isOpen;
}

PageBlockView::~PageBlockView() = default;

void PageBlockView::layout(const PageEnv& env, double width, int revision, PagePictures* pictures) {
  width = std::max(1.0, width);
  // Nothing else is compared, so a new theme, language or direction has no effect until the caller
  // passes a new revision. The value -1 marks a stale layout and must not be used as a real
  // revision.
  if (width == width_ && revision == revision_) return;
  width_ = width;
  revision_ = revision;
  texts_.clear();
  boxes_.clear();
  icons_.clear();
  media_.clear();
  hits_.clear();
  scrollers_.clear();
  // Nested views are hidden rather than removed; the builder shows again those it places. The
  // scroll offsets are likewise left alone here.
  for (ChildPart& child : children_) child.shown = false;
  height_ = 0;
  if (env.theme == nullptr) return;
  Builder builder(*this, env, width, pictures);
  builder.revision_ = revision;
  builder.build();
}

// Marks only this view as stale. A view above it with the same width and revision would return
// early from layout() and never reach this one, so the views that contain it must be made stale as
// well.
void PageBlockView::toggle() {
  expanded_ = !expanded_;
  revision_ = -1;  // laid out again at the next layout
}

// Looks through hidden nested views too, so a view inside collapsed details is also found.
bool PageBlockView::holds(const PageBlockView* view) const {
  if (view == this) return true;
  return std::any_of(children_.begin(), children_.end(),
                     [view](const ChildPart& child) { return child.view->holds(view); });
}

// Goes through the hidden views as well, so that content collapsed now is laid out afresh when it
// is opened.
void PageBlockView::invalidate() {
  revision_ = -1;
  for (ChildPart& child : children_) child.view->invalidate();
}

// An index outside the offsets, the -1 of unscrolled parts included, gives 0.
double PageBlockView::scrollOffset(int scroller) const {
  return scroller >= 0 && static_cast<std::size_t>(scroller) < offsets_.size() ? offsets_[scroller] : 0;
}

namespace {

// Runs `paint` with the painter moved by the scroller's offset and clipped to its viewport.
template <typename Paint>
void inScroller(QPainter& p, const PageBlockView& view, int scroller, QPointF origin, Paint paint) {
  if (scroller < 0) {
    paint(origin);
    return;
  }
  const auto& s = view.scrollers()[static_cast<std::size_t>(scroller)];
  p.save();
  // Intersecting keeps any clip the caller has set, so scrolled content cannot be drawn outside
  // the area being painted.
  p.setClipRect(s.viewport.translated(origin), Qt::IntersectClip);
  // A positive offset moves the content left: scrolled by 120, a cell placed at 150 is drawn 30
  // from the origin. The clip above is not moved.
  paint(origin - QPointF(view.scrollOffset(scroller), 0));
  p.restore();
}

void fillRounded(QPainter& p, const QRectF& rect, const QColor& fill, double radius) {
  if (radius <= 0) {
    p.fillRect(rect, fill);
    return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(rect, radius, radius);
  p.restore();
}

// The font size is taken from the height of the box, so the rectangle alone sets how large the
// glyph is.
void paintGlyph(QPainter& p, Icon glyph, const QRectF& box, const QColor& colour) {
  p.save();
  p.setFont(iconFont(box.height()));
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, iconText(glyph));
  p.restore();
}

}  // namespace

// Draws in a fixed order of kinds: boxes, pictures, texts, icons, then nested views, so fills
// always lie under text. The origin is in the painter's coordinates, while the visible area is in
// this view's own, which is why parts are tested before they are translated.
void PageBlockView::paint(QPainter& p, QPointF origin, const QRectF& visible, const PageEnv& env,
                          PagePictures* pictures) const {
  if (env.theme == nullptr) return;
  const Theme& theme = *env.theme;
  const auto seen = [&](const QRectF& r, int scroller) {
    // A scrolled part may lie far outside the block in its stored position, so the viewport is
    // tested in its place.
    if (scroller >= 0) return scrollers_[static_cast<std::size_t>(scroller)].viewport.intersects(visible);
    return r.intersects(visible) || (r.height() == 0 && visible.contains(r.topLeft()));
  };
  for (const BoxPart& box : boxes_) {
    // QRectF finds no intersection for a rectangle without width or height; the tiny growth, used
    // for this test only, keeps very flat boxes in it.
    if (!seen(box.rect.adjusted(0, 0, 0.01, 0.01), box.scroller)) continue;
    inScroller(p, *this, box.scroller, origin,
               [&](QPointF at) { fillRounded(p, box.rect.translated(at), box.fill, box.radius); });
  }
  const QColor emptyFill =
      theme.scheme.surfaceContainerHighest.isValid() ? theme.scheme.surfaceContainerHighest : theme.scheme.surface;
  for (const MediaPart& m : media_) {
    if (!m.rect.intersects(visible)) continue;
    const QRectF box = m.rect.translated(origin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, m.radius, m.radius);
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(box, emptyFill);
    QImage picture;
    if (m.image != nullptr && pictures != nullptr) {
      // Asked for in device pixels: a box of 360 by 270 on a screen with ratio 2 wants 720 by 540.
      picture = pictures->picture(*m.image, (box.size() * p.device()->devicePixelRatioF()).toSize());
    }
    // Until the real picture is there the minithumbnail is drawn, and with neither the plain fill
    // shows, so the box never changes its size while loading.
    if (picture.isNull() && m.minithumbnail != nullptr && pictures != nullptr) {
      picture = pictures->minithumbnail(*m.minithumbnail);
    }
    if (!picture.isNull()) drawFitted(p, picture, box, ImageFit::Cover);
    p.restore();
    if (m.play) {
      const QRectF icon(box.center().x() - kPlayIcon / 2, box.center().y() - kPlayIcon / 2, kPlayIcon, kPlayIcon);
      paintGlyph(p, kPlayGlyph, icon,
                 withOpacity(theme.mediaViewer.ink.isValid() ? theme.mediaViewer.ink : theme.onAccent, kPlayOpacity));
    }
  }
  for (const TextPart& text : texts_) {
    const QRectF r(text.at,
                   QSizeF(std::max(text.paragraph.width(), text.paragraph.naturalWidth()), text.paragraph.height()));
    if (!seen(r, text.scroller)) continue;
    inScroller(p, *this, text.scroller, origin, [&](QPointF at) { text.paragraph.paint(p, text.at + at); });
  }
  for (const IconPart& icon : icons_) {
    if (!icon.rect.intersects(visible)) continue;
    paintGlyph(p, icon.glyph, icon.rect.translated(origin), icon.colour);
  }
  for (const ChildPart& child : children_) {
    if (!child.shown) continue;
    const QRectF r(child.at, QSizeF(width_, child.view->height()));
    if (!r.intersects(visible)) continue;
    // The origin moves forward by the child's position and the visible area back by it, which
    // gives the child both in the terms it expects.
    child.view->paint(p, origin + child.at, visible.translated(-child.at), env, pictures);
  }
}

// Searches from the most specific to the most general: nested views, then links in the texts, then
// the tap areas. An empty action means that nothing here answers.
PageAction PageBlockView::actionAt(QPointF point) const {
  for (const ChildPart& child : children_) {
    if (!child.shown) continue;
    const QRectF r(child.at, QSizeF(width_, child.view->height()));
    if (!r.contains(point)) continue;
    PageAction inner = child.view->actionAt(point - child.at);
    // A nested view that has nothing at the point does not end the search; this block's own parts
    // are still tried.
    if (inner.kind != PageAction::Kind::None) return inner;
  }
  for (const TextPart& text : texts_) {
    QPointF at = point - text.at;
    if (text.scroller >= 0) {
      if (!scrollers_[static_cast<std::size_t>(text.scroller)].viewport.contains(point)) continue;
      // Turns the place on screen into a place in the content: 30 into a text scrolled by 120 is
      // 150 within the paragraph. The viewport check before it keeps content scrolled out of view
      // from being tapped.
      at.rx() += scrollOffset(text.scroller);
    }
    if (const SpanLink* link = text.paragraph.linkAt(at)) {
      PageAction action;
      action.kind = PageAction::Kind::OpenLink;
      action.address = link->address;
      action.shownText = link->shownText;
      return action;
    }
  }
  // Taken from the end, so where two areas overlap the one added later wins.
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    if (it->rect.contains(point)) return it->action;
  }
  return {};
}

bool PageBlockView::scrollsSidewaysAt(QPointF point) const {
  for (const Scroller& s : scrollers_) {
    if (s.viewport.contains(point)) return true;
  }
  for (const ChildPart& child : children_) {
    if (child.shown && child.view->scrollsSidewaysAt(point - child.at)) return true;
  }
  return false;
}

// Moves the first scroller under the point and returns whether it really moved. With content 600
// wide in a viewport of 360 the limit is 240: from 200, a step of 80 ends at 240 and returns true,
// and the next one returns false.
bool PageBlockView::scrollSideways(QPointF point, double dx) {
  for (std::size_t i = 0; i < scrollers_.size(); ++i) {
    const Scroller& s = scrollers_[i];
    if (!s.viewport.contains(point)) continue;
    const double before = offsets_[i];
    offsets_[i] = std::clamp(before + dx, 0.0, std::max(0.0, s.contentWidth - s.viewport.width()));
    return offsets_[i] != before;
  }
  for (ChildPart& child : children_) {
    if (child.shown && child.view->scrollSideways(point - child.at, dx)) return true;
  }
  return false;
}

QStringList PageBlockView::shownTexts() const {
  // Text parts and nested blocks, top to bottom.
  std::vector<std::pair<double, QStringList>> items;
  // A nested view counts as one item at its top edge, with its own texts already in order.
  for (const TextPart& text : texts_) items.push_back({text.at.y(), {text.paragraph.shownText()}});
  for (const ChildPart& child : children_) {
    if (child.shown) items.push_back({child.at.y(), child.view->shownTexts()});
  }
  // The stable sort keeps parts of equal height in the order they were placed, so the cells of a
  // table row stay in column order.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList out;
  for (auto& [y, texts] : items) out += texts;
  return out;
}

// Fills short rows with null cells up to the longest row, so that table() can index every row by
// column: rows of 3 and 1 cells both come back with 3, the second ending in two nulls. The input
// is left unchanged.
std::vector<std::vector<std::shared_ptr<const td_api::PageBlockTableCell>>> PageBlockView::squareRows(
    const Cells& rows) {
  std::size_t longest = 0;
  for (const auto& row : rows) longest = std::max(longest, row.size());
  std::vector<std::vector<std::shared_ptr<const td_api::PageBlockTableCell>>> square;
  square.reserve(rows.size());
  for (const auto& row : rows) {
    auto copy = row;
    copy.resize(longest);
    square.push_back(std::move(copy));
  }
  return square;
}

}  // namespace norvel
