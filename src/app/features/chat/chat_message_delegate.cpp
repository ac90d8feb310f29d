#include "app/features/chat/chat_message_delegate.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/message_list_view.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace norvel {

namespace {

constexpr double kSideInset = 10;
constexpr double kBubblePadX = 11;
constexpr double kBubblePadY = 6;
constexpr double kBubbleRadius = 14;
constexpr double kBubbleMaxWidth = 520;
constexpr double kBubbleShare = 0.78;  // of the row's width, in narrow windows
constexpr double kTimeGap = 10;
constexpr double kPillPadX = 10;
constexpr double kPillPadY = 4;
constexpr double kPillMaxWidth = 420;
constexpr double kDayMargin = 8;
constexpr double kStripHeight = 28;
constexpr double kStripMargin = 6;
constexpr double kLoadingHeight = 44;
constexpr double kGroupGap = 6;  // above the first message of a group
constexpr double kRowGap = 2;
constexpr double kBodySize = 15;
constexpr double kSenderSize = 14;
constexpr double kTimeSize = 12;
constexpr double kPillSize = 13.5;
constexpr double kPillOpacity = 0.22;
// On the dark background a shade of black would not show: the pill lightens it instead.
constexpr double kDarkPillOpacity = 0.12;
constexpr double kButtonPadX = 14;
constexpr double kButtonPadY = 6;
constexpr double kButtonGap = 8;
constexpr double kBadgeRadius = 16;

struct Wrapped {
  double height = 0;
  double lastLine = 0;
  double widest = 0;
};

// Lays `layout` out in lines of `width`.
Wrapped wrap(QTextLayout& layout, double width) {
  Wrapped out;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, out.height));
    out.height += line.height();
    out.lastLine = line.naturalTextWidth();
    out.widest = std::max(out.widest, out.lastLine);
  }
  layout.endLayout();
  return out;
}

// A centred pill of wrapped white text within a row of `width`.
QRectF pillOf(QTextLayout& layout, double width, double top) {
  const double room = std::min(kPillMaxWidth, width - 2 * kSideInset) - 2 * kPillPadX;
  const Wrapped text = wrap(layout, std::max(40.0, room));
  const double w = std::ceil(text.widest) + 2 * kPillPadX;
  const double h = std::ceil(text.height) + 2 * kPillPadY;
  return QRectF((width - w) / 2, top, w, h);
}

QColor pillColor(const UiTheme& theme) {
  if (theme.isDark()) return QColor(255, 255, 255, static_cast<int>(std::lround(255 * kDarkPillOpacity)));
  return QColor(0, 0, 0, static_cast<int>(std::lround(255 * kPillOpacity)));
}

void drawPill(QPainter& p, QTextLayout& layout, const QRectF& box, const UiTheme& theme) {
  p.setPen(Qt::NoPen);
  p.setBrush(pillColor(theme));
  const double radius = std::min(12.0, box.height() / 2);
  p.drawRoundedRect(box, radius, radius);
  p.setPen(Qt::white);
  // Each line centred on its own.
  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    const double x = box.center().x() - line.naturalTextWidth() / 2 - line.x();
    line.draw(&p, QPointF(x, box.top() + kPillPadY));
  }
}

