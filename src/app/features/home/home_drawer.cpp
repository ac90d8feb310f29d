/*
 * Builds the home's side drawer: a header with the user and the theme button, and below it a
 * scrolling menu of rows. The menu is not updated in place: a change of the watched settings, link
 * policy or admin key, of the theme, or of the folded account list runs rebuildMenu(), which reads
 * the current state afresh. Rows that lead elsewhere close the drawer and then open their target
 * from origin_, the widget the drawer was opened from. Code after close() therefore works on local
 * copies and not on the drawer's members.
 */
#include "app/features/home/home_drawer.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/home/account_switcher_list.h"
#include "app/features/home/archive_screen.h"
#include "app/features/home/ghost_mode_button.h"
#include "app/features/home/hidden_chats_screen.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_shell.h"
#include "app/features/home/open_chat.h"
#include "app/features/lock/check_current_passcode.h"
#include "app/routes/calls.h"
#include "app/routes/chat.h"
#include "app/routes/contacts.h"
#include "app/routes/home.h"
#include "app/routes/hub.h"
#include "app/routes/settings.h"
#include "app/routes/stories.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/api/admin_key.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/link_policy.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painters.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// The drawer's card reaches this far past the window's left edge, so that only its right-hand
// corners show rounded.
constexpr int kBleed = 24;
// No larger than kBleed, so the rounding of the left corners lies wholly outside the window: it
// spans x from -24 to 0, and the visible left edge is straight.
constexpr int kRadius = 24;

// The icons (icons.h) this file draws, by their role here.
namespace glyph {
constexpr Icon groupAdd = Icon::GroupAdd;
constexpr Icon visibilityOff = Icon::EyeOff;
constexpr Icon adminPanel = Icon::AdminPanel;
constexpr Icon settings = Icon::Gear;
constexpr Icon expandMore = Icon::ExpandMore;
}  // namespace glyph

// The header's bar is the saturated brand gradient in both themes: white reads on it.
QColor headerInk() { return Qt::white; }

// The round translucent button of the header: a sun while the theme in use is dark, a moon
// otherwise.
class ThemeButton final : public QAbstractButton {
 public:
  explicit ThemeButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QColor ink = headerInk();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, isDown() ? 0.26 : 0.16));
    p.drawEllipse(QRectF(rect()));
    paintIcon(p, theme.isDark() ? Icon::Sun : Icon::Moon, QRectF(rect()).adjusted(9, 9, -9, -9), ink);
  }
};

// The own avatar in a white ring.
class RingedAvatar final : public QWidget {
 public:
  RingedAvatar(ProviderContainer& container, std::int64_t userId, QWidget* parent) : QWidget(parent) {
    setFixedSize(70, 70);
    // A 64 px avatar placed at (3, 3) in the 70 px disc leaves 3 px of white on each side as the
    // ring.
    auto* avatar = new UserAvatar(container, userId, 64, false, this);
    avatar->move(3, 3);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(rect()));
  }
};

