/*
 * Turns chats and users into round avatars. chatAvatarData and userAvatarData reduce TDLib objects
 * to an Avatar::Data, setData decides whether the current photo view can stay, and rebuild creates
 * the photo and dot child widgets. The gradient with initials or icon is painted by the Avatar
 * itself, beneath those children. ChatAvatar and UserAvatar wrap one Avatar and feed it fresh data
 * from a ViewWatch callback. The paint functions also work alone, for callers that bring their own
 * painter.
 */
#include "app/widgets/avatar.h"

#include "app/core/async/clock.h"
#include "app/core/formatters/value_formatters.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/painters.h"
#include "app/widgets/td_image.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace norvel {

namespace {

// Each pair is top colour, then bottom colour. The position in the table is the palette index, so
// reordering or adding entries changes the colours ids get.
constexpr std::array<std::pair<QRgb, QRgb>, 7> kGradients{{
    {0xFFFF885E, 0xFFFF516A},
    {0xFFFFCD6A, 0xFFFFA85C},
    {0xFF82B1FF, 0xFF665FFF},
    {0xFFA0DE7E, 0xFF54CB68},
    {0xFF53EDD6, 0xFF28C9B7},
    {0xFF72D5FD, 0xFF2A9EF1},
    {0xFFE0A2F3, 0xFFD669ED},
}};

int px(double v) { return static_cast<int>(std::lround(v)); }

// The online dot: the online colour ringed with the page colour.
class OnlineDot final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dot is 0.28 of the avatar wide, so dividing by 0.28 gives back the avatar's size, and
    // the ring is 5% of that. For a 40 px avatar the dot is 11 px and the ring about 1.96 px.
    const double ring = width() / 0.28 * 0.05;
    p.setBrush(chatColors(theme).online);
    p.setPen(QPen(theme.page, ring));
    // A pen is centred on the outline, so the ellipse shrinks by half the ring on each side to
    // keep the ring inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
  }
};

}  // namespace

std::pair<QColor, QColor> avatarGradient(int index) {
  // at() throws for an index outside 0 to 6; a negative one becomes a huge size_t and throws too.
  const auto& pair = kGradients.at(static_cast<std::size_t>(index));
  return {QColor::fromRgba(pair.first), QColor::fromRgba(pair.second)};
}

int avatarPaletteIndex(std::int64_t seed) {
  // The magnitude in unsigned arithmetic: the most negative id has no positive counterpart.
  const std::uint64_t magnitude = seed < 0 ? 0 - static_cast<std::uint64_t>(seed) : static_cast<std::uint64_t>(seed);
  // Seed -8 has magnitude 8, and 8 % 7 gives index 1, the same as seed 8.
  return static_cast<int>(magnitude % kGradients.size());
}

QString ownNameOf(const td_api::User& user) {
  const QString name = QString::fromStdString(user.firstName) + u' ' + QString::fromStdString(user.lastName);
  // Trimming drops the joining blank when either name is empty.
  return name.trimmed();
}

QString contactLineOf(const td_api::User& user) {
  QString line = u'+' + QString::fromStdString(user.phoneNumber);
  if (user.usernames && !user.usernames->activeUsernames.empty()) {
    line += QStringLiteral("  •  @") + QString::fromStdString(user.usernames->activeUsernames.front());
  }
  return line;
}

bool userIsOnline(const td_api::User* user, const QWidget* context) {
  // Outside a window there is no clock to tell the status's expiry by.
  const AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return false;
  return isOnline(user, scope->clock());
}

void paintAvatarDisc(QPainter& p, const QRectF& box, std::int64_t seed) {
  const auto [top, bottom] = avatarGradient(avatarPaletteIndex(seed));
  QLinearGradient gradient(box.center().x(), box.top(), box.center().x(), box.bottom());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  // Save and restore keep the caller's pen, brush and render hints as they were.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawEllipse(box);
  p.restore();
}

QFont avatarInitialsFont(const QFont& base, double size, double textScale) {
  QFont font = base;
  // Qt wants a pixel size above zero, hence the floor of 1. A 40 px avatar at text scale 1 gets 15
  // px, rounded from 15.2.
  font.setPixelSize(std::max(1, px(size * 0.38 * textScale)));
  font.setWeight(QFont::DemiBold);
  return font;
}

void paintAvatarBase(QPainter& p, const QRectF& box, const Avatar::Data& data, const QFont& base, double textScale) {
  paintAvatarDisc(p, box, data.seed);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (data.icon == AvatarIcon::Bookmark) {
    // The icon fills the middle half of the box: in a 40 px box it spans 10 to 30 both ways.
    paintIcon(p, Icon::Bookmark,
              QRectF(box.center().x() - box.width() * 0.25, box.center().y() - box.height() * 0.25, box.width() * 0.5,
                     box.height() * 0.5),
              Qt::white);
  } else {
    p.setFont(avatarInitialsFont(base, box.width(), textScale));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, initialsOf(data.name));
  }
  p.restore();
}

Avatar::Avatar(ProviderContainer& container, Data data, QWidget* parent) : QWidget(parent), container_(container) {
  setData(std::move(data));
}

namespace {

// No file counts as id 0, so a missing photo can be compared like a present one.
std::int64_t fileIdOf(const std::shared_ptr<const td_api::File>& file) { return file ? file->id : 0; }

}  // namespace

void Avatar::setData(Data data) {
  // The same photo keeps its view (and its decoded picture): a chat that changed something
  // else does not make its avatar flash.
  const bool samePhoto = photo_ && !data.empty && data.icon == AvatarIcon::None && data.photo &&
                         fileIdOf(data.photo) == fileIdOf(data_.photo) && data.size == data_.size &&
                         data.minithumbnail == data_.minithumbnail;
  // Moved only after the comparison above, which needs the old data_.
  data_ = std::move(data);
  rebuild(samePhoto);
}

