#include "app/features/home/home_shell.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/home/home_piece.h"
#include "app/features/home/home_screen.h"
#include "app/features/home/selection_glide.h"
#include "app/features/home/shared_profile_sync.h"
#include "app/routes/home.h"
#include "app/state/account_slots.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/avatar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>

namespace norvel {

PreferencesActivityStore::PreferencesActivityStore(std::shared_ptr<Preferences> preferences)
    : preferences_(std::move(preferences)) {}

std::optional<QString> PreferencesActivityStore::text(const QString& key) const {
  return preferences_ ? preferences_->getString(key) : std::nullopt;
}

void PreferencesActivityStore::setText(const QString& key, const QString& value) {
  if (!preferences_) return;
  preferences_->setString(key, value);
  preferences_->sync();
}

void hapticMediumImpulse() {}
void hapticSelectionClick() {}

namespace {

constexpr int kBarMargin = 12;

// What the shared profile holds of a user: a change elsewhere (the status, say) uploads nothing.
Profile sharedFieldsOf(const td_api::User& user) {
  Profile profile;
  profile.firstName = QString::fromStdString(user.firstName);
  profile.lastName = QString::fromStdString(user.lastName);
  if (user.usernames && !user.usernames->activeUsernames.empty()) {
    profile.username = QString::fromStdString(user.usernames->activeUsernames.front());
  }
  profile.phone = QString::fromStdString(user.phoneNumber);
  return profile;
}

QCoro::Task<void> recordOne(std::shared_ptr<VelqApi> api, std::shared_ptr<PreferenceStore> marks, QString event) {
  co_await api->recordActivity(std::move(marks), std::move(event));
}

QWidget* emptyTab() {
  auto* box = new QWidget;
  box->setFixedSize(0, 0);
  return box;
}

}  // namespace

const Provider<ActivityRecorder> activityRecorderProvider("activityRecorderProvider", [](Ref&) -> ActivityRecorder {
  return [](ProviderContainer& container, const QString& event) {
    std::shared_ptr<VelqApi> api = container.read(velqApiProvider);
    if (!api) return;
    auto marks = std::make_shared<PreferencesActivityStore>(container.read(sharedPreferencesProvider));
    spawn(recordOne(std::move(api), std::move(marks), event), "activity " + event.toStdString());
  };
});

HomeShell::HomeShell(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("HomeShell"));
  recordActivity(QStringLiteral("app_open"));
  new ViewWatch(this, container_, [this](ViewWatch& w) { onMe(w.watch(meProvider)); });
  qApp->installEventFilter(this);
  layOut(width() >= kWideWidth);
}

HomeShell::~HomeShell() { qApp->removeEventFilter(this); }

void HomeShell::onMe(const std::shared_ptr<const td_api::User>& me) {
  if (!me) return;
  Profile now = sharedFieldsOf(*me);
  if (sharedProfile_ && *sharedProfile_ == now) return;
  sharedProfile_ = now;
  catchAll("shared profile sync", [&] {
    if (const SharedProfileSync sync = container_.read(sharedProfileSyncProvider)) sync(container_, *me);
  });
}

const Provider<HomeIdleWork> homeIdleWorkProvider("homeIdleWorkProvider", [](Ref&) { return HomeIdleWork{}; });

void HomeShell::recordActivity(const QString& event) {
  catchAll("activity", [&] {
    if (const ActivityRecorder record = container_.read(activityRecorderProvider)) record(container_, event);
  });
}

void HomeShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (consentAsked_) return;
  consentAsked_ = true;
  // After the first frame, and only while the shell is still there.
  QTimer::singleShot(0, this, [this] {
    catchAll("profile sharing consent", [this] {
      if (hasRoute<routes::home::ProfileSharingConsent>(container_)) {
        spawn(open(this, routes::home::ProfileSharingConsent{}), "profile sharing consent");
      }
    });
  });
  // Behind whatever else is queued: the home's own first frame comes first.
  QTimer::singleShot(50, this, [this] {
    catchAll("home idle work", [this] {
      if (const HomeIdleWork work = container_.read(homeIdleWorkProvider)) work(this);
    });
  });
}