// The name, the contact line and the arrow; a tap folds the account list.
class AccountToggle final : public QAbstractButton {
 public:
  explicit AccountToggle(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    turn_.setDuration(200);
    QObject::connect(&turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      angle_ = v.toDouble();
      update();
    });
  }
  void setLines(const QString& name, const QString& contact) {
    name_ = name;
    contact_ = contact;
    setAccessibleName(name);
    setAccessibleDescription(contact);
    update();
  }
  void setOpen(bool open, bool animated) {
    const double target = open ? 180 : 0;
    turn_.stop();
    if (!animated) {
      angle_ = target;
      update();
      return;
    }
    // Starts from the angle now shown and not from the opposite end, so a tap in mid-turn reverses
    // without a jump: stopped at 90 while opening, the arrow goes from 90 back to 0.
    turn_.setStartValue(angle_);
    turn_.setEndValue(target);
    turn_.start();
  }
  QString name() const { return name_; }
  QString contact() const { return contact_; }
  QSize sizeHint() const override { return {200, 48}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QColor ink = headerInk();
    // Keeps the texts clear of the arrow, whose 24 px box is centred 14 px from the right edge. At
    // a width of 200 the texts end at 164 and the arrow covers 174 to 198; below 36 the room is 0,
    // never negative.
    const double textWidth = std::max(0, width() - 36);
    const QFont nameFont = theme.font(17, 600);
    const QFont lineFont = theme.font(13);
    p.setPen(ink);
    p.setFont(nameFont);
    const QFontMetricsF nameMetrics(nameFont);
    p.drawText(QRectF(0, 2, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(name_, Qt::ElideRight, textWidth));
    p.setFont(lineFont);
    p.setPen(withOpacity(ink, 0.8));
    const QFontMetricsF lineMetrics(lineFont);
    p.drawText(QRectF(0, 4 + nameMetrics.height(), textWidth, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lineMetrics.elidedText(contact_, Qt::ElideRight, textWidth));
    p.translate(width() - 14, height() / 2.0);
    p.rotate(angle_);
    paintGlyph(p, glyph::expandMore, QRectF(-12, -12, 24, 24), ink);
  }

 private:
  QString name_;
  QString contact_;
  double angle_ = 0;
  QVariantAnimation turn_;
};

// The header: the brand bar behind the user.
class DrawerHeader final : public QWidget {
 public:
  DrawerHeader(ProviderContainer& container, std::function<void()> toggle, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("drawer_header"));
    auto* column = new QVBoxLayout(this);
    // The first kBleed pixels lie outside the window, so the content starts 20 px from the visible
    // edge.
    column->setContentsMargins(kBleed + 20, 20, 16, 12);
    column->setSpacing(10);
    auto* first = new QHBoxLayout;
    first->setSpacing(0);
    avatarSlot_ = new QHBoxLayout;
    first->addLayout(avatarSlot_);
    first->addStretch(1);
    themeButton_ = new ThemeButton(this);
    themeButton_->setObjectName(QStringLiteral("theme_button"));
    first->addWidget(themeButton_, 0, Qt::AlignTop);
    column->addLayout(first);
    toggle_ = new AccountToggle(this);
    toggle_->setObjectName(QStringLiteral("account_toggle"));
    column->addWidget(toggle_);
    QObject::connect(toggle_, &QAbstractButton::clicked, this,
                     [toggle = std::move(toggle)] { catchAll("drawer accounts", toggle); });
    QObject::connect(themeButton_, &QAbstractButton::clicked, this, [this, &container] {
      catchAll("drawer theme", [&] {
        // Goes by the theme in use, not by the stored mode, so a press always leads to the
        // opposite of what is on screen and stores it as an explicit choice.
        container.notifier(settingsProvider).setThemeMode(themeOf(this).isDark() ? ThemeMode::Light : ThemeMode::Dark);
      });
    });
    new ViewWatch(this, container, [this, &container](ViewWatch& w) {
      std::shared_ptr<const td_api::User> me;
      try {
        me = w.watch(meProvider);
      } catch (...) {
        me = nullptr;  // no ready account: an empty header
      }
      const std::int64_t id = me ? me->id : 0;
      // The avatar is replaced only when the user changes; a new name or contact line of the same
      // user just updates the texts below. shownUser_ starts at -1, which differs from the 0 that
      // stands for no account, so the first run always passes here.
      if (id != shownUser_) {
        shownUser_ = id;
        delete avatar_;
        avatar_ = id != 0 ? new RingedAvatar(container, id, this) : nullptr;
        if (avatar_) avatarSlot_->addWidget(avatar_);
      }
      toggle_->setLines(me ? ownNameOf(*me) : QString(), me ? contactLineOf(*me) : QString());
      if (!avatar_) setMinimumHeight(0);
    });
  }
  AccountToggle* toggle() const { return toggle_; }
  void refreshTexts() { themeButton_->setToolTip(plainToolTip(stringsOf(this).t(u"night_mode"))); }

 protected:
  // The brand bar of the app bars, inside the card's rounded top corner.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    QColor primary = theme.scheme.primary;
    if (theme.isDark()) primary = mixColors(primary, Qt::black, 0.55);
    QPainterPath corner;
    // The rectangle is extended by kRadius below the widget, which moves its lower rounded corners
    // out of sight: only the top corners are cut, and the bar's lower edge stays straight where
    // the menu begins.
    corner.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kRadius), kRadius, kRadius);
    p.setClipPath(corner);
    paintBar(p, size(), brandGradient(primary, QRectF(rect())));
  }

 private:
  QHBoxLayout* avatarSlot_;
  QPointer<QWidget> avatar_;
  std::int64_t shownUser_ = -1;
  ThemeButton* themeButton_;
  AccountToggle* toggle_;
};

