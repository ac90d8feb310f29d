#include "app/features/chat/chat_message_delegate.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/chat_message_model.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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

struct Wrapped {
  double height = 0;
  double lastLine = 0;
  double widest = 0;
};

// Lays `layout` out in lines of `width`; with `at`, also draws it there.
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

// A centred pill of wrapped white text: its box within a row of `width`, and the text's.
struct Pill {
  QRectF box;
  double textWidth = 0;
};
Pill pillOf(QTextLayout& layout, double width, double top) {
  const double room = std::min(kPillMaxWidth, width - 2 * kSideInset) - 2 * kPillPadX;
  const Wrapped text = wrap(layout, std::max(40.0, room));
  const double w = std::ceil(text.widest) + 2 * kPillPadX;
  const double h = std::ceil(text.height) + 2 * kPillPadY;
  return {QRectF((width - w) / 2, top, w, h), text.widest};
}

void drawPill(QPainter& p, QTextLayout& layout, const Pill& pill) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * kPillOpacity))));
  const double radius = std::min(12.0, pill.box.height() / 2);
  p.drawRoundedRect(pill.box, radius, radius);
  p.setPen(Qt::white);
  // Each line centred on its own.
  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    const double x = pill.box.center().x() - line.naturalTextWidth() / 2 - line.x();
    line.draw(&p, QPointF(x, pill.box.top() + kPillPadY));
  }
}

}  // namespace

