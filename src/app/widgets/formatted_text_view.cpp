#include "app/widgets/formatted_text_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/font_choice.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/link_risk.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/banded_fill.h"
#include "app/widgets/emoji_loader.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/shaped_line_cache.h"
#include "app/widgets/td_image.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvel {
namespace {

// Qt's points are 1/72 inch at 96 logical pixels per inch.
constexpr double kPointsPerPixel = 0.75;
constexpr double kSpoilerOpacity = 0.35;
constexpr double kSpoilerRadius = 4;
// Where the shield's room goes in the laid-out string: a no-break space, so that the shield
// never ends a line without its link.
constexpr char16_t kShieldRoom = 0x00A0;

struct EntityKind {
  TextSpanKind kind = TextSpanKind::Plain;
  QString url;
  std::int64_t id = 0;
};

EntityKind only(TextSpanKind kind) {
  EntityKind entity;
  entity.kind = kind;
  return entity;
}

EntityKind kindOf(const td_api::TextEntityType* type) {
  if (type == nullptr) return {};
  switch (type->getId()) {
    case td_api::TextEntityTypeUrl::ID:
      return only(TextSpanKind::Url);
    case td_api::TextEntityTypeTextUrl::ID:
      return {TextSpanKind::TextUrl,
              QString::fromStdString(static_cast<const td_api::TextEntityTypeTextUrl*>(type)->url)};
    case td_api::TextEntityTypePhoneNumber::ID:
      return only(TextSpanKind::PhoneNumber);
    case td_api::TextEntityTypeEmailAddress::ID:
      return only(TextSpanKind::EmailAddress);
    case td_api::TextEntityTypeBankCardNumber::ID:
      return only(TextSpanKind::BankCardNumber);
    case td_api::TextEntityTypeMention::ID:
      return only(TextSpanKind::Mention);
    case td_api::TextEntityTypeMentionName::ID:
      return {TextSpanKind::MentionName, {}, static_cast<const td_api::TextEntityTypeMentionName*>(type)->userId};
    case td_api::TextEntityTypeHashtag::ID:
      return only(TextSpanKind::Hashtag);
    case td_api::TextEntityTypeCashtag::ID:
      return only(TextSpanKind::Cashtag);
    case td_api::TextEntityTypeCode::ID:
    case td_api::TextEntityTypePre::ID:
    case td_api::TextEntityTypePreCode::ID:
      return only(TextSpanKind::Code);
    case td_api::TextEntityTypeSpoiler::ID:
      return only(TextSpanKind::Spoiler);
    case td_api::TextEntityTypeBold::ID:
      return only(TextSpanKind::Bold);
    case td_api::TextEntityTypeItalic::ID:
    case td_api::TextEntityTypeBlockQuote::ID:
    case td_api::TextEntityTypeExpandableBlockQuote::ID:
      return only(TextSpanKind::Italic);
    case td_api::TextEntityTypeUnderline::ID:
      return only(TextSpanKind::Underline);
    case td_api::TextEntityTypeStrikethrough::ID:
      return only(TextSpanKind::Strikethrough);
    case td_api::TextEntityTypeCustomEmoji::ID:
      return {
          TextSpanKind::CustomEmoji, {}, static_cast<const td_api::TextEntityTypeCustomEmoji*>(type)->customEmojiId};
    default:
      return {};
  }
}

bool isLink(TextSpanKind kind) { return kind == TextSpanKind::Url || kind == TextSpanKind::TextUrl; }

void setPointSize(QTextCharFormat& format, double pixels) {
  format.setFontPointSize(std::max(1.0, pixels * kPointsPerPixel));
}

void linkLook(QTextCharFormat& format, const QColor& colour, bool underline) {
  format.setForeground(colour);
  if (underline) {
    format.setFontUnderline(true);
    format.setUnderlineColor(colour);
  }
}

void fallback(const char* what) { debugLog(std::string("formatted text: no ") + what + " here yet"); }

// The letter spacing that gives `text`, laid out in `font` without other fonts standing in for
// its missing glyphs, the advance it has in `standIn` (where a fallback font, an emoji's, draws
// it); nullopt where the text has no cluster for the spacing to widen.
std::optional<double> roomSpacing(const QFont& standIn, const QFont& font, const QString& text) {
  ShapedLineCache& lines = ShapedLineCache::forUiThread();
  const double wanted = lines.lineAdvance(standIn, text);
  const double plain = lines.lineAdvance(font, text);
  // Qt adds an absolute spacing once per cluster: a spacing of one pixel counts them.
  QFont spaced = font;
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  const double clusters = std::round(lines.lineAdvance(spaced, text) - plain);
  if (clusters < 1) return std::nullopt;
  return (wanted - plain) / clusters;
}

}  // namespace