// The tile colours of the rows.
namespace tile {
// fromRgb() ignores the alpha byte, which is zero in these values, and gives opaque colours. With
// fromRgba() the tiles would be fully transparent.
const QColor blue = QColor::fromRgb(0x3D8BFF);
const QColor green = QColor::fromRgb(0x13B88A);
const QColor orange = QColor::fromRgb(0xFF8A3D);
const QColor violet = QColor::fromRgb(0x8E6CF0);
const QColor teal = QColor::fromRgb(0x1FA3B8);
const QColor pink = QColor::fromRgb(0xF0567A);
const QColor slate = QColor::fromRgb(0x5A6B7F);
const QColor amber = QColor::fromRgb(0xE8A317);
}  // namespace tile

SettingsRow* tileRow(const Strings& strings, const char16_t* key, Icon code, const QColor& colour,
                     SettingsRow::Trailing trailing = SettingsRow::Trailing::None, const char16_t* subtitle = nullptr) {
  auto* row = new SettingsRow(strings, key, subtitle, trailing);
  // The text key doubles as the object name, and HomeDrawer::row() finds a row by it. Two rows of
  // the menu must therefore not share a key.
  row->setObjectName(QString::fromUtf16(key));
  row->setLeadingWidget(new TileIcon(code, colour));
  return row;
}

// The drawer's modal route: the card bleeds past the left edge (see kBleed).
OverlayOptions drawerPlacement() {
  OverlayOptions options;
  options.placement = OverlayOptions::Placement::Custom;
  options.customRect = [](QSize area) {
    // widthFor() never gives less than 280, so a narrower window has to limit the card itself. In
    // a window 360 wide the visible part is 310 and the rectangle starts at -24 with a width of
    // 334, which puts the right edge at 310. In one 260 wide the visible part is 260.
    const int width = std::min(HomeDrawer::widthFor(area.width()), area.width());
    return QRect(-kBleed, 0, width + kBleed, area.height());
  };
  options.radius = kRadius;
  options.dismissible = true;
  return options;
}

}  // namespace

int HomeDrawer::widthFor(int windowWidth) {
  // Takes 86 % of the window within fixed limits: 300 gives 258 and is raised to 280, 360 gives
  // 309.6 and is rounded to 310, 1000 gives 860 and is cut to 380.
  return std::clamp(static_cast<int>(std::lround(0.86 * windowWidth)), 280, 380);
}

