/*
 * Measures and paints the rows of the contacts list so that caption and user rows join into one
 * card: the caption rounds its top, the last user row its bottom. Search field, shortcuts,
 * birthdays and footer only get a height here and nothing is painted for them. A user's avatar is
 * the downloaded photo, else the miniature, else drawn initials. Painting a row can start the
 * photo's download, and its end repaints the view, which then finds the file.
 */
#include "app/features/contacts/contact_row_delegate.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/contacts/contacts_model.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace norvel {

namespace {

constexpr int kAvatarCacheSize = 256;
constexpr double kInset = 16;  // from the card's edge to the avatar and to the tick box
constexpr double kGap = 14;    // between the avatar and the texts
constexpr double kTick = 20;

// A slice of the card: straight sides, the top or bottom corners rounded when asked.
QPainterPath slicePath(const QRectF& box, bool top, bool bottom, double radius) {
  QPainterPath path;
  const double rt = top ? radius : 0;
  const double rb = bottom ? radius : 0;
  // The outline runs clockwise from the left edge, just below the top left corner. Qt counts
  // angles anticlockwise from three o'clock, so each arc sweeps -90. With a radius of 0 the arcs
  // are skipped and the lines meet in a square corner.
  path.moveTo(box.left(), box.top() + rt);
  if (rt > 0) path.arcTo(QRectF(box.left(), box.top(), 2 * rt, 2 * rt), 180, -90);
  path.lineTo(box.right() - rt, box.top());
  if (rt > 0) path.arcTo(QRectF(box.right() - 2 * rt, box.top(), 2 * rt, 2 * rt), 90, -90);
  path.lineTo(box.right(), box.bottom() - rb);
  if (rb > 0) path.arcTo(QRectF(box.right() - 2 * rb, box.bottom() - 2 * rb, 2 * rb, 2 * rb), 0, -90);
  path.lineTo(box.left() + rb, box.bottom());
  if (rb > 0) path.arcTo(QRectF(box.left(), box.bottom() - 2 * rb, 2 * rb, 2 * rb), 270, -90);
  path.closeSubpath();
  return path;
}

const ContactsEntry* entryOf(const QModelIndex& index) {
  // Null for an invalid index or for a model of another type, such as a proxy put in between;
  // callers treat that as a row with nothing to show. The pointer is borrowed from the model, so
  // use it within the call and do not keep it.
  const auto* model = dynamic_cast<const ContactsModel*>(index.model());
  if (model == nullptr || index.row() < 0 || index.row() >= model->rowCount()) return nullptr;
  return &model->rowAt(index.row());
}

QColor cardColourOf(const QStyleOptionViewItem& option, const Theme& theme) {
  return option.widget != nullptr ? groupCardColor(option.widget) : theme.raised;
}

QCoro::Task<void> downloadThenRepaint(std::shared_ptr<TelegramAccount> account, std::int32_t fileId,
                                      QPointer<QAbstractItemView> view) {
  auto download = account->downloadFile(fileIdOf(fileId), 1);
  co_await download;
  // The view may have been destroyed during the download, in which case the QPointer is null. The
  // account is held by value for the same wait.
  if (view) view->viewport()->update();
}

}  // namespace

ContactRowDelegate::ContactRowDelegate(ProviderContainer& container, QObject* parent)
    : PaintedDelegate(parent),
      container_(container),
      pictures_(new AvatarPictures(kAvatarCacheSize, this)),
      initials_(kAvatarCacheSize) {
  // A picture that becomes ready may belong to any row, so the whole viewport is repainted and
  // each row asks for its picture again.
  QObject::connect(pictures_, &AvatarPictures::ready, this, [this](const QString&) { repaintAll(); });
}

ContactRowDelegate::~ContactRowDelegate() = default;

void ContactRowDelegate::repaintAll() const {
  if (view_) view_->viewport()->update();
}

QRectF ContactRowDelegate::tickRect(const QRect& row) {
  // QRect::right() is the last pixel inside, so 1 is added to get the edge: a row from 0 that is
  // 400 wide has right() 399 and its edge at 400. The box is centred in kRowHeight, not in the
  // row's full height, which for the last row includes the space below the card.
  const double right = row.right() + 1 - kSide - kInset;
  return QRectF(right - kTick, row.top() + (kRowHeight - kTick) / 2.0, kTick, kTick);
}

std::uint64_t ContactRowDelegate::sizeKey(const QModelIndex& index) const {
  const ContactsEntry* entry = entryOf(index);
  if (entry == nullptr) return 0;
  // The last row is taller (the card's bottom space); headers by kind.
  return (static_cast<std::uint64_t>(entry->id) << 1) | (entry->last ? 1U : 0U);
}