FormattedTextServices defaultFormattedTextServices() {
  FormattedTextServices s;
  s.openLink = [](QWidget*, const QString&, const QString&) { fallback("link opener"); };
  s.openUsernameChat = [](QWidget*, const QString&) { fallback("username look-up"); };
  s.showBankCardInfo = [](QWidget*, const QString&) { fallback("bank card sheet"); };
  s.openSearch = [](QWidget*, const QString&) { fallback("search screen"); };
  s.openChat = [](QWidget*, std::int64_t) { fallback("chat opener"); };
  s.openAddress = [](QWidget*, const QUrl&) { fallback("address opener"); };
  s.copyText = [](QWidget*, const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  return s;
}

namespace {

// The chat of a mentioned user, opened when the view is still shown once TDLib made it.
QCoro::Task<void> openUserChat(QPointer<QWidget> view, std::shared_ptr<TelegramAccount> account, std::int64_t userId,
                               std::function<void(QWidget*, std::int64_t)> openChat) {
  if (!isStillShown(view)) co_return;
  const auto chat = co_await guard(view.data(), [&] { return ChatActions::openPrivateChat(*account, userId); });
  if (!chat || *chat == nullptr || !isStillShown(view)) co_return;
  if (openChat) openChat(view.data(), (*chat)->id);
}

}  // namespace

const Provider<FormattedTextServices> formattedTextServicesProvider("formattedTextServicesProvider", [](Ref&) {
  return defaultFormattedTextServices();
});

bool TextSpan::tappable() const {
  switch (kind) {
    case TextSpanKind::Url:
    case TextSpanKind::TextUrl:
    case TextSpanKind::PhoneNumber:
    case TextSpanKind::EmailAddress:
    case TextSpanKind::BankCardNumber:
    case TextSpanKind::Mention:
    case TextSpanKind::MentionName:
    case TextSpanKind::Hashtag:
    case TextSpanKind::Cashtag:
    case TextSpanKind::Code:
      return true;
    case TextSpanKind::Spoiler:
      return hidden;
    default:
      return false;
  }
}

QUrl handOffAddress(const QString& scheme, const QString& text) {
  QUrl address;
  address.setScheme(scheme);
  // Decoded mode: "?", "#" and "%" of the text stay characters of the path.
  address.setPath(text, QUrl::DecodedMode);
  return address;
}

bool sameEntities(const std::vector<std::shared_ptr<const td_api::TextEntity>>& a,
                  const std::vector<std::shared_ptr<const td_api::TextEntity>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] == nullptr) != (b[i] == nullptr)) return false;
    if (a[i] == nullptr) continue;
    if (a[i]->offset != b[i]->offset || a[i]->length != b[i]->length) return false;
    const td_api::TextEntityType* ta = a[i]->type.get();
    const td_api::TextEntityType* tb = b[i]->type.get();
    if ((ta == nullptr) != (tb == nullptr)) return false;
    if (ta == nullptr) continue;
    if (ta->getId() != tb->getId()) return false;
    const EntityKind ka = kindOf(ta);
    const EntityKind kb = kindOf(tb);
    if (ka.url != kb.url || ka.id != kb.id) return false;
  }
  return true;
}

// ---- layout -------------------------------------------------------------------------------

FormattedTextLayout::Inputs FormattedTextLayout::inputsOf(const td_api::FormattedText* text) {
  Inputs inputs;
  if (text == nullptr) return inputs;
  inputs.text = QString::fromStdString(text->text);
  inputs.entities = text->entities;
  return inputs;
}

