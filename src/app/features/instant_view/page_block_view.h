#pragma once

#include "app/features/instant_view/rich_text_span.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The drawing of page blocks, for instant view pages and rich messages. Plain values, no
// widgets: a column widget holds one PageBlockView per top-level block, lays each out once per
// width and look, paints those in sight and hands taps to the actions they name. UI thread.
namespace norvel {

class Clock;
class PageBlockView;

// Where a page is drawn: its look, the interface language (dates), the reading direction and
// the hosts its links lead to.
struct PageEnv {
  const Theme* theme = nullptr;
  QString language = QStringLiteral("en");
  const Clock* clock = nullptr;  // none: dates are left out
  bool rightToLeft = false;
  QString publicLinkHost = QStringLiteral("t.me");
};

// The address of the map site for a point: the root path with `mlat` and `mlon`, each the
// shortest decimal text that reads back as the same number.
QString mapAddress(double latitude, double longitude);
// The title line of a map: both numbers with exactly five decimals.
QString mapTitle(double latitude, double longitude);
// The shortest decimal text that reads back as `value`.
QString shortestDecimal(double value);
// The label of an embedded page's button: the address's host; the whole text when it is no
// address; empty for an address without a host.
QString embeddedHostLabel(const QString& url);

// What a tap on a page leads to.
struct PageAction {
  enum class Kind { None, OpenLink, OpenInstantView, OpenPhoto, OpenVideo, Toggle };
  Kind kind = Kind::None;
  QString address;                                             // OpenLink, OpenInstantView
  std::optional<QString> shownText;                            // OpenLink of a text link: its visible text
  QString title;                                               // OpenInstantView
  std::shared_ptr<const td_api::File> file;                    // OpenPhoto, OpenVideo
  std::shared_ptr<const td_api::Minithumbnail> minithumbnail;  // OpenPhoto
  PageBlockView* details = nullptr;                            // Toggle
};

// The pictures a page shows, from whoever shows it: the column downloads the files as their
// blocks are laid out and decodes each at the size it is painted, only while it is in sight.
class PagePictures {
 public:
  virtual ~PagePictures() = default;
  // A file a laid-out block shows (its download starts).
  virtual void want(const td_api::File& file) = 0;
  // The picture of `file` for a box of `device` pixels; null until it is downloaded and decoded.
  virtual QImage picture(const td_api::File& file, QSize device) = 0;
  virtual QImage minithumbnail(const td_api::Minithumbnail& minithumbnail) = 0;
};

// One block laid out: the parts it paints, in its own coordinates (its space above included).
class PageBlockView {
 public:
  using Cells = std::vector<std::vector<std::shared_ptr<const td_api::PageBlockTableCell>>>;

  // A stretch of a wide table or code box that scrolls sideways inside its viewport.
  struct Scroller {
    QRectF viewport;
    double contentWidth = 0;
  };
  struct TextPart {
    RichParagraph paragraph;
    QPointF at;
    int scroller = -1;
  };
  struct BoxPart {
    QRectF rect;
    QColor fill;
    double radius = 0;
    int scroller = -1;
  };
  struct IconPart {
    Icon glyph;
    QRectF rect;
    QColor colour;
  };
  struct MediaPart {
    QRectF rect;
    double radius = 8;
    std::shared_ptr<const td_api::File> image;
    std::shared_ptr<const td_api::Minithumbnail> minithumbnail;
    bool play = false;
  };
  struct HitPart {
    QRectF rect;
    PageAction action;
    int scroller = -1;
  };
  struct ChildPart {
    std::unique_ptr<PageBlockView> view;
    QPointF at;
    bool shown = false;  // placed by the last layout (a closed section's blocks are not)
  };

  explicit PageBlockView(std::shared_ptr<const td_api::PageBlock> block);
  ~PageBlockView();
  PageBlockView(const PageBlockView&) = delete;
  PageBlockView& operator=(const PageBlockView&) = delete;

  const std::shared_ptr<const td_api::PageBlock>& block() const { return block_; }

  // Lays the block out for `width`; nothing happens while the width and `revision` (the
  // column's count of look changes) stay the same. `pictures` hears of the files it shows.
  void layout(const PageEnv& env, double width, int revision, PagePictures* pictures = nullptr);
  double height() const { return height_; }

  // Paints the parts that meet `visible` (block coordinates) at `origin`.
  void paint(QPainter& painter, QPointF origin, const QRectF& visible, const PageEnv& env,
             PagePictures* pictures) const;
  // What a tap at `point` (block coordinates) does; Kind::None over nothing tappable.
  PageAction actionAt(QPointF point) const;
  // Moves the wide table or code box under `point` sideways by `dx`; false when there is none
  // or it is already at that end.
  bool scrollSideways(QPointF point, double dx);
  // Whether a wide table or code box lies under `point`.
  bool scrollsSidewaysAt(QPointF point) const;

  // Details sections: open or closed; a toggle keeps the choice while the view lives (the next
  // layout shows it).
  bool expanded() const { return expanded_; }
  void toggle();
  // Whether `view` is this block or one nested in it; the next layout of this block and of
  // every block nested in it runs again.
  bool holds(const PageBlockView* view) const;
  void invalidate();

  // The parts, for tests and the column.
  const std::vector<TextPart>& texts() const { return texts_; }
  const std::vector<BoxPart>& boxes() const { return boxes_; }
  const std::vector<IconPart>& icons() const { return icons_; }
  const std::vector<MediaPart>& media() const { return media_; }
  const std::vector<HitPart>& hits() const { return hits_; }
  const std::vector<ChildPart>& children() const { return children_; }
  const std::vector<Scroller>& scrollers() const { return scrollers_; }
  double scrollOffset(int scroller) const;
  // Every text of the block and its nested blocks, top to bottom, as shown.
  QStringList shownTexts() const;

  // The rows of a table made square: each row as it came, with empty places appended up to
  // the length of the longest (none for no rows).
  static std::vector<std::vector<std::shared_ptr<const td_api::PageBlockTableCell>>> squareRows(const Cells& rows);

  // The glyphs of the icon font the blocks draw.
  static constexpr Icon kCheckBoxGlyph = Icon::CheckBox;
  static constexpr Icon kCheckBoxBlankGlyph = Icon::CheckBoxBlank;
  static constexpr Icon kPlayGlyph = Icon::Play;
  static constexpr Icon kForumGlyph = Icon::Forum;
  static constexpr Icon kMapGlyph = Icon::Map;
  static constexpr Icon kOpenInNewGlyph = Icon::OpenInNew;
  static constexpr Icon kExpandGlyph = Icon::ExpandMore;
  static constexpr Icon kCollapseGlyph = Icon::ExpandLess;

 private:
  class Builder;
  friend class Builder;

  std::shared_ptr<const td_api::PageBlock> block_;
  bool expanded_ = false;
  bool childrenMade_ = false;
  double width_ = -1;
  int revision_ = -1;
  double height_ = 0;
  std::vector<TextPart> texts_;
  std::vector<BoxPart> boxes_;
  std::vector<IconPart> icons_;
  std::vector<MediaPart> media_;
  std::vector<HitPart> hits_;
  std::vector<ChildPart> children_;
  std::vector<Scroller> scrollers_;
  std::vector<double> offsets_;  // of each scroller, kept across layouts
  std::vector<bool> startAtEnd_;
};

}  // namespace norvel