HomeDrawer::HomeDrawer(ProviderContainer& container, QWidget* origin, QWidget* parent)
    : QWidget(parent), container_(container), origin_(origin) {
  setObjectName(QStringLiteral("home_drawer"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new DrawerHeader(
      container_, [this] { toggleAccounts(); }, this);
  header_ = header;
  column->addWidget(header);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("drawer_menu"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  menu_ = new QWidget;
  menu_->setObjectName(QStringLiteral("norvelDrawerMenu"));
  // The drawer paints the grouped background behind the scrolling column.
  scroll_->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#norvelDrawerMenu "
                     "{ background: transparent; border: none; }"));
  menu_->setAutoFillBackground(false);
  menuColumn_ = new QVBoxLayout(menu_);
  menuColumn_->setContentsMargins(kBleed, 8, 0, 12);
  menuColumn_->setSpacing(0);
  scroll_->setWidget(menu_);
  column->addWidget(scroll_, 1);
  // The watched values are dropped on purpose: watching only ties the menu to these three
  // providers, and rebuildMenu() reads what it needs from the container. State that a row depends
  // on has to be watched here too, or the row goes stale when it changes.
  new ViewWatch(menu_, container_, [this](ViewWatch& w) {
    w.watch(settingsProvider);
    w.watch(linkPolicyProvider);
    w.watch(hasAdminKeyProvider);
    rebuildMenu();
  });
}

bool HomeDrawer::registered(const char* name) const { return hasRoute(container_, QString::fromLatin1(name)); }

// Copies what it needs before close(), because the drawer may be gone afterwards, and gives up if
// the origin is gone as well. With `panel` the page is built here and shown through openPanel();
// an unregistered route then does nothing. When makePage() gives no widget, the route is a flow,
// and it is opened like one without `panel`. The route is passed to makePage() as it is and moved
// only in the last step, since both paths may need it.
template <typename Route>
void HomeDrawer::openAfterClosing(Route route, bool panel) {
  QPointer<QWidget> origin = origin_;
  ProviderContainer* container = &container_;
  close();
  if (!origin) return;
  if (panel) {
    if (!hasRoute<Route>(*container)) return;
    if (QWidget* screen = makePage(*container, origin.data(), route)) {
      spawn(openPanel(origin, screen), "drawer panel");
      return;
    }
  }
  // A flow opens its own routes.
  spawn(open(origin.data(), std::move(route)), "drawer destination");
}

QWidget* HomeDrawer::row(const QString& key) const { return menu_->findChild<QWidget*>(key); }

// The flag has to change before the rebuild, which reads it to decide whether the account list is
// shown. The cast holds because the constructor stores a DrawerHeader in header_.
void HomeDrawer::toggleAccounts() {
  accountsOpen_ = !accountsOpen_;
  static_cast<DrawerHeader*>(header_)->toggle()->setOpen(accountsOpen_, true);
  rebuildMenu();
}

void HomeDrawer::rebuildMenu() {
  // The groups go at once (not later), so a search for a row finds only the new ones.
  while (QLayoutItem* item = menuColumn_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // takeAt() gives up the layout item but leaves its widget a child of the menu, so the widget
      // is detached by hand. It is deleted later and not here because a rebuild can be set off
      // from the handler of one of these rows, which must not be destroyed while it runs. The item
      // itself is ours to delete; the stretch at the end has no widget.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  const AppSettings settings = container_.read(settingsProvider);
  using Trailing = SettingsRow::Trailing;

  if (accountsOpen_) {
    auto* accounts = new AccountSwitcherList(container_, [this] { close(); });
    accounts->setObjectName(QStringLiteral("account_switcher"));
    menuColumn_->addWidget(accounts);
  }

  // The main destinations.
  std::vector<QWidget*> main;
  // Adds a row only when its route is registered, so a build without that area shows no dead
  // entry. The lambda holds locals by reference and must not outlive this call, while the row's
  // handler keeps its own copy of the route and can run at any time until the row is gone.
  const auto push = [&]<typename Route>(const char16_t* key, Icon code, const QColor& colour, Route route) {
    if (!registered(Route::kName)) return;
    SettingsRow* r = tileRow(strings, key, code, colour);
    r->setHandler([this, route] { openAfterClosing(route, false); });
    main.push_back(r);
  };
  push(u"new_group", glyph::groupAdd, tile::blue, routes::contacts::NewGroup{});
  push(u"new_channel", Icon::Campaign, tile::orange, routes::contacts::NewChannel{});
  push(u"contacts", Icon::Person, tile::green, routes::contacts::List{});
  push(u"calls", Icon::Call, tile::teal, routes::calls::List{});
  {
    SettingsRow* saved = tileRow(strings, u"saved_messages", Icon::Bookmark, tile::violet);
    saved->setHandler([this] { spawn(openSaved(), "drawer saved messages"); });
    main.push_back(saved);
  }
  push(u"marked_messages", Icon::Star, tile::amber, routes::chat::MarkedMessages{});
  {
    SettingsRow* archive = tileRow(strings, u"archive", Icon::Archive, tile::slate);
    // The origin and the container are copied first, since the handler itself belongs to a row
    // that close() may take down with the drawer.
    archive->setHandler([this] {
      QPointer<QWidget> origin = origin_;
      ProviderContainer* container = &container_;
      close();
      if (Navigator* navigator = origin ? Navigator::of(origin) : nullptr) {
        spawn(navigator->push(new ArchiveScreen(*container)), "drawer archive");
      }
    });
    main.push_back(archive);
  }
  menuColumn_->addWidget(new SettingsGroup(QString(), std::move(main)));

  // The tools.
  std::vector<QWidget*> tools;
  {
    auto* ghost = new SettingsRow(strings, u"ghost_mode", u"ghost_mode_short", Trailing::Switch);
    ghost->setObjectName(QStringLiteral("ghost_mode"));
    // Uses its own leading widget in place of tileRow()'s, because the ghost tile changes its
    // colour and figure with the state. The handler leaves the row alone: the stored setting
    // changes, and the watch on the settings builds a new row.
    ghost->setLeadingWidget(new GhostTileIcon(settings.ghostMode));
    ghost->setOn(settings.ghostMode);
    ghost->setHandler([this] { toggleGhostMode(container_); });
    tools.push_back(ghost);
  }
  {
    const bool on = container_.read(linkPolicyProvider).enabled;
    SettingsRow* filter = tileRow(strings, u"drawer_link_filter", Icon::Shield, tile::green, Trailing::Switch,
                                  u"drawer_link_filter_hint");
    filter->setOn(on);
    // Inverts the value stored at the time of the tap, not the one the row was built with.
    filter->setHandler(
        [this] { container_.notifier(linkPolicyProvider).setEnabled(!container_.read(linkPolicyProvider).enabled); });
    tools.push_back(filter);
  }
  {
    SettingsRow* night = tileRow(strings, u"night_mode", Icon::Moon, tile::violet, Trailing::Switch);
    night->setOn(theme.isDark());
    night->setHandler([this] {
      const bool dark = !themeOf(this).isDark();
      container_.notifier(settingsProvider).setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    });
    tools.push_back(night);
  }
  // Without hidden chats the entry is left out altogether. Hiding the first chat changes the
  // settings, and the rebuild that follows adds the row.
  if (!settings.hiddenChatIds.empty()) {
    SettingsRow* hidden = tileRow(strings, u"hidden_chats", glyph::visibilityOff, tile::slate);
    hidden->setHandler([this] { spawn(openHidden(), "drawer hidden chats"); });
    tools.push_back(hidden);
  }
  if (registered(routes::stories::Post::kName)) {
    SettingsRow* story = tileRow(strings, u"add_story", Icon::Camera, tile::pink);
    story->setHandler([this] { openAfterClosing(routes::stories::Post{}, false); });
    tools.push_back(story);
  }
  if (registered(routes::settings::Downloads::kName)) {
    SettingsRow* downloads = tileRow(strings, u"downloads", Icon::Download, tile::blue);
    downloads->setHandler([this] { openAfterClosing(routes::settings::Downloads{}, true); });
    tools.push_back(downloads);
  }
  menuColumn_->addWidget(new SettingsGroup(strings, u"drawer_tools", std::move(tools)));

  // Business, moderation, settings.
  std::vector<QWidget*> last;
  // The wide home has no tabs: the hub (places, movies, banners, shops) opens from here.
  const QWidget* window = origin_ ? origin_->window() : nullptr;
  // The width is taken from the origin's window at the time of the build, since the drawer itself
  // is never as wide as the window it covers on a wide layout.
  if (window != nullptr && window->width() >= kWideLayoutWidth && registered(routes::home::HubTab::kName)) {
    SettingsRow* hub = tileRow(strings, u"tab_hub", Icon::Grid, tile::green);
    hub->setHandler([this] {
      // Counted as the narrow home's hub tab is.
      catchAll("activity", [this] {
        // The provider may hold an empty function, in which case nothing is counted. catchAll()
        // keeps a failing recorder from stopping the hub from opening.
        if (const ActivityRecorder record = container_.read(activityRecorderProvider))
          record(container_, QStringLiteral("hub_open"));
      });
      openAfterClosing(routes::home::HubTab{}, false);
    });
    last.push_back(hub);
  }
  if (registered(routes::hub::Business::kName)) {
    SettingsRow* business = tileRow(strings, u"hub_business", Icon::Briefcase, tile::teal);
    business->setHandler([this] { openAfterClosing(routes::hub::Business{}, false); });
    last.push_back(business);
  }
  const AsyncValue<bool> admin = container_.read(hasAdminKeyProvider);
  // While the check for the key is still running, or after it failed, there is no value and the
  // row stays out. The watch on the provider rebuilds the menu once the answer is in.
  if (admin.hasValue() && admin.value() && registered(routes::hub::AdminPanel::kName)) {
    SettingsRow* moderation = tileRow(strings, u"admin_title", glyph::adminPanel, tile::orange);
    moderation->setHandler([this] { openAfterClosing(routes::hub::AdminPanel{}, false); });
    last.push_back(moderation);
  }
  if (registered(routes::settings::Main::kName)) {
    SettingsRow* settingsRow = tileRow(strings, u"settings", glyph::settings, tile::slate);
    settingsRow->setHandler([this] { openAfterClosing(routes::settings::Main{}, true); });
    last.push_back(settingsRow);
  }
  // Each row of this group is conditional, so the group can be empty and is then left out. The two
  // groups above always have rows that depend on no route.
  if (!last.empty()) menuColumn_->addWidget(new SettingsGroup(QString(), std::move(last)));

  auto* footer = new Label(strings.t(u"drawer_footer", {{QStringLiteral("version"), QString::fromLatin1(kVersion)}}));
  footer->setObjectName(QStringLiteral("drawer_footer"));
  footer->setAlignment(Qt::AlignCenter);
  footer->setFont(theme.font(12));
  footer->setContentsMargins(16, 16, 16, 8);
  QPalette palette = footer->palette();
  palette.setColor(QPalette::WindowText, theme.hint);
  footer->setPalette(palette);
  menuColumn_->addWidget(footer);
  menuColumn_->addStretch(1);
}

void HomeDrawer::close() { Navigator::close(this); }

// The account is read before close(), so if none is ready the exception leaves the drawer open.
// After close() only locals are used: the origin is checked again, and the shared_ptr in the
// coroutine keeps the account alive until the answer has come.
QCoro::Task<void> HomeDrawer::openSaved() {
  // The chat opens from where the drawer was opened: the drawer is gone before the answer.
  QPointer<QWidget> origin = origin_;
  std::shared_ptr<TelegramAccount> account = container_.read(accountProvider);
  close();
  if (!origin) co_return;
  auto asking = guard(origin, [&] { return ChatActions::savedMessages(*account); });
  const auto chat = co_await asking;
  // Covers three endings: guard() gave no result, the result holds no chat, or the user has left
  // the origin while the request was running. In the last case opening the chat would pull them
  // away from where they went.
  if (!chat || !*chat || !isStillShown(origin)) co_return;
  openChat(origin, ChatId((*chat)->id));
}

// Unlike the other rows, the drawer stays open while the passcode is asked for, since it is the
// widget the check is shown from. It can be closed in the meantime, so `self` is tested before
// close() touches the drawer. A refused check returns early and leaves the drawer as it was.
QCoro::Task<void> HomeDrawer::openHidden() {
  QPointer<QWidget> self(this);
  QPointer<QWidget> origin = origin_;
  ProviderContainer* container = &container_;
  auto unlocking = unlockHiddenChats(this, container_);
  const bool open = co_await unlocking;
  if (!open || !isStillShown(self) || !origin) co_return;
  close();
  if (Navigator* navigator = Navigator::of(origin)) {
    auto pushing = navigator->push(new HiddenChatsScreen(*container));
    co_await pushing;
  }
}

void HomeDrawer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  p.fillPath(shape, groupedBackground(this));
}

void HomeDrawer::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The night switch shows the theme in use.
  if (slid_ && event->type() == QEvent::PaletteChange) rebuildMenu();
}