FormattedTextLayout::FormattedTextLayout(Inputs inputs) : inputs_(std::move(inputs)) {
  const QString& text = inputs_.text;
  const int length = static_cast<int>(text.size());
  const double scale = inputs_.textScale;
  const double derivedBase = inputs_.style.size.value_or(kDerivedBaseSize);

  baseFont_ = QFont();
  baseFont_.setPointSizeF(std::max(1.0, inputs_.style.size.value_or(inputs_.ambientSize) * scale * kPointsPerPixel));
  baseFont_.setWeight(static_cast<QFont::Weight>(std::clamp(inputs_.style.weight, 100, 900)));
  baseFont_.setItalic(inputs_.style.italic);
  applyFontChoice(baseFont_, inputs_.family);

  // Sorted by offset; entities at the same offset keep TDLib's order.
  std::vector<std::shared_ptr<const td_api::TextEntity>> sorted;
  for (const auto& entity : inputs_.entities) {
    if (entity != nullptr) sorted.push_back(entity);
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->offset < b->offset; });

  spans_.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const td_api::TextEntity& entity = *sorted[i];
    TextSpan span;
    const EntityKind kind = kindOf(entity.type.get());
    span.kind = kind.kind;
    span.url = kind.url;
    span.id = kind.id;
    span.index = static_cast<int>(i);
    span.start = static_cast<int>(std::clamp<std::int64_t>(entity.offset, 0, length));
    // A length near the limit must not wrap the sum round into the text.
    const std::int64_t extent = std::max<std::int64_t>(entity.length, 0);
    const std::int64_t end = entity.offset > 0 && extent > std::numeric_limits<std::int64_t>::max() - entity.offset
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : entity.offset + extent;
    span.end = static_cast<int>(std::clamp<std::int64_t>(end, span.start, length));
    span.text = text.mid(span.start, span.end - span.start);
    span.hidden = span.kind == TextSpanKind::Spoiler && !inputs_.revealedSpoilers.contains(span.index);
    if (isLink(span.kind) && span.end > span.start) {
      const QString url = span.kind == TextSpanKind::TextUrl ? span.url : span.text;
      const QString shown = span.kind == TextSpanKind::TextUrl ? span.text : QString();
      const LinkRiskLevel level = assessLink(url, inputs_.policy, shown).level;
      span.risky = level == LinkRiskLevel::danger || level == LinkRiskLevel::blocked;
    }
    spans_.push_back(std::move(span));
  }

  // One shield's room before each offset at which a risky link starts.
  std::vector<int> shields;
  for (const TextSpan& span : spans_) {
    if (span.risky) shields.push_back(span.start);
  }
  std::sort(shields.begin(), shields.end());
  shields.erase(std::unique(shields.begin(), shields.end()), shields.end());
  const auto shieldsBefore = [&](int position, bool including) {
    const auto it = including ? std::upper_bound(shields.begin(), shields.end(), position)
                              : std::lower_bound(shields.begin(), shields.end(), position);
    return static_cast<int>(it - shields.begin());
  };
  for (TextSpan& span : spans_) {
    span.layoutStart = span.start + shieldsBefore(span.start, true);
    span.layoutEnd = std::max(span.layoutStart, span.end + shieldsBefore(span.end, false));
  }

  QString laidOut;
  laidOut.reserve(length + static_cast<int>(shields.size()));
  int from = 0;
  for (const int at : shields) {
    laidOut.append(QStringView(text).mid(from, at - from));
    laidOut.append(QChar(kShieldRoom));
    from = at;
  }
  laidOut.append(QStringView(text).mid(from));
  // QTextLayout breaks lines at the line separator only; it has the length of "\n".
  laidOut.replace(QChar('\n'), QChar::LineSeparator);

  QList<QTextLayout::FormatRange> formats;
  formats.reserve(static_cast<int>(spans_.size() + shields.size()) + 1);
  std::vector<const TextSpan*> covers;
  for (const TextSpan& span : spans_) {
    if (span.layoutEnd <= span.layoutStart) continue;
    QTextCharFormat format;
    switch (span.kind) {
      case TextSpanKind::Url:
      case TextSpanKind::TextUrl:
        linkLook(format, span.risky ? inputs_.errorColour : inputs_.linkColour, true);
        break;
      case TextSpanKind::PhoneNumber:
      case TextSpanKind::EmailAddress:
      case TextSpanKind::BankCardNumber:
        linkLook(format, inputs_.linkColour, true);
        break;
      case TextSpanKind::Mention:
      case TextSpanKind::MentionName:
      case TextSpanKind::Hashtag:
      case TextSpanKind::Cashtag:
        linkLook(format, inputs_.linkColour, false);
        break;
      case TextSpanKind::Code:
        format.setFontFamilies({QStringLiteral("monospace")});
        setPointSize(format, (derivedBase - 1) * scale);
        format.setForeground(inputs_.linkColour);
        break;
      case TextSpanKind::Bold:
        format.setFontWeight(700);
        break;
      case TextSpanKind::Italic:
        format.setFontItalic(true);
        break;
      case TextSpanKind::Underline:
        format.setFontUnderline(true);
        break;
      case TextSpanKind::Strikethrough:
        format.setFontStrikeOut(true);
        break;
      case TextSpanKind::CustomEmoji: {
        // The fallback keeps the picture's room, so the line does not grow when it arrives.
        setPointSize(format, derivedBase * kEmojiScale * scale);
        // The line holds the fallback's room in glyphs of the text's own font, and paint draws
        // the fallback from its picture: a colour emoji shaped or drawn as glyphs is decoded
        // again at every layout and every fraction of a pixel it lands on.
        StandIn standIn{static_cast<int>(&span - spans_.data()), standInFont(span, derivedBase * kEmojiScale * scale),
                        standInColour(span)};
        QFont own = standIn.font;
        own.setStyleStrategy(QFont::NoFontMerging);
        // Qt strikes a line through in its glyphs' colour: a struck fallback stays glyphs.
        const bool struck = std::any_of(spans_.begin(), spans_.end(), [&](const TextSpan& other) {
          return other.kind == TextSpanKind::Strikethrough && other.layoutStart <= span.layoutStart &&
                 other.layoutEnd > span.layoutStart;
        });
        if (const std::optional<double> spacing = struck ? std::nullopt : roomSpacing(standIn.font, own, span.text)) {
          format.setFontStyleStrategy(QFont::NoFontMerging);
          format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
          format.setFontLetterSpacing(*spacing);
          format.setForeground(Qt::transparent);
          if (!inputs_.picturedEmoji.contains(span.id)) {
            // An underline under the fallback keeps the colour its glyphs would give it.
            format.setUnderlineColor(standIn.colour);
            standIns_.push_back(std::move(standIn));
          }
        } else if (inputs_.picturedEmoji.contains(span.id)) {
          format.setForeground(Qt::transparent);
        }
        break;
      }
      case TextSpanKind::Spoiler:
        if (span.hidden) covers.push_back(&span);
        continue;
      case TextSpanKind::Plain:
        continue;
    }
    formats.append({span.layoutStart, span.layoutEnd - span.layoutStart, format});
  }
  if (!shields.empty()) {
    const double room = QFontMetricsF(baseFont_).horizontalAdvance(QChar(kShieldRoom));
    QTextCharFormat format;
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(kShieldSize + kShieldGap - room);
    format.setFontUnderline(false);
    for (std::size_t i = 0; i < shields.size(); ++i) {
      formats.append({shields[i] + static_cast<int>(i), 1, format});
    }
  }
  // Later ranges win where they overlap: a hidden spoiler's cover over every other look.
  for (const TextSpan* span : covers) {
    QTextCharFormat format;
    format.setForeground(Qt::transparent);
    format.setUnderlineColor(Qt::transparent);
    formats.append({span->layoutStart, span->layoutEnd - span->layoutStart, format});
  }

  paragraphs_ = 1 + static_cast<int>(laidOut.count(QChar::LineSeparator));
  layout_ = std::make_unique<QTextLayout>(laidOut, baseFont_);
  layout_->setCacheEnabled(true);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(Qt::LayoutDirectionAuto);
  layout_->setTextOption(option);
  layout_->setFormats(formats);
}