// Brings the child widgets in line with data_. `keepPhoto` may be true only when the existing view
// already shows this photo at this size, as setData checks.
void Avatar::rebuild(bool keepPhoto) {
  const int box = px(data_.size);
  setFixedSize(box, box);
  // photo_ and dot_ are QPointers, so they turn null on deletion, and photoView and showsDot stay
  // right when nothing replaces the old child.
  if (!keepPhoto) delete photo_;
  delete dot_;
  // Empty data never counts as the same photo, so both children are gone by here and the box stays
  // blank.
  if (data_.empty) {
    update();
    return;
  }
  if (!keepPhoto && data_.photo && data_.icon == AvatarIcon::None) {
    TdImage::Options options;
    options.download = true;
    options.file = data_.photo;
    options.minithumbnail = data_.minithumbnail;
    options.fit = ImageFit::Cover;
    options.size = QSize(box, box);
    options.circle = true;
    // The gradient and initials are painted beneath, so they show until the photo is there.
    photo_ = new TdImage(container_, std::move(options), this);
    photo_->setGeometry(0, 0, box, box);
    // A child added to a parent that is already visible stays hidden until shown.
    photo_->show();
  }
  if (data_.online) {
    const int d = px(data_.size * 0.28);
    dot_ = new OnlineDot(this);
    // Flush with the bottom right corner: for size 40, d is 11 and the dot starts at 29.
    dot_->setGeometry(box - d, box - d, d, d);
    dot_->show();
    dot_->raise();
  }
  update();
}

TdImage* Avatar::photoView() const { return photo_.data(); }
bool Avatar::showsDot() const { return !dot_.isNull(); }

QSize Avatar::sizeHint() const { return QSize(px(data_.size), px(data_.size)); }

void Avatar::paintEvent(QPaintEvent*) {
  if (data_.empty) return;
  QPainter p(this);
  const Theme& theme = themeOf(this);
  paintAvatarBase(p, QRectF(0, 0, width(), height()), data_, theme.font(theme.typography.bodyMedium), theme.textScale);
}

ChatAvatar::ChatAvatar(ProviderContainer& container, std::int64_t chatId, double size, bool onlineWanted,
                       QWidget* parent)
    : QWidget(parent) {
  // Starts as an empty box of the final size, so the layout has its measure before any chat is
  // known. The callback passes the same `size` every time, which keeps the fixed size below valid.
  Avatar::Data empty;
  empty.size = size;
  empty.empty = true;
  avatar_ = new Avatar(container, empty, this);
  setFixedSize(avatar_->size());
  new ViewWatch(this, container, [this, chatId, size, onlineWanted](ViewWatch& w) {
    const std::shared_ptr<const td_api::Chat> chat = w.watch(chatProvider(chatId));
    const std::shared_ptr<TelegramAccount> account = w.watch(accountProvider);
    // The local shared pointers keep chat and account alive while chatAvatarData works on the raw
    // ones.
    avatar_->setData(chatAvatarData(account.get(), chat.get(), size, onlineWanted, this));
  });
}

UserAvatar::UserAvatar(ProviderContainer& container, std::int64_t userId, double size, bool onlineWanted,
                       QWidget* parent)
    : QWidget(parent) {
  Avatar::Data empty;
  empty.size = size;
  empty.empty = true;
  avatar_ = new Avatar(container, empty, this);
  setFixedSize(avatar_->size());
  // Follows the user alone: no account is needed, as userAvatarData has no saved-messages case.
  new ViewWatch(this, container, [this, userId, size, onlineWanted](ViewWatch& w) {
    const std::shared_ptr<const td_api::User> user = w.watch(userProvider(userId));
    avatar_->setData(userAvatarData(user.get(), size, onlineWanted, this));
  });
}

Avatar::Data chatAvatarData(const TelegramAccount* account, const td_api::Chat* chat, double size, bool onlineWanted,
                            const QWidget* context) {
  Avatar::Data data;
  data.size = size;
  // Both are needed, as the account tells whose chat this is. The size is already set, so the
  // empty box keeps its place in the layout.
  if (chat == nullptr || account == nullptr) {
    data.empty = true;
    return data;
  }
  const std::shared_ptr<const td_api::User> person = account->privateUser(*chat);
  const bool saved = account->isSavedMessages(*chat);
  data.name = QString::fromStdString(chat->title);
  // Seeding with the person's id gives a private chat the same gradient that UserAvatar paints for
  // that user.
  data.seed = person != nullptr ? person->id : chat->id;
  if (saved) {
    // The bookmark replaces the photo, so none is copied into the data.
    data.icon = AvatarIcon::Bookmark;
  } else if (chat->photo) {
    data.photo = chat->photo->small;
    data.minithumbnail = chat->photo->minithumbnail;
  }
  // The null check on `person` must come before isBot, which dereferences it.
  data.online = onlineWanted && !saved && person != nullptr && userIsOnline(person.get(), context) && !isBot(*person);
  return data;
}

Avatar::Data userAvatarData(const td_api::User* user, double size, bool onlineWanted, const QWidget* context) {
  Avatar::Data data;
  data.size = size;
  if (user == nullptr) {
    data.empty = true;
    return data;
  }
  data.name = QString::fromStdString(user->firstName + " " + user->lastName);
  data.seed = user->id;
  // Without a profile photo both pointers stay null, and the avatar shows just gradient and
  // initials.
  if (user->profilePhoto) {
    data.photo = user->profilePhoto->small;
    data.minithumbnail = user->profilePhoto->minithumbnail;
  }
  data.online = onlineWanted && userIsOnline(user, context);
  return data;
}

}  // namespace norvel
