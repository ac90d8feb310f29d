#pragma once

#include "app/state/holder_container.h"
#include "app/state/link_policy.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QPainter;
class QTextLayout;

namespace norvel {

class ViewWatch;

// How an entity of a formatted text looks and what a tap on it does. Kinds the view does not
// know (bot commands, media timestamps, dates and the like) are Plain.
enum class TextSpanKind {
  Plain,
  Url,
  TextUrl,
  PhoneNumber,
  EmailAddress,
  BankCardNumber,
  Mention,
  MentionName,
  Hashtag,
  Cashtag,
  Code,
  Spoiler,
  Bold,
  Italic,
  Underline,
  Strikethrough,
  CustomEmoji,
};

// One entity of a laid-out text. Offsets are UTF-16 code units, as TDLib and QString count them.
struct TextSpan {
  TextSpanKind kind = TextSpanKind::Plain;
  int index = 0;  // in the offset-sorted entity list (spoilers are revealed by it)
  int start = 0;  // in the text, clamped to it
  int end = 0;
  int layoutStart = 0;  // in the laid-out string, which holds a shield's room before risky links
  int layoutEnd = 0;
  QString text;         // the entity's characters
  QString url;          // a text link's address
  std::int64_t id = 0;  // the user of a MentionName, the custom emoji of a CustomEmoji
  bool risky = false;   // a link the link policy rates danger or blocked
  bool hidden = false;  // a spoiler not revealed yet
  bool tappable() const;
};

// The base style of a text. Without a size the text takes the ambient size and the sizes
// derived from the base (code, custom emoji) start from 15.
struct FormattedTextStyle {
  std::optional<double> size;  // logical pixels, before the text scale
  int weight = 400;
  bool italic = false;
  std::optional<QColor> colour;
  friend bool operator==(const FormattedTextStyle&, const FormattedTextStyle&) = default;
};

// A formatted text laid out for painting: a QTextLayout with one format range per entity
// (ranges overlap where TDLib nests entities), its height at a width and the rectangles of its
// tappable spans. Cheap to lay out again at another width; the caller keeps it (a bubble per
// message and width). Plain value, no widget; UI thread (fonts).
class FormattedTextLayout {
 public:
  static constexpr double kDerivedBaseSize = 15;  // the base of code and emoji sizes without a size
  static constexpr double kShieldSize = 16;
  static constexpr double kShieldGap = 2;
  static constexpr double kEmojiScale = 1.3;

  struct Inputs {
    QString text;
    std::vector<std::shared_ptr<const td_api::TextEntity>> entities;  // TDLib's order
    FormattedTextStyle style;
    double trailingGap = 0;
    // The window's look: its font family (empty: the toolkit's), text scale and colours.
    QString family;
    double textScale = 1.0;
    double ambientSize = 14;
    QColor textColour;
    QColor linkColour;
    QColor errorColour;
    LinkPolicy policy;
    std::set<int> revealedSpoilers;
    std::set<std::int64_t> picturedEmoji;  // custom emoji whose picture covers their glyphs
  };
  // The inputs of a TDLib text (its UTF-8 string as UTF-16).
  static Inputs inputsOf(const td_api::FormattedText* text);

  explicit FormattedTextLayout(Inputs inputs);
  ~FormattedTextLayout();
  FormattedTextLayout(FormattedTextLayout&&) noexcept;
  FormattedTextLayout& operator=(FormattedTextLayout&&) noexcept;

  // Breaks the lines at `width` (at least 1); a repeat at the same width does nothing.
  void layout(double width);
  double width() const { return width_; }
  double height() const { return height_; }
  // The widest line, the trailing gap included where it sits: what a bubble shrinks to.
  double naturalWidth() const { return naturalWidth_; }
  // Whether the trailing gap did not fit after the last line and took a line of its own.
  bool gapOnOwnLine() const { return gapOnOwnLine_; }
  int lineCount() const;

  const Inputs& inputs() const { return inputs_; }
  const std::vector<TextSpan>& spans() const { return spans_; }
  const QTextLayout& textLayout() const { return *layout_; }
  // The base font the text is laid out in (size and scale applied).
  QFont baseFont() const { return baseFont_; }

  // The span a tap at `point` (layout coordinates) is for: a hidden spoiler under it, else the
  // innermost tappable entity; null over plain text and beyond a line's end.
  const TextSpan* tappableAt(QPointF point) const;
  // The rectangles of a span, one per line it covers.
  std::vector<QRectF> spanRects(const TextSpan& span) const;
  // Where the shield of a risky link is painted; empty for other spans.
  QRectF shieldRect(const TextSpan& span) const;
  // Where a custom emoji's picture is painted: its size, centred on its glyphs and its line.
  QRectF emojiRect(const TextSpan& span) const;

  // Paints at `origin`: spoiler covers, the text, shields, and the pictures of custom emoji
  // found in `pictures` (by custom emoji id).
  void paint(QPainter& painter, QPointF origin, const std::map<std::int64_t, QImage>& pictures = {}) const;