QFont FormattedTextLayout::standInFont(const TextSpan& emoji, double pixels) const {
  QFont font = baseFont_;
  font.setPointSizeF(std::max(1.0, pixels * kPointsPerPixel));
  for (const TextSpan& span : spans_) {
    if (span.layoutStart > emoji.layoutStart || span.layoutEnd <= emoji.layoutStart) continue;
    if (span.kind == TextSpanKind::Bold) font.setWeight(QFont::Bold);
    if (span.kind == TextSpanKind::Italic) font.setItalic(true);
  }
  return font;
}

QColor FormattedTextLayout::standInColour(const TextSpan& emoji) const {
  // As the format ranges resolve: the last range that sets a colour wins.
  QColor colour = inputs_.style.colour.value_or(inputs_.textColour);
  for (const TextSpan& span : spans_) {
    if (span.layoutStart > emoji.layoutStart || span.layoutEnd <= emoji.layoutStart) continue;
    switch (span.kind) {
      case TextSpanKind::Url:
      case TextSpanKind::TextUrl:
        colour = span.risky ? inputs_.errorColour : inputs_.linkColour;
        break;
      case TextSpanKind::PhoneNumber:
      case TextSpanKind::EmailAddress:
      case TextSpanKind::BankCardNumber:
      case TextSpanKind::Mention:
      case TextSpanKind::MentionName:
      case TextSpanKind::Hashtag:
      case TextSpanKind::Cashtag:
      case TextSpanKind::Code:
        colour = inputs_.linkColour;
        break;
      default:
        break;
    }
  }
  return colour;
}

FormattedTextLayout::~FormattedTextLayout() = default;
FormattedTextLayout::FormattedTextLayout(FormattedTextLayout&&) noexcept = default;
FormattedTextLayout& FormattedTextLayout::operator=(FormattedTextLayout&&) noexcept = default;