void drawButton(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const UiTheme& theme) {
  p.setPen(Qt::NoPen);
  p.setBrush(pillColor(theme));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(Qt::white);
  p.setFont(font);
  p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

struct ChatMessageDelegate::Texts {
  QString day;
  QString body;
  QString sender;
  QString time;
  QString decline;
  QString accept;
  bool outgoing = false;
};

struct ChatMessageDelegate::Layout {
  QRectF day;    // empty: no day pill
  QRectF strip;  // empty: no unread strip
  double messageTop = 0;
  QRectF pill;  // a service line's pill
  QRectF decline;
  QRectF accept;
  QRectF bubble;
  double senderHeight = 0;
  double timeWidth = 0;
  double contentWidth = 0;
  bool timeInline = true;
  double height = 0;
};

ChatMessageDelegate::ChatMessageDelegate(TelegramAccount& account, const ChatMessageModel& model, QObject* parent)
    : PaintedDelegate(parent), account_(account), model_(model) {}

ChatMessageDelegate::Texts ChatMessageDelegate::textsOf(const MessageRow& row, const QWidget* view) const {
  Texts texts;
  const Strings strings = stringsOf(view);
  const TelegramAccountLookup lookup(account_);
  if (row.kind == MessageRow::Kind::Sponsored && row.sponsored) {
    texts.sender = strings.t(u"sponsored");
    const std::optional<QString> content = contentPreview(row.sponsored->content.get(), strings);
    texts.body = content ? *content : QString::fromStdString(row.sponsored->title);
    return texts;
  }
  if (!row.message) return texts;
  const td_api::Message& m = *row.message;
  if (row.dayHeader) texts.day = formatDayHeader(m.date, strings, account_.clock());
  if (row.service) {
    texts.body = serviceMessageText(m, lookup, strings).value_or(messagePreview(m, lookup, strings));
    if (row.tap == MessageRow::Tap::ContentRequest) {
      texts.decline = strings.t(u"decline");
      texts.accept = strings.t(u"accept");
    }
    return texts;
  }
  // An album reads as its captioned member, else its newest.
  const td_api::Message* shown = &m;
  for (const auto& member : row.album) {
    if (!messageText(*member).isEmpty()) shown = member.get();
  }
  texts.body = messagePreview(*shown, lookup, strings);
  texts.outgoing = m.isOutgoing;
  if (showSenderNames_ && row.showSender && !m.isOutgoing) texts.sender = lookup.senderName(m.senderId.get());
  texts.time = formatTime(m.date, strings.languageCode());
  return texts;
}

ChatMessageDelegate::Layout ChatMessageDelegate::layoutOf(const MessageRow& row, const Texts& texts, double width,
                                                          const UiTheme& theme, QTextLayout& day,
                                                          QTextLayout& body) const {
  Layout out;
  double y = 0;
  if (!texts.day.isEmpty()) {
    day.setText(texts.day);
    day.setFont(theme.font(kPillSize, 500));
    out.day = pillOf(day, width, y + kDayMargin);
    y = out.day.bottom() + kDayMargin / 2;
  }
  if (row.unreadStrip) {
    out.strip = QRectF(0, y + kStripMargin, width, kStripHeight);
    y = out.strip.bottom() + kStripMargin;
  }
  out.messageTop = y;
  if (row.service) {
    body.setText(texts.body);
    body.setFont(theme.font(kPillSize, 500));
    out.pill = pillOf(body, width, y + kGroupGap);
    y = out.pill.bottom();
    if (!texts.decline.isEmpty()) {
      const QFontMetricsF metrics(theme.font(kPillSize, 600));
      const double h = metrics.height() + 2 * kButtonPadY;
      const double wd = metrics.horizontalAdvance(texts.decline) + 2 * kButtonPadX;
      const double wa = metrics.horizontalAdvance(texts.accept) + 2 * kButtonPadX;
      const double left = (width - wd - kButtonGap - wa) / 2;
      out.decline = QRectF(left, y + kButtonGap, wd, h);
      out.accept = QRectF(left + wd + kButtonGap, y + kButtonGap, wa, h);
      y = out.accept.bottom();
    }
    out.height = std::ceil(y + kGroupGap);
    return out;
  }
  const double maxBubble = std::min(kBubbleMaxWidth, width * kBubbleShare);
  const double inner = std::max(60.0, maxBubble - 2 * kBubblePadX);
  const QFont senderFont = theme.font(kSenderSize, 600);
  const QFontMetricsF timeMetrics(theme.font(kTimeSize));
  out.senderHeight = texts.sender.isEmpty() ? 0 : QFontMetricsF(senderFont).height() + 2;
  body.setText(texts.body);
  body.setFont(theme.font(kBodySize));
  const Wrapped text = wrap(body, inner);
  out.timeWidth = timeMetrics.horizontalAdvance(texts.time);
  out.timeInline = texts.time.isEmpty() || text.lastLine + kTimeGap + out.timeWidth <= inner;
  double content = std::max(text.widest, QFontMetricsF(senderFont).horizontalAdvance(texts.sender));
  content = std::max(content, out.timeInline ? text.lastLine + kTimeGap + out.timeWidth : out.timeWidth);
  out.contentWidth = std::min(std::ceil(content), inner);
  const double height = out.senderHeight + text.height + (out.timeInline ? 0 : timeMetrics.height());
  const double bubbleWidth = out.contentWidth + 2 * kBubblePadX;
  y += row.showSender ? kGroupGap : kRowGap;
  const double x = texts.outgoing ? width - kSideInset - bubbleWidth : kSideInset;
  out.bubble = QRectF(x, y, bubbleWidth, height + 2 * kBubblePadY);
  out.height = std::ceil(out.bubble.bottom() + kRowGap);
  return out;
}

std::uint64_t ChatMessageDelegate::sizeKey(const QModelIndex& index) const {
  const MessageRow& row = model_.rowAt(index.row());
  // The object shown and the flags that add to the height: a replaced message or a neighbour
  // that moved a pill measures again.
  const void* object = row.message ? static_cast<const void*>(row.message.get())
                                   : static_cast<const void*>(row.sponsored.get());
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
  const std::uint64_t flags = (row.dayHeader ? 1u : 0u) | (row.unreadStrip ? 2u : 0u) | (row.showSender ? 4u : 0u) |
                              (row.kind == MessageRow::Kind::Loading ? 8u : 0u) | (row.album.size() << 4);
  const std::uint64_t key = bits * 0x9E3779B97F4A7C15ull ^ flags;
  keyed_.insert(key);
  return key;
}

void ChatMessageDelegate::keepRowsOnly() {
  std::unordered_set<std::uint64_t> keys;
  std::unordered_set<std::int64_t> ids;
  keys.reserve(static_cast<std::size_t>(model_.rowCount()));
  for (int r = 0; r < model_.rowCount(); ++r) {
    keys.insert(sizeKey(model_.index(r)));
    ids.insert(model_.rowAt(r).id);
  }
  for (const std::uint64_t key : keyed_) {
    if (!keys.contains(key)) forget(key);
  }
  keyed_ = std::move(keys);
  std::erase_if(painted_, [&](std::int64_t id) { return !ids.contains(id); });
}

QSize ChatMessageDelegate::measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                                      const UiTheme& theme) const {
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind == MessageRow::Kind::Loading) return QSize(width, static_cast<int>(kLoadingHeight));
  QTextLayout day;
  QTextLayout body;
  const Layout layout = layoutOf(row, textsOf(row, option.widget), width, theme, day, body);
  return QSize(width, static_cast<int>(layout.height));
}

