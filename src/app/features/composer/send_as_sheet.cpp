/*
 * Builds the list from which the user picks the identity to send as. For each sender
 * newSendAsSheet looks up name and photo with avatarSourceOf, marks the current one with
 * sameSender and adds a SendAsRow, which paints its own text and check mark around a child Avatar.
 * A click on a row closes the sheet with that sender's position in the vector passed in, so the
 * caller has to look the answer up in the same vector.
 */
#include "app/features/composer/send_as_sheet.h"

#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace norvel {
namespace {

constexpr int kRowHeight = 60;
constexpr int kAvatar = 40;
constexpr int kCheck = 24;

}  // namespace

// `known` tells only that the sender is a user or a chat, not that the caches hold it. A chat that
// is not cached still gives its id as the seed, with an empty name and no photo, so callers need a
// name of their own to fall back on.
AvatarSource avatarSourceOf(const TelegramAccount& account, const td_api::MessageSender* sender) {
  AvatarSource source;
  if (const auto* user = td_api::as<td_api::MessageSenderUser>(sender)) {
    source.known = true;
    source.seed = user->userId;
    source.name = QString::fromStdString(account.userName(UserId(user->userId)));
    if (const auto cached = account.users.value(user->userId); cached && cached->profilePhoto) {
      source.photo = cached->profilePhoto->small;
      source.minithumbnail = cached->profilePhoto->minithumbnail;
    }
  } else if (const auto* chat = td_api::as<td_api::MessageSenderChat>(sender)) {
    source.known = true;
    source.seed = chat->chatId;
    if (const auto cached = account.chats.value(chat->chatId)) {
      source.name = QString::fromStdString(cached->title);
      if (cached->photo) {
        source.photo = cached->photo->small;
        source.minithumbnail = cached->photo->minithumbnail;
      }
    }
  }
  return source;
}

// Two nulls count as the same sender; a null and a sender do not.
bool sameSender(const td_api::MessageSender* a, const td_api::MessageSender* b) {
  if (a == nullptr || b == nullptr) return a == b;
  const auto* ua = td_api::as<td_api::MessageSenderUser>(a);
  const auto* ub = td_api::as<td_api::MessageSenderUser>(b);
  // User and chat ids are compared only within their own kind, so user 5 and chat 5 differ. Two
  // senders that are neither users nor chats never match.
  if (ua || ub) return ua && ub && ua->userId == ub->userId;
  const auto* ca = td_api::as<td_api::MessageSenderChat>(a);
  const auto* cb = td_api::as<td_api::MessageSenderChat>(b);
  return ca && cb && ca->chatId == cb->chatId;
}

SendAsRow::SendAsRow(ProviderContainer& container, const AvatarSource& source, QString name, QString subtitle,
                     bool current, QWidget* parent)
    : QAbstractButton(parent), name_(std::move(name)), subtitle_(std::move(subtitle)), current_(current) {
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(kRowHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  Avatar::Data data;
  // The row's own name stands in when the caches gave none, so the avatar has a name whenever the
  // row has one.
  data.name = source.name.isEmpty() ? name_ : source.name;
  data.seed = source.seed;
  data.photo = source.photo;
  data.minithumbnail = source.minithumbnail;
  data.size = kAvatar;
  avatar_ = new Avatar(container, data, this);
  // The avatar covers part of the button; letting the mouse through keeps hover and clicks there
  // working for the row.
  avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SendAsRow::sizeHint() const { return {320, kRowHeight}; }

// The text starts at 16 + 40 + 14 = 70. In a row 320 px wide that leaves 234 px, or 198 px on the
// current row, where 52 px on the right are kept for the check mark. A row too narrow for text
// gives width 0, not a negative one.
QRect SendAsRow::textRect() const {
  const int left = 16 + kAvatar + 14;
  const int right = current_ ? 16 + kCheck + 12 : 16;
  return QRect(left, 0, std::max(0, width() - left - right), height());
}

void SendAsRow::resizeEvent(QResizeEvent*) { avatar_->setGeometry(16, (height() - kAvatar) / 2, kAvatar, kAvatar); }

void SendAsRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  if (isDown() || underMouse()) p.fillRect(rect(), withOpacity(theme.text, 0.06));
  const QRect text = textRect();
  const QFont nameFont = theme.font(16, 500);
  const QFont subtitleFont = theme.font(13);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics subtitleMetrics(subtitleFont);
  // Name and subtitle are centred as one block with 2 px between them; without a subtitle the name
  // alone is centred.
  const int total = nameMetrics.height() + (subtitle_.isEmpty() ? 0 : 2 + subtitleMetrics.height());
  int y = (height() - total) / 2;
  p.setFont(nameFont);
  p.setPen(theme.text);
  p.drawText(QRect(text.left(), y, text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nameMetrics.elidedText(name_, Qt::ElideRight, text.width()));
  if (!subtitle_.isEmpty()) {
    y += nameMetrics.height() + 2;
    p.setFont(subtitleFont);
    p.setPen(theme.hint);
    p.drawText(QRect(text.left(), y, text.width(), subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, text.width()));
  }
  if (current_) {
    // At a width of 320 the check mark starts at 280, which is 12 px after the end of textRect.
    paintIcon(p, Icon::Check, QRectF(width() - 16 - kCheck, (height() - kCheck) / 2.0, kCheck, kCheck), theme.accent);
  }
}

// `context` only supplies the theme and the texts. The sheet is returned without a parent, so the
// caller must show it or delete it.
QWidget* newSendAsSheet(ProviderContainer& container, const TelegramAccount& account,
                        const std::vector<std::shared_ptr<const td_api::ChatMessageSender>>& senders,
                        const td_api::MessageSender* current, const QWidget* context) {
  const Theme& theme = themeOf(context);
  const Strings strings = stringsOf(context);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("send_as_sheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  auto* title = new Label(strings.t(u"send_as"), sheet);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(theme.font(theme.typography.titleMedium));
  setInk(title, Ink::Title);
  title->setContentsMargins(16, 8, 16, 8);
  column->addWidget(title);
  for (std::size_t i = 0; i < senders.size(); ++i) {
    const auto& entry = senders[i];
    // Empty entries get no row, but `i` still counts them: with an empty entry 1, the rows are
    // named sender0 and sender2 and close with 0 and 2.
    if (!entry || !entry->sender) continue;
    const AvatarSource source = avatarSourceOf(account, entry->sender.get());
    // The account's name for the sender comes first; the cached name is used only when that is
    // empty.
    QString name = QString::fromStdString(account.senderName(entry->sender.get()));
    if (name.isEmpty()) name = source.name;
    auto* row = new SendAsRow(container, source, name, entry->needsPremium ? strings.t(u"premium_only") : QString(),
                              sameSender(entry->sender.get(), current), sheet);
    row->setObjectName(QStringLiteral("sender%1").arg(i));
    const int index = static_cast<int>(i);
    QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, index] { Navigator::close(sheet, index); });
    column->addWidget(row);
  }
  return sheet;
}

}  // namespace norvel