void FormattedTextLayout::layout(double width) {
  width = std::max(1.0, width);
  if (width == width_) return;
  // The lines stay as they are when every one still fits a narrower width (each next word did
  // not fit the wider one), or when a wider width finds no line broken by the width.
  const bool laidOut = width_ > 0;
  const bool sameBreaks = laidOut && (width < width_ ? widestLine_ <= width : layout_->lineCount() == paragraphs_);
  width_ = width;
  if (!sameBreaks) {
    double y = 0;
    double widest = 0;
    layout_->beginLayout();
    for (;;) {
      QTextLine line = layout_->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
      widest = std::max(widest, line.naturalTextWidth());
    }
    layout_->endLayout();
    linesHeight_ = y;
    widestLine_ = widest;
  }
  height_ = linesHeight_;
  gapOnOwnLine_ = false;
  naturalWidth_ = widestLine_;
  if (inputs_.trailingGap > 0 && layout_->lineCount() > 0) {
    const QTextLine last = layout_->lineAt(layout_->lineCount() - 1);
    const double after = last.naturalTextWidth() + inputs_.trailingGap;
    if (after > width) {
      gapOnOwnLine_ = true;
      height_ += QFontMetricsF(baseFont_).height();
      naturalWidth_ = std::max(widestLine_, std::min(width, inputs_.trailingGap));
    } else {
      naturalWidth_ = std::max(widestLine_, after);
    }
  }
}

int FormattedTextLayout::lineCount() const { return layout_->lineCount(); }

const TextSpan* FormattedTextLayout::tappableAt(QPointF point) const {
  const int lines = layout_->lineCount();
  int position = -1;
  for (int i = 0; i < lines; ++i) {
    const QTextLine line = layout_->lineAt(i);
    if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
    if (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()) return nullptr;
    position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    if (position >= line.textStart() + line.textLength()) position = line.textStart() + line.textLength() - 1;
    break;
  }
  if (position < 0) return nullptr;
  const TextSpan* found = nullptr;
  for (const TextSpan& span : spans_) {
    if (position < span.layoutStart || position >= span.layoutEnd || !span.tappable()) continue;
    // A hidden spoiler takes the tap from everything it covers (the first tap reveals).
    if (span.hidden) return &span;
    if (found == nullptr || span.layoutEnd - span.layoutStart < found->layoutEnd - found->layoutStart) found = &span;
  }
  return found;
}

std::vector<QRectF> FormattedTextLayout::spanRects(const TextSpan& span) const {
  std::vector<QRectF> rects;
  if (span.layoutEnd <= span.layoutStart) return rects;
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    const int lineStart = line.textStart();
    const int lineEnd = lineStart + line.textLength();
    const int from = std::max(span.layoutStart, lineStart);
    const int to = std::min(span.layoutEnd, lineEnd);
    if (from >= to) continue;
    const double x1 = line.cursorToX(from);
    const double x2 = line.cursorToX(to);
    rects.emplace_back(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
  }
  return rects;
}

QRectF FormattedTextLayout::shieldRect(const TextSpan& span) const {
  if (!span.risky || span.layoutStart == 0) return {};
  const int room = span.layoutStart - 1;
  const QTextLine line = layout_->lineForTextPosition(room);
  if (!line.isValid()) return {};
  const double x = line.cursorToX(room);
  // On the line's middle between ascent and descent, as the glyphs sit.
  const double middle = line.y() + line.ascent() - QFontMetricsF(baseFont_).xHeight() / 2;
  return {x, middle - kShieldSize / 2, kShieldSize, kShieldSize};
}

QRectF FormattedTextLayout::emojiRect(const TextSpan& span) const {
  if (span.kind != TextSpanKind::CustomEmoji || span.layoutEnd <= span.layoutStart) return {};
  const QTextLine line = layout_->lineForTextPosition(span.layoutStart);
  if (!line.isValid()) return {};
  const double side = inputs_.style.size.value_or(kDerivedBaseSize) * kEmojiScale * inputs_.textScale;
  const int lineEnd = line.textStart() + line.textLength();
  const double x1 = line.cursorToX(span.layoutStart);
  const double x2 = line.cursorToX(std::min(span.layoutEnd, lineEnd));
  const double centreX = (x1 + x2) / 2;
  const double centreY = line.y() + line.height() / 2;
  return {centreX - side / 2, centreY - side / 2, side, side};
}

