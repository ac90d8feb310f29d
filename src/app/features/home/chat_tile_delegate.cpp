/*
 * Paints the rows of a chat list: an ordinary chat with avatar, title line and message line, or
 * the archive row. Control enters through paintRow, which picks one of the two painters; they
 * place items by moving a left or right edge and draw badges, rings, glyphs, discs and text runs
 * out of caches keyed by what the drawing depends on. Pictures arrive later: a paint notes the
 * wish, a timer starts the decode if the chat is still in sight, and the finished picture finds
 * its chat through waiting_ and repaints that row. The painting methods are const, so they share
 * and fill mutable caches as they go.
 */
#include "app/features/home/chat_tile_delegate.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/home/album_thumbnails.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/tile_content.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/custom_emoji_view.h"
#include "app/widgets/emoji_loader.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractItemView>
#include <QConicalGradient>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr double kInsetLeft = 10;
constexpr double kInsetRight = 14;
constexpr double kAvatarGap = 12;
// Equal to the archive row's text column: 10 - 4 for the circle's left edge, 56 for its width and
// 8 for the gap make 70. A change to the inset or the circle moves the text away from the divider
// unless this follows.
constexpr double kDividerIndent = 70;

// The row's divider: a half-pixel band under the text column. A filled band rather than a
// stroked line: the raster engine fills it directly, a stroke of it goes through the stroker.
void paintDivider(QPainter& p, const QRectF& r, const Theme& theme) {
  const double y = r.bottom() + 1 - 0.25;
  p.fillRect(QRectF(r.left() + kDividerIndent, y - 0.25, r.right() + 1 - (r.left() + kDividerIndent), 0.5),
             theme.divider.color);
}

// The number includes alpha, so two colours that differ just in opacity get different keys.
QString colourKey(const QColor& colour) { return QString::number(colour.rgba(), 16); }

// A length or pixel ratio in 1/64, as the caches' keys hold it.
int sixtyFourths(double value) { return static_cast<int>(std::lround(value * 64)); }

// The disc cache's key: the palette, and the size and pixel ratio in 1/64 px.
quint64 discKey(int palette, double size, double dpr) {
  // Each part is cut to 24 bits so that it cannot spill into its neighbour: the palette sits in
  // bits 48 to 63, the size in 24 to 47, the ratio in 0 to 23. A size of 50 at ratio 2 gives 3200
  // and 128.
  const auto part = [](double value) { return static_cast<quint64>(sixtyFourths(value)) & 0xFFFFFF; };
  return (static_cast<quint64>(palette & 0xFFFF) << 48) | (part(size) << 24) | part(dpr);
}

// A transparent picture of `size` (device-independent pixels) at `dpr`, for the caches to draw
// into once; the caller owns it (the caches take it).
QPixmap* transparentPicture(const QSizeF& size, double dpr) {
  // Rounded up so that a fractional edge keeps its pixels: 17.5 at ratio 1.5 is 26.25, which
  // becomes 27 pixels.
  auto* picture = new QPixmap(
      QSize(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr))));
  // Set before a painter is opened on the picture, so the callers draw in device-independent
  // coordinates.
  picture->setDevicePixelRatio(dpr);
  // A new pixmap's contents are undefined until filled, and the drawings leave their corners
  // uncovered.
  picture->fill(Qt::transparent);
  return picture;
}

}  // namespace

// Picks the label colour for a badge filled with the same ink. It measures the fill that inkOf
// really returns, so the label and the fill must be asked for with the same ink and theme, as
// paintChat does.
QColor ChatTileDelegate::badgeLabelOf(TileInk ink, const Theme& theme) {
  const QColor fill = inkOf(ink, theme);
  // White, as long as it reads on the fill; the dark theme's light accents (the pink of the
  // reaction badge, the light blue of a mention) take the matching dark "on" colour instead.
  if (contrastRatio(QColor(Qt::white), fill) >= kBadgeContrast) return Qt::white;
  // Reached when white fails the contrast test on this fill.
  switch (ink) {
    case TileInk::Primary:
      return theme.scheme.onPrimary;
    case TileInk::Error:
    case TileInk::RedAccent:
      return theme.scheme.onError;
    case TileInk::Tertiary:
      return theme.scheme.onTertiary;
    default:
      break;
  }
  // The unread and muted badges' colours are made for a white label.
  return Qt::white;
}

// Draws a badge that ends at `right` and returns its width, so the caller can move its right edge
// by that much plus a gap. The pill is rendered once per key and then copied as a picture.
double ChatTileDelegate::paintBadge(QPainter& p, double right, double top, const QString& label, const QColor& fill,
                                    const QColor& ink, const Theme& theme, double dpr) const {
  const RunFont& badgeFont = rowFonts(theme).badge;
  const QFont& font = badgeFont.font;
  // Everything the picture depends on has to be in the key; anything left out would let a stale
  // badge be drawn after that thing changed.
  const BadgeKey key{label, fill.rgba(), ink.rgba(), badgeFont.id, sixtyFourths(dpr)};
  const Badge* badge = badges_.object(key);
  if (badge == nullptr) {
    auto* made = new Badge;
    const double textWidth = label.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(label);
    // At least as wide as it is high, so a short or empty label gives a circle. A 7 px text needs
    // 19 and gets 22; a 30 px text gets 42.
    made->width = std::max(22.0, textWidth + 12);
    const QSize pixels(static_cast<int>(std::ceil(made->width * dpr)), static_cast<int>(std::ceil(22 * dpr)));
    made->picture = QPixmap(pixels);
    made->picture.setDevicePixelRatio(dpr);
    made->picture.fill(Qt::transparent);
    {
      // The block ends the painter before the picture is put in the cache and drawn from.
      QPainter q(&made->picture);
      q.setRenderHint(QPainter::Antialiasing);
      q.setRenderHint(QPainter::TextAntialiasing);
      const QRectF box(0, 0, made->width, 22);
      q.setPen(Qt::NoPen);
      q.setBrush(fill);
      q.drawRoundedRect(box, 11, 11);
      if (!label.isEmpty()) {
        q.setFont(font);
        q.setPen(ink);
        q.drawText(box, Qt::AlignCenter, label);
      }
    }
    // The cache owns the badge from here on and may drop it at a later insertion, so the pointer
    // is fetched anew and used within this call.
    badges_.insert(key, made);
    badge = badges_.object(key);
  }
  p.drawPixmap(QPointF(right - badge->width, top), badge->picture);
  return badge->width;
}

