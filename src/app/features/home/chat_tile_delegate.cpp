#include "app/features/home/chat_tile_delegate.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/home/chat_list_model.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/icons.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractItemView>
#include <QConicalGradient>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>

namespace norvel {

namespace {

constexpr double kInsetLeft = 10;
constexpr double kInsetRight = 14;
constexpr double kAvatarGap = 12;
constexpr double kDividerIndent = 70;

QString oneLine(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QChar::LineSeparator, QLatin1Char(' '));
  text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
  return text;
}

QImage imageOfMinithumbnail(const td_api::Minithumbnail& thumb) {
  // TDLib's JSON carries the bytes in Base64; the object model keeps them as given.
  QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(thumb.data));
  if (bytes.isEmpty()) bytes = QByteArray::fromStdString(thumb.data);
  QImage image;
  image.loadFromData(bytes);
  return image;
}

const td_api::Minithumbnail* ownThumbnail(const td_api::MessageContent* content) {
  if (const auto* photo = dynamic_cast<const td_api::MessagePhoto*>(content)) {
    return photo->photo ? photo->photo->minithumbnail.get() : nullptr;
  }
  if (const auto* video = dynamic_cast<const td_api::MessageVideo*>(content)) {
    return video->video ? video->video->minithumbnail.get() : nullptr;
  }
  if (const auto* animation = dynamic_cast<const td_api::MessageAnimation*>(content)) {
    return animation->animation ? animation->animation->minithumbnail.get() : nullptr;
  }
  return nullptr;
}

bool isVerified(const TelegramAccount& account, const td_api::Chat& chat) {
  if (const auto user = account.privateUser(chat); user && user->verificationStatus) {
    return user->verificationStatus->isVerified;
  }
  if (const auto supergroup = account.supergroupOf(chat); supergroup && supergroup->verificationStatus) {
    return supergroup->verificationStatus->isVerified;
  }
  return false;
}

// A pill of at least 22 x 22, its label centred in white; returns its width.
double paintBadge(QPainter& p, double right, double top, const QString& label, const QColor& fill,
                  const UiTheme& theme) {
  const QFont font = theme.font(12.5, 600);
  const double textWidth = label.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(label);
  const double width = std::max(22.0, textWidth + 12);
  const QRectF box(right - width, top, width, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, 11, 11);
  if (!label.isEmpty()) {
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, label);
  }
  return width;
}

}  // namespace

ChatTileDelegate::ChatTileDelegate(ProviderContainer& container, const ChatListModel* model, QObject* parent)
    : PaintedDelegate(parent),
      container_(container),
      model_(model),
      pictures_(new AvatarPictures(kAvatarCacheSize, this)),
      thumbnails_(kAvatarCacheSize) {
  QObject::connect(pictures_, &AvatarPictures::ready, this, [this](const QString& key) { pictureReady(key); });
}

ChatTileDelegate::~ChatTileDelegate() = default;

int ChatTileDelegate::cachedAvatars() const { return pictures_->cached(); }

void ChatTileDelegate::pictureReady(const QString& key) {
  const auto waiting = waiting_.find(key);
  if (waiting == waiting_.end()) return;
  const std::int64_t chatId = waiting->second;
  waiting_.erase(waiting);
  repaintChat(chatId);
}

void ChatTileDelegate::repaintChat(std::int64_t chatId) const {
  if (view_ == nullptr) return;
  const int row = model_->rowOf(chatId);
  if (row < 0) return;
  const QRect rect = view_->visualRect(model_->index(row));
  if (rect.intersects(view_->viewport()->rect())) view_->viewport()->update(rect);
}

QSize ChatTileDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const UiTheme&) const {
  return {width, kRowHeight};
}

void ChatTileDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                const UiTheme& theme) const {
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
  if (row.chat) {
    paintChat(*painter, option, row, *account, theme);
  } else {
    paintArchive(*painter, option, row, *account, theme);
  }
  painter->restore();
}

void ChatTileDelegate::paintArchive(QPainter& p, const QStyleOptionViewItem& option, const ChatRow& row,
                                    TelegramAccount& account, const UiTheme& theme) const {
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
  double right = r.right() - kInsetRight;
  const double chevron = 22;
  paintIcon(p, Icon::ChevronRight, QRectF(right - chevron, r.center().y() - chevron / 2, chevron, chevron),
            theme.hint);
  right -= chevron + 6;
  if (row.archivedUnread > 0) {
    const double w = paintBadge(p, right, r.center().y() - 11, QString::number(row.archivedUnread),
                                theme.scheme.primary, theme);
    right -= w + 6;
  }
  const TelegramAccountLookup lookup(account);
  QStringList titles;
  for (const auto& chat : row.archivedHead) titles.push_back(chatTitle(*chat, lookup, strings));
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
  p.setPen(QPen(theme.divider.color, 0.5));
  p.drawLine(QPointF(r.left() + kDividerIndent, r.bottom() + 1 - 0.25), QPointF(r.right() + 1, r.bottom() + 1 - 0.25));
}

