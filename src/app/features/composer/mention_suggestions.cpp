/*
 * Fills, sizes and paints the list of users offered for a mention. setCandidates turns members
 * into cached users, hands them to the model and then sets the height and visibility from the
 * rows; a click maps its row back to a user for the callback. The delegate reads the user objects
 * straight from the model instead of through data() and gets photos from AvatarPictures, whose
 * ready signal repaints the viewport. Row heights follow the theme's font, so the list is fitted
 * again after a theme change as well as after new candidates.
 */
#include "app/features/composer/mention_suggestions.h"

#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractListModel>
#include <QPainter>

namespace norvel {

// A flat list of shared users that is replaced as a whole. It stands outside the unnamed namespace
// because the header declares it under this name; inside, it would be a different type.
class MentionListModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void setUsers(std::vector<MentionSuggestions::UserPtr> users) {
    beginResetModel();
    users_ = std::move(users);
    endResetModel();
  }
  const std::vector<MentionSuggestions::UserPtr>& users() const { return users_; }
  // Null for a row out of range, which the callers test instead of checking the range themselves.
  // The pointer is borrowed: the model's share of the user goes with the next setUsers.
  const td_api::User* at(int row) const {
    if (row < 0 || row >= static_cast<int>(users_.size())) return nullptr;
    return users_[static_cast<std::size_t>(row)].get();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // A valid parent is a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(users_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const td_api::User* user = at(index.row());
    if (user == nullptr) return {};
    // The id is the only value given by role; names and pictures are painted from the user object,
    // so the display role yields nothing.
    if (role == Qt::UserRole) return QVariant::fromValue<qint64>(user->id);
    return {};
  }

 private:
  std::vector<MentionSuggestions::UserPtr> users_;
};

namespace {

constexpr int kMentionSuggestionsRowHeight = 48;
constexpr int kMentionSuggestionsSidePadding = 12;
constexpr int kAvatarGap = 12;

QString fullName(const td_api::User& user) {
  // Trimmed because either part may be empty: "Ann" with no last name would otherwise end in a
  // space.
  return QString(QString::fromStdString(user.firstName) + u' ' + QString::fromStdString(user.lastName)).trimmed();
}

QString firstUsername(const td_api::User& user) {
  if (!user.usernames || user.usernames->activeUsernames.empty()) return {};
  return QString::fromStdString(user.usernames->activeUsernames.front());
}

// Paints a row as avatar, name and username. The model and the account are borrowed from the view,
// which owns the one and shares the other.
class MentionDelegate final : public PaintedDelegate {
 public:
  MentionDelegate(const MentionListModel* model, TelegramAccount& account, QAbstractItemView* view)
      : PaintedDelegate(view), model_(model), account_(account), pictures_(new AvatarPictures(64, this)) {
    // The key of the finished picture is not traced back to a row; the whole viewport is repainted
    // instead. With the view as context, the connection ends when the view goes.
    QObject::connect(pictures_, &AvatarPictures::ready, view, [view](const QString&) { view->viewport()->update(); });
  }

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const td_api::User* user = model_->at(index.row());
    if (user == nullptr) return;
    paintRowBackground(p, option, theme);
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // In a row 48 px high the 34 px avatar has 7 px above and below it.
    const QRectF avatar(row.left() + kMentionSuggestionsSidePadding,
                        row.top() + (row.height() - MentionSuggestions::kAvatar) / 2.0, MentionSuggestions::kAvatar,
                        MentionSuggestions::kAvatar);
    const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const QPixmap picture = pictureOf(*user, MentionSuggestions::kAvatar, dpr);
    if (!picture.isNull()) {
      p->drawPixmap(avatar.topLeft(), picture);
    } else {
      // No picture is at hand, so the avatar is drawn from the name and id; a later repaint can
      // replace it with the photo.
      Avatar::Data data;
      data.name = fullName(*user);
      data.seed = user->id;
      data.size = MentionSuggestions::kAvatar;
      paintAvatarBase(*p, avatar, data, theme.font(theme.typography.bodyMedium), theme.textScale);
    }
    const int left = static_cast<int>(avatar.right()) + kAvatarGap;
    // A row of 300 px at x 0 has its avatar from 12 to 46 and its text from 58, which leaves 299 -
    // 12 - 58 = 229 px. In a very narrow list this falls to zero or below, and the text is
    // skipped.
    const int width = row.right() - kMentionSuggestionsSidePadding - left;
    if (width <= 0) return;
    const QFont nameFont = theme.font(theme.typography.bodyLarge);
    const QFontMetrics nameMetrics(nameFont);
    const QString username = firstUsername(*user);
    const QString at = username.isEmpty() ? QString() : QStringLiteral("@") + username;
    const QFont atFont = theme.font(theme.typography.bodyMedium);
    const QFontMetrics atMetrics(atFont);
    // The username follows the name and keeps its room up to half the row; the name takes
    // the rest. A little slack: elidedText cuts at the exact advance.
    const int atWidth = at.isEmpty() ? 0 : std::min(atMetrics.horizontalAdvance(at) + 4, width / 2);
    const QString name = fullName(*user);
    // With 229 px, a username 150 px long is held to 114 and the name to 229 - 114 - 12 = 103. A
    // name of 60 px takes only 64, and the username then starts 12 px after it.
    const int nameWidth =
        std::min(nameMetrics.horizontalAdvance(name) + 4, width - (atWidth > 0 ? atWidth + kAvatarGap : 0));
    p->setFont(nameFont);
    p->setPen(theme.text);
    p->drawText(QRect(left, row.top(), nameWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(name, Qt::ElideRight, nameWidth));
    if (atWidth > 0) {
      p->setFont(atFont);
      p->setPen(theme.hint);
      p->drawText(QRect(left + nameWidth + kAvatarGap, row.top(), atWidth, row.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, atMetrics.elidedText(at, Qt::ElideRight, atWidth));
    }
  }

  // Depends on the theme alone, so all rows are equally high: a name font 20 px high stays at the
  // minimum of 48, one of 36 needs 52.
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme& theme) const override {
    return {width,
            std::max(kMentionSuggestionsRowHeight, QFontMetrics(theme.font(theme.typography.bodyLarge)).height() + 16)};
  }