struct ChatMessageDelegate::Texts {
  QString day;
  QString body;
  QString sender;
  QString time;
  bool outgoing = false;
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

std::uint64_t ChatMessageDelegate::sizeKey(const QModelIndex& index) const {
  const MessageRow& row = model_.rowAt(index.row());
  // The object shown and the flags that add to the height: a replaced message or a neighbour
  // that moved a pill measures again.
  const void* object = row.message ? static_cast<const void*>(row.message.get())
                                   : static_cast<const void*>(row.sponsored.get());
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
  const std::uint64_t flags = (row.dayHeader ? 1u : 0u) | (row.unreadStrip ? 2u : 0u) | (row.showSender ? 4u : 0u) |
                              (row.kind == MessageRow::Kind::Loading ? 8u : 0u) | (row.album.size() << 4);
  return bits * 0x9E3779B97F4A7C15ull ^ flags;
}

QSize ChatMessageDelegate::measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                                      const UiTheme& theme) const {
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind == MessageRow::Kind::Loading) return QSize(width, static_cast<int>(kLoadingHeight));
  const Texts texts = textsOf(row, option.widget);
  double y = 0;
  if (!texts.day.isEmpty()) {
    QTextLayout day(texts.day, theme.font(kPillSize, 500));
    y += kDayMargin + pillOf(day, width, y).box.height() + kDayMargin / 2;
  }
  if (row.unreadStrip) y += kStripMargin + kStripHeight + kStripMargin;
  if (row.service) {
    QTextLayout body(texts.body, theme.font(kPillSize, 500));
    y += kGroupGap + pillOf(body, width, y).box.height() + kGroupGap;
    return QSize(width, static_cast<int>(std::ceil(y)));
  }
  const double maxBubble = std::min(kBubbleMaxWidth, width * kBubbleShare);
  const double inner = std::max(60.0, maxBubble - 2 * kBubblePadX);
  double height = 0;
  if (!texts.sender.isEmpty()) height += QFontMetricsF(theme.font(kSenderSize, 600)).height() + 2;
  QTextLayout body(texts.body, theme.font(kBodySize));
  const Wrapped text = wrap(body, inner);
  height += text.height;
  const double timeWidth = QFontMetricsF(theme.font(kTimeSize)).horizontalAdvance(texts.time);
  if (!texts.time.isEmpty() && text.lastLine + kTimeGap + timeWidth > inner) {
    height += QFontMetricsF(theme.font(kTimeSize)).height();
  }
  y += (row.showSender ? kGroupGap : kRowGap) + height + 2 * kBubblePadY + kRowGap;
  return QSize(width, static_cast<int>(std::ceil(y)));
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
  double y = 0;
  if (row.highlighted) p.fillRect(QRectF(0, 0, width, option.rect.height()), withOpacity(theme.accent, 0.18));
  if (!texts.day.isEmpty()) {
    QTextLayout day(texts.day, theme.font(kPillSize, 500));
    const Pill pill = pillOf(day, width, y + kDayMargin);
    drawPill(p, day, pill);
    y = pill.box.bottom() + kDayMargin / 2;
  }
  if (row.unreadStrip) {
    const QRectF strip(0, y + kStripMargin, width, kStripHeight);
    p.fillRect(strip, withOpacity(theme.scheme.surface, 0.85));
    p.setPen(theme.scheme.primary);
    p.setFont(theme.font(kPillSize, 500));
    p.drawText(strip, Qt::AlignCenter, stringsOf(option.widget).t(u"unread_messages"));
    y = strip.bottom() + kStripMargin;
  }
  if (row.service) {
    QTextLayout body(texts.body, theme.font(kPillSize, 500));
    drawPill(p, body, pillOf(body, width, y + kGroupGap));
    p.restore();
    return;
  }
  const ChatColors& colors = chatColors(theme);
  const double maxBubble = std::min(kBubbleMaxWidth, width * kBubbleShare);
  const double inner = std::max(60.0, maxBubble - 2 * kBubblePadX);
  const QFont senderFont = theme.font(kSenderSize, 600);
  const QFont timeFont = theme.font(kTimeSize);
  const double senderHeight = texts.sender.isEmpty() ? 0 : QFontMetricsF(senderFont).height() + 2;
  QTextLayout body(texts.body, theme.font(kBodySize));
  const Wrapped text = wrap(body, inner);
  const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(texts.time);
  const bool timeInline = texts.time.isEmpty() || text.lastLine + kTimeGap + timeWidth <= inner;
  double contentWidth = std::max(text.widest, QFontMetricsF(senderFont).horizontalAdvance(texts.sender));
  contentWidth = std::max(contentWidth, timeInline ? text.lastLine + kTimeGap + timeWidth : timeWidth);
  contentWidth = std::min(std::ceil(contentWidth), inner);
  double height = senderHeight + text.height + (timeInline ? 0 : QFontMetricsF(timeFont).height());
  const double bubbleWidth = contentWidth + 2 * kBubblePadX;
  const double bubbleHeight = height + 2 * kBubblePadY;
  y += row.showSender ? kGroupGap : kRowGap;
  const double x = texts.outgoing ? width - kSideInset - bubbleWidth : kSideInset;
  const QRectF bubble(x, y, bubbleWidth, bubbleHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(texts.outgoing ? colors.outgoingBubble : colors.incomingBubble);
  p.drawRoundedRect(bubble, kBubbleRadius, kBubbleRadius);
  const QColor ink = texts.outgoing ? colors.outgoingText : colors.incomingText;
  const QColor meta = texts.outgoing ? colors.outgoingMeta : colors.incomingMeta;
  double ty = y + kBubblePadY;
  if (!texts.sender.isEmpty()) {
    p.setFont(senderFont);
    p.setPen(row.kind == MessageRow::Kind::Sponsored ? meta : theme.accent);
    const QRectF line(x + kBubblePadX, ty, contentWidth, senderHeight);
    p.drawText(line, Qt::AlignLeft | Qt::AlignTop,
               QFontMetricsF(senderFont).elidedText(texts.sender, Qt::ElideRight, contentWidth));
    ty += senderHeight;
  }
  p.setPen(ink);
  body.draw(&p, QPointF(x + kBubblePadX, ty));
  if (!texts.time.isEmpty()) {
    p.setFont(timeFont);
    p.setPen(meta);
    const QRectF timeBox(bubble.right() - kBubblePadX - timeWidth, bubble.bottom() - kBubblePadY -
                                                                           QFontMetricsF(timeFont).height(),
                         timeWidth, QFontMetricsF(timeFont).height());
    p.drawText(timeBox, Qt::AlignRight | Qt::AlignBottom, texts.time);
  }
  p.restore();
}

}  // namespace norvel