namespace {

// A shield with an exclamation mark, filling `box`.
void paintShield(QPainter& p, const QRectF& box, const QColor& colour, const QColor& mark) {
  const double w = box.width();
  const double h = box.height();
  QPainterPath shield;
  shield.moveTo(box.left() + w * 0.5, box.top() + h * 0.04);
  shield.lineTo(box.left() + w * 0.88, box.top() + h * 0.2);
  shield.cubicTo(box.left() + w * 0.88, box.top() + h * 0.62, box.left() + w * 0.7, box.top() + h * 0.84,
                 box.left() + w * 0.5, box.top() + h * 0.96);
  shield.cubicTo(box.left() + w * 0.3, box.top() + h * 0.84, box.left() + w * 0.12, box.top() + h * 0.62,
                 box.left() + w * 0.12, box.top() + h * 0.2);
  shield.closeSubpath();
  p.fillPath(shield, colour);
  const double bar = std::max(1.5, w * 0.12);
  p.fillRect(QRectF(box.left() + (w - bar) / 2, box.top() + h * 0.26, bar, h * 0.36), mark);
  p.fillRect(QRectF(box.left() + (w - bar) / 2, box.top() + h * 0.7, bar, bar), mark);
}

bool coveredAt(const std::vector<TextSpan>& spans, int position) {
  return std::any_of(spans.begin(), spans.end(), [position](const TextSpan& s) {
    return s.hidden && position >= s.layoutStart && position < s.layoutEnd;
  });
}

}  // namespace

void FormattedTextLayout::paint(QPainter& painter, QPointF origin,
                                const std::map<std::int64_t, QImage>& pictures) const {
  // The covers of each line as one path, filled line by line: a line's path is a few rows high
  // and fills in bands (banded_fill.h).
  std::map<double, QPainterPath> covers;  // by the line's top
  for (const TextSpan& span : spans_) {
    if (!span.hidden) continue;
    for (const QRectF& rect : spanRects(span)) {
      QPainterPath& line = covers[rect.top()];
      line.setFillRule(Qt::WindingFill);
      line.addRoundedRect(rect.translated(origin), kSpoilerRadius, kSpoilerRadius);
    }
  }
  if (!covers.empty()) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor cover = withOpacity(inputs_.style.colour.value_or(inputs_.textColour), kSpoilerOpacity);
    for (const auto& [top, line] : covers) fillPathInBands(painter, line, cover);
    painter.restore();
  }
  painter.setPen(inputs_.style.colour.value_or(inputs_.textColour));
  layout_->draw(&painter, origin);
  if (!standIns_.empty()) {
    ShapedLineCache& lines = ShapedLineCache::forUiThread();
    painter.save();
    for (const StandIn& standIn : standIns_) {
      const TextSpan& span = spans_[static_cast<std::size_t>(standIn.span)];
      if (coveredAt(spans_, span.layoutStart)) continue;
      const QTextLine line = layout_->lineForTextPosition(span.layoutStart);
      if (!line.isValid()) continue;
      const int lineEnd = line.textStart() + line.textLength();
      const double left = std::min(line.cursorToX(span.layoutStart), line.cursorToX(std::min(span.layoutEnd, lineEnd)));
      const double top = line.y() + line.ascent() - lines.lineAscent(standIn.font, span.text);
      painter.setFont(standIn.font);
      painter.setPen(standIn.colour);
      lines.drawPicture(painter, standIn.font, span.text, origin + QPointF(left, top));
    }
    painter.restore();
  }
  for (const TextSpan& span : spans_) {
    if (span.risky && !coveredAt(spans_, span.layoutStart)) {
      const QRectF box = shieldRect(span);
      if (box.isEmpty()) continue;
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      paintShield(painter, box.translated(origin), inputs_.errorColour, Qt::white);
      painter.restore();
    } else if (span.kind == TextSpanKind::CustomEmoji && !coveredAt(spans_, span.layoutStart)) {
      const auto picture = pictures.find(span.id);
      if (picture == pictures.end() || picture->second.isNull() || !inputs_.picturedEmoji.contains(span.id)) continue;
      const QRectF box = emojiRect(span);
      if (!box.isEmpty()) drawFitted(painter, picture->second, box.translated(origin), ImageFit::Contain);
    }
  }
}

// ---- view ---------------------------------------------------------------------------------

FormattedTextView::FormattedTextView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  emojiWatch_ = new ViewWatch(this, container, [this](ViewWatch& w) { followEmoji(w); });
  followTheme(this, [this](const Theme&) { invalidate(); });
}

FormattedTextView::~FormattedTextView() = default;