 private:
  // A custom emoji's fallback drawn from its picture until the emoji's own picture covers it.
  struct StandIn {
    int span = 0;  // in spans_
    QFont font;    // the fallback's, as the text's formats make it
    QColor colour;
  };
  QFont standInFont(const TextSpan& emoji, double pixels) const;
  QColor standInColour(const TextSpan& emoji) const;

  Inputs inputs_;
  std::vector<TextSpan> spans_;
  std::vector<StandIn> standIns_;
  std::unique_ptr<QTextLayout> layout_;
  QFont baseFont_;
  double width_ = -1;
  double height_ = 0;
  double linesHeight_ = 0;
  double widestLine_ = 0;
  int paragraphs_ = 1;
  double naturalWidth_ = 0;
  bool gapOnOwnLine_ = false;
};

// Whether two entity lists say the same (same ranges, kinds and payloads, in the same order).
bool sameEntities(const std::vector<std::shared_ptr<const td_api::TextEntity>>& a,
                  const std::vector<std::shared_ptr<const td_api::TextEntity>>& b);

// The address handed to the system for a phone number or an e-mail address: scheme "tel" or
// "mailto" with the entity's text as the path, so that no character of the text can add a
// query, a fragment or another scheme.
QUrl handOffAddress(const QString& scheme, const QString& text);

// What a tap on a span leads to, in the services other parts of the program provide. Each
// hook is called with the view that was tapped. The program installs every one (the link
// router, the bank card sheet, the tag search, the system hand-off); a default hook writes one
// line and does nothing (a link is never opened unchecked), except that addresses and copies go
// to the desktop plainly. Tests replace them to watch the taps.
struct FormattedTextServices {
  // Asks before a risky link itself.
  std::function<void(QWidget* from, const QString& url, const QString& shownText)> openLink;
  std::function<void(QWidget* from, const QString& username)> openUsernameChat;
  std::function<void(QWidget* from, const QString& cardText)> showBankCardInfo;
  std::function<void(QWidget* from, const QString& query)> openSearch;
  std::function<void(QWidget* from, std::int64_t chatId)> openChat;
  // tel: and mailto: addresses of phone numbers and e-mail addresses, handed to the link opener
  // by the program; not installed here (the widgets do not reach the opener).
  std::function<void(QWidget* from, const QUrl& address)> openAddress;
  // Default: the system clipboard.
  std::function<void(QWidget* from, const QString& text)> copyText;
};
extern const Provider<FormattedTextServices> formattedTextServicesProvider;

// Carries out a tap on a tappable span shown in `from` through the container's services (a
// mention of a user opens their chat under guard). Spoilers are the caller's to reveal: the
// answer is false for them and for spans that do nothing.
bool activateTextSpan(QWidget* from, ProviderContainer& container, const TextSpan& span);
// The hooks as they are before any part of the program installs its own.
FormattedTextServices defaultFormattedTextServices();

// A formatted text with live spans, for message texts, captions, translations and fact checks.
// Created and owned by the view that shows it; UI thread only. Lays its text out for its width
// (heightForWidth); taps on tappable spans act through formattedTextServicesProvider, taps on
// plain text are ignored so that they reach the parent (the bubble's tap, long press and double
// tap). Spoilers the user revealed stay revealed while the view lives and the text is the same;
// a changed string or entity list hides them again. Custom emoji show their fallback until
// their sticker's picture is on disk, then the picture over their glyphs.
class FormattedTextView final : public QWidget {
 public:
  FormattedTextView(ProviderContainer& container, QWidget* parent = nullptr);
  ~FormattedTextView() override;

  void setText(std::shared_ptr<const td_api::FormattedText> text);
  void setTextStyle(std::optional<FormattedTextStyle> style);
  void setTrailingGap(double gap);

  // The layout at the current width.
  const FormattedTextLayout& textLayout() const;
  const std::set<int>& revealedSpoilers() const { return revealed_; }
  // The custom emoji whose pictures are shown now.
  std::set<std::int64_t> picturedEmoji() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void invalidate();
  FormattedTextLayout& layoutAt(double width) const;
  void activate(const TextSpan& span);
  void followEmoji(ViewWatch& watch);

  ProviderContainer& container_;
  std::shared_ptr<const td_api::FormattedText> text_;
  std::optional<FormattedTextStyle> style_;
  double trailingGap_ = 0;
  std::set<int> revealed_;
  std::map<std::int64_t, QImage> pictures_;  // custom emoji id -> its decoded picture
  std::map<std::int64_t, QString> picturePaths_;
  std::set<std::int64_t> askedEmoji_;
  mutable std::unique_ptr<FormattedTextLayout> layout_;
  mutable std::optional<QSize> naturalSize_;
  int pressedSpan_ = -1;
  ViewWatch* emojiWatch_ = nullptr;
};

}  // namespace norvel