void HomeDrawer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The steps below run for the first show only; showing the drawer again neither rebuilds the
  // menu nor repeats the slide.
  if (slid_) return;
  slid_ = true;
  // Built before it had a window: the window's language and theme only now reach it.
  rebuildMenu();
  static_cast<DrawerHeader*>(header_)->refreshTexts();
  static_cast<DrawerHeader*>(header_)->toggle()->setOpen(false, false);
  QWidget* card = parentWidget();
  if (card == nullptr || themeOf(this).pageTransitions == PageTransitions::Instant) return;
  // In from the left over 200 ms; the overlay puts the card back in its place on any resize.
  auto* slide = new QPropertyAnimation(card, "pos", card);
  slide->setDuration(200);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  // Where the overlay places the card (it may not have placed it yet).
  const QPoint end(-kBleed, 0);
  // Starts one card width to the left of the final place: a card 334 wide moves from x -358 to
  // -24, and at the start its right edge is at -24, out of sight.
  slide->setStartValue(QPoint(end.x() - card->width(), end.y()));
  slide->setEndValue(end);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// With the app lock off there is no passcode to ask for, and the chats open directly. Otherwise
// the result is that of the passcode check.
QCoro::Task<bool> unlockHiddenChats(QWidget* context, ProviderContainer& container) {
  if (!container.read(appLockProvider).enabled) co_return true;
  auto checking = checkCurrentPasscode(context, container);
  co_return co_await checking;
}

// The placement is registered along with the route, so whoever opens the drawer or the account
// sheet need not know how it is shown.
void addDrawerDestinations(DestinationTable& table) {
  table.add<routes::home::Drawer>(screenPage<HomeDrawer>(), drawerPlacement());
  OverlayOptions sheet;
  sheet.placement = OverlayOptions::Placement::Bottom;
  sheet.dragHandle = true;
  table.add<routes::home::AccountSwitcher>(
      [](const RouteRequest<routes::home::AccountSwitcher>& request) -> QWidget* {
        return buildAccountSwitcherSheet(request.container);
      },
      sheet);
}

}  // namespace norvel
