#include "app/features/home/home_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/home/chat_list_view.h"
#include "app/features/home/home_piece.h"
#include "app/features/home/open_chat.h"
#include "app/features/home/selection_glide.h"
#include "app/routes/home.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/playback_bar.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QGestureEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QSwipeGesture>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// The bar of what plays now, when the program has a player; no size while nothing plays.
QWidget* playbackBarFor(ProviderContainer& container, QWidget* parent) {
  Playback* playback = container.read(homePlaybackProvider);
  if (playback == nullptr) return nullptr;
  auto* bar = new PlaybackBar(*playback, parent);
  bar->setObjectName(QStringLiteral("playbackBar"));
  return bar;
}

constexpr int kSinglePaneWidth = 360;
constexpr int kRailPaneWidth = 412;

// A small turning arc of `size` square in a colour, a step every 40 ms.
BusySpinner* smallSpinner(int size, std::function<QColor(const QWidget*)> colour, QWidget* parent) {
  const double pen = std::max(1.5, size / 8.0);
  auto* spinner = new BusySpinner({.ring = size - 2 * pen,
                                   .stroke = pen,
                                   .colour = std::move(colour),
                                   .tick = std::chrono::milliseconds(40),
                                   .step = 24},
                                  parent);
  spinner->setFixedSize(size, size);
  return spinner;
}

// A round button that shows an icon, drawn at paint time in the colour `ink` gives.
class IconButton final : public QToolButton {
 public:
  IconButton(Icon glyph, int size, std::function<QColor(const QWidget*)> ink, QWidget* parent = nullptr)
      : QToolButton(parent), glyph_(glyph), size_(size), ink_(std::move(ink)) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size_ + 20, size_ + 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = ink_(this);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(ink, 0.10));
      p.drawEllipse(rect());
    }
    const QRectF box((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    paintIcon(p, glyph_, box, ink);
  }

 private:
  Icon glyph_;
  int size_;
  std::function<QColor(const QWidget*)> ink_;
};

QColor hintOf(const QWidget* w) { return themeOf(w).hint; }

}  // namespace

namespace {

QString folderName(const td_api::ChatFolderInfo& folder) {
  return folder.name && folder.name->text ? QString::fromStdString(folder.name->text->text) : QString();
}

// The filled box of the wide header that looks like a search field and opens the search page.
class SearchBox final : public QWidget {
 public:
  explicit SearchBox(QWidget* parent = nullptr) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    spinner_ = smallSpinner(15, hintOf, this);
    icon_ = new Label(this);
    text_ = new Label(this);
    setInk(text_, Ink::Hint);
    row->addWidget(spinner_);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    followTheme(this, [this](const Theme& theme) { icon_->setPixmap(iconPixmap(Icon::Search, theme.hint, 20)); });
  }
  void show(const std::optional<QString>& connection) {
    const Strings strings = stringsOf(this);
    spinner_->setVisible(connection.has_value());
    icon_->setVisible(!connection);
    text_->setText(strings.t(connection ? *connection : QStringLiteral("search")));
  }
  QString text() const { return text_->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(themeOf(this).scheme.surfaceContainerHigh);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    spawn(open(this, routes::home::Search{}), "search");
  }

 private:
  BusySpinner* spinner_;
  QLabel* icon_;
  QLabel* text_;
};

// The page card of the narrow home: the surface colour with curved top corners, clipping the
// list pages.
class ListCard final : public QWidget {
 public:
  explicit ListCard(QWidget* child, QWidget* parent = nullptr) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->addWidget(child);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 40), 28, 28);
    p.fillPath(path, themeOf(this).raised);
  }
};

// The narrow page's background: the page colour with the wave behind the app bar.
class NarrowBackground final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), themeOf(this).page); }
};

void openNewMessage(QWidget* from) {
  spawn(open(from, routes::home::NewMessage{}), "new message");
}

void openDrawer(QWidget* from) {
  catchAll("drawer", [from] {
    AppScope* scope = AppScope::of(from);
    if (scope && hasRoute<routes::home::Drawer>(scope->container())) {
      spawn(open(from, routes::home::Drawer{}), "drawer");
    }
  });
}

}  // namespace