 private:
  // The user's small photo once it is on disk, else its minithumbnail, else nothing.
  QPixmap pictureOf(const td_api::User& user, int size, double dpr) const {
    if (!user.profilePhoto) return {};
    std::shared_ptr<const td_api::File> file = user.profilePhoto->small;
    if (file) {
      // An entry in the account's file cache is preferred over the file inside the user object,
      // since the completion and path tested below are read from it.
      if (auto cached = account_.files.value(file->id)) file = cached;
    }
    // Size and pixel ratio are part of the key, so a pixmap made for one screen is not taken for
    // another with a different ratio.
    const QString scale = QStringLiteral(":%1:%2").arg(size).arg(dpr);
    if (file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
      // The prefixes keep the keys apart: this one is built from a file id, the minithumbnail's
      // from a photo id, and the two numbers could be equal.
      const QPixmap photo = pictures_->file(QStringLiteral("m:%1").arg(file->id) + scale,
                                            QString::fromStdString(file->local->path), size, dpr);
      if (!photo.isNull()) return photo;
    }
    if (!user.profilePhoto->minithumbnail) return {};
    return pictures_->minithumbnail(QStringLiteral("mt:%1").arg(user.profilePhoto->id) + scale,
                                    QByteArray::fromStdString(user.profilePhoto->minithumbnail->data), size, dpr);
  }

  const MentionListModel* model_;
  TelegramAccount& account_;
  AvatarPictures* pictures_;
};

}  // namespace

MentionSuggestions::MentionSuggestions(std::shared_ptr<TelegramAccount> account, QWidget* parent)
    : QListView(parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("mention_suggestions"));
  model_ = new MentionListModel(this);
  // The model has to exist first, as the delegate keeps a bare pointer to it.
  auto* delegate = new MentionDelegate(model_, *account_, this);
  setModel(model_);
  setItemDelegate(delegate);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(true);
  // A click on a row leaves the keyboard focus where it is, so typing can go on.
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
    const auto& users = model_->users();
    if (!index.isValid() || index.row() >= static_cast<int>(users.size()) || !onChosen_) return;
    // A copy that holds the user alive: the callback may set new candidates, which replaces the
    // vector that `users` refers to.
    const UserPtr user = users[static_cast<std::size_t>(index.row())];
    onChosen_(user);
  });
  followTheme(this, [this, delegate](const Theme&) {
    // Before fit(), which takes its height from the row sizes the delegate reports.
    delegate->forgetAll();
    fit();
  });
  // There are no rows yet; setCandidates shows the list once it has some.
  hide();
}

MentionSuggestions::~MentionSuggestions() = default;

void MentionSuggestions::setCandidates(const std::vector<std::shared_ptr<const td_api::ChatMember>>& candidates) {
  std::vector<UserPtr> users;
  for (const auto& member : candidates) {
    // A null member and a sender that is not a user both give null here and are skipped.
    const auto* sender = member ? td_api::as<td_api::MessageSenderUser>(member->memberId.get()) : nullptr;
    if (sender == nullptr) continue;
    if (UserPtr user = account_->users.value(sender->userId)) users.push_back(std::move(user));
  }
  model_->setUsers(std::move(users));
  fit();
  // Asked of the model, because the local vector was moved from above. The height is already set
  // by now, so the list does not appear at its old size.
  setVisible(!model_->users().empty());
}

const std::vector<MentionSuggestions::UserPtr>& MentionSuggestions::users() const { return model_->users(); }

QSize MentionSuggestions::sizeHint() const {
  int height = 0;
  // Adding stops once the limit is reached, so a long list is not measured to its end. Rows of 48
  // give 144 for three; for five or more the sum stops at 240 and is cut to 200.
  for (int row = 0; row < model_->rowCount() && height < kMaxHeight; ++row) height += sizeHintForRow(row);
  return {QListView::sizeHint().width(), std::min(height, kMaxHeight) + 2 * frameWidth()};
}

void MentionSuggestions::fit() {
  // A fixed height does not follow a changed size hint by itself, so it is set anew for each new
  // set of rows or theme.
  setFixedHeight(sizeHint().height());
  updateGeometry();
}

}  // namespace norvel