void ChatTileDelegate::paintChat(QPainter& p, const QStyleOptionViewItem& option, const ChatRow& row,
                                 TelegramAccount& account, const UiTheme& theme) const {
  const td_api::Chat& chat = *row.chat;
  const QRectF r = option.rect;
  const Strings strings = stringsOf(option.widget);
  const TelegramAccountLookup lookup(account);
  const ChatColors& colors = chatColors(theme);

  if (row.selected) {
    p.fillRect(r, withOpacity(theme.scheme.primary, 0.12));
  } else {
    paintRowBackground(&p, option, theme);
  }

  // Avatar and story ring.
  const QRectF avatarBox(r.left() + kInsetLeft, r.top() + (r.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
  std::shared_ptr<const td_api::ChatActiveStories> stories;
  for (const auto& entry : container_.read(storyFeedProvider)) {
    if (entry && entry->chatId == chat.id) {
      stories = entry;
      break;
    }
  }
  QRectF pictureBox = avatarBox;
  if (stories) {
    const bool unseen = std::any_of(stories->stories.begin(), stories->stories.end(), [&](const auto& story) {
      return story && story->storyId > stories->maxReadStoryId;
    });
    const QRectF ring = avatarBox.adjusted(1, 1, -1, -1);
    QPen pen;
    pen.setWidthF(2.0);
    if (unseen) {
      QConicalGradient sweep(ring.center(), 90);
      sweep.setColorAt(0, theme.scheme.primary);
      sweep.setColorAt(0.33, QColor(0xFF34C3A8));
      sweep.setColorAt(0.66, QColor(0xFF7CD957));
      sweep.setColorAt(1, theme.scheme.primary);
      pen.setBrush(sweep);
    } else {
      pen.setColor(theme.divider.color);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    pictureBox = avatarBox.adjusted(3.6, 3.6, -3.6, -3.6);
  }
  const auto person = account.privateUser(chat);
  const bool saved = account.isSavedMessages(chat);
  const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
  QPixmap picture = saved ? QPixmap() : avatarOf(chat, account, static_cast<int>(pictureBox.width()), dpr);
  if (!picture.isNull()) {
    p.drawPixmap(pictureBox.topLeft(), picture);
  } else {
    Avatar::Data data;
    data.name = QString::fromStdString(chat.title);
    data.seed = person ? person->id : chat.id;
    data.size = pictureBox.width();
    if (saved) data.icon = AvatarIcon::Bookmark;
    paintAvatarBase(p, pictureBox, data, theme.font(theme.typography.bodyMedium), theme.textScale);
  }
  if (person && !saved && !isBot(*person) && userIsOnline(person.get(), option.widget)) {
    const QRectF dot(avatarBox.right() - 13, avatarBox.bottom() - 13, 13, 13);
    p.setPen(QPen(theme.page, 2));
    p.setBrush(colors.online);
    p.drawEllipse(dot);
  }

  // Facts of the row.
  const auto position = account.positionIn(chat, *chatListFromKey(model_->listKey().toStdString()));
  const bool muted = account.isMuted(chat);
  const std::int64_t unread = account.unreadFor(chat);
  const bool hasUnread = unread > 0 || chat.isMarkedAsUnread;
  const td_api::Message* last = chat.lastMessage.get();

  const double left = avatarBox.right() + kAvatarGap;
  const double right = r.right() + 1 - kInsetRight;
  const double topLine = r.top() + 11;
  const double bottomLine = topLine + 21 + 3;

  // Top line, right to left: time, tick.
  const QFont timeFont = theme.font(13);
  double topRight = right;
  if (last) {
    const QString time = formatChatTime(last->date, strings.languageCode(), account.clock());
    p.setFont(timeFont);
    p.setPen(hasUnread && !muted ? readableAccent(theme, theme.page) : theme.hint);
    const double w = QFontMetricsF(timeFont).horizontalAdvance(time);
    p.drawText(QRectF(topRight - w, topLine, w, 21), Qt::AlignRight | Qt::AlignVCenter, time);
    topRight -= w + 3;
    if (last->isOutgoing && !saved) {
      Icon tick = Icon::Done;
      QColor tint = theme.scheme.primary;
      double size = 17;
      if (dynamic_cast<const td_api::MessageSendingStateFailed*>(last->sendingState.get())) {
        tick = Icon::Error;
        tint = theme.error;
        size = 16;
      } else if (dynamic_cast<const td_api::MessageSendingStatePending*>(last->sendingState.get())) {
        tick = Icon::Schedule;
        tint = theme.hint;
        size = 15;
      } else if (last->id <= chat.lastReadOutboxMessageId) {
        tick = Icon::DoneAll;
      }
      paintIcon(p, tick, QRectF(topRight - size, topLine + (21 - size) / 2, size, size), tint);
      topRight -= size;
    }
    topRight -= 6;
  }

  // Top line, left to right: kind icon, title, marks.
  double x = left;
  const auto* supergroupType = dynamic_cast<const td_api::ChatTypeSupergroup*>(chat.type.get());
  const bool secret = dynamic_cast<const td_api::ChatTypeSecret*>(chat.type.get()) != nullptr;
  std::optional<Icon> kind;
  double kindSize = 17;
  QColor kindColor = theme.hint;
  if (supergroupType && supergroupType->isChannel) {
    kind = Icon::Campaign;
  } else if (account.isGroup(chat)) {
    kind = Icon::Group;
  } else if (secret) {
    kind = Icon::Lock;
    kindSize = 15;
    kindColor = colors.online;
  }
  if (kind) {
    paintIcon(p, *kind, QRectF(x, topLine + (21 - kindSize) / 2, kindSize, kindSize), kindColor);
    x += kindSize + 4;
  }
  const bool verified = isVerified(account, chat);
  double marks = (verified ? 19 : 0) + (muted ? 19 : 0);
  const QFont titleFont = theme.font(15, 600);
  const QString title = chatTitle(chat, lookup, strings);
  const double titleRoom = std::max(0.0, topRight - x - marks);
  const QString shownTitle = QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, titleRoom);
  p.setFont(titleFont);
  p.setPen(theme.text);
  const double titleWidth = std::min(titleRoom, QFontMetricsF(titleFont).horizontalAdvance(shownTitle));
  p.drawText(QRectF(x, topLine, titleWidth + 1, 21), Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
  x += titleWidth;
  if (verified) {
    paintIcon(p, Icon::Verified, QRectF(x + 3, topLine + 2.5, 16, 16), theme.scheme.primary);
    x += 19;
  }
  if (muted) paintIcon(p, Icon::VolumeOff, QRectF(x + 4, topLine + 3, 15, 15), theme.hint);

  // Counters, right to left on the bottom line.
  double bottomRight = right;
  if (hasUnread) {
    bottomRight -= paintBadge(p, bottomRight, bottomLine, unread > 0 ? formatCount(unread) : QString(),
                              muted ? colors.mutedBadge : colors.unreadBadge, theme) + 4;
  } else if (position && position->isPinned) {
    paintIcon(p, Icon::PushPin, QRectF(bottomRight - 18, bottomLine + 2, 18, 18), theme.hint);
    bottomRight -= 18 + 4;
  }
  if (chat.unreadPollVoteCount > 0) {
    bottomRight -= paintBadge(p, bottomRight, bottomLine, QStringLiteral("📊"), theme.scheme.tertiary, theme) + 4;
  }
  if (chat.unreadReactionCount > 0) {
    bottomRight -= paintBadge(p, bottomRight, bottomLine, QStringLiteral("❤"), theme.error, theme) + 4;
  }
  if (chat.unreadMentionCount > 0) {
    bottomRight -= paintBadge(p, bottomRight, bottomLine, QStringLiteral("@"), theme.scheme.primary, theme) + 4;
  }

  // Bottom line: a chat action, the draft, or the last message.
  const QFont lineFont = theme.font(14);
  const QFontMetricsF lineMetrics(lineFont);
  p.setFont(lineFont);
  double lx = left;
  const double room = std::max(0.0, bottomRight - left);
  const QRectF line(left, bottomLine, room, 22);
  auto drawRun = [&](const QString& text, const QColor& colour) {
    const double left = std::max(0.0, line.right() - lx);
    const QString shown = lineMetrics.elidedText(text, Qt::ElideRight, left);
    p.setPen(colour);
    p.drawText(QRectF(lx, line.top(), left, line.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    lx += lineMetrics.horizontalAdvance(shown);
  };
  const auto* draftText = chat.draftMessage
                              ? dynamic_cast<const td_api::DraftMessageContentText*>(chat.draftMessage->content.get())
                              : nullptr;
  if (const std::optional<QString> action = chatActionText(chat, lookup, strings)) {
    drawRun(*action, readableAccent(theme, theme.page));
  } else if (draftText && draftText->text && !draftText->text->text.empty()) {
    drawRun(strings.t(u"draft") + QStringLiteral(": "), theme.scheme.error);
    drawRun(oneLine(QString::fromStdString(draftText->text->text)), theme.hint);
  } else if (last) {
    QString text = oneLine(messagePreview(*last, lookup, strings));
    if (account.isGroup(chat) && !isServiceMessage(*last)) {
      QString label;
      if (last->isOutgoing) {
        label = strings.t(u"you");
      } else {
        label = lookup.senderName(last->senderId.get()).split(QLatin1Char(' ')).value(0);
      }
      if (!label.isEmpty()) drawRun(label + QStringLiteral(": "), withOpacity(theme.scheme.onSurface, 0.85));
    }
    if (const td_api::Minithumbnail* thumb = ownThumbnail(last->content.get())) {
      const QString key = QStringLiteral("t:%1:%2").arg(chat.id).arg(last->id);
      QPixmap* cached = thumbnails_.object(key);
      if (cached == nullptr) {
        const QImage image = imageOfMinithumbnail(*thumb);
        if (!image.isNull()) {
          const int device = static_cast<int>(18 * dpr);
          QPixmap small(device, device);
          small.fill(Qt::transparent);
          QPainter tp(&small);
          tp.setRenderHint(QPainter::Antialiasing);
          QPainterPath rounded;
          rounded.addRoundedRect(QRectF(0, 0, device, device), 3 * dpr, 3 * dpr);
          tp.setClipPath(rounded);
          const QImage scaled = image.scaled(device, device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
          tp.drawImage(QPointF((device - scaled.width()) / 2.0, (device - scaled.height()) / 2.0), scaled);
          tp.end();
          small.setDevicePixelRatio(dpr);
          cached = new QPixmap(small);
          thumbnails_.insert(key, cached);
        }
      }
      if (cached != nullptr && lx + 18 < line.right()) {
        p.drawPixmap(QPointF(lx, line.top() + 2), *cached);
        lx += 18 + 5;
        static const QRegularExpression marker(QStringLiteral("^(🖼|🎬|🎞) "));
        text.remove(marker);
      }
    }
    drawRun(text, theme.hint);
  }

  p.setPen(QPen(theme.divider.color, 0.5));
  p.drawLine(QPointF(r.left() + kDividerIndent, r.bottom() + 1 - 0.25), QPointF(r.right() + 1, r.bottom() + 1 - 0.25));
}

QPixmap ChatTileDelegate::avatarOf(const td_api::Chat& chat, TelegramAccount& account, int size, double dpr) const {
  if (!chat.photo) return {};
  const auto& small = chat.photo->small;
  std::shared_ptr<const td_api::File> file = small;
  if (small) {
    if (auto cached = account.files.value(small->id)) file = cached;
  }
  const bool onDisk = file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
  const QString scale = QStringLiteral(":%1:%2").arg(size).arg(dpr);
  if (onDisk) {
    const QString key = QStringLiteral("a:%1").arg(file->id) + scale;
    const QPixmap photo = pictures_->file(key, QString::fromStdString(file->local->path), size, dpr);
    if (!photo.isNull()) return photo;
    if (pictures_->decoding(key)) waiting_.emplace(key, chat.id);
  } else if (file && file->local && file->local->canBeDownloaded) {
    requestDownload(static_cast<std::int32_t>(file->id), chat.id, account);
  }
  if (!chat.photo->minithumbnail) return {};
  // The photo's file names its minithumbnail: a new photo is a new file.
  const QString key = QStringLiteral("m:%1:%2").arg(chat.id).arg(small ? small->id : 0) + scale;
  const QPixmap thumb =
      pictures_->minithumbnail(key, QByteArray::fromStdString(chat.photo->minithumbnail->data), size, dpr);
  if (thumb.isNull() && pictures_->decoding(key)) waiting_.emplace(key, chat.id);
  return thumb;
}

namespace {

QCoro::Task<void> downloadThenRepaint(TelegramAccount* account, std::int32_t fileId,
                                      QPointer<const ChatTileDelegate> delegate, std::int64_t chatId) {
  auto download = account->downloadFile(fileId, 1);
  co_await download;
  if (delegate != nullptr) delegate->repaintChat(chatId);
}

}  // namespace

void ChatTileDelegate::requestDownload(std::int32_t fileId, std::int64_t chatId, TelegramAccount& account) const {
  if (!downloads_.insert(fileId).second) return;
  std::shared_ptr<TelegramAccount> held;
  try {
    held = container_.read(accountProvider);
  } catch (...) {
    return;
  }
  if (held.get() != &account) return;
  spawnIgnoringFailure(guarded(held.get(), downloadThenRepaint(held.get(), fileId, QPointer<const ChatTileDelegate>(this), chatId)));
}

}  // namespace norvel