void HomeShell::layOut(bool wide) {
  if (wide_ && *wide_ == wide) return;
  wide_ = wide;
  delete content_;
  content_ = nullptr;
  stack_ = nullptr;
  pages_ = {};
  if (bar_) bar_->hide();
  if (wide) {
    content_ = new HomeScreen(container_, true, this);
  } else {
    stack_ = new QStackedWidget(this);
    content_ = stack_;
    for (int i = 0; i < 4; ++i) stack_->addWidget(emptyTab());
    // Every visited tab comes back, with the same selection.
    for (int index : visited_) buildTab(index);
    stack_->setCurrentIndex(selected_);
    if (!bar_)
      bar_ = new HomeBottomBar(
          container_, [this](int index) { select(index); }, this);
    bar_->setSelected(selected_);
    bar_->show();
  }
  content_->setGeometry(rect());
  content_->show();
  if (bar_) bar_->raise();
  placeBar();
}

void HomeShell::buildTab(int index) {
  if (!stack_ || pages_[std::size_t(index)]) return;
  QWidget* page = nullptr;
  if (index == ChatsTab) {
    auto* screen = new HomeScreen(container_, false);
    screen->setBottomInset(HomeBottomBar::kHeight + 2 * kBarMargin);
    page = screen;
  } else {
    // The tab pages end above the floating bar.
    const int inset = HomeBottomBar::kHeight + 2 * kBarMargin;
    if (index == HubTab) {
      page = makeHomePiece(container_, this, routes::home::HubTab{inset});
    } else if (index == ContactsTab) {
      page = makeHomePiece(container_, this, routes::home::ContactsTab{inset});
    } else {
      page = makeHomePiece(container_, this, routes::home::ProfileTab{inset});
    }
  }
  QWidget* placeholder = stack_->widget(index);
  stack_->insertWidget(index, page);
  stack_->removeWidget(placeholder);
  delete placeholder;
  pages_[std::size_t(index)] = page;
}

void HomeShell::select(int index) {
  if (index < 0 || index > 3) return;
  if (index == HubTab) recordActivity(QStringLiteral("hub_open"));
  selected_ = index;
  visited_.insert(index);
  if (stack_) {
    buildTab(index);
    stack_->setCurrentIndex(index);
  }
  if (bar_) bar_->setSelected(index);
}

bool HomeShell::back() {
  if (isWide() || selected_ == ChatsTab) return false;
  select(ChatsTab);
  return true;
}

QWidget* HomeShell::tabPage(int index) const { return index >= 0 && index < 4 ? pages_[std::size_t(index)] : nullptr; }

HomeScreen* HomeShell::homeScreen() const {
  if (isWide()) return static_cast<HomeScreen*>(content_);
  return static_cast<HomeScreen*>(pages_[ChatsTab]);
}

void HomeShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut(width() >= kWideWidth);
  if (content_) content_->setGeometry(rect());
  placeBar();
}

void HomeShell::placeBar() {
  if (!bar_ || isWide()) return;
  bar_->setGeometry(kBarMargin, height() - HomeBottomBar::kHeight - kBarMargin, width() - 2 * kBarMargin,
                    HomeBottomBar::kHeight);
}

bool HomeShell::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget)) && back()) return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- the bottom bar -------------------------------------------------------------------------

namespace {

const char16_t* const kTabLabels[] = {u"tab_chats", u"tab_hub", u"contacts", u"tab_profile"};

// The selection pill of an item, in the item's own coordinates.
QRectF pillIn(const QRect& item) { return QRectF(item.width() / 2.0 - 28, 10, 56, 30); }

// One item of the bar for the keyboard and assistive tools: a checkable button that only the
// bar's selection checks, painted by the bar (it draws its own focus ring). The pointer's
// presses go through it to the bar.
class BarItem final : public QAbstractButton {
 public:
  BarItem(HomeBottomBar* bar, int index);

