#include "app/features/profile/my_profile_tab.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/network_links.h"
#include "app/core/tdlib/phone_number_info.h"
#include "app/features/home/archive_screen.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/open_chat.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/local_today.h"
#include "app/features/profile/profile_list_view.h"
#include "app/features/profile/profile_tiles.h"
#include "app/routes/chat.h"
#include "app/routes/profile.h"
#include "app/routes/settings.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/view_watch.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr double kOwnAvatarSize = 104;
constexpr double kOwnRingWidth = 2.2;

QCoro::Task<std::shared_ptr<const td_api::UserFullInfo>> fetchMine(std::shared_ptr<TelegramAccount> account,
                                                                   std::int64_t userId) {
  auto asking = ChatActions::userFullInfo(*account, userId);
  co_return co_await asking;
}

QCoro::Task<std::shared_ptr<const td_api::UserFullInfo>> none() {
  co_return std::shared_ptr<const td_api::UserFullInfo>();
}

// One of the three buttons under the name: the icon above a one-line label on a rounded card;
// the label is made smaller until it fits.
class ActionButton final : public QAbstractButton {
 public:
  ActionButton(Icon glyph, const QString& label, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(76);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(card, groupCardColor(this));
    if (isDown()) p.fillPath(card, withOpacity(theme.text, 0.06));
    paintIcon(p, glyph_, QRectF((width() - 24) / 2.0, 12, 24, 24), theme.scheme.primary);
    // One line, made smaller down to 10 points; a label still too long then takes two lines.
    QFont font = theme.font(13, 500);
    const double room = width() - 12;
    while (font.pointSizeF() > 10 && QFontMetricsF(font).horizontalAdvance(text()) > room) {
      font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    p.setFont(font);
    p.setPen(theme.text);
    const bool fits = QFontMetricsF(font).horizontalAdvance(text()) <= room;
    const QRectF box(6, 40, room, height() - 44);
    if (fits) {
      p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, text());
    } else {
      p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text());
    }
  }

 private:
  Icon glyph_;
};

}  // namespace

const AsyncProvider<std::shared_ptr<const td_api::UserFullInfo>> myFullInfoProvider(
    "myFullInfoProvider",
    [](Ref ref) -> QCoro::Task<std::shared_ptr<const td_api::UserFullInfo>> {
      const std::shared_ptr<const td_api::User> me = ref.watch(meProvider);
      if (!me) return none();
      const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
      return fetchMine(account, me->id);
    },
    {.autoDispose = true});

QString formatBirthdate(const td_api::Birthdate& birthdate, const Strings& strings, QDate today) {
  const auto twoDigits = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  QString text = twoDigits(birthdate.day) + QLatin1Char('.') + twoDigits(birthdate.month);
  if (birthdate.year == 0) return text;
  const bool reached =
      birthdate.month < today.month() || (birthdate.month == today.month() && today.day() >= birthdate.day);
  const std::int64_t age = today.year() - birthdate.year - (reached ? 0 : 1);
  return text + QLatin1Char('.') + QString::number(birthdate.year) + QStringLiteral(" (") +
         strings.t(u"years_old", {{QStringLiteral("n"), QString::number(age)}}) + QStringLiteral(")");
}