// Heights must agree with what paintRow draws: the caption's includes the gap above the card, the
// last user row's the gap below it. A header row is 0 high while no headerHeight_ is set.
QSize ContactRowDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                                     const Theme&) const {
  const ContactsEntry* entry = entryOf(index);
  if (entry == nullptr) return {width, 0};
  using Kind = ContactsEntry::Kind;
  switch (entry->kind) {
    case Kind::SearchField:
    case Kind::Shortcuts:
    case Kind::Birthdays:
      return {width, headerHeight_ ? headerHeight_(static_cast<int>(entry->kind), width) : 0};
    case Kind::Caption:
      return {width, kCardGap + kCaptionHeight};
    case Kind::Empty:
      return {width, kEmptyHeight};
    case Kind::Footer:
      return {width, footer_};
    case Kind::User:
      return {width, kRowHeight + (entry->last ? kCardGap : 0)};
  }
  return {width, 0};
}

void ContactRowDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const Theme& theme) const {
  const ContactsEntry* entry = entryOf(index);
  if (entry == nullptr) return;
  QPainter& p = *painter;
  // Each branch changes pen, font or hints, so every path from here must reach the restore below.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF row(option.rect);
  using Kind = ContactsEntry::Kind;
  if (entry->kind == Kind::Caption) {
    // The card starts below the gap and is one pixel taller than the rest of the row, covering the
    // seam to the next one.
    const QRectF card(row.left() + kSide, row.top() + kCardGap, row.width() - 2 * kSide, kCaptionHeight + 1);
    p.fillPath(slicePath(card, true, false, kCorner), cardColourOf(option, theme));
    QFont font = theme.font(theme.typography.labelLarge);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(theme.scheme.primary);
    const QRectF text = card.adjusted(kInset + 4, 8, -kInset, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(caption_, Qt::ElideRight, text.width()));
  } else if (entry->kind == Kind::Empty) {
    p.setFont(theme.font(theme.typography.bodyLarge));
    p.setPen(theme.hint);
    p.drawText(row.adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, empty_);
  } else if (entry->kind == Kind::User) {
    std::shared_ptr<TelegramAccount> account;
    // Reading the provider may throw, and an exception must not leave a paint call; the row then
    // stays blank.
    try {
      account = container_.read(accountProvider);
    } catch (...) {
    }
    if (account) paintUser(p, option, *entry, *account, theme);
  }
  p.restore();
}