// Draws the story ring around an avatar: a coloured sweep for unseen stories, the divider's colour
// otherwise, with a page-coloured gap inside. Just the width of the box is in the key, which
// relies on the box being square, as avatarRect makes it.
void ChatTileDelegate::paintRing(QPainter& p, const QRectF& avatarBox, TileRing ring, const Theme& theme,
                                 double dpr) const {
  const QString key = QString::number(static_cast<int>(ring)) + QLatin1Char(':') + QString::number(avatarBox.width()) +
                      QLatin1Char(':') + colourKey(theme.scheme.primary) + QLatin1Char(':') +
                      colourKey(theme.divider.color) + QLatin1Char(':') + colourKey(theme.page) + QLatin1Char(':') +
                      QString::number(dpr);
  const QPixmap* picture = rings_.object(key);
  if (picture == nullptr) {
    const QRectF box(QPointF(0, 0), avatarBox.size());
    auto* made = transparentPicture(box.size(), dpr);
    {
      QPainter q(made);
      q.setRenderHint(QPainter::Antialiasing);
      // Inset by half the 2 px pen, so the stroke covers 0 to 2 px from the edge and is not
      // clipped by the picture.
      const QRectF outer = box.adjusted(1.0, 1.0, -1.0, -1.0);
      QPen pen;
      pen.setWidthF(2.0);
      if (ring == TileRing::Unseen) {
        // The sweep starts at twelve o'clock and has the same colour at 0 and 1, so no seam shows
        // where it closes.
        QConicalGradient sweep(outer.center(), 90);
        sweep.setColorAt(0, theme.scheme.primary);
        sweep.setColorAt(1.0 / 3, QColor::fromRgba(0xFF34C3A8));
        sweep.setColorAt(2.0 / 3, QColor::fromRgba(0xFF7CD957));
        sweep.setColorAt(1, theme.scheme.primary);
        pen.setBrush(sweep);
      } else {
        pen.setColor(theme.divider.color);
      }
      q.setPen(pen);
      q.setBrush(Qt::NoBrush);
      q.drawEllipse(outer);
      // A 1.6 px stroke centred 2.8 px in covers 2.0 to 3.6 px from the edge. That begins where
      // the ring ends and stops where paintChat's picture starts, which is inset by 3.6; the three
      // numbers have to change together.
      q.setPen(QPen(theme.page, 1.6));
      q.drawEllipse(box.adjusted(2.8, 2.8, -2.8, -2.8));
    }
    rings_.insert(key, made);
    picture = rings_.object(key);
  }
  p.drawPixmap(avatarBox.topLeft(), *picture);
}

void ChatTileDelegate::paintInitials(QPainter& p, const QRectF& box, const Avatar::Data& data, const Theme& theme,
                                     double dpr) const {
  // The circle depends only on the colours of the seed: a few pictures serve every chat. The
  // initials are a text run of their own, kept like the titles.
  const int palette = avatarPaletteIndex(data.seed);
  // Keyed by the palette index rather than the seed, so chats whose seeds map to the same palette
  // share one disc.
  const quint64 key = discKey(palette, box.width(), dpr);
  const QPixmap* disc = discs_.object(key);
  if (disc == nullptr) {
    auto* made = transparentPicture(box.size(), dpr);
    {
      QPainter q(made);
      paintAvatarDisc(q, QRectF(QPointF(0, 0), box.size()), data.seed);
    }
    discs_.insert(key, made);
    disc = discs_.object(key);
  }
  p.drawPixmap(box.topLeft(), *disc);
  if (data.icon == AvatarIcon::Bookmark) {
    // Half the box in each direction, centred: in a 48 px box the mark is 24 px with 12 px on each
    // side.
    const QRectF mark(box.center().x() - box.width() * 0.25, box.center().y() - box.height() * 0.25, box.width() * 0.5,
                      box.height() * 0.5);
    paintGlyph(p, Icon::Bookmark, mark, Qt::white, dpr);
    return;
  }
  const QString initials = initialsOf(data.name);
  if (initials.isEmpty()) return;
  const RunFont& font = initialsFont(theme, box.width());
  // Measured and drawn with the same room, so drawRun finds the run this call has just cached.
  const double width = runOf(initials, font, box.width()).width;
  drawRun(p, initials, font, box.left() + (box.width() - width) / 2, box.top(), box.height(), box.width(), Qt::white);
}