std::vector<ListTab> homeTabs(bool typeTabs, const std::vector<std::shared_ptr<const td_api::ChatFolderInfo>>& folders,
                              const Strings& strings) {
  std::vector<ListTab> tabs{{QStringLiteral("main"), strings.t(u"all_chats")}};
  if (typeTabs) {
    for (const char16_t* kind : {u"private", u"group", u"channel", u"bot", u"unread"}) {
      const QString part = QString::fromUtf16(kind);
      tabs.push_back({QString(QStringLiteral("type:") + part), strings.t(QString(QStringLiteral("tab_") + part))});
    }
  }
  for (const auto& folder : folders) {
    if (!folder) continue;
    tabs.push_back({QStringLiteral("folder:") + QString::number(folder->id), folderName(*folder)});
  }
  return tabs;
}

Icon railIcon(const QString& name) {
  static const std::pair<const char16_t*, Icon> table[] = {
      {u"main", Icon::Forum},
      {u"All", Icon::Forum},
      {u"type:private", Icon::Person},
      {u"Private", Icon::Person},
      {u"type:group", Icon::Group},
      {u"Groups", Icon::Group},
      {u"type:channel", Icon::Campaign},
      {u"Channels", Icon::Campaign},
      {u"type:bot", Icon::Robot},
      {u"Bots", Icon::Robot},
      {u"type:unread", Icon::MarkChatUnread},
      {u"Unread", Icon::MarkChatUnread},
      {u"Unmuted", Icon::NotificationsActive},
      {u"Favorite", Icon::StarFilled},
      {u"Crown", Icon::StarFilled},
      {u"Work", Icon::Briefcase},
      {u"Trade", Icon::Briefcase},
      {u"Money", Icon::Briefcase},
      {u"Home", Icon::House},
      {u"Love", Icon::HeartFilled},
      {u"Like", Icon::HeartFilled},
      {u"Study", Icon::Book},
      {u"Book", Icon::Book},
      {u"Note", Icon::Book},
      {u"Game", Icon::Gamepad},
      {u"Party", Icon::Gamepad},
      {u"Mask", Icon::Gamepad},
      {u"Sport", Icon::Football},
      {u"Travel", Icon::Aeroplane},
      {u"Airplane", Icon::Aeroplane},
      {u"Setup", Icon::Gear},
      {u"Light", Icon::LightBulb},
      {u"Palette", Icon::Palette},
      {u"Flower", Icon::Palette},
      {u"Cat", Icon::Palette},
  };
  for (const auto& [key, glyph] : table) {
    if (name == QString::fromUtf16(key)) return glyph;
  }
  return Icon::Folder;
}

std::optional<QString> connectionTextKey(const td_api::ConnectionState* state) {
  if (state == nullptr) return std::nullopt;
  const std::string_view type = state->getConstructor();
  if (type == "connectionStateWaitingForNetwork") return QStringLiteral("waiting_network");
  if (type == "connectionStateUpdating") return QStringLiteral("updating");
  if (type == "connectionStateConnectingToProxy" || type == "connectionStateConnecting") {
    return QStringLiteral("connecting");
  }
  return std::nullopt;
}

QWidget* makeEmptyChatPane() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("select_chat"));
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  auto* logo = new BrandLogoBadge(96, page);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* text = new Label(page);
  text->setObjectName(QStringLiteral("text"));
  setInk(text, Ink::Hint);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addStretch(1);
  followTexts(text, [text] { text->setText(stringsOf(text).t(u"select_chat")); });
  return page;
}

// ---- the home screen --------------------------------------------------------------------------

HomeScreen::HomeScreen(ProviderContainer& container, bool wide, QWidget* parent)
    : QWidget(parent), container_(container), wide_(wide) {
  setObjectName(QStringLiteral("HomeScreen"));
  pages_ = new QStackedWidget;
  pages_->installEventFilter(this);
  pages_->grabGesture(Qt::SwipeGesture);
  if (wide_) {
    buildWide();
  } else {
    buildNarrow();
  }
  tabsWatch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AppSettings settings = w.watch(settingsProvider);
    const auto folders = w.watch(foldersProvider);
    setTabs(homeTabs(settings.chatTypeTabs, folders, stringsOf(this)), folders);
    if (ghost_) ghost_->setVisible(settings.showGhostButton);
  });
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const auto state = w.watch(connectionStateProvider);
    setConnection(connectionTextKey(state.get()));
  });
  // The labels and the connection line follow the interface language.
  followTexts(this, [this] {
    tabsWatch_->updateNow();
    setConnection(connectionKey_);
  });
}