// Paints from the back forwards: card slice, hover tint, avatar, online dot, texts, tick box. The
// entry must carry a user, as it is dereferenced unchecked.
void ContactRowDelegate::paintUser(QPainter& p, const QStyleOptionViewItem& option, const ContactsEntry& entry,
                                   TelegramAccount& account, const Theme& theme) const {
  const QRectF row(option.rect);
  // The slice reaches one pixel into the next row, so no seam shows between rows.
  const QRectF card(row.left() + kSide, row.top(), row.width() - 2 * kSide, kRowHeight + (entry.last ? 0 : 1));
  const QPainterPath slice = slicePath(card, false, entry.last, kCorner);
  p.fillPath(slice, cardColourOf(option, theme));
  if (option.state & QStyle::State_MouseOver) p.fillPath(slice, withOpacity(theme.scheme.onSurface, 0.05));

  const td_api::User& user = *entry.user;
  const double dpr = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
  const QRectF avatar(card.left() + kInset, card.top() + (kRowHeight - kAvatarSize) / 2.0, kAvatarSize, kAvatarSize);
  const QPixmap picture = avatarOf(entry, account, kAvatarSize, dpr);
  const QString name = displayNameOf(user);
  if (!picture.isNull()) {
    p.drawPixmap(avatar.topLeft(), picture);
  } else {
    Avatar::Data data;
    data.name = name;
    data.seed = user.id;
    data.size = kAvatarSize;
    const QFont base = theme.font(theme.typography.bodyMedium);
    // The key names what the drawn initials depend on here, so a change of name, font, text scale
    // or pixel ratio draws a new picture. The separator keeps name and id apart: without it "A1"
    // with id 2 and "A" with id 12 would both start "A12".
    const QString key = name + QLatin1Char('\x1f') + QString::number(user.id) + QLatin1Char(':') + base.key() +
                        QLatin1Char(':') + QString::number(theme.textScale) + QLatin1Char(':') + QString::number(dpr);
    const QPixmap* made = initials_.object(key);
    if (made == nullptr) {
      // The pixmap is sized in device pixels, rounded up so that a fractional ratio does not cut
      // the edge: 42 at 1.25 is 52.5 and becomes 53. Setting the ratio afterwards lets the
      // painting use logical units.
      auto* pixmap = new QPixmap(
          QSize(static_cast<int>(std::ceil(kAvatarSize * dpr)), static_cast<int>(std::ceil(kAvatarSize * dpr))));
      pixmap->setDevicePixelRatio(dpr);
      pixmap->fill(Qt::transparent);
      {
        // The inner block ends this painter before the pixmap is cached and drawn.
        QPainter q(pixmap);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        paintAvatarBase(q, QRectF(0, 0, kAvatarSize, kAvatarSize), data, base, theme.textScale);
      }
      // The cache takes ownership and may evict older pictures. The pointer is looked up again and
      // used at once, since a later insert could delete what it points to.
      initials_.insert(key, pixmap);
      made = initials_.object(key);
    }
    p.drawPixmap(avatar.topLeft(), *made);
  }
  const bool online = isOnline(&user, account.clock()) && !isBot(user);
  if (online) {
    const QRectF dot(avatar.right() - 13, avatar.bottom() - 13, 13, 13);
    // The outline in the card's colour sets the dot off from the avatar beneath it.
    p.setPen(QPen(cardColourOf(option, theme), 2));
    p.setBrush(chatColors(theme).online);
    p.drawEllipse(dot);
  }

  const double left = avatar.right() + kGap;
  // With ticks shown the texts stop 12 before the box. In a very narrow row the difference can be
  // negative, so the room is held at 0.
  const double right = (ticks_ ? tickRect(option.rect).left() - 12 : card.right() - kInset);
  const double room = std::max(0.0, right - left);
  const QFont titleFont = theme.font(16, 600);
  const QFont lineFont = theme.font(theme.typography.bodyMedium);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF lineMetrics(lineFont);
  const double gap = 2;
  const double block = titleMetrics.height() + gap + lineMetrics.height();
  // Centres both lines as one block: heights of 20 and 17 with the gap of 2 make 39, which in a
  // row of 64 starts 12.5 below its top.
  const double top = card.top() + (kRowHeight - block) / 2.0;
  p.setFont(titleFont);
  p.setPen(theme.text);
  p.drawText(QRectF(left, top, room, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             titleMetrics.elidedText(name, Qt::ElideRight, room));
  const Strings strings = option.widget != nullptr ? stringsOf(option.widget) : Strings();
  const QString status = formatUserStatus(user, strings, account.clock());
  p.setFont(lineFont);
  p.setPen(online ? theme.scheme.primary : theme.hint);
  p.drawText(QRectF(left, top + titleMetrics.height() + gap, room, lineMetrics.height()),
             Qt::AlignLeft | Qt::AlignVCenter, lineMetrics.elidedText(status, Qt::ElideRight, room));

  if (ticks_) {
    const QRectF box = tickRect(option.rect);
    if (entry.chosen) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.scheme.primary);
      p.drawRoundedRect(box, 5, 5);
      QPen pen(theme.onAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      QPainterPath tick;
      tick.moveTo(box.left() + 5, box.center().y() + 0.5);
      tick.lineTo(box.left() + 8.5, box.bottom() - 6);
      tick.lineTo(box.right() - 4.5, box.top() + 6);
      p.drawPath(tick);
    } else {
      p.setPen(QPen(theme.hint, 2));
      p.setBrush(Qt::NoBrush);
      // A pen of width 2 reaches 1 to each side of its path, so the inset of 1 keeps the empty box
      // the same outer size as the filled one.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    }
  }
}

QPixmap ContactRowDelegate::avatarOf(const ContactsEntry& entry, TelegramAccount& account, int size, double dpr) const {
  const td_api::User& user = *entry.user;
  if (!user.profilePhoto) return {};
  std::shared_ptr<const td_api::File> file = user.profilePhoto->small;
  if (file) {
    // The account's own entry for the file is preferred to the one inside the user, so a finished
    // download is seen here.
    if (auto cached = account.files.value(file->id)) file = cached;
  }
  const QString scale = QStringLiteral(":%1:%2").arg(size).arg(dpr);
  if (isDownloaded(file.get())) {
    const QString key = QStringLiteral("a:%1").arg(file->id) + scale;
    const QPixmap photo = pictures_->file(key, QString::fromStdString(file->local->path), size, dpr);
    // A null photo falls through to the miniature; the ready signal repaints the row later.
    if (!photo.isNull()) return photo;
  } else if (file && file->local && file->local->canBeDownloaded) {
    requestDownload(static_cast<std::int32_t>(file->id), account);
  }
  if (!user.profilePhoto->minithumbnail) return {};
  // The file id is part of the key so that a changed profile photo does not show the old
  // miniature. The prefixes "a:" and "m:" keep photos and miniatures apart in the shared cache.
  const QString key = QStringLiteral("m:%1:%2").arg(user.id).arg(file ? file->id : 0) + scale;
  return pictures_->minithumbnail(key, QByteArray::fromStdString(user.profilePhoto->minithumbnail->data), size, dpr);
}

void ContactRowDelegate::requestDownload(std::int32_t fileId, TelegramAccount& account) const {
  // Painting calls this again and again, so an id already in the set is not requested a second
  // time.
  if (!downloads_.insert(fileId).second) return;
  std::shared_ptr<TelegramAccount> held;
  try {
    held = container_.read(accountProvider);
  } catch (...) {
    return;
  }
  // The download needs shared ownership, which the reference cannot give. If the provider now
  // holds a different account, the file id does not belong to it and nothing is requested.
  if (held.get() != &account) return;
  // Taken before the move, because held may already be empty when guarded's first argument is
  // evaluated.
  TelegramAccount* raw = held.get();
  spawnIgnoringFailure(guarded(raw, downloadThenRepaint(std::move(held), fileId, view_)));
}

}  // namespace norvel