 protected:
  void nextCheckState() override {}

  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(readableAccent(theme, theme.raised), 2));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = pillIn(rect()).adjusted(-3, -3, 3, 3);
    p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
  }

  void keyPressEvent(QKeyEvent* event) override {
    int to = -1;
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        click();
        return;
      case Qt::Key_Left:
        to = index_ - 1;
        break;
      case Qt::Key_Right:
        to = index_ + 1;
        break;
      case Qt::Key_Home:
        to = 0;
        break;
      case Qt::Key_End:
        to = 3;
        break;
      default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    if (QAbstractButton* next = bar_->item(to)) next->setFocus(Qt::TabFocusReason);
  }

  void focusInEvent(QFocusEvent* event) override {
    QAbstractButton::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QAbstractButton::focusOutEvent(event);
    update();
  }

 private:
  HomeBottomBar* bar_;
  int index_;
};

// What assistive tools read of a bar item: a button named by its label whose checked and
// selected states say whether its tab is selected (a checkable QAbstractButton alone would be
// announced as a check box).
class BarItemAccessible final : public QAccessibleWidget {
 public:
  explicit BarItemAccessible(BarItem* item) : QAccessibleWidget(item, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return button()->text();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    state.selectable = true;
    state.selected = button()->isChecked();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) button()->click();
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* barItemAccessible(const QString&, QObject* object) {
  auto* item = dynamic_cast<BarItem*>(object);
  return item != nullptr ? new BarItemAccessible(item) : nullptr;
}

BarItem::BarItem(HomeBottomBar* bar, int index) : QAbstractButton(bar), bar_(bar), index_(index) {
  static const bool installed = [] {
    QAccessible::installFactory(barItemAccessible);
    return true;
  }();
  (void)installed;
  setObjectName(QStringLiteral("tab_item_%1").arg(index));
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace

HomeBottomBar::HomeBottomBar(ProviderContainer& container, std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), container_(container), onSelect_(std::move(onSelect)) {
  setObjectName(QStringLiteral("HomeBottomBar"));
  pill_ = new SelectionGlide(this, kPillMs);
  pill_->reset(4, selected_);
  for (int i = 0; i < 4; ++i) {
    auto* item = new BarItem(this, i);
    item->setChecked(i == selected_);
    connect(item, &QAbstractButton::clicked, this, [this, i] { catchAll("tab", [&] { onSelect_(i); }); });
    items_[std::size_t(i)] = item;
  }
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(500);
  connect(longPress_, &QTimer::timeout, this, [this] { longPressProfile(); });
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const int unread = w.watch(unreadCountProvider(QStringLiteral("main")));
    badge_ = unread > 0 ? formatCount(unread) : QString();
    const auto me = w.watch(meProvider);
    const std::int64_t id = me ? me->id : 0;
    if (id != avatarUser_) {
      delete avatar_;
      // Inside the profile item, so that the bar's accessible children are its four items.
      avatar_ = id ? new UserAvatar(container_, id, 22, false, items_[HomeShell::ProfileTab]) : nullptr;
      avatarUser_ = id;
      if (avatar_) avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
      resizeEvent(nullptr);
      if (avatar_) avatar_->show();
    }
    update();
  });
  setAttribute(Qt::WA_Hover);
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    for (int i = 0; i < 4; ++i) items_[std::size_t(i)]->setText(strings.t(kTabLabels[i]));
    update();
  });
}

void HomeBottomBar::setSelected(int index) {
  selected_ = index;
  for (int i = 0; i < 4; ++i) {
    QAbstractButton* item = items_[std::size_t(i)];
    if (item->isChecked() == (i == index)) continue;
    item->setChecked(i == index);
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
  }
  pill_->select(index);
  update();
}

QRect HomeBottomBar::itemRect(int index) const {
  const int w = width() / 4;
  return QRect(index * w, 0, index == 3 ? width() - 3 * w : w, height());
}