HomeScreen::~HomeScreen() {
  if (pane_) chatPaneOf(container_).detach(pane_);
}

void HomeScreen::buildNarrow() {
  auto* background = new NarrowBackground(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(background);
  auto* inner = new QVBoxLayout(background);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);

  // The app bar over its wave.
  auto* bar = new QWidget(background);
  bar->setFixedHeight(64);
  auto* wave = new BrandCornerWave(bar);
  wave->lower();
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 0, 8, 0);
  row->setSpacing(2);
  auto ink = [](const QWidget* w) { return brandHeaderInk(themeOf(w)); };
  auto* menu = new IconButton(Icon::Menu, 28, ink, bar);
  menu->setObjectName(QStringLiteral("drawerMenu"));
  followTexts(menu, [menu] { menu->setToolTip(plainToolTip(stringsOf(menu).t(u"open_navigation_menu"))); });
  connect(menu, &QToolButton::clicked, this, [this] { openDrawer(this); });
  row->addWidget(menu);
  row->addWidget(makeHomePiece(container_, this, routes::home::StoriesStack{}));
  // The connection title: the wordmark over the tagline or the connection state.
  auto* title = new QWidget(bar);
  auto* titleColumn = new QVBoxLayout(title);
  titleColumn->setContentsMargins(4, 6, 0, 6);
  titleColumn->setSpacing(0);
  titleColumn->addWidget(new BrandWordmark(30, title), 0, Qt::AlignLeft);
  auto* lineRow = new QHBoxLayout;
  lineRow->setSpacing(6);
  busy_ = smallSpinner(11, [](const QWidget* w) { return onAppBarMutedOf(w); }, title);
  line_ = new Label(title);
  line_->setObjectName(QStringLiteral("connectionLine"));
  followTheme(line_, [this](const Theme&) { applyLineInk(); });
  lineRow->addWidget(busy_);
  lineRow->addWidget(line_, 1);
  titleColumn->addLayout(lineRow);
  row->addWidget(title, 1);
  auto* search = new IconButton(Icon::Search, 24, ink, bar);
  connect(search, &QToolButton::clicked, this, [this] {
    spawn(open(this, routes::home::Search{}), "search");
  });
  followTexts(search, [search] { search->setToolTip(plainToolTip(stringsOf(search).t(u"search"))); });
  row->addWidget(search);
  ghost_ = makeHomePiece(container_, this, routes::home::GhostButton{.disc = true});
  row->addWidget(ghost_);
  inner->addWidget(bar);
  connect(new QTimer(bar), &QObject::destroyed, wave, [] {});
  bar->installEventFilter(this);
  wave->setObjectName(QStringLiteral("wave"));

  pills_ = new HomeTabStrip(container_, background);
  pills_->onSelect = [this](int index) { selectTab(index); };
  inner->addWidget(pills_);
  if (QWidget* playing = playbackBarFor(container_, background)) inner->addWidget(playing);
  inner->addWidget(new ListCard(pages_, background), 1);

  fab_ = new BrandFab(
      Icon::Compose, QString(), [this] { openNewMessage(this); }, this);
  followTexts(fab_, [this] { fab_->setToolTip(plainToolTip(stringsOf(this).t(u"new_message"))); });
  fab_->raise();
}