void FormattedTextView::setText(std::shared_ptr<const td_api::FormattedText> text) {
  const bool same =
      text_ != nullptr && text != nullptr && text_->text == text->text && sameEntities(text_->entities, text->entities);
  // A spoiler revealed in the old text must not open one of the new text at the same index.
  if (!same) revealed_.clear();
  text_ = std::move(text);
  invalidate();
  emojiWatch_->updateNow();
}

void FormattedTextView::setTextStyle(std::optional<FormattedTextStyle> style) {
  if (style == style_) return;
  style_ = std::move(style);
  invalidate();
}

void FormattedTextView::setTrailingGap(double gap) {
  if (gap == trailingGap_) return;
  trailingGap_ = gap;
  invalidate();
}

void FormattedTextView::invalidate() {
  layout_.reset();
  naturalSize_.reset();
  updateGeometry();
  update();
}

std::set<std::int64_t> FormattedTextView::picturedEmoji() const {
  std::set<std::int64_t> ids;
  for (const auto& [id, picture] : pictures_) {
    if (!picture.isNull()) ids.insert(id);
  }
  return ids;
}

FormattedTextLayout& FormattedTextView::layoutAt(double width) const {
  if (layout_ == nullptr) {
    FormattedTextLayout::Inputs inputs = FormattedTextLayout::inputsOf(text_.get());
    const Theme& theme = themeOf(this);
    inputs.style = style_.value_or(FormattedTextStyle{});
    inputs.trailingGap = trailingGap_;
    inputs.family = theme.fontFamily;
    inputs.textScale = theme.textScale;
    inputs.ambientSize = theme.typography.bodyMedium.size;
    inputs.textColour = theme.text;
    inputs.linkColour = theme.scheme.primary;
    inputs.errorColour = theme.error;
    try {
      inputs.policy = container_.read(linkPolicyProvider);
    } catch (const std::exception& e) {
      // Without the user's policy the default one still marks dangerous links.
      debugLog(std::string("formatted text: link policy unavailable: ") + e.what());
    }
    inputs.revealedSpoilers = revealed_;
    inputs.picturedEmoji = picturedEmoji();
    layout_ = std::make_unique<FormattedTextLayout>(std::move(inputs));
  }
  layout_->layout(width);
  return *layout_;
}

const FormattedTextLayout& FormattedTextView::textLayout() const { return layoutAt(std::max(1, width())); }

int FormattedTextView::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(layoutAt(std::max(1, width)).height()));
}

QSize FormattedTextView::sizeHint() const {
  // The natural size when nothing limits the lines; the caller's width then decides. Kept until
  // the text changes: layouts ask for it often and each answer costs two line breaks.
  if (!naturalSize_) {
    const FormattedTextLayout& unlimited = layoutAt(QWIDGETSIZE_MAX / 4);
    naturalSize_ = QSize(std::max(1, static_cast<int>(std::ceil(unlimited.naturalWidth()))),
                         std::max(1, static_cast<int>(std::ceil(unlimited.height()))));
    if (width() > 0) layoutAt(width());
  }
  return *naturalSize_;
}

QSize FormattedTextView::minimumSizeHint() const { return {1, heightForWidth(std::max(1, width()))}; }

void FormattedTextView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutAt(std::max(1, width()));
}

void FormattedTextView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  layoutAt(std::max(1, width())).paint(painter, QPointF(0, 0), pictures_);
}

void FormattedTextView::mousePressEvent(QMouseEvent* event) {
  pressedSpan_ = -1;
  if (event->button() == Qt::LeftButton) {
    if (const TextSpan* span = textLayout().tappableAt(event->position())) {
      pressedSpan_ = span->index;
      event->accept();
      return;
    }
  }
  // Plain text: the press belongs to the parent (tap, long press, right click).
  event->ignore();
}

void FormattedTextView::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = pressedSpan_;
  pressedSpan_ = -1;
  if (pressed < 0 || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  const TextSpan* span = textLayout().tappableAt(event->position());
  // A press that slid off its span before the release is no tap.
  if (span == nullptr || span->index != pressed) return;
  const TextSpan tapped = *span;
  // A hook that fails ends the tap here, not in the event loop.
  catchAll("formatted text tap", [&] { activate(tapped); });
}

void FormattedTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && textLayout().tappableAt(event->position()) != nullptr) {
    // The second click of a double click on a span is one more tap on it.
    mousePressEvent(event);
    return;
  }
  event->ignore();
}

void FormattedTextView::mouseMoveEvent(QMouseEvent* event) {
  if (textLayout().tappableAt(event->position()) != nullptr) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  event->ignore();
}