QAbstractButton* HomeBottomBar::item(int index) const {
  return index >= 0 && index < 4 ? items_[std::size_t(index)] : nullptr;
}

double HomeBottomBar::pillShown(int index) const { return pill_->shown(index); }

void HomeBottomBar::resizeEvent(QResizeEvent*) {
  for (int i = 0; i < 4; ++i) items_[std::size_t(i)]->setGeometry(itemRect(i));
  if (!avatar_) return;
  const QRect profile = itemRect(HomeShell::ProfileTab);
  avatar_->setGeometry(profile.center().x() - profile.left() - 11, 14 + 2, 22, 22);
}

void HomeBottomBar::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(theme.scheme.outlineVariant, 1));
  p.setBrush(theme.raised);
  p.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
  static const Icon icons[] = {Icon::ChatBubbleFilled, Icon::Grid, Icon::AccountCircle, Icon::Person};
  static const Icon outlined[] = {Icon::ChatBubble, Icon::GridOutline, Icon::PersonOutline, Icon::Person};
  for (int i = 0; i < 4; ++i) {
    const bool on = i == selected_;
    const QRect item = itemRect(i);
    // The primary colour, made readable on the bar in either theme.
    const QColor ink = on ? readableAccent(theme, theme.raised) : theme.hint;
    const QRectF pill = pillIn(item).translated(item.left(), 0);
    if (const double shown = pill_->shown(i); shown > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.scheme.primary, 0.14 * shown));
      p.drawRoundedRect(pill, 15, 15);
    }
    const QRectF glyph(item.center().x() - 12, 13, 24, 24);
    if (i == 3 && avatar_) {
      // The avatar inside a ring in the item colour when selected.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(on ? ink : QColor(Qt::transparent), 1.5));
      p.drawEllipse(glyph.adjusted(-0.75, -0.75, 0.75, 0.75));
    } else {
      paintIcon(p, on ? icons[i] : outlined[i], glyph, ink);
    }
    QFont font = theme.font(theme.typography.labelSmall);
    font.setBold(on);
    p.setFont(font);
    p.setPen(ink);
    const QRect labelBox(item.left() + 4, 42, item.width() - 8, 18);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(strings.t(kTabLabels[i]), Qt::ElideRight, labelBox.width()));
    if (i == 0 && !badge_.isEmpty()) {
      QFont small = theme.font(theme.typography.labelSmall);
      small.setBold(true);
      const QFontMetrics fm(small);
      const double w = std::max<double>(18, fm.horizontalAdvance(badge_) + 10);
      const QRectF pillBadge(glyph.center().x() + 4, 6, w, 18);
      p.setPen(Qt::NoPen);
      p.setBrush(chatColorsOf(this).unreadBadge);
      p.drawRoundedRect(pillBadge, 9, 9);
      p.setFont(small);
      p.setPen(Qt::white);
      p.drawText(pillBadge, Qt::AlignCenter, badge_);
    }
  }
}

void HomeBottomBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  longPressed_ = false;
  if (itemRect(3).contains(event->position().toPoint())) longPress_->start();
}

void HomeBottomBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  longPress_->stop();
  if (longPressed_) return;
  for (int i = 0; i < 4; ++i) {
    if (itemRect(i).contains(event->position().toPoint())) {
      catchAll("tab", [&] { onSelect_(i); });
      return;
    }
  }
}

void HomeBottomBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !itemRect(3).contains(event->position().toPoint())) return;
  longPress_->stop();
  catchAll("next account", [this] {
    if (container_.notifier(accountSlotsProvider).switchToNext()) hapticSelectionClick();
  });
}

void HomeBottomBar::longPressProfile() {
  longPressed_ = true;
  hapticMediumImpulse();
  catchAll("account switcher", [this] {
    if (hasRoute<routes::home::AccountSwitcher>(container_)) {
      spawn(open(this, routes::home::AccountSwitcher{}), "account switcher");
    }
  });
}

}  // namespace norvel

#include "moc_home_shell.cpp"