MyProfileTab::MyProfileTab(ProviderContainer& container, const QWidget* context, int bottomInset)
    : container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("my_profile"));
  const Strings& strings = strings_;
  const Theme& theme = themeOf(context);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new BrandTabBar(strings.t(u"tab_profile"), {}, this);
  outer->addWidget(bar_);

  loading_ = loadingPane(this);
  outer->addWidget(loading_, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("my_profile_scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("norvelMyProfileBody"));
  // The tab paints the grouped background behind the scrolling column.
  scroll_->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#norvelMyProfileBody "
                     "{ background: transparent; border: none; }"));
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 16, 0, bottomInset + 12);
  column->setSpacing(0);
  scroll_->setWidget(content);
  outer->addWidget(scroll_, 1);

  avatarBox_ = new QWidget(content);
  avatarBox_->setObjectName(QStringLiteral("avatar"));
  auto* avatarLayout = new QHBoxLayout(avatarBox_);
  avatarLayout->setContentsMargins(0, 0, 0, 0);
  new TapFilter(avatarBox_, [this] { openAvatar(); });
  column->addWidget(avatarBox_, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  name_ = new Label(content);
  name_->setObjectName(QStringLiteral("name"));
  name_->setTextFormat(Qt::PlainText);
  name_->setAlignment(Qt::AlignHCenter);
  name_->setWordWrap(true);
  name_->setFont(theme.font(23, 700));
  name_->setContentsMargins(16, 0, 16, 0);
  setInk(name_, Ink::Title);
  column->addWidget(name_);
  column->addSpacing(3);
  status_ = new Label(content);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextFormat(Qt::PlainText);
  status_->setAlignment(Qt::AlignHCenter);
  status_->setFont(theme.font(14.5));
  setInk(status_, Ink::Hint);
  column->addWidget(status_);

  auto* actionRow = new QWidget(content);
  auto* actionLayout = new QHBoxLayout(actionRow);
  actionLayout->setContentsMargins(12, 16, 12, 6);
  actionLayout->setSpacing(8);
  const auto addAction = [&](const QString& key, Icon glyph, std::function<void()> onClick) {
    auto* button = new ActionButton(glyph, strings.t(key), actionRow);
    button->setObjectName(key);
    connect(button, &QAbstractButton::clicked, this,
            [onClick = std::move(onClick)] { catchAll("own profile action", onClick); });
    actionLayout->addWidget(button, 1);
    actions_.emplace_back(key, button);
  };
  addAction(QStringLiteral("set_photo"), Icon::AddPhoto,
            [this] { openRoute(routes::settings::ProfilePhoto{}); });
  addAction(QStringLiteral("edit_info"), Icon::Edit, [this] { spawn(editInfo(), "own profile editing"); });
  addAction(QStringLiteral("settings"), Icon::Gear,
            [this] { openRoute(routes::settings::Main{}); });
  column->addWidget(actionRow);

  info_ = new SettingsGroup(QString(), {}, content);
  info_->setObjectName(QStringLiteral("info"));
  column->addWidget(info_);
  for (const char* key : {"mobile", "bio", "username", "birthday"}) {
    const QString name = QString::fromLatin1(key);
    SettingsRow* shown = addRow(info_, name, nullptr);
    shown->setHandler([this, shown] {
      // The value exactly as the row shows it.
      QApplication::clipboard()->setText(shown->title());
      showToast(this, stringsOf(this).t(u"copied"));
    });
  }
  // A hold copies the value as shown; the username is a link, offered for sharing as well.
  for (const char* key : {"mobile", "bio", "username"}) {
    const QString name = QString::fromLatin1(key);
    const bool link = name == QStringLiteral("username");
    installCopyHold(
        row(name),
        [this, name, link] {
          const SettingsRow* shown = row(name);
          if (shown == nullptr || shown->isHidden()) return QString();
          if (!link) return shown->title();
          const bool has = me_ && me_->usernames && !me_->usernames->activeUsernames.empty();
          return has ? publicLinkOf(QString::fromStdString(me_->usernames->activeUsernames.front())).toString()
                     : QString();
        },
        link);
  }

  spaces_ = new SettingsGroup(QString(), {}, content);
  spaces_->setObjectName(QStringLiteral("spaces"));
  column->addWidget(spaces_);
  const auto addSpace = [&](const QString& key, Icon glyph, QColor colour, std::function<void()> onClick) {
    SettingsRow* shown = addRow(spaces_, key, std::move(onClick));
    shown->setTitle(strings.t(key));
    shown->setLeadingWidget(new TileIcon(glyph, colour));
    shown->setVisible(true);
  };
  addSpace(QStringLiteral("saved_messages"), Icon::Bookmark, tile_colour::violet(),
           [this] { spawn(openSaved(), "own saved messages"); });
  addSpace(QStringLiteral("my_stories"), Icon::Camera, tile_colour::pink(), [this] {
    if (!me_) return;
    openRoute(routes::profile::Stories{.chat = ChatId(me_->id), .mayManage = true});
  });
  addSpace(QStringLiteral("marked_messages"), Icon::Star, tile_colour::orange(),
           [this] { openRoute(routes::chat::MarkedMessages{}); });
  addSpace(QStringLiteral("archive"), Icon::Archive, tile_colour::blue(), [this] {
    if (Navigator* navigator = Navigator::of(this))
      spawn(navigator->push(new ArchiveScreen(container_)), "own archive");
  });
  addSpace(QStringLiteral("downloads"), Icon::Download, tile_colour::green(),
           [this] { openRoute(routes::settings::Downloads{}); });
  column->addStretch(1);

  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const std::shared_ptr<const td_api::User> me = w.watch(meProvider);
    const AsyncValue<std::shared_ptr<const td_api::UserFullInfo>> full = w.watch(myFullInfoProvider);
    account_ = me ? w.watch(accountProvider) : nullptr;
    show(me, full.hasValue() ? full.value().get() : nullptr);
  });
  followLanguage(this, strings_, [this] { rereadTexts(); });
}

void MyProfileTab::rereadTexts() {
  bar_->setTitle(strings_.t(u"tab_profile"));
  for (const auto& [key, button] : actions_) {
    auto* shown = static_cast<QAbstractButton*>(button);
    shown->setText(strings_.t(key));
    shown->setAccessibleName(shown->text());
  }
  for (QWidget* shown : widgetsOfType<SettingsRow>(spaces_)) {
    static_cast<SettingsRow*>(shown)->setTitle(strings_.t(shown->objectName()));
  }
  watch_->updateNow();
}