void HomeScreen::buildWide() {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  listPane_ = new QWidget(this);
  listPane_->setObjectName(QStringLiteral("listPane"));
  listPane_->setFixedWidth(kSinglePaneWidth);
  auto* paneRow = new QHBoxLayout(listPane_);
  paneRow->setContentsMargins(0, 0, 0, 0);
  paneRow->setSpacing(0);
  rail_ = new FolderRail(container_, listPane_);
  rail_->onSelect = [this](int index) { selectTab(index); };
  rail_->onMenu = [this] { openDrawer(this); };
  paneRow->addWidget(rail_);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The header: the menu (one tab only), the search box, the ghost button, the new message.
  auto* header = new QWidget(listPane_);
  header->setFixedHeight(56);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(6, 8, 6, 8);
  headerRow->setSpacing(4);
  headerMenu_ = new IconButton(Icon::Menu, 24, hintOf, header);
  headerMenu_->setObjectName(QStringLiteral("drawerMenu"));
  followTexts(headerMenu_, [this] { headerMenu_->setToolTip(plainToolTip(stringsOf(headerMenu_).t(u"open_navigation_menu"))); });
  connect(static_cast<QToolButton*>(headerMenu_), &QToolButton::clicked, this, [this] { openDrawer(this); });
  headerRow->addWidget(headerMenu_);
  auto* search = new SearchBox(header);
  search->setObjectName(QStringLiteral("searchBox"));
  headerRow->addWidget(search, 1);
  ghost_ = makeHomePiece(container_, this, routes::home::GhostButton{});
  headerRow->addWidget(ghost_);
  auto* compose = new IconButton(Icon::Compose, 22, hintOf, header);
  followTexts(compose, [compose] { compose->setToolTip(plainToolTip(stringsOf(compose).t(u"new_message"))); });
  connect(compose, &QToolButton::clicked, this, [this] { openNewMessage(this); });
  headerRow->addWidget(compose);
  column->addWidget(header);
  if (QWidget* playing = playbackBarFor(container_, listPane_)) column->addWidget(playing);
  column->addWidget(pages_, 1);
  paneRow->addLayout(column, 1);
  row->addWidget(listPane_);
  auto* divider = new QWidget(this);
  divider->setFixedWidth(1);
  divider->setObjectName(QStringLiteral("divider"));
  followTheme(divider, [divider](const Theme& theme) {
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, theme.divider.color);
    divider->setPalette(palette);
    divider->setAutoFillBackground(true);
  });
  row->addWidget(divider);
  pane_ = new Navigator(this);
  pane_->setObjectName(QStringLiteral("chatPane"));
  pane_->setHome(makeEmptyChatPane());
  row->addWidget(pane_, 1);
  chatPaneOf(container_).attach(pane_, [] { return makeEmptyChatPane(); });
  // The search box shows the connection state in place of "search".
  line_ = nullptr;
  lineIcon_ = search;
}

void HomeScreen::setTabs(std::vector<ListTab> tabs,
                         const std::vector<std::shared_ptr<const td_api::ChatFolderInfo>>& folders) {
  QStringList keys;
  for (const ListTab& tab : tabs) keys.push_back(tab.key);
  const QString joined = keys.join(',');
  if (joined != joinedKeys_) {
    // Another set or order of tabs: every page is made anew and the first tab is selected.
    joinedKeys_ = joined;
    while (pages_->count() > 0) {
      QWidget* old = pages_->widget(0);
      pages_->removeWidget(old);
      delete old;
    }
    for (const ListTab& tab : tabs) {
      pages_->addWidget(new ChatListView(container_, tab.key, tab.key == QStringLiteral("main")));
    }
    pages_->setCurrentIndex(0);
  }
  tabs_ = std::move(tabs);
  const bool several = tabs_.size() >= 2;
  if (pills_) {
    pills_->setTabs(tabs_);
    pills_->setVisible(several);
    pills_->setSelected(pages_->currentIndex());
  }
  if (rail_) {
    std::map<QString, QString> iconNames;
    for (const auto& folder : folders) {
      if (folder && folder->icon)
        iconNames[QStringLiteral("folder:") + QString::number(folder->id)] = QString::fromStdString(folder->icon->name);
    }
    std::vector<Icon> icons;
    for (const ListTab& tab : tabs_) {
      auto it = iconNames.find(tab.key);
      icons.push_back(railIcon(it != iconNames.end() ? it->second : tab.key));
    }
    rail_->setTabs(tabs_, std::move(icons));
    rail_->setVisible(several);
    rail_->setSelected(pages_->currentIndex());
    headerMenu_->setVisible(!several);
    listPane_->setFixedWidth(several ? kRailPaneWidth : kSinglePaneWidth);
  }
}

void HomeScreen::setConnection(std::optional<QString> textKey) {
  connectionKey_ = textKey;
  if (auto* search = dynamic_cast<SearchBox*>(lineIcon_)) search->show(textKey);
  if (line_) {
    const Strings strings = stringsOf(this);
    busy_->setVisible(textKey.has_value());
    line_->setText(strings.t(textKey ? *textKey : QStringLiteral("app_tagline")));
    applyLineInk();
  }
}