// Finds or makes the initials font for one avatar size. rowFonts comes first because it empties
// the list when the theme's fonts change. Use the returned reference before asking for another
// size, since that may append to the list.
const ChatTileDelegate::RunFont& ChatTileDelegate::initialsFont(const Theme& theme, double size) const {
  const RowFonts& fonts = rowFonts(theme);
  // A plain search is enough: paintChat uses two sizes, the full avatar and the one inset for a
  // ring. Exact comparison of doubles works because each size comes from the same arithmetic each
  // time.
  for (const auto& [width, font] : fonts.initials) {
    if (width == size) return font;
  }
  RunFont made{avatarInitialsFont(fonts.avatar.font, size, theme.textScale), {}};
  nameFont(made);
  fonts_.initials.emplace_back(size, std::move(made));
  return fonts_.initials.back().second;
}

ChatTileDelegate::ChatTileDelegate(ProviderContainer& container, const ChatListModel* model, QObject* parent)
    : PaintedDelegate(parent),
      container_(container),
      model_(model),
      pictures_(new AvatarPictures(kAvatarCacheSize, this)),
      clock_(*container.read(clockProvider)),
      albums_(new AlbumThumbnails(clock_, this)),
      runs_(kTextRunCacheSize),
      badges_(kBadgeCacheSize),
      rings_(16),
      glyphs_(kBadgeCacheSize),
      discs_(kDiscCacheSize),
      lastThumbnail_(kAvatarCacheSize) {
  // The account is read when it is needed rather than captured, so a change of account is seen.
  albums_->account = [this] { return container_.read(accountProvider); };
  albums_->stillShown = [this](const AlbumKey& key) { return isShown(key.chatId); };
  QObject::connect(albums_, &AlbumThumbnails::answered, this, [this](ChatId chatId) { repaintChat(chatId); });
  // Passing `this` as the context ends the connection with the delegate, so the handler cannot run
  // on a destroyed one.
  QObject::connect(pictures_, &AvatarPictures::ready, this, [this](const QString& key) { pictureReady(key); });
}

ChatTileDelegate::~ChatTileDelegate() = default;

int ChatTileDelegate::cachedAvatars() const { return pictures_->cached(); }

// Turns a finished picture's key back into the chat that waits for it. A key nobody registered is
// ignored. The chat's id is copied out before the entry is erased, as erasing invalidates the
// iterator.
void ChatTileDelegate::pictureReady(const QString& key) {
  const auto waiting = waiting_.find(key);
  if (waiting == waiting_.end()) return;
  const ChatId chatId = waiting->second;
  waiting_.erase(waiting);
  repaintChat(chatId);
}

// Returns the model row of a chat that is in the viewport, or -1 if there is no view, no row at
// the top or the chat is scrolled out.
int ChatTileDelegate::shownRowOf(ChatId chatId) const {
  // Only the rows in sight are looked at: a screenful, however long the list.
  if (view_ == nullptr) return -1;
  const QRect area = view_->viewport()->rect();
  const QModelIndex top = view_->indexAt(area.topLeft());
  if (!top.isValid()) return -1;
  const QModelIndex bottom = view_->indexAt(QPoint(area.left(), area.bottom()));
  // When the rows do not fill the viewport nothing lies at its bottom edge, so the search runs to
  // the last row of the model.
  const int last = bottom.isValid() ? bottom.row() : model_->rowCount() - 1;
  for (int row = top.row(); row <= last; ++row) {
    if (model_->rowAt(row).id == chatId) return row;
  }
  return -1;
}

// Schedules a repaint of one row and does nothing for a chat out of sight. A row of 0 or more also
// proves that view_ is set.
void ChatTileDelegate::repaintChat(ChatId chatId) const {
  const int row = shownRowOf(chatId);
  if (row >= 0) view_->viewport()->update(view_->visualRect(model_->index(row)));
}

// Stricter than shownRowOf: a hidden view can still report rows at its positions, and decoding for
// those would be wasted.
bool ChatTileDelegate::isShown(ChatId chatId) const {
  if (view_ == nullptr || !view_->isVisible()) return false;
  return shownRowOf(chatId) >= 0;
}

void ChatTileDelegate::setPressed(ChatId chatId) {
  if (pressedChat_ == chatId) return;
  // The new value is stored before the repaints, so the old row is painted without the overlay and
  // the new one with it. A default ChatId means that no row is pressed.
  const ChatId before = std::exchange(pressedChat_, chatId);
  if (before != ChatId()) repaintChat(before);
  if (chatId != ChatId()) repaintChat(chatId);
}

QSize ChatTileDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme&) const {
  return {width, kRowHeight};
}

// Entry point for one row. The account is held by a shared pointer for the whole paint, and the
// painter's state is saved so that pens, brushes and hints do not leak into the next row.
void ChatTileDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                const Theme& theme) const {
  // An index that no longer fits the model is skipped rather than passed to rowAt.
  if (index.row() < 0 || index.row() >= model_->rowCount()) return;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container_.read(accountProvider);
  } catch (...) {
    return;  // signed out under the list: nothing to paint
  }
  const ChatRow& row = model_->rowAt(index.row());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // A row without a chat is the archive row.
  if (row.chat) {
    paintChat(*painter, option, row, *account, theme);
  } else {
    paintArchive(*painter, option, row, *account, theme);
  }
  painter->restore();
}