ChatMessageDelegate::Hit ChatMessageDelegate::hitAt(const QModelIndex& index, const QRect& rect, QPoint at,
                                                    const QWidget* view) const {
  if (!index.isValid() || !rect.contains(at)) return Hit::None;
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind == MessageRow::Kind::Loading) return Hit::None;
  QTextLayout day;
  QTextLayout body;
  const Layout layout = layoutOf(row, textsOf(row, view), rect.width(), themeOf(view), day, body);
  const QPointF inRow = at - rect.topLeft();
  if (!row.service) return inRow.y() >= layout.messageTop ? Hit::Bubble : Hit::None;
  if (layout.decline.contains(inRow)) return Hit::Decline;
  if (layout.accept.contains(inRow)) return Hit::Accept;
  return layout.pill.contains(inRow) ? Hit::ServiceLine : Hit::None;
}

void ChatMessageDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const UiTheme& theme) const {
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind != MessageRow::Kind::Loading && painted_.insert(row.id).second && onFirstPaint_) onFirstPaint_(row);
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double width = option.rect.width();
  p.translate(option.rect.topLeft());
  if (row.kind == MessageRow::Kind::Loading) {
    // A still ring: the row is short-lived and repaints with the page that replaces it.
    QPen pen(theme.accent, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(width / 2 - 10, kLoadingHeight / 2 - 10, 20, 20);
    p.drawArc(ring, 90 * 16, -270 * 16);
    p.restore();
    return;
  }
  const Texts texts = textsOf(row, option.widget);
  QTextLayout day;
  QTextLayout body;
  const Layout layout = layoutOf(row, texts, width, theme, day, body);
  if (row.highlighted) {
    p.fillRect(QRectF(0, layout.messageTop, width, option.rect.height() - layout.messageTop),
               withOpacity(theme.accent, 0.18));
  }
  if (!layout.day.isEmpty()) drawPill(p, day, layout.day, theme);
  if (!layout.strip.isEmpty()) {
    p.fillRect(layout.strip, withOpacity(theme.scheme.surface, 0.85));
    p.setPen(theme.scheme.primary);
    p.setFont(theme.font(kPillSize, 500));
    p.drawText(layout.strip, Qt::AlignCenter, stringsOf(option.widget).t(u"unread_messages"));
  }
  if (row.service) {
    drawPill(p, body, layout.pill, theme);
    if (!layout.decline.isEmpty()) {
      const QFont font = theme.font(kPillSize, 600);
      drawButton(p, layout.decline, texts.decline, font, theme);
      drawButton(p, layout.accept, texts.accept, font, theme);
    }
    p.restore();
    return;
  }
  // The row being swiped: the bubble follows the finger, the reply badge grows in behind it.
  const auto* view = qobject_cast<const MessageListView*>(option.widget);
  const double swipe = view != nullptr && view->swipedRow() == row.id ? view->swipeOffset() : 0;
  if (swipe > 0) {
    const double progress = std::min(swipe / MessageListView::kSwipeArmAt, 1.0);
    const QPointF centre(width - 12 - kBadgeRadius, layout.bubble.center().y());
    p.save();
    p.setOpacity(progress);
    p.translate(centre);
    p.scale(0.5 + 0.5 * progress, 0.5 + 0.5 * progress);
    p.setPen(Qt::NoPen);
    p.setBrush(view->swipeArmed() ? theme.scheme.primary : pillColor(theme));
    p.drawEllipse(QPointF(0, 0), kBadgeRadius, kBadgeRadius);
    paintIcon(p, Icon::Reply, QRectF(-10, -10, 20, 20), Qt::white);
    p.restore();
    p.translate(-swipe, 0);
  }
  const ChatColors& colors = chatColors(theme);
  const QRectF& bubble = layout.bubble;
  p.setPen(Qt::NoPen);
  p.setBrush(texts.outgoing ? colors.outgoingBubble : colors.incomingBubble);
  p.drawRoundedRect(bubble, kBubbleRadius, kBubbleRadius);
  const QColor ink = texts.outgoing ? colors.outgoingText : colors.incomingText;
  const QColor meta = texts.outgoing ? colors.outgoingMeta : colors.incomingMeta;
  double ty = bubble.top() + kBubblePadY;
  if (!texts.sender.isEmpty()) {
    const QFont senderFont = theme.font(kSenderSize, 600);
    p.setFont(senderFont);
    p.setPen(row.kind == MessageRow::Kind::Sponsored ? meta : theme.accent);
    const QRectF line(bubble.left() + kBubblePadX, ty, layout.contentWidth, layout.senderHeight);
    p.drawText(line, Qt::AlignLeft | Qt::AlignTop,
               QFontMetricsF(senderFont).elidedText(texts.sender, Qt::ElideRight, layout.contentWidth));
    ty += layout.senderHeight;
  }
  p.setPen(ink);
  body.draw(&p, QPointF(bubble.left() + kBubblePadX, ty));
  if (!texts.time.isEmpty()) {
    const QFont timeFont = theme.font(kTimeSize);
    const double h = QFontMetricsF(timeFont).height();
    p.setFont(timeFont);
    p.setPen(meta);
    const QRectF timeBox(bubble.right() - kBubblePadX - layout.timeWidth, bubble.bottom() - kBubblePadY - h,
                         layout.timeWidth, h);
    p.drawText(timeBox, Qt::AlignRight | Qt::AlignBottom, texts.time);
  }
  p.restore();
}

}  // namespace norvel