void HomeScreen::applyLineInk() {
  if (!line_) return;
  // The app-bar colours, muted while the connection state shows.
  QPalette palette = line_->palette();
  const QColor ink = connectionKey_ ? onAppBarMutedOf(this) : withOpacity(brandHeaderInk(themeOf(this)), 0.85);
  palette.setColor(QPalette::WindowText, ink);
  line_->setPalette(palette);
}

QString HomeScreen::connectionLine() const {
  if (line_) return line_->text();
  if (auto* search = dynamic_cast<SearchBox*>(lineIcon_)) return search->text();
  return {};
}

int HomeScreen::currentTab() const { return pages_->currentIndex(); }

void HomeScreen::selectTab(int index) {
  if (index < 0 || index >= pages_->count()) return;
  pages_->setCurrentIndex(index);
  if (pills_) pills_->setSelected(index);
  if (rail_) rail_->setSelected(index);
}

QWidget* HomeScreen::page(int index) const { return pages_->widget(index); }

void HomeScreen::setBottomInset(int inset) {
  bottomInset_ = inset;
  placeFab();
}

void HomeScreen::placeFab() {
  if (!fab_) return;
  const QSize size = fab_->sizeHint();
  fab_->setGeometry(width() - size.width() - 4, height() - size.height() - bottomInset_, size.width(), size.height());
  fab_->raise();
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFab();
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pages_) {
    // A horizontal swipe (a touch screen's, or a touch pad's sideways scroll) moves to the
    // neighbouring tab.
    if (event->type() == QEvent::Gesture) {
      auto* gestures = static_cast<QGestureEvent*>(event);
      if (auto* swipe = static_cast<QSwipeGesture*>(gestures->gesture(Qt::SwipeGesture))) {
        if (swipe->state() == Qt::GestureFinished && swipe->horizontalDirection() != QSwipeGesture::NoDirection) {
          selectTab(currentTab() + (swipe->horizontalDirection() == QSwipeGesture::Left ? 1 : -1));
        }
        gestures->accept(swipe);
        return true;
      }
    }
    if (event->type() == QEvent::Wheel) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      const QPoint delta = wheel->angleDelta();
      if (std::abs(delta.x()) > 2 * std::abs(delta.y()) && std::abs(delta.x()) >= 120) {
        selectTab(currentTab() + (delta.x() < 0 ? 1 : -1));
        return true;
      }
    }
  } else if (event->type() == QEvent::Resize) {
    // The wave fills the app bar.
    auto* bar = static_cast<QWidget*>(watched);
    if (auto* wave = bar->findChild<QWidget*>(QStringLiteral("wave"), Qt::FindDirectChildrenOnly)) {
      wave->setGeometry(bar->rect());
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- pill tabs --------------------------------------------------------------------------------

HomeTabStrip::HomeTabStrip(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("pillTabs"));
  setFixedHeight(56);
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(500);
  connect(longPress_, &QTimer::timeout, this, [this] {
    longPressed_ = true;
    if (pressed_ < 0 || pressed_ >= int(tabs_.size())) return;
    const ListTab& tab = tabs_[std::size_t(pressed_)];
    if (tab.key != QStringLiteral("main") && !tab.key.startsWith(QStringLiteral("folder:"))) return;
    catchAll("folder menu", [&] {
      if (hasRoute<routes::home::FolderMenu>(container_)) {
        spawn(open(this, routes::home::FolderMenu{.listKey = tab.key, .label = tab.label}), "folder menu");
      }
    });
  });
}

void HomeTabStrip::setTabs(std::vector<ListTab> tabs) {
  if (tabs == tabs_) return;
  tabs_ = std::move(tabs);
  counts_.assign(tabs_.size(), 0);
  watchCounts();
  update();
}

void HomeTabStrip::watchCounts() {
  delete watch_;
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) counts_[i] = w.watch(unreadCountProvider(tabs_[i].key));
    update();
  });
}

void HomeTabStrip::setSelected(int index) {
  selected_ = index;
  // Keep the selected pill in view.
  const QRect pill = pillRect(index).translated(scroll_, 0);
  if (pill.right() - scroll_ > width() - 12) scroll_ = pill.right() - width() + 12;
  if (pill.left() - scroll_ < 12) scroll_ = std::max(0, pill.left() - 12);
  update();
}