SettingsRow* MyProfileTab::addRow(SettingsGroup* group, const QString& key, std::function<void()> onClick) {
  auto* shown = new SettingsRow(QString(), QString(), SettingsRow::Trailing::None);
  shown->setObjectName(key);
  if (onClick) shown->setHandler([onClick = std::move(onClick)] { onClick(); });
  shown->setVisible(false);
  group->insertChild(group->childCount(), shown);
  rows_.emplace_back(key, shown);
  return shown;
}

SettingsRow* MyProfileTab::row(const QString& key) const {
  for (const auto& [name, shown] : rows_) {
    if (name == key) return shown;
  }
  return nullptr;
}

QWidget* MyProfileTab::actionButton(const QString& key) const {
  for (const auto& [name, button] : actions_) {
    if (name == key) return button;
  }
  return nullptr;
}

QStringList MyProfileTab::shownRows() const {
  QStringList out;
  for (const auto& [name, shown] : rows_) {
    if (!shown->isHidden()) out << name;
  }
  return out;
}

bool MyProfileTab::registered(const char* name) const { return hasRoute(container_, QString::fromLatin1(name)); }

template <typename Route>
void MyProfileTab::openRoute(Route route) {
  spawn(norvel::open(this, std::move(route)), "own profile destination");
}

void MyProfileTab::show(const std::shared_ptr<const td_api::User>& me, const td_api::UserFullInfo* full) {
  const Strings& strings = strings_;
  loading_->setVisible(!me);
  scroll_->setVisible(me != nullptr);
  if (!me) {
    me_ = nullptr;
    return;
  }
  if (!me_ || me_->id != me->id || avatar_ == nullptr) {
    delete ring_;
    avatar_ = new UserAvatar(container_, me->id, kOwnAvatarSize, false);
    ring_ = new GoldRing(avatar_, kOwnRingWidth, avatarBox_);
    avatarBox_->layout()->addWidget(ring_);
  }
  me_ = me;
  avatarBox_->setCursor(me->profilePhoto ? Qt::PointingHandCursor : Qt::ArrowCursor);
  name_->setText(
      QString(QString::fromStdString(me->firstName) + QLatin1Char(' ') + QString::fromStdString(me->lastName))
          .trimmed());
  status_->setText(formatUserStatus(*me, strings, account_->clock()));
  setInk(status_, isOnline(me.get(), account_->clock()) ? Ink::Primary : Ink::Hint);

  const auto setInfo = [&](const char* key, bool shown, const QString& value, Icon glyph) {
    SettingsRow* r = row(QString::fromLatin1(key));
    r->setVisible(shown);
    if (!shown) return;
    r->setTitle(value);
    r->setSubtitle(strings.t(QString::fromLatin1(key)));
    r->setLeading(glyph, SettingsRow::Tone::Primary);
  };
  setInfo("mobile", true, phoneNumberText(QString::fromStdString(me->phoneNumber)), Icon::Call);
  const QString bio = full && full->bio ? QString::fromStdString(full->bio->text) : QString();
  setInfo("bio", !bio.isEmpty(), bio, Icon::Info);
  const bool hasUsername = me->usernames && !me->usernames->activeUsernames.empty();
  setInfo(
      "username", hasUsername,
      hasUsername ? QStringLiteral("@") + QString::fromStdString(me->usernames->activeUsernames.front()) : QString(),
      Icon::At);
  const bool hasBirthday = full && full->birthdate;
  setInfo("birthday", hasBirthday, hasBirthday ? formatBirthdate(*full->birthdate, strings, todayOf(this)) : QString(),
          Icon::Cake);

  row(QStringLiteral("my_stories"))->setVisible(registered(routes::profile::Stories::kName));
  row(QStringLiteral("marked_messages"))->setVisible(registered(routes::chat::MarkedMessages::kName));
  row(QStringLiteral("downloads"))->setVisible(registered(routes::settings::Downloads::kName));
}

void MyProfileTab::openAvatar() {
  if (!me_ || !me_->profilePhoto) return;
  openPhotoViewer(this, me_->profilePhoto->big, me_->profilePhoto->minithumbnail);
}

QCoro::Task<void> MyProfileTab::openSaved() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto opening = guard(this, [&] { return ChatActions::savedMessages(*account); });
  const auto chat = co_await opening;
  if (!chat || !*chat || !isStillShown(self)) co_return;
  openChat(self, ChatId((*chat)->id));
}

QCoro::Task<void> MyProfileTab::editInfo() {
  QPointer<QWidget> self(this);
  auto editing = norvel::open(this, routes::settings::EditProfile{});
  co_await editing;
  if (!isStillShown(self)) co_return;
  container_.invalidate(myFullInfoProvider);
}

void MyProfileTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), groupedBackground(this));
}

}  // namespace norvel