// Paints the archive row from the outside in: the circle on the left, then chevron and unread
// badge from the right, and the texts in what is left. With no archive data it shows neither a
// badge nor chat titles.
void ChatTileDelegate::paintArchive(QPainter& p, const QStyleOptionViewItem& option, const ChatRow& row,
                                    TelegramAccount& account, const Theme& theme) const {
  const QRectF r = option.rect;
  paintRowBackground(&p, option, theme);
  const Strings strings = stringsOf(option.widget);
  const QRectF circle(r.left() + kInsetLeft - 4, r.top() + 5, 56, 56);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(theme.scheme.primary, 0.15));
  p.drawEllipse(circle);
  // The glyph and the texts in the accent colour are made readable on the page (dark theme).
  paintIcon(p, Icon::Archive, circle.adjusted(15, 15, -15, -15), readableAccent(theme, theme.page));

  const double textLeft = circle.right() + 8;
  // Moves left as items are placed. With the row's right edge at 400 it starts at 386, the chevron
  // takes 364 to 386, and it goes on at 358; a 22 px badge then brings it to 330.
  double right = r.right() - kInsetRight;
  const double chevron = 22;
  paintIcon(p, Icon::ChevronRight, QRectF(right - chevron, r.center().y() - chevron / 2, chevron, chevron), theme.hint);
  right -= chevron + 6;
  const int unread = row.archive != nullptr ? row.archive->unread : 0;
  if (unread > 0) {
    const double w =
        paintBadge(p, right, r.center().y() - 11, QString::number(unread), theme.scheme.primary,
                   contrastRatio(QColor(Qt::white), theme.scheme.primary) >= kBadgeContrast ? QColor(Qt::white)
                                                                                            : theme.scheme.onPrimary,
                   theme, option.widget ? option.widget->devicePixelRatioF() : 1.0);
    right -= w + 6;
  }
  const TelegramAccountLookup lookup(account);
  QStringList titles;
  if (row.archive != nullptr) {
    for (const auto& chat : row.archive->head) titles.push_back(chatTitle(*chat, lookup, strings));
  }
  const QFont titleFont = theme.font(15, 600);
  const QFont subFont = theme.font(14);
  p.setFont(titleFont);
  p.setPen(theme.text);
  const QRectF titleBox(textLeft, r.top() + 12, right - textLeft, 21);
  p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(strings.t(u"archive"), Qt::ElideRight, titleBox.width()));
  p.setFont(subFont);
  p.setPen(theme.hint);
  const QRectF subBox(textLeft, r.top() + 35, right - textLeft, 20);
  p.drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(subFont).elidedText(titles.join(QStringLiteral(", ")), Qt::ElideRight, subBox.width()));
  paintDivider(p, r, theme);
}

// Maps an ink to the theme's colour. Primary is the accent made readable on the page, so it can
// differ from scheme.primary, and the two reds come from different places: Error from the colour
// scheme, RedAccent from the theme itself.
QColor ChatTileDelegate::inkOf(TileInk ink, const Theme& theme) {
  const ChatColors& colors = chatColors(theme);
  switch (ink) {
    case TileInk::Text:
      return theme.text;
    case TileInk::Hint:
      return theme.hint;
    case TileInk::Primary:
      return readableAccent(theme, theme.page);
    case TileInk::Error:
      return theme.scheme.error;
    case TileInk::RedAccent:
      return theme.error;
    case TileInk::Tertiary:
      return theme.scheme.tertiary;
    case TileInk::SenderLabel:
      return withOpacity(theme.scheme.onSurface, 0.85);
    case TileInk::SecretGreen:
      return colors.online;
    case TileInk::UnreadBadge:
      return colors.unreadBadge;
    case TileInk::MutedBadge:
      return colors.mutedBadge;
  }
  return theme.text;
}

// Returns the fonts and line heights shared by the rows, rebuilt when the text scale, the family
// or the body style changes. The empty title key marks the first call.
const ChatTileDelegate::RowFonts& ChatTileDelegate::rowFonts(const Theme& theme) const {
  if (fonts_.scale != theme.textScale || fonts_.family != theme.fontFamily || fonts_.title.key.isEmpty() ||
      !(fonts_.avatarStyle == theme.typography.bodyMedium)) {
    auto make = [this, &theme](double size, int weight) {
      RunFont made{theme.font(size, weight), {}};
      nameFont(made);
      return made;
    };
    fonts_.family = theme.fontFamily;
    fonts_.scale = theme.textScale;
    fonts_.title = make(15, 600);
    fonts_.time = make(13, 400);
    fonts_.line = make(14, 400);
    fonts_.badge = make(12.5, 600);
    fonts_.avatarStyle = theme.typography.bodyMedium;
    fonts_.avatar.font = theme.font(fonts_.avatarStyle);
    nameFont(fonts_.avatar);
    // These were derived from the previous avatar font, so they have to go with it.
    fonts_.initials.clear();
    fonts_.topHeight = std::ceil(QFontMetricsF(fonts_.title.font).height());
    // The line must hold a 22 px badge even when its text is lower: a font height of 18.2 rounds
    // up to 19 and the line stays at 22. Larger text makes it grow.
    fonts_.bottomHeight = std::max(22.0, std::ceil(QFontMetricsF(fonts_.line.font).height()));
  }
  return fonts_;
}

// Gives the font a small number that the text and badge caches use instead of its long key.
// Numbers start at 1 and equal fonts get the same one, so going back to an earlier font finds its
// cached runs again.
void ChatTileDelegate::nameFont(RunFont& font) const {
  font.key = font.font.key();
  const auto known = fontIds_.constFind(font.key);
  // Taken before the insertion below: with two fonts known, the new one becomes 3.
  font.id = known != fontIds_.cend() ? *known : static_cast<int>(fontIds_.size()) + 1;
  if (known == fontIds_.cend()) fontIds_.insert(font.key, font.id);
}