void FormattedTextView::activate(const TextSpan& span) {
  if (span.kind == TextSpanKind::Spoiler) {
    if (revealed_.insert(span.index).second) invalidate();
    return;
  }
  activateTextSpan(this, container_, span);
}

bool activateTextSpan(QWidget* from, ProviderContainer& container, const TextSpan& span) {
  const FormattedTextServices services = container.read(formattedTextServicesProvider);
  auto call = [](const auto& hook, auto&&... args) {
    if (!hook) return false;
    hook(std::forward<decltype(args)>(args)...);
    return true;
  };
  switch (span.kind) {
    case TextSpanKind::Url:
      return call(services.openLink, from, span.text, QString());
    case TextSpanKind::TextUrl:
      return call(services.openLink, from, span.url, span.text);
    case TextSpanKind::PhoneNumber:
      return call(services.openAddress, from, handOffAddress(QStringLiteral("tel"), span.text));
    case TextSpanKind::EmailAddress:
      return call(services.openAddress, from, handOffAddress(QStringLiteral("mailto"), span.text));
    case TextSpanKind::BankCardNumber:
      return call(services.showBankCardInfo, from, span.text);
    case TextSpanKind::Mention:
      return call(services.openUsernameChat, from,
                  span.text.startsWith(QLatin1Char('@')) ? span.text.mid(1) : span.text);
    case TextSpanKind::MentionName: {
      std::shared_ptr<TelegramAccount> account;
      try {
        account = container.read(accountProvider);
      } catch (const std::exception& e) {
        debugLog(std::string("formatted text: mention not opened: ") + e.what());
        return false;
      }
      spawn(openUserChat(QPointer<QWidget>(from), std::move(account), span.id, services.openChat),
            "open a mentioned user's chat");
      return true;
    }
    case TextSpanKind::Hashtag:
    case TextSpanKind::Cashtag:
      return call(services.openSearch, from, span.text);
    case TextSpanKind::Code:
      return call(services.copyText, from, span.text);
    default:
      return false;
  }
}

void FormattedTextView::followEmoji(ViewWatch& w) {
  std::set<std::int64_t> ids;
  if (text_ != nullptr) {
    for (const auto& entity : text_->entities) {
      if (entity == nullptr || entity->type == nullptr) continue;
      if (entity->type->getId() == td_api::TextEntityTypeCustomEmoji::ID) {
        ids.insert(static_cast<const td_api::TextEntityTypeCustomEmoji&>(*entity->type).customEmojiId);
      }
    }
  }
  const std::set<std::int64_t> before = picturedEmoji();
  for (auto it = pictures_.begin(); it != pictures_.end();) {
    it = ids.contains(it->first) ? std::next(it) : pictures_.erase(it);
  }
  const double side = style_.value_or(FormattedTextStyle{}).size.value_or(FormattedTextLayout::kDerivedBaseSize) *
                      FormattedTextLayout::kEmojiScale * themeOf(this).textScale;
  const QSize pixels(static_cast<int>(std::ceil(side * devicePixelRatioF())),
                     static_cast<int>(std::ceil(side * devicePixelRatioF())));
  for (const std::int64_t id : ids) {
    // A failure of an earlier view is asked again, once, for this one.
    if (askedEmoji_.insert(id).second) forgetFailedEmoji(w.container(), id);
    const AsyncValue<td_api::TdObjectPtr> value = w.watch(customEmojiProvider(id));
    const auto* sticker = value.hasValue() ? dynamic_cast<const td_api::Sticker*>(value.value().get()) : nullptr;
    if (sticker == nullptr) continue;
    std::shared_ptr<const td_api::File> file =
        sticker->thumbnail && sticker->thumbnail->file ? sticker->thumbnail->file : sticker->sticker;
    if (file == nullptr) continue;
    const AsyncValue<std::shared_ptr<const td_api::File>> live =
        w.watch(fileProvider(static_cast<std::int32_t>(file->id)));
    if (live.hasValue() && live.value() != nullptr) file = live.value();
    if (file->local == nullptr || !file->local->isDownloadingCompleted || file->local->path.empty()) continue;
    const QString path = QString::fromStdString(file->local->path);
    if (picturePaths_[id] == path && pictures_.contains(id)) continue;
    picturePaths_[id] = path;
    QImage picture = decodePicture(path, pixels);
    if (!picture.isNull()) pictures_[id] = std::move(picture);
  }
  if (picturedEmoji() != before) {
    // Only the glyphs' colour changes: the height stays, the bubble's cached size too.
    layout_.reset();
    update();
  }
}

}  // namespace norvel