std::vector<int> HomeTabStrip::widths() const {
  const Theme& theme = themeOf(this);
  QFont font = theme.font(theme.typography.labelLarge);
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  QFont small = font;
  small.setPixelSize(11);
  std::vector<int> out;
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    int w = QFontMetrics(font).horizontalAdvance(tabs_[i].label) + 32;
    if (i < counts_.size() && counts_[i] > 0) w += QFontMetrics(small).horizontalAdvance(formatCount(counts_[i])) + 16;
    out.push_back(w);
  }
  return out;
}

QRect HomeTabStrip::pillRect(int index) const {
  const std::vector<int> w = widths();
  int x = 12;
  for (int i = 0; i < index && i < int(w.size()); ++i) x += w[std::size_t(i)] + 6;
  const int width = index >= 0 && index < int(w.size()) ? w[std::size_t(index)] : 0;
  return QRect(x - scroll_, (height() - 38) / 2, width, 38);
}

void HomeTabStrip::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = theme.font(theme.typography.labelLarge);
  font.setPixelSize(15);
  QFont small = font;
  small.setPixelSize(11);
  small.setWeight(QFont::DemiBold);
  const QColor muted = withOpacity(brandHeaderInk(theme), 0.70);
  for (int i = 0; i < int(tabs_.size()); ++i) {
    const QRect pill = pillRect(i);
    const bool on = i == selected_;
    if (on) {
      p.setPen(Qt::NoPen);
      // Dark enough for the white label in either theme.
      p.setBrush(theme.isDark() ? mixColors(theme.accent, Qt::black, 0.25) : theme.accent);
      p.drawRoundedRect(pill, 19, 19);
    }
    const QColor ink = on ? QColor(Qt::white) : muted;
    font.setWeight(on ? QFont::DemiBold : QFont::Medium);
    p.setFont(font);
    p.setPen(ink);
    QRect text = pill.adjusted(16, 0, -16, 0);
    const int count = i < int(counts_.size()) ? counts_[std::size_t(i)] : 0;
    if (count > 0) {
      const QString badge = formatCount(count);
      const int bw = QFontMetrics(small).horizontalAdvance(badge) + 10;
      const QRectF badgeBox(text.right() - bw + 1, pill.center().y() - 9, bw, 18);
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(ink, 0.20));
      p.drawRoundedRect(badgeBox, 9, 9);
      p.setFont(small);
      p.setPen(ink);
      p.drawText(badgeBox, Qt::AlignCenter, badge);
      text.setRight(text.right() - bw - 6);
      p.setFont(font);
    }
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, tabs_[std::size_t(i)].label);
  }
}

void HomeTabStrip::mousePressEvent(QMouseEvent* event) {
  // Only the primary button presses a pill; another button neither selects nor holds.
  if (event->button() != Qt::LeftButton) return;
  pressed_ = -1;
  longPressed_ = false;
  for (int i = 0; i < int(tabs_.size()); ++i) {
    if (pillRect(i).contains(event->position().toPoint())) pressed_ = i;
  }
  if (pressed_ >= 0) longPress_->start();
}

void HomeTabStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  longPress_->stop();
  if (longPressed_ || pressed_ < 0) return;
  if (pillRect(pressed_).contains(event->position().toPoint()) && onSelect) {
    catchAll("tab", [&] { onSelect(pressed_); });
  }
}

void HomeTabStrip::wheelEvent(QWheelEvent* event) {
  const std::vector<int> w = widths();
  int total = 24;
  for (int x : w) total += x + 6;
  const int delta = event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y();
  scroll_ = std::clamp(scroll_ - delta / 2, 0, std::max(0, total - width()));
  update();
}

// ---- the folder rail --------------------------------------------------------------------------

FolderRail::FolderRail(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("folderRail"));
  setFixedWidth(kWidth);
  setCursor(Qt::PointingHandCursor);
  highlight_ = new SelectionGlide(this, kHighlightMs);
}

void FolderRail::setTabs(std::vector<ListTab> tabs, std::vector<Icon> icons) {
  if (tabs == tabs_ && icons == icons_) return;
  tabs_ = std::move(tabs);
  icons_ = std::move(icons);
  counts_.assign(tabs_.size(), 0);
  highlight_->reset(int(tabs_.size()), selected_);
  delete watch_;
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) counts_[i] = w.watch(unreadCountProvider(tabs_[i].key));
    update();
  });
  update();
}