// Lays out one line of text for the given room, cut with an ellipsis if needed, and keeps it. The
// reference belongs to the cache, and a later insertion can evict it, so use it before asking for
// another run.
const ChatTileDelegate::TextRun& ChatTileDelegate::runOf(const QString& text, const RunFont& font, double room) const {
  // Each text is its own layout with its own direction: the embedding and override controls
  // of one (a title, a name) cannot move what stands around it.
  const double width = std::max(0.0, std::floor(room));
  RunKey key{font.id, static_cast<int>(width), text};
  if (const TextRun* cached = runs_.object(key)) return *cached;
  auto* run = new TextRun;
  // The whole text is laid out once; only a text wider than the room is cut and laid out again.
  auto layOut = [&](const QString& shown) {
    run->layout = std::make_shared<QTextLayout>(shown, font.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    run->layout->setTextOption(option);
    run->layout->setCacheEnabled(true);
    run->layout->beginLayout();
    QTextLine line = run->layout->createLine();
    double advance = 0;
    if (line.isValid()) {
      // One pixel more than the room, so text that fits exactly is not squeezed by rounding.
      line.setLineWidth(std::max(width, 1.0) + 1);
      line.setPosition(QPointF(0, 0));
      run->width = std::min(width, line.naturalTextWidth());
      run->ascent = line.ascent();
      run->height = line.height();
      advance = line.horizontalAdvance();
    }
    run->layout->endLayout();
    // The uncut width goes back to the caller, while run->width is capped at the room.
    return advance;
  };
  // The second layout replaces the layout and the measures of the first in the same run. In a room
  // of 100, text 130 wide is cut and laid out again; text 90 wide is kept as it is.
  if (layOut(text) > width) layOut(QFontMetricsF(font.font).elidedText(text, Qt::ElideRight, width));
  runs_.insert(key, run);
  return *runs_.object(key);
}

// Draws one line of text centred in `height` and returns the width used, by which callers advance.
// Empty text or a room of 1 px or less draws nothing and returns 0, so callers may pass a room
// that has run out, even a negative one.
double ChatTileDelegate::drawRun(QPainter& p, const QString& text, const RunFont& font, double x, double top,
                                 double height, double room, const QColor& colour) const {
  if (text.isEmpty() || room <= 1) return 0;
  const TextRun& run = runOf(text, font, room);
  if (!run.layout) return 0;
  p.setPen(colour);
  const QTextLine line = run.layout->lineAt(0);
  // An RTL line is right-aligned within its line width; start it where the run starts.
  const double shift = line.isValid() ? line.naturalTextRect().left() : 0;
  run.layout->draw(&p, QPointF(x - shift, top + (height - run.height) / 2));
  return run.width;
}

// Draws an icon from a cached picture. The box is split into a whole-pixel origin and a fraction,
// and just the fraction goes into the key, so the same icon is shared by rows at different
// heights.
void ChatTileDelegate::paintGlyph(QPainter& p, Icon icon, const QRectF& box, const QColor& colour, double dpr) const {
  const QPointF origin(std::floor(box.left()), std::floor(box.top()));
  // Rounded to the key's own grid, so the picture is drawn at the offset its key names. A left
  // edge of 100.25 gives origin 100 and offset 0.25, which is 16 in the key.
  const QPointF offset(std::round((box.left() - origin.x()) * 64) / 64, std::round((box.top() - origin.y()) * 64) / 64);
  const GlyphKey key{static_cast<int>(icon),   sixtyFourths(box.width()), sixtyFourths(box.height()),
                     sixtyFourths(offset.x()), sixtyFourths(offset.y()),  colour.rgba(),
                     sixtyFourths(dpr)};
  const QPixmap* picture = glyphs_.object(key);
  if (picture == nullptr) {
    // The extra pixel leaves room for soft edges beyond the box.
    const QSizeF size(offset.x() + box.width() + 1, offset.y() + box.height() + 1);
    auto* made = transparentPicture(size, dpr);
    {
      QPainter q(made);
      paintIcon(q, icon, QRectF(offset, box.size()), colour);
    }
    glyphs_.insert(key, made);
    picture = glyphs_.object(key);
  }
  p.drawPixmap(origin, *picture);
}

// Paints a chat row in order: background, avatar, top line, bottom line, divider. On both lines
// the items at the right are placed first, and the title or message text gets the room that
// remains.
void ChatTileDelegate::paintChat(QPainter& p, const QStyleOptionViewItem& option, const ChatRow& row,
                                 TelegramAccount& account, const Theme& theme) const {
  const td_api::Chat& chat = *row.chat;
  const QRectF r = option.rect;
  const Strings strings = stringsOf(option.widget);
  const ChatColors& colors = chatColors(theme);
  const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;

  if (row.selected) {
    p.fillRect(r, withOpacity(theme.scheme.primary, 0.12));
  } else {
    paintRowBackground(&p, option, theme);
  }
  // Laid over either background, so a selected row also shows the press.
  if (pressedChat_ == ChatId(chat.id)) p.fillRect(r, withOpacity(theme.scheme.onSurface, 0.10));

  const auto stories = container_.read(storyFeedProvider);
  const std::shared_ptr<const td_api::ChatList> list = listOfRows();
  TileContext context;
  // A borrowed pointer: the local `list` keeps the object alive while the content is built.
  context.list = list.get();
  context.stories = &stories;
  context.albums = albums_;
  context.times = &times_;
  context.spoken = false;
  const TileContent tile = tileContent(chat, account, strings, account.clock(), context);
  // Asked for once the content names an album that is not known yet; the answer repaints this chat
  // through the `answered` connection.
  if (tile.album && !albums_->find(*tile.album)) albums_->want(*tile.album);

  // Avatar and story ring.
  const QRectF avatarBox = avatarRect(option.rect);
  QRectF pictureBox = avatarBox;
  if (tile.ring != TileRing::None) {
    paintRing(p, avatarBox, tile.ring, theme, dpr);
    // Starts where the ring's inner gap ends, see paintRing.
    pictureBox = avatarBox.adjusted(3.6, 3.6, -3.6, -3.6);
  }
  const auto person = account.privateUser(chat);
  const bool saved = account.isSavedMessages(chat);
  // Saved Messages skips its photo, so the branch below draws the bookmark.
  QPixmap picture = saved ? QPixmap() : avatarOf(chat, account, static_cast<int>(pictureBox.width()), dpr);
  if (!picture.isNull()) {
    p.drawPixmap(pictureBox.topLeft(), picture);
  } else {
    Avatar::Data data;
    data.name = QString::fromStdString(chat.title);
    // A private chat takes its colour from the person, other chats from the chat's own id.
    data.seed = person ? person->id : chat.id;
    data.size = pictureBox.width();
    if (saved) data.icon = AvatarIcon::Bookmark;
    paintInitials(p, pictureBox, data, theme, dpr);
  }
  if (person && !saved && !isBot(*person) && userIsOnline(person.get(), option.widget)) {
    const QRectF dot(avatarBox.right() - 13, avatarBox.bottom() - 13, 13, 13);
    p.setPen(QPen(theme.page, 2));
    p.setBrush(colors.online);
    p.drawEllipse(dot);
  }

  const double left = avatarBox.right() + kAvatarGap;
  const double right = r.right() + 1 - kInsetRight;
  const RowFonts& fonts = rowFonts(theme);
  const RunFont& titleFont = fonts.title;
  const RunFont& timeFont = fonts.time;
  const RunFont& lineFont = fonts.line;
  const double topHeight = fonts.topHeight;
  const double bottomHeight = fonts.bottomHeight;
  const double column = topHeight + 3 + bottomHeight;
  // Centres the two lines, but at least 7 px from the top. In a row 66 high, lines of 19 and 22
  // with the 3 px gap make 44 and start 11 px down; very large text runs over at the bottom
  // instead of the top.
  const double topLine = r.top() + std::max(7.0, (r.height() - column) / 2);
  const double bottomLine = topLine + topHeight + 3;

  // Top line, right to left: the time, then the tick 3 px before it, then a 6 px gap.
  double topRight = right;
  if (!tile.time.isEmpty()) {
    // Laid out with the room of the whole line, which a time never fills, and drawn ending at
    // the right edge.
    const double w = runOf(tile.time, timeFont, right - left).width;
    drawRun(p, tile.time, timeFont, topRight - w, topLine, topHeight, right - left, inkOf(tile.timeInk, theme));
    topRight -= w + 3;
  }
  if (tile.tick != TileTick::None) {
    // These defaults serve a message that is sent but not read; Read changes just the icon.
    Icon tick = Icon::Done;
    QColor tint = theme.scheme.primary;
    double size = 17;
    switch (tile.tick) {
      case TileTick::Failed:
        tick = Icon::Error;
        tint = theme.error;
        size = 16;
        break;
      case TileTick::Pending:
        tick = Icon::Schedule;
        tint = theme.hint;
        size = 15;
        break;
      case TileTick::Read:
        tick = Icon::DoneAll;
        break;
      default:
        break;
    }
    paintGlyph(p, tick, QRectF(topRight - size, topLine + (topHeight - size) / 2, size, size), tint, dpr);
    topRight -= size;
  }
  topRight -= 6;

  // Top line, left to right: kind icon, title, marks; the title gives way first.
  double x = left;
  if (tile.kindIcon) {
    paintGlyph(p, *tile.kindIcon, QRectF(x, topLine + (topHeight - tile.kindSize) / 2, tile.kindSize, tile.kindSize),
               inkOf(tile.kindInk, theme), dpr);
    x += tile.kindSize + 4;
  }
  // Must equal what the marks below take up: 3 + 16 for verified, 4 + 17 for the status, 4 + 15
  // for muted. Otherwise a long title would push them into the time.
  const double marks = (tile.verified ? 19 : 0) + (tile.emojiStatusId != 0 ? 21 : 0) + (tile.muted ? 19 : 0);
  const double titleRoom = std::max(0.0, topRight - x - marks);
  // Advances by the width drawn, not the room, so the marks follow directly after a short title.
  x += drawRun(p, tile.title, titleFont, x, topLine, topHeight, titleRoom, theme.text);
  if (tile.verified) {
    paintGlyph(p, Icon::Verified, QRectF(x + 3, topLine + (topHeight - 16) / 2, 16, 16), theme.scheme.primary, dpr);
    x += 19;
  }
  if (tile.emojiStatusId != 0) {
    const QRectF box(x + 4, topLine + (topHeight - 17) / 2, 17, 17);
    const QPixmap status = emojiStatusOf(tile.emojiStatusId, ChatId(chat.id), account, dpr);
    if (!status.isNull()) p.drawPixmap(box.topLeft(), status);
    // Advanced even without a picture, so the muted icon does not jump when the status arrives.
    x += 21;
  }
  if (tile.muted)
    paintGlyph(p, Icon::VolumeOff, QRectF(x + 4, topLine + (topHeight - 15) / 2, 15, 15), theme.hint, dpr);

  // Counters, right to left on the bottom line.
  double bottomRight = right;
  if (tile.pinned) {
    paintGlyph(p, Icon::PushPin, QRectF(bottomRight - 18, bottomLine + 2, 18, 18), theme.hint, dpr);
    bottomRight -= 18 + 4;
  }
  // Taken from the back because they are placed from the right: the first badge ends up leftmost.
  for (auto badge = tile.badges.rbegin(); badge != tile.badges.rend(); ++badge) {
    bottomRight -= paintBadge(p, bottomRight, bottomLine, badge->label, inkOf(badge->ink, theme),
                              badgeLabelOf(badge->ink, theme), theme, dpr) +
                   4;
  }

  // Bottom line: the label, the thumbnails, the text.
  double lx = left;
  // Never left of the start, so many counters leave an empty line rather than a negative one.
  const double lineEnd = std::max(left, bottomRight);
  if (!tile.label.isEmpty()) {
    lx += drawRun(p, tile.label, lineFont, lx, bottomLine, bottomHeight, lineEnd - lx, inkOf(tile.labelInk, theme));
  }
  bool anyThumbnail = false;
  for (const TileThumbnail& thumb : tile.thumbnails) {
    // A thumbnail is drawn whole or not at all, and the ones after it are dropped too.
    if (lx + 18 > lineEnd) break;
    const QString key = QStringLiteral("t:") + thumb.key + QStringLiteral(":%1").arg(dpr);
    const QPixmap* kept = pictures_->kept(key);
    QPixmap image = kept != nullptr ? *kept : QPixmap();
    if (kept == nullptr && !pictures_->decoding(key)) {
      // The outer function copies the image's bytes, and wantPicture calls it just for a key not
      // yet on its list. Repeated paints before the timer fires therefore copy nothing.
      wantPicture(key, ChatId(chat.id), [&] {
        return [pictures = pictures_, key, data = QByteArray::fromStdString(thumb.image->data), dpr] {
          pictures->minithumbnail(key, data, 18, dpr, 3);
        };
      });
    }
    // Asked for and not in yet: its place is kept (a picture that did not decode is kept null).
    const bool decoding = kept == nullptr;
    // Registers the row for the finished picture; without this entry pictureReady would ignore it.
    if (pictures_->decoding(key)) waiting_.try_emplace(key, ChatId(chat.id));
    if (image.isNull() && decoding) {
      // The previous picture of the row stands in while the new one decodes.
      if (const QPixmap* previous = lastThumbnail_.object(ChatId(chat.id))) image = *previous;
    }
    if (image.isNull() && !decoding) continue;  // did not decode: no thumbnail at all
    if (!image.isNull()) {
      p.drawPixmap(QPointF(lx, bottomLine + (bottomHeight - 18) / 2), image);
      if (!decoding && !lastThumbnail_.contains(ChatId(chat.id)))
        lastThumbnail_.insert(ChatId(chat.id), new QPixmap(image));
    }
    lx += 18 + 2;
    anyThumbnail = true;
  }
  // With the 2 px after the last thumbnail, the text starts 5 px behind it.
  if (anyThumbnail) lx += 3;
  drawRun(p, tile.text, lineFont, lx, bottomLine, bottomHeight, lineEnd - lx, inkOf(tile.textInk, theme));

  paintDivider(p, r, theme);
}

QRectF ChatTileDelegate::avatarRect(const QRect& rowRect) {
  return QRectF(rowRect.left() + kInsetLeft, rowRect.top() + (rowRect.height() - kAvatarSize) / 2.0, kAvatarSize,
                kAvatarSize);
}

// Parses the model's list key again only when it has changed, since this is asked for at each
// painted chat.
std::shared_ptr<const td_api::ChatList> ChatTileDelegate::listOfRows() const {
  if (!list_ || listKey_ != model_->listKey()) {
    listKey_ = model_->listKey();
    list_ = chatListFromKey(listKey_.toStdString());
  }
  return list_;
}

// Returns the picture of an emoji status, or a null one while the sticker, its file or the decode
// is outstanding. Each of those steps brings a repaint when it completes, and the next paint then
// gets one step further.
QPixmap ChatTileDelegate::emojiStatusOf(std::int64_t emojiId, ChatId chatId, TelegramAccount& account,
                                        double dpr) const {
  auto& entry = emoji_[emojiId];
  // One subscription per emoji, kept in emoji_, so repeated paints do not pile up listeners. It
  // repaints the whole viewport because several chats may show the same status.
  if (!entry.watch) {
    // The sticker comes from the shared custom emoji loader; its arrival repaints the rows.
    entry.watch = std::make_shared<ProviderContainer::Subscription>(container_.listen(
        customEmojiProvider(emojiId), [self = QPointer<const ChatTileDelegate>(this)](const auto&, const auto&) {
          if (self && self->view_) self->view_->viewport()->update();
        }));
  }
  AsyncValue<td_api::TdObjectPtr> value;
  try {
    value = container_.read(customEmojiProvider(emojiId));
  } catch (...) {
    return {};
  }
  if (!value.hasValue()) return {};
  const auto* sticker = td_api::as<td_api::Sticker>(value.value().get());
  if (sticker == nullptr) return {};
  std::shared_ptr<const td_api::File> file =
      sticker->thumbnail && sticker->thumbnail->file ? sticker->thumbnail->file : sticker->sticker;
  if (!file) return {};
  // The account's own entry for the file, if it has one, takes precedence over the copy inside the
  // sticker.
  if (auto cached = account.files.value(file->id)) file = cached;
  const bool onDisk = file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
  if (!onDisk) {
    if (file->local && file->local->canBeDownloaded) requestDownload(fileIdOf(file->id), chatId, account);
    return {};
  }
  const QString key = QStringLiteral("e:%1:%2").arg(file->id).arg(dpr);
  const QPixmap picture = pictures_->file(key, QString::fromStdString(file->local->path), 17, dpr, 0);
  if (picture.isNull() && pictures_->decoding(key)) waiting_.try_emplace(key, chatId);
  return picture;
}

// Returns the best picture available now: the small photo if it is on disk and decoded, else the
// minithumbnail, else a null picture, for which paintChat draws the initials. Asking also sets the
// download or the decode going.
QPixmap ChatTileDelegate::avatarOf(const td_api::Chat& chat, TelegramAccount& account, int size, double dpr) const {
  if (!chat.photo) return {};
  const auto& small = chat.photo->small;
  std::shared_ptr<const td_api::File> file = small;
  if (small) {
    if (auto cached = account.files.value(small->id)) file = cached;
  }
  const bool onDisk = file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
  // Part of both keys, as the same photo is kept once per size and pixel ratio.
  const QString scale = QLatin1Char(':') + QString::number(size) + QLatin1Char(':') + QString::number(dpr);
  // A source (the path, the minithumbnail's bytes) is made only for a picture not yet asked for,
  // and its decode starts only if the row is still in sight kPictureAfter later.
  auto picture = [&](const QString& key, auto&& source) {
    // This can be a null picture, kept for a file that did not decode; the caller then falls
    // through to the minithumbnail.
    if (const QPixmap* kept = pictures_->kept(key)) return *kept;
    if (pictures_->decoding(key)) {
      waiting_.try_emplace(key, ChatId(chat.id));
      return QPixmap();
    }
    wantPicture(key, ChatId(chat.id), source);
    return QPixmap();
  };
  if (onDisk) {
    const QString key = QStringLiteral("a:") + QString::number(file->id) + scale;
    const QPixmap photo = picture(key, [&] {
      // Captured by value, because this runs from the timer, after the paint and its references
      // are gone.
      return [pictures = pictures_, key, path = QString::fromStdString(file->local->path), size, dpr] {
        pictures->file(key, path, size, dpr);
      };
    });
    // While the photo is still decoding, the minithumbnail below stands in for it.
    if (!photo.isNull()) return photo;
  } else if (file && file->local && file->local->canBeDownloaded) {
    requestDownload(fileIdOf(file->id), ChatId(chat.id), account);
  }
  if (!chat.photo->minithumbnail) return {};
  // The photo's file names its minithumbnail: a new photo is a new file.
  const QString key = QStringLiteral("m:") + QString::number(chat.id) + QLatin1Char(':') +
                      QString::number(small ? small->id : 0) + scale;
  return picture(key, [&] {
    return [pictures = pictures_, key, data = QByteArray::fromStdString(chat.photo->minithumbnail->data), size, dpr] {
      pictures->minithumbnail(key, data, size, dpr);
    };
  });
}

// Puts a picture on the list of decodes to start, once per key. One timer serves the whole list:
// it is armed by the first key, and keys added while it runs start together with that one.
void ChatTileDelegate::wantPicture(const QString& key, ChatId chatId,
                                   const std::function<std::function<void()>()>& source) const {
  if (wanted_.contains(key)) return;
  wanted_.emplace(key, WantedPicture{chatId, source()});
  if (!wantedTimer_) wantedTimer_ = clock_.singleShot(kPictureAfter, pictures_, [this] { startWantedPictures(); });
}

void ChatTileDelegate::startWantedPictures() const {
  // Cleared first, so that a wish made from here on can arm a new timer.
  wantedTimer_.reset();
  // The list is emptied before the loop, so new wishes go into a fresh map and not into the one
  // being walked. A key skipped below is also forgotten, which lets a later paint ask for it
  // again.
  for (auto& [key, wanted] : std::exchange(wanted_, {})) {
    if (!isShown(wanted.chat)) continue;  // carried out of sight meanwhile: decoded when seen again
    wanted.start();
    if (pictures_->decoding(key)) waiting_.try_emplace(key, wanted.chat);
  }
}

namespace {

// Waits for the file, then repaints the chat so that its next paint finds the file on disk. The
// arguments are taken by value because they must outlive the caller; the delegate can be destroyed
// during the wait, hence the check after it. A failed download ends here without a repaint.
QCoro::Task<void> downloadThenRepaint(TelegramAccount* account, FileId fileId,
                                      QPointer<const ChatTileDelegate> delegate, ChatId chatId) {
  auto download = account->downloadFile(fileId, 1);
  co_await download;
  if (delegate != nullptr) delegate->repaintChat(chatId);
}

}  // namespace

void ChatTileDelegate::requestDownload(FileId fileId, ChatId chatId, TelegramAccount& account) const {
  // Paints come here again and again while a file is missing; the set lets a file through once per
  // delegate.
  if (!downloads_.insert(fileId).second) return;
  std::shared_ptr<TelegramAccount> held;
  try {
    held = container_.read(accountProvider);
  } catch (...) {
    return;
  }
  // The download is started for the current account alone; if that is no longer the one being
  // painted, the file id belongs to another session.
  if (held.get() != &account) return;
  spawnIgnoringFailure(
      guarded(held.get(), downloadThenRepaint(held.get(), fileId, QPointer<const ChatTileDelegate>(this), chatId)));
}

}  // namespace norvel
