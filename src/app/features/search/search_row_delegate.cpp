/*
 * Sizes and paints the rows of a search list. measureRow picks a height by the row's kind, and
 * paintRow draws the same kind inside the rectangle that results, so a change of margins in one
 * has to be matched in the other. A row holds little more than ids: titles, subtitles and avatars
 * are looked up in the ready account on each paint. Every kind that paintRow finishes early
 * restores the painter and returns, which leaves chat and sponsored rows for its end. The static
 * rectangles serve drawing and hit testing alike.
 */
#include "app/features/search/search_row_delegate.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/widgets/icons.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace norvel {

namespace {

using Kind = SearchRow::Kind;

constexpr double kGap = 12;  // between the avatar and the texts
// Side of the square that takes the click at a row's end; the icon inside it is smaller, 22 or 18.
constexpr double kButton = 36;

// The icons (icons.h) this file draws, by their role here.
namespace glyph {
constexpr Icon travelExplore = Icon::TravelExplore;
constexpr Icon motionPhotosOn = Icon::MotionPhotos;
}  // namespace glyph

// Gives null for another model or a row out of range; measureRow then answers height 0 and
// paintRow draws nothing.
const SearchRow* rowOf(const QModelIndex& index) {
  const auto* model = dynamic_cast<const SearchResultsModel*>(index.model());
  if (model == nullptr || index.row() < 0 || index.row() >= model->rowCount()) return nullptr;
  return &model->rowAt(index.row());
}

QString oneLine(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// The icon font is sized by the box's height; save and restore keep that font and the pen from
// reaching the caller's next text.
void drawGlyph(QPainter& p, Icon code, const QRectF& box, const QColor& colour) {
  p.save();
  p.setFont(iconFont(box.height()));
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, iconText(code));
  p.restore();
}

void drawElided(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  p.setFont(font);
  p.setPen(colour);
  // A narrow row can leave a box of negative width, so the width given to the elision stops at 0.
  // The font and pen stay set on the painter afterwards.
  p.drawText(box, align, QFontMetricsF(font).elidedText(oneLine(text), Qt::ElideRight, std::max(0.0, box.width())));
}

// `text` in at most two lines of `width`, the second cut with an ellipsis.
void drawTwoLines(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& colour) {
  const QFontMetricsF metrics(font);
  // The layout serves only to find where the first line breaks; both lines are then drawn by the
  // painter, since the second must be elided as one piece.
  QTextLayout layout(oneLine(text), font);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  if (!first.isValid()) {
    layout.endLayout();
    return;
  }
  first.setLineWidth(box.width());
  // With a first line of 23 characters `rest` is 23: the head is characters 0 to 22 and the tail
  // starts at 23. The space at the break belongs to the head, hence the trimming.
  const int rest = first.textStart() + first.textLength();
  layout.endLayout();
  p.setFont(font);
  p.setPen(colour);
  const QString head = layout.text().left(rest);
  p.drawText(QRectF(box.left(), box.top(), box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             head.trimmed());
  const QString tail = layout.text().mid(rest).trimmed();
  if (tail.isEmpty()) return;
  p.drawText(QRectF(box.left(), box.top() + metrics.height(), box.width(), metrics.height()),
             Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(tail, Qt::ElideRight, box.width()));
}

}  // namespace

SearchRowDelegate::SearchRowDelegate(ProviderContainer& container, QAbstractItemView* view)
    : PaintedDelegate(view), container_(container), view_(view) {
  // Repaints the whole viewport when the avatars call back. The view is held by a QPointer, so a
  // call that comes after the view is gone does nothing.
  avatars_ = new PaintedAvatars(
      [this] {
        if (view_ != nullptr) view_->viewport()->update();
      },
      this);
}

QRectF SearchRowDelegate::trailingButtonRect(const QRect& row) {
  // QRect::right() is the last pixel inside, so 1 is added to get the edge. A row 400 wide and 62
  // high from 0, 0 gives x from 356 to 392 and y from 13 to 49.
  return QRectF(row.right() + 1 - 8 - kButton, row.top() + (row.height() - kButton) / 2.0, kButton, kButton);
}

QRectF SearchRowDelegate::headerActionRect(const QRect& row, const QString& label, const Theme& theme) {
  // The 16 is a padding of 8 on each side. In a row 400 wide a label of 40 gives a box from 336 to
  // 392, so the centred text ends at 384, exactly kInset from the edge.
  const double width = QFontMetricsF(theme.font(14, 500)).horizontalAdvance(label) + 16;
  return QRectF(row.right() + 1 - kInset + 8 - width, row.top() + 8, width, row.height() - 8);
}

QSize SearchRowDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                                    const Theme& theme) const {
  const SearchRow* row = rowOf(index);
  if (row == nullptr) return {width, 0};
  switch (row->kind) {
    case Kind::Header:
      return {width, kHeaderHeight};
    case Kind::Chat:
    case Kind::Sponsored:
    case Kind::MiniApp:
    case Kind::PostAction:
      return {width, kChatRowHeight};
    case Kind::Message:
    case Kind::Post:
      return {width, kMessageRowHeight};
    case Kind::Stories:
      return {width, 52};
    case Kind::NothingFound:
      // The 64 is the margin of 32 above and below that paintRow takes off again; rounding up
      // keeps the line from being cut.
      return {width, 64 + static_cast<int>(std::ceil(QFontMetricsF(theme.font(theme.typography.bodyLarge)).height()))};
    case Kind::Widget:
      // Until setWidgetHeight has been called a Widget row has no height.
      return {width, widgetHeight_ ? widgetHeight_(*row, width) : 0};
  }
  return {width, 0};
}

void SearchRowDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 const Theme& theme) const {
  const SearchRow* found = rowOf(index);
  // The exits here and at the account check come before p.save(), so they need no restore.
  if (found == nullptr || found->kind == Kind::Widget) return;
  const SearchRow& row = *found;
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) return;
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF r = option.rect;
  const Strings strings = stringsOf(option.widget);
  const TelegramAccountLookup lookup(*account);
  const QFont titleFont = theme.font(15, 600);
  const QFont lineFont = theme.font(14);
  const double titleHeight = std::ceil(QFontMetricsF(titleFont).height());
  const double lineHeight = std::ceil(QFontMetricsF(lineFont).height());

  if (row.kind == Kind::Header) {
    const QFont font = theme.font(14, 600);
    double right = r.right() + 1 - kInset;
    if (!row.detail.isEmpty()) {
      const QRectF action = headerActionRect(option.rect, row.detail, theme);
      drawElided(p, action, row.detail, theme.font(14, 500), theme.scheme.primary, Qt::AlignCenter);
      right = action.left() - 8;
    }
    drawElided(p, QRectF(r.left() + kInset, r.top() + 16, right - r.left() - kInset, r.height() - 22), row.text, font,
               theme.scheme.primary);
    p.restore();
    return;
  }
  if (row.kind == Kind::NothingFound) {
    p.setFont(theme.font(theme.typography.bodyLarge));
    p.setPen(theme.hint);
    p.drawText(r.adjusted(kInset, 32, -kInset, -32), Qt::AlignCenter, row.text);
    p.restore();
    return;
  }

  // Headers and the "nothing found" line have returned by now and get no row background.
  paintRowBackground(&p, option, theme);
  const QColor ring = theme.page;
  const double avatar = row.avatarSize;
  const QRectF avatarBox(r.left() + kInset, r.top() + (r.height() - avatar) / 2.0, avatar, avatar);
  // With the default avatar of 46 the texts start 74 from the row's left edge: 16 + 46 + 12.
  const double left = avatarBox.right() + kGap;
  double right = r.right() + 1 - kInset;

  if (row.kind == Kind::Stories || row.kind == Kind::PostAction) {
    // The icon is centred in the column an avatar would fill, so the texts line up with those of
    // chat rows.
    const QRectF iconBox(r.left() + kInset + (avatar - 24) / 2.0, r.top() + (r.height() - 24) / 2.0, 24, 24);
    drawGlyph(p, row.kind == Kind::Stories ? glyph::motionPhotosOn : glyph::travelExplore, iconBox,
              theme.scheme.primary);
    if (row.kind == Kind::Stories) {
      const QRectF chevron(right - 22, r.top() + (r.height() - 22) / 2.0, 22, 22);
      paintIcon(p, Icon::ChevronRight, chevron, theme.hint);
      drawElided(p, QRectF(left, r.top(), chevron.left() - 8 - left, r.height()), row.text, titleFont, theme.text);
    } else {
      // Title, a gap of 2 and the second line are centred as one block: heights of 20 and 18 in a
      // row of 62 leave 11 above and below.
      const double top = r.top() + (r.height() - titleHeight - 2 - lineHeight) / 2.0;
      drawElided(p, QRectF(left, top, right - left, titleHeight), row.text, titleFont, theme.scheme.primary);
      drawElided(p, QRectF(left, top + titleHeight + 2, right - left, lineHeight), row.detail, lineFont, theme.hint);
    }
    p.restore();
    return;
  }

  // Here `chatId` is a user id, so this kind must leave before the lookup in the chat cache below.
  if (row.kind == Kind::MiniApp) {
    avatars_->paintUser(p, avatarBox, row.chatId, account, theme, option.widget, true, ring);
    const double top = r.top() + (r.height() - titleHeight - 2 - lineHeight) / 2.0;
    drawElided(p, QRectF(left, top, right - left, titleHeight),
               QString::fromStdString(account->userName(UserId(row.chatId))), titleFont, theme.text);
    drawElided(p, QRectF(left, top + titleHeight + 2, right - left, lineHeight), row.detail, lineFont, theme.hint);
    p.restore();
    return;
  }

  // Message and post rows are built without a chat id of their own; theirs comes from the message.
  const std::int64_t chatId = row.message ? row.message->chatId : row.chatId;
  const auto chat = account->chats.value(chatId);
  if (chat) {
    avatars_->paintChat(p, avatarBox, *chat, account, theme, option.widget, true, ring);
  } else {
    avatars_->paintUser(p, avatarBox, 0, account, theme, option.widget, false, ring);
  }

  if (row.kind == Kind::Message || row.kind == Kind::Post) {
    const QFont timeFont = theme.font(12.5);
    const QString time =
        row.message ? formatChatTime(row.message->date, strings.languageCode(), account->clock()) : QString();
    const double timeWidth = std::ceil(QFontMetricsF(timeFont).horizontalAdvance(time));
    const double top = r.top() + (r.height() - titleHeight - 2 - 2 * lineHeight) / 2.0;
    // The time is measured first and the title gets what is left; the extra pixel keeps the time
    // itself from being elided.
    drawElided(p, QRectF(right - timeWidth, top, timeWidth + 1, titleHeight), time, timeFont, theme.hint,
               Qt::AlignRight | Qt::AlignVCenter);
    QString title;
    if (chat) title = row.kind == Kind::Post ? QString::fromStdString(chat->title) : chatTitle(*chat, lookup, strings);
    drawElided(p, QRectF(left, top, right - timeWidth - 8 - left, titleHeight), title, titleFont, theme.text);
    const QString preview = row.message ? messagePreview(*row.message, lookup, strings) : QString();
    drawTwoLines(p, QRectF(left, top + titleHeight + 2, right - left, 2 * lineHeight), preview, lineFont, theme.hint);
    p.restore();
    return;
  }

  // Chat and sponsored rows.
  if (row.kind == Kind::Sponsored || row.closable) {
    const QRectF button = trailingButtonRect(option.rect);
    const double side = row.kind == Kind::Sponsored ? 22 : 18;
    paintIcon(p, row.kind == Kind::Sponsored ? Icon::MoreVert : Icon::Close,
              QRectF(button.center().x() - side / 2, button.center().y() - side / 2, side, side), theme.hint);
    // Both texts now end 4 before the button's square, not before the smaller icon.
    right = button.left() - 4;
  }
  QString title;
  QString subtitle;
  if (chat) {
    title = chatTitle(*chat, lookup, strings);
    subtitle = chatSubtitle(*chat, lookup, strings, account->clock());
    if (row.kind == Kind::Sponsored) {
      subtitle = strings.t(u"sponsored");
      // The conditional yields a copy of the optional, which the reference keeps alive to the end
      // of the block.
      const auto& info = row.sponsored ? row.sponsored->sponsorInfo : std::optional<std::string>();
      if (info && !info->empty()) subtitle += QStringLiteral(" · ") + QString::fromStdString(*info);
    } else if (row.showUsername) {
      if (const auto username = account->usernameOf(*chat)) {
        // Gives for example "@name, " followed by the usual subtitle.
        subtitle = u'@' + QString::fromStdString(*username) + QStringLiteral(", ") + subtitle;
      }
    }
  }
  const double top = r.top() + (r.height() - titleHeight - 2 - lineHeight) / 2.0;
  drawElided(p, QRectF(left, top, right - left, titleHeight), title, titleFont, theme.text);
  drawElided(p, QRectF(left, top + titleHeight + 2, right - left, lineHeight), subtitle, lineFont, theme.hint);
  p.restore();
}

}  // namespace norvel