void FolderRail::setSelected(int index) {
  selected_ = index;
  highlight_->select(index);
  update();
}

QRect FolderRail::entryRect(int index) const { return QRect(4, 56 + index * 68 - scroll_, kWidth - 8, 64); }

double FolderRail::highlightShown(int index) const { return highlight_->shown(index); }

void FolderRail::wheelEvent(QWheelEvent* event) {
  const int content = 56 + int(tabs_.size()) * 68;
  scroll_ = std::clamp(scroll_ - event->angleDelta().y() / 2, 0, std::max(0, content - height()));
  update();
}

void FolderRail::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A dark strip in both themes.
  const QColor strip = mixColors(theme.scheme.primary, QColor(12, 14, 20), 0.82);
  p.fillRect(rect(), strip);
  p.setClipRect(QRect(0, 56, kWidth, height() - 56));
  QFont label = theme.font(theme.typography.labelSmall);
  label.setPixelSize(12);
  for (int i = 0; i < int(tabs_.size()); ++i) {
    const QRect entry = entryRect(i);
    const bool on = i == selected_;
    const QColor ink = on ? QColor(Qt::white) : withOpacity(Qt::white, 0.60);
    if (const double shown = highlight_->shown(i); shown > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(Qt::white, 0.10 * shown));
      p.drawRoundedRect(entry, 12, 12);
    }
    const QRectF glyph(entry.center().x() - 13, entry.top() + 6, 26, 26);
    paintIcon(p, icons_[std::size_t(i)], glyph, ink);
    const int count = counts_[std::size_t(i)];
    if (count > 0) {
      QFont small = label;
      small.setPixelSize(10);
      small.setBold(true);
      const QString text = formatCount(count);
      const double w = std::max<double>(16, QFontMetrics(small).horizontalAdvance(text) + 8);
      const QRectF badge(std::min(glyph.right() - 8, entry.right() - w), glyph.top() - 4, w, 16);
      p.setPen(Qt::NoPen);
      p.setBrush(chatColorsOf(this).unreadBadge);
      p.drawRoundedRect(badge, 8, 8);
      p.setFont(small);
      p.setPen(Qt::white);
      p.drawText(badge, Qt::AlignCenter, text);
    }
    label.setWeight(on ? QFont::DemiBold : QFont::Medium);
    p.setFont(label);
    p.setPen(ink);
    const QString name = tabs_[std::size_t(i)].label.trimmed();
    const QRect textBox(entry.left() + 2, int(glyph.bottom()) + 3, entry.width() - 4,
                        entry.bottom() - int(glyph.bottom()) - 3);
    if (name.contains(' ')) {
      // Two words: up to two centred lines.
      const QFontMetrics fm(label);
      const int space = name.indexOf(' ');
      const QString first = fm.elidedText(name.left(space), Qt::ElideRight, textBox.width());
      const QString second = fm.elidedText(name.mid(space + 1), Qt::ElideRight, textBox.width());
      p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop, first + '\n' + second);
    } else {
      // One word: scaled down to fit.
      QFont fitted = label;
      while (fitted.pixelSize() > 6 && QFontMetrics(fitted).horizontalAdvance(name) > textBox.width()) {
        fitted.setPixelSize(fitted.pixelSize() - 1);
      }
      p.setFont(fitted);
      p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop,
                 QFontMetrics(fitted).elidedText(name, Qt::ElideRight, textBox.width()));
    }
  }
  // The menu button stays on top, over entries scrolled under it.
  p.setClipping(false);
  p.fillRect(QRect(0, 0, kWidth, 56), strip);
  paintIcon(p, Icon::Menu, QRectF((kWidth - 26) / 2.0, 15, 26, 26), withOpacity(Qt::white, 0.70));
}

void FolderRail::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (at.y() < 56) {
    if (onMenu) catchAll("drawer", onMenu);
    return;
  }
  for (int i = 0; i < int(tabs_.size()); ++i) {
    if (entryRect(i).contains(at) && onSelect) catchAll("rail", [&] { onSelect(i); });
  }
}

}  // namespace norvel

#include "moc_home_screen.cpp"
