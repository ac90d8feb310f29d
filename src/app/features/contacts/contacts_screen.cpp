/*
 * Builds the contacts page for its modes and runs what starts from it: searching, choosing,
 * opening a chat, syncing and adding contacts, inviting. contactsProvider loads the contact ids;
 * ViewWatch calls rebuild() when they or the users change, and rebuild() turns them into rows for
 * the model. Typing rebuilds at once from local data, then again when the contact search or the
 * word-prefix search answers. The search field, shortcuts and birthdays are real widgets that
 * ContactsListView lays over rows whose height the delegate takes from them. Coroutines check that
 * the page is still shown before touching its members after a wait.
 */
#include "app/features/contacts/contacts_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/network_links.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/contacts/address_book.h"
#include "app/features/contacts/contact_row_delegate.h"
#include "app/features/contacts/new_chat_forms.h"
#include "app/features/contacts/vcard_import.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/open_chat.h"
#include "app/routes/contacts.h"
#include "app/routes/home.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace norvel {

// Gives the ids in the order of TDLib's answer. The coroutine holds the account by shared_ptr, so
// it outlives the wait; invalidating this provider is how the page loads the list again.
const AsyncProvider<std::vector<std::int64_t>> contactsProvider("contactsProvider",
                                                                [](Ref ref) -> QCoro::Task<std::vector<std::int64_t>> {
                                                                  const std::shared_ptr<TelegramAccount> account =
                                                                      ref.watch(accountProvider);
                                                                  auto loading = PrivacyActions::contacts(*account);
                                                                  const auto users = co_await loading;
                                                                  co_return users->userIds;
                                                                },
                                                                {.autoDispose = true});

namespace {

// An exception_ptr can be told apart only by rethrowing it. `failure` must not be null, as
// rethrowing a null one is undefined; the caller tests it first.
bool isAddressBookUnavailable(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AddressBookUnavailable&) {
    return true;
  } catch (...) {
    return false;
  }
}

using Kind = ContactsEntry::Kind;

constexpr int kSearchLimit = 50;
constexpr int kFabSize = 56;
constexpr int kFabMargin = 16;

// The icons (icons.h) this file draws, by their role here.
namespace glyph {
constexpr Icon groupAdd = Icon::GroupAdd;
constexpr Icon personAdd = Icon::PersonAdd;
constexpr Icon dialpad = Icon::Dialpad;
constexpr Icon sync = Icon::Sync;
constexpr Icon sortByAlpha = Icon::SortByAlpha;
constexpr Icon arrowForward = Icon::ArrowForward;
}  // namespace glyph

// A small turning arc in the primary colour that asks for `side` square.
BusySpinner* smallSpinner(int side, QWidget* parent) {
  // The ring and a pen's width on either side make up the square: a side of 36 gives a pen of 3
  // and a ring of 30, a side of 20 the least pen of 2 and a ring of 16.
  const double pen = std::max(2.0, side / 12.0);
  auto* spinner = new BusySpinner({.ring = side - 2 * pen, .stroke = pen, .size = QSize(side, side)}, parent);
  spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  return spinner;
}

// A round icon button of a top bar in `ink`.
class BarIconButton final : public QAbstractButton {
 public:
  // `ink` is a function asked at each paint rather than a fixed colour, so a changed theme shows
  // without setting it again.
  BarIconButton(std::function<QColor(const QWidget*)> ink, QWidget* parent = nullptr)
      : QAbstractButton(parent), ink_(std::move(ink)) {
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
  }
  void setGlyph(Icon glyph) {
    glyph_ = glyph;
    update();
  }
  std::optional<Icon> glyph() const { return glyph_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = ink_(this);
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(ink, isDown() ? 0.14 : 0.08));
      p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    const QPointF c = QRectF(rect()).center();
    if (glyph_) paintGlyph(p, *glyph_, QRectF(c.x() - 12, c.y() - 12, 24, 24), ink);
  }

 private:
  std::function<QColor(const QWidget*)> ink_;
  std::optional<Icon> glyph_;
};

// The floating forward button of the choosing modes.
class ForwardButton final : public QAbstractButton {
 public:
  explicit ForwardButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("forward"));
    setFixedSize(kFabSize, kFabSize);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = theme.fab.background.isValid() ? theme.fab.background : theme.scheme.primary;
    const QColor ink = theme.fab.foreground.isValid() ? theme.fab.foreground : theme.onAccent;
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? fill.darker(110) : fill);
    p.drawEllipse(QRectF(rect()));
    const QPointF c = QRectF(rect()).center();
    paintGlyph(p, glyph::arrowForward, QRectF(c.x() - 13, c.y() - 13, 26, 26), ink);
  }
  // Only the drawn circle takes a press: its radius is 28, and the corner (0, 0) lies about 39.6
  // from the centre.
  bool hitButton(const QPoint& pos) const override {
    return QLineF(QRectF(rect()).center(), pos).length() <= width() / 2.0;
  }
};

// The list: painted rows under a painted grouped background, with the header entries'
// widgets lying over their rows and following them as the list scrolls and lays out.
class ContactsListView final : public QListView {
 public:
  explicit ContactsListView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("contacts_list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
  }
  // Takes the widget over by making it a child of the viewport, hidden until placeHeaders() finds
  // its row. The old one is deleted later, not at once, as the call may come from a press on one
  // of its own buttons. Null takes the header away.
  void setHeader(Kind kind, QWidget* widget) {
    QPointer<QWidget>& held = headers_[kind];
    if (held == widget) return;
    if (held != nullptr) held->deleteLater();
    held = widget;
    if (widget != nullptr) {
      widget->setParent(viewport());
      widget->hide();
    }
  }
  QWidget* header(Kind kind) const {
    const auto it = headers_.find(kind);
    return it == headers_.end() ? nullptr : it->second.data();
  }
  // The height of a header's widget at `width`.
  int headerHeight(Kind kind, int width) const {
    QWidget* widget = header(kind);
    if (widget == nullptr) return 0;
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0) height = widget->sizeHint().height();
    return height;
  }
  void relayout() { scheduleDelayedItemsLayout(); }

  // Lays each header widget over its row, or hides it when the model has no such row. visualRect()
  // is in viewport coordinates and already scrolled, so this has to run after each scroll, layout
  // and change of the rows.
  void placeHeaders() {
    const auto* model = dynamic_cast<const ContactsModel*>(this->model());
    for (const auto& [kind, widget] : headers_) {
      if (widget == nullptr) continue;
      const int row = model != nullptr ? model->rowOfKind(kind) : -1;
      if (row < 0) {
        widget->hide();
        continue;
      }
      const QRect box = visualRect(model->index(row));
      widget->setGeometry(QRect(0, box.top(), viewport()->width(), box.height()));
      widget->show();
      // A widget measured before it had its width (its rows' heights follow their width) is
      // measured again now that it has it.
      // Once per width and height, so a widget that never settles cannot keep the list busy.
      const int wanted = headerHeight(kind, viewport()->width());
      const std::pair<int, int> measure{viewport()->width(), wanted};
      // Say the row is 100 high and the widget now wants 140: onResized_ makes the delegate forget
      // the old height and lays out again, which comes back here with 140. The pair is stored
      // before the call.
      if (onResized_ && wanted != box.height() && remeasured_[kind] != measure) {
        remeasured_[kind] = measure;
        onResized_(kind);
      }
    }
  }
  void setOnHeaderResized(std::function<void(Kind)> onResized) { onResized_ = std::move(onResized); }

 protected:
  // The inner block ends the painter before QListView opens its own on the same viewport; two at
  // once do not work.
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter p(viewport());
      p.fillRect(event->rect(), groupedBackground(this));
    }
    QListView::paintEvent(event);
  }
  // The base runs first here and in the two overrides below, since placeHeaders() reads the
  // positions it sets.
  void scrollContentsBy(int dx, int dy) override {
    QListView::scrollContentsBy(dx, dy);
    placeHeaders();
  }
  void updateGeometries() override {
    QListView::updateGeometries();
    placeHeaders();
  }
  void doItemsLayout() override {
    QListView::doItemsLayout();
    placeHeaders();
  }

 private:
  std::map<Kind, QPointer<QWidget>> headers_;
  std::function<void(Kind)> onResized_;
  std::map<Kind, std::pair<int, int>> remeasured_;
};

// The sync row: a small spinner at its end while a sync runs.
class SyncRow final : public SettingsRow {
 public:
  SyncRow(const QString& title, QWidget* parent = nullptr) : SettingsRow(title, {}, Trailing::None, parent) {
    spinner_ = smallSpinner(20, this);
    spinner_->setObjectName(QStringLiteral("sync_spinner"));
    spinner_->hide();
  }
  void setBusy(bool busy) {
    spinner_->setVisible(busy);
    // Only the look changes; the row can still be pressed, and importing_ is what stops a second
    // sync.
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }
  // Uses isHidden() rather than isVisible(), which would also be false while the page itself is
  // off screen.
  bool busy() const { return !spinner_->isHidden(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    SettingsRow::resizeEvent(event);
    // Placed by hand at the row's end: a row 400 wide puts the 24 px square at x 360.
    spinner_->setGeometry(width() - 16 - 24, (height() - 24) / 2, 24, 24);
  }

 private:
  BusySpinner* spinner_;
};

// A field with a fixed prefix inside it, in the field's own font and on its baseline.
class PrefixedField final : public QLineEdit {
 public:
  PrefixedField(const QString& prefix, QWidget* parent) : QLineEdit(parent) {
    prefix_ = new Label(prefix, this);
    prefix_->setObjectName(QStringLiteral("prefix"));
    prefix_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    prefix_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setInk(prefix_, Ink::Text);
  }
  QLabel* prefix() const { return prefix_; }

 protected:
  // The base handles the event first, so place() measures with the new size, font and style.
  bool event(QEvent* event) override {
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
      place();
    }
    return handled;
  }

 private:
  // Puts the prefix where the text would begin and moves the text behind it through the left
  // margin. That margin is set from scratch, not added to, so repeated calls do not push the text
  // further. A prefix 9.3 px wide is rounded up to 10 and gives a margin of 12.
  void place() {
    prefix_->setFont(font());
    const QMargins before = textMargins();
    setTextMargins(0, before.top(), before.right(), before.bottom());
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(prefix_->text())));
    // QLineEdit draws its text 2 px in from the contents rectangle.
    prefix_->setGeometry(contents.left() + 2, contents.top(), width, contents.height());
    setTextMargins(width + 2, before.top(), before.right(), before.bottom());
  }
  QLabel* prefix_;
};

// What the add dialog closed with.
struct AddContactAnswer {
  bool add = false;
  QString firstName;
  QString lastName;
  QString phone;
};

// Keeps ASCII digits only: "+49 (30) 123-45" gives "493012345". Digits of other scripts are
// dropped too.
QString digitsOf(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (c >= u'0' && c <= u'9') digits += c;
  }
  return digits;
}

QString twoDigits(std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

bool isReady(const td_api::ConnectionState* state) { return td_api::is<td_api::ConnectionStateReady>(state); }

}  // namespace

// ---- ContactsScreen ----

ContactsScreen::ContactsScreen(ProviderContainer& container, Mode mode, const QWidget* context, int bottomInset)
    : QWidget(nullptr),
      container_(container),
      strings_(stringsOf(context)),
      mode_(mode),
      bottomInset_(std::max(0, bottomInset)),
      prefixSearch_(container.read(prefixSearchProvider)),
      filter_([this](const PrefixSearch::Texts& texts, const std::string& query) { askPrefixes(texts, query); }) {
  const Strings& strings = strings_;
  const Theme& theme = themeOf(context);
  setObjectName(QStringLiteral("contacts_screen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QString title = strings.t(u"contacts");
  if (mode_ == Mode::Compose) title = strings.t(u"new_message");
  if (mode_ == Mode::NewGroup) title = strings.t(u"new_group");
  // Only these two modes have the order button; in the others order_ stays null and is tested
  // before use.
  const bool ordered = mode_ == Mode::Plain || mode_ == Mode::Compose;
  const bool large = mode_ == Mode::Plain || mode_ == Mode::PickMany;
  if (ordered) {
    auto ink = large
                   ? std::function<QColor(const QWidget*)>([](const QWidget* w) { return brandHeaderInk(themeOf(w)); })
                   : std::function<QColor(const QWidget*)>([](const QWidget* w) {
                       const Theme& t = themeOf(w);
                       return t.appBar.iconColor.isValid() ? t.appBar.iconColor : t.text;
                     });
    auto* order = new BarIconButton(std::move(ink));
    order->setObjectName(QStringLiteral("order"));
    QObject::connect(order, &QAbstractButton::clicked, this,
                     [this] { catchAll("contacts order", [this] { toggleOrder(); }); });
    order_ = order;
  }
  if (large) {
    std::vector<QWidget*> actions;
    if (order_ != nullptr) actions.push_back(order_);
    auto* bar = new BrandTabBar(title, std::move(actions), this);
    bar->setObjectName(QStringLiteral("tab_bar"));
    bar_ = bar;
  } else {
    auto* bar = new AppBar(title, this);
    bar->setObjectName(QStringLiteral("app_bar"));
    if (order_ != nullptr) bar->addAction(order_);
    bar_ = bar;
  }
  column->addWidget(bar_);

  // Holds the three pages rebuild() switches between: loading, error and list. The first one added
  // is current, so the spinner shows until rebuild() decides otherwise.
  body_ = new QStackedLayout;
  column->addLayout(body_, 1);
  auto* spinnerPage = new QWidget(this);
  auto* spinnerColumn = new QVBoxLayout(spinnerPage);
  auto* spinner = smallSpinner(36, spinnerPage);
  spinner->setObjectName(QStringLiteral("loading"));
  spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
  spinner_ = spinnerPage;
  body_->addWidget(spinnerPage);
  // A failed load: its words, and a button that asks again.
  auto* errorPage = new QWidget(this);
  auto* errorColumn = new QVBoxLayout(errorPage);
  errorColumn->addStretch(1);
  error_ = new Label(errorPage);
  error_->setObjectName(QStringLiteral("error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  error_->setMargin(24);
  error_->setFont(theme.font(theme.typography.bodyLarge));
  setInk(error_, Ink::Hint);
  errorColumn->addWidget(error_);
  retry_ = new QPushButton(strings_.t(u"retry"), errorPage);
  retry_->setObjectName(QStringLiteral("retry"));
  setLook(retry_, Look::TextButton);
  QObject::connect(retry_, &QAbstractButton::clicked, this, [this] {
    if (contacts_.hasError()) container_.invalidate(contactsProvider);
  });
  errorColumn->addWidget(retry_, 0, Qt::AlignHCenter);
  errorColumn->addStretch(2);
  errorPage_ = errorPage;
  body_->addWidget(errorPage);

  auto* list = new ContactsListView(this);
  list_ = list;
  model_ = new ContactsModel(*container.read(clockProvider), this);
  delegate_ = new ContactRowDelegate(container, this);
  delegate_->setView(list);
  delegate_->setTicks(choosing());
  delegate_->setEmptyText(strings.t(u"no_contacts"));
  // The delegate knows header rows only by their kind number, so the list, which holds the
  // widgets, answers for their heights.
  delegate_->setHeaderHeight(
      [list](int kind, int width) { return list->headerHeight(static_cast<Kind>(kind), width); });
  list->setOnHeaderResized([this](Kind kind) { headerChanged(kind); });
  list->setModel(model_);
  list->setItemDelegate(delegate_);
  QObject::connect(list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid() || index.row() >= model_->rowCount()) return;
    const ContactsEntry& entry = model_->rowAt(index.row());
    // onUserTap() gets its own UserPtr, because `entry` refers into the model and a rebuild during
    // the coroutine replaces the rows.
    if (entry.kind == Kind::User && entry.user) spawn(onUserTap(entry.user), "contact tap");
  });
  body_->addWidget(list);

  // The search field: a filled field with the mode's hint and a search icon.
  searchBox_ = new QWidget;
  searchBox_->setObjectName(QStringLiteral("search_box"));
  auto* searchLine = new QVBoxLayout(searchBox_);
  searchLine->setContentsMargins(12, 10, 12, 6);
  search_ = new QLineEdit(searchBox_);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(strings.t(mode_ == Mode::NewGroup ? u"add_members" : u"search_contacts"));
  search_->setAccessibleName(search_->placeholderText());
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(theme.controlHeight);
  search_->setFont(theme.font(theme.typography.bodyLarge));
  search_->addAction(icon(Icon::Search, theme.hint, 20), QLineEdit::LeadingPosition);
  setLook(search_, Look::CardField);
  QObject::connect(search_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { catchAll("contact search", [&] { onQuery(text); }); });
  searchLine->addWidget(search_);
  list->setHeader(Kind::SearchField, searchBox_);
  buildShortcuts(strings);

  if (choosing()) {
    auto* forward = new ForwardButton(this);
    forward->setToolTip(plainToolTip(strings.t(u"next")));
    forward->setAccessibleName(strings.t(u"next"));
    QObject::connect(forward, &QAbstractButton::clicked, this, [this] { spawn(next(), "contacts next"); });
    forward_ = forward;
    // A new group may be begun with nobody chosen, so its button shows from the start; otherwise
    // it waits for the first choice.
    forward_->setVisible(mode_ == Mode::NewGroup);
  }
  // The space at the end lets the last row scroll clear of the forward button: without an inset it
  // is 12, and 12 + 56 + 16 = 84 with the button.
  int footer = bottomInset_ + 12;
  if (choosing()) footer += kFabSize + kFabMargin;
  delegate_->setFooterHeight(footer);

  // Set up after the widgets, since rebuild() uses nearly all of them. The users' revision is
  // watched only for its change: names and statuses are read from the account's cache, not from
  // contacts_.
  auto* watch = new ViewWatch(this, container_, [this](ViewWatch& w) {
    contacts_ = w.watch(contactsProvider);
    w.watch(usersRevisionProvider);
    rebuild();
  });
  // A list that failed to load loads again once the connection is back.
  watch->listen(connectionStateProvider, [this](const std::shared_ptr<const td_api::ConnectionState>&,
                                                const std::shared_ptr<const td_api::ConnectionState>& next) {
    if (contacts_.hasError() && isReady(next.get())) container_.invalidate(contactsProvider);
  });
  if (order_ != nullptr) {
    static_cast<BarIconButton*>(order_)->setGlyph(glyph::sortByAlpha);
    order_->setToolTip(plainToolTip(strings.t(u"sort_name")));
  }
  followLanguage(this, strings_, [this] { rereadTexts(); });
}

// Renews the texts in place after a language change, so the typed query and the choice stay. The
// caption is not set here but by the rebuild() at the end.
void ContactsScreen::rereadTexts() {
  const Strings& strings = strings_;
  QString title = strings.t(u"contacts");
  if (mode_ == Mode::Compose) title = strings.t(u"new_message");
  if (mode_ == Mode::NewGroup) title = strings.t(u"new_group");
  if (auto* brand = dynamic_cast<BrandTabBar*>(bar_)) brand->setTitle(title);
  if (auto* plain = dynamic_cast<AppBar*>(bar_)) plain->setTitle(title);
  delegate_->setEmptyText(strings.t(u"no_contacts"));
  retry_->setText(strings.t(u"retry"));
  search_->setPlaceholderText(strings.t(mode_ == Mode::NewGroup ? u"add_members" : u"search_contacts"));
  search_->setAccessibleName(search_->placeholderText());
  if (shortcuts_ != nullptr) {
    // A shortcut row's object name is also the key of its text, so renaming a row breaks its
    // translation here.
    for (auto* r : widgetsOfType<SettingsRow>(shortcuts_)) r->setTitle(strings, r->objectName());
  }
  if (forward_ != nullptr) {
    forward_->setToolTip(plainToolTip(strings.t(u"next")));
    forward_->setAccessibleName(strings.t(u"next"));
  }
  if (order_ != nullptr) order_->setToolTip(plainToolTip(strings.t(sortByName_ ? u"sort_last_seen" : u"sort_name")));
  if (birthdays_ != nullptr) {
    if (auto* header = widgetOfType<SettingsRow>(birthdays_, QStringLiteral("birthdays_header"))) {
      header->setTitle(strings.t(u"birthdays_soon"));
      if (auto* hide = header->findChild<QAbstractButton*>(QStringLiteral("hide_birthdays")))
        hide->setToolTip(plainToolTip(strings.t(u"hide")));
    }
  }
  rebuild();
}

ContactsScreen::~ContactsScreen() = default;

// Reading the provider can throw; callers get null instead and have to test for it.
std::shared_ptr<TelegramAccount> ContactsScreen::account() const {
  try {
    return container_.read(accountProvider);
  } catch (const std::exception&) {
    return nullptr;
  }
}

void ContactsScreen::buildShortcuts(const Strings& strings) {
  std::vector<QWidget*> rows;
  const auto row = [&](const char16_t* key, Icon code, const QColor& colour, std::function<void()> handler) {
    // Compared by content, not by address. The sync row is its own type because setSyncing() casts
    // it to SyncRow to show the spinner.
    auto* r = key == std::u16string_view(u"sync_contacts")
                  ? new SyncRow(strings.t(key))
                  : new SettingsRow(strings, key, nullptr, SettingsRow::Trailing::None);
    r->setObjectName(QString::fromUtf16(key));
    r->setLeadingWidget(new TileIcon(code, colour));
    r->setHandler(std::move(handler));
    rows.push_back(r);
    return r;
  };
  if (mode_ == Mode::Compose) {
    row(u"new_group", glyph::groupAdd, tile_colour::blue(), [this] {
      Navigator* navigator = Navigator::of(this);
      if (navigator == nullptr) return;
      // The new page reads its theme and texts from this one, so it is made and pushed before this
      // one closes.
      spawn(navigator->push(new ContactsScreen(container_, Mode::NewGroup, this)), "new group members");
      Navigator::close(this);
    });
    row(u"new_channel", Icon::Campaign, tile_colour::orange(), [this] {
      Navigator* navigator = Navigator::of(this);
      if (navigator == nullptr) return;
      spawn(navigator->push(new NewChannelScreen(container_, this)), "new channel");
      Navigator::close(this);
    });
  } else if (mode_ == Mode::Plain) {
    row(u"invite_friends", glyph::personAdd, tile_colour::green(), [this] { spawn(invite(), "invite"); });
    row(u"add_contact_by_phone", glyph::dialpad, tile_colour::blue(), [this] { spawn(addByPhone(), "add contact"); });
    syncRow_ = row(u"sync_contacts", glyph::sync, tile_colour::violet(), [this] {
      // importing_ is set from the question for access on, earlier than the spinner, which starts
      // with the reading.
      if (!importing_) spawn(importPhoneContacts(), "contacts sync");
    });
  }
  if (rows.empty()) return;
  shortcuts_ = new SettingsGroup(QString(), std::move(rows));
  shortcuts_->setObjectName(QStringLiteral("shortcuts"));
  static_cast<ContactsListView*>(list_)->setHeader(Kind::Shortcuts, shortcuts_);
}

// Makes the card from shownBirthdays_, which rebuild() sets just before. The card is made whole
// each time; setHeader() retires the previous one.
void ContactsScreen::buildBirthdays() {
  std::shared_ptr<TelegramAccount> held = account();
  const Strings& strings = strings_;
  auto* header = new SettingsRow(strings, u"birthdays_soon", nullptr, SettingsRow::Trailing::None);
  header->setObjectName(QStringLiteral("birthdays_header"));
  header->setLeadingWidget(new TileIcon(Icon::Cake, tile_colour::pink()));
  QAbstractButton* close =
      header->addRemoveButton(strings.t(u"hide"), [this] { spawn(hideBirthdays(), "hide birthdays"); });
  close->setObjectName(QStringLiteral("hide_birthdays"));
  std::vector<QWidget*> rows{header};
  for (const auto& entry : shownBirthdays_) {
    const UserPtr user = held ? held->users.value(entry->userId) : nullptr;
    if (!user) continue;
    // Day before month: the 7th of March reads "07.03". Without a birthdate the value is empty.
    const QString date =
        entry->birthdate ? twoDigits(entry->birthdate->day) + u'.' + twoDigits(entry->birthdate->month) : QString();
    auto* row = new SettingsRow(displayNameOf(*user), date, SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("birthday_%1").arg(user->id));
    row->setLeadingWidget(new UserAvatar(container_, user->id, 40, true));
    // Holds the id rather than the user, and looks up account and user at the tap, so onUserTap()
    // gets the current data or is not called.
    row->setHandler([this, id = user->id] {
      std::shared_ptr<TelegramAccount> now = account();
      if (const UserPtr current = now ? now->users.value(id) : nullptr) spawn(onUserTap(current), "birthday tap");
    });
    rows.push_back(row);
  }
  birthdays_ = new SettingsGroup(QString(), std::move(rows));
  birthdays_->setObjectName(QStringLiteral("birthdays"));
  static_cast<ContactsListView*>(list_)->setHeader(Kind::Birthdays, birthdays_);
  // The row keeps its id while the card's height may differ, so the height measured before has to
  // go.
  headerChanged(Kind::Birthdays);
}

// The key has to be the one the delegate keeps that row's height under. Birthdays is kind 2, so
// its id is -3 and its key the unsigned 64-bit form of -6.
void ContactsScreen::headerChanged(Kind kind) {
  delegate_->forget(static_cast<std::uint64_t>(ContactsEntry::idOf(kind)) << 1);
  static_cast<ContactsListView*>(list_)->relayout();
}

SettingsRow* ContactsScreen::shortcutRow(const QString& key) const {
  return shortcuts_ != nullptr ? widgetOfType<SettingsRow>(shortcuts_, key) : nullptr;
}

std::vector<UserPtr> ContactsScreen::shownUsers() const {
  std::vector<UserPtr> users;
  for (const ContactsEntry& entry : model_->rows()) {
    if (entry.kind == Kind::User) users.push_back(entry.user);
  }
  return users;
}

// Changes of the query, the order, the choice and the data all end here. The checks run in order:
// first load, error, no value, no account. Each of them leaves the model's rows as they are, and
// only past the last one is the list filled.
void ContactsScreen::rebuild() {
  if (contacts_.isLoading() && model_->rowCount() == 0) {
    body_->setCurrentWidget(spinner_);
    return;
  }
  if (contacts_.hasError()) {
    error_->setText(errorText(strings_, contacts_.error()));
    body_->setCurrentWidget(errorPage_);
    return;
  }
  if (!contacts_.hasValue()) return;  // loading again: the last list stays until the answer
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) return;
  body_->setCurrentWidget(list_);

  std::vector<ContactsEntry> entries;
  entries.push_back({ContactsEntry::idOf(Kind::SearchField), Kind::SearchField});
  // While a query is typed the shortcuts and the birthdays have no row, and placeHeaders() hides
  // their widgets.
  const bool shortcuts = query_.isEmpty() && shortcuts_ != nullptr;
  if (shortcuts) entries.push_back({ContactsEntry::idOf(Kind::Shortcuts), Kind::Shortcuts});
  if (mode_ == Mode::Plain && query_.isEmpty()) {
    // The card is made again when the account's list differs from the one it was made from, or
    // when there is no card. With no birthdays and no card, neither branch does anything.
    if (held->closeBirthdayUsers != shownBirthdays_ || birthdays_ == nullptr) {
      shownBirthdays_ = held->closeBirthdayUsers;
      if (!shownBirthdays_.empty()) {
        buildBirthdays();
      } else if (birthdays_ != nullptr) {
        // setHeader() deletes the widget, so the pointer to it must be cleared too.
        static_cast<ContactsListView*>(list_)->setHeader(Kind::Birthdays, nullptr);
        birthdays_ = nullptr;
      }
    }
    if (birthdays_ != nullptr) entries.push_back({ContactsEntry::idOf(Kind::Birthdays), Kind::Birthdays});
  }

  ContactQuery query;
  query.query = query_;
  query.found = &found_;
  query.sortByName = sortByName_;
  // Seconds, as TDLib's expiry and was-online times are: 90,500 ms gives 90.
  query.nowSeconds = held->clock().wallMs() / 1000;
  const std::vector<UserPtr> users = filter_.run(contacts_.value(), *held, query);
  const std::unordered_set<std::int64_t> chosen(selected_.begin(), selected_.end());
  if (users.empty()) {
    entries.push_back({ContactsEntry::idOf(Kind::Empty), Kind::Empty});
  } else {
    entries.push_back({ContactsEntry::idOf(Kind::Caption), Kind::Caption});
    for (const UserPtr& user : users) {
      entries.push_back({user->id, Kind::User, user, chosen.contains(user->id), false});
    }
    // The last entry is a user here, as `users` is not empty; this must come before the footer is
    // added.
    entries.back().last = true;
  }
  entries.push_back({ContactsEntry::idOf(Kind::Footer), Kind::Footer});
  // The caption names the order in use, while the order button's tip names the one a press gives.
  delegate_->setCaption(strings_.t(sortByName_ ? u"sort_name" : u"sort_last_seen"));
  model_->set(std::move(entries));
  static_cast<ContactsListView*>(list_)->placeHeaders();
  // The delegate reads the caption and the users at paint time, so a change there may alter no
  // entry and could stay unpainted without this.
  list_->viewport()->update();
  if (forward_ != nullptr) {
    forward_->setVisible(mode_ == Mode::NewGroup || !selected_.empty());
    placeForward();
  }
}

// Trims and lower-cases, as ContactQuery expects: " Anna " becomes "anna". Local matches show
// first; the contact search is asked afterwards, and not at all for an empty query.
void ContactsScreen::onQuery(const QString& text) {
  const QString query = text.trimmed().toLower();
  query_ = query;
  rebuild();
  if (!query.isEmpty()) spawn(search(query), "contact search");
}

// Asks TDLib's contact search. `query` is taken by value, since it must last through the wait and
// is compared with query_ after it.
QCoro::Task<void> ContactsScreen::search(QString query) {
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  QPointer<QWidget> self(this);
  std::shared_ptr<const td_api::Users> found;
  try {
    auto searching = held->send(td_api::SearchContacts(query.toStdString(), kSearchLimit));
    found = co_await searching;
  } catch (const TdException& error) {
    debugLog("contact search failed: " + error.toString());
    co_return;
  }
  // An answer for text typed earlier is dropped: with "anna" in the field, one for "ann" no longer
  // counts.
  if (!isStillShown(self) || query_ != query || !found) co_return;
  found_ = std::unordered_set<std::int64_t>(found->userIds.begin(), found->userIds.end());
  rebuild();
}

// Called from within filter_.run(), so it only starts the search. Texts and query are captured by
// value because answered() checks the answer against them; rebuild() runs only when the filter was
// waiting for this one.
void ContactsScreen::askPrefixes(const PrefixSearch::Texts& texts, const std::string& query) {
  prefixSearch_->start(texts, query, this, [this, texts, query](PrefixSearch::Answer answer) {
    catchAll("contact prefix search", [&] {
      if (filter_.answered(texts, query, std::move(answer))) rebuild();
    });
  });
}

void ContactsScreen::toggleOrder() {
  sortByName_ = !sortByName_;
  if (order_ != nullptr) {
    // The icon shows the order a press leads to, not the one in use: Icon::Schedule while sorted
    // by name, the alphabet icon while sorted by last seen.
    static_cast<BarIconButton*>(order_)->setGlyph(sortByName_ ? Icon::Schedule : glyph::sortByAlpha);
    order_->setToolTip(plainToolTip(strings_.t(sortByName_ ? u"sort_last_seen" : u"sort_name")));
  }
  rebuild();
}

// What a tap means depends on the mode: a choosing mode adds or removes the user, PickOne closes
// the page with the user as result, and the others open the private chat.
QCoro::Task<void> ContactsScreen::onUserTap(UserPtr user) {
  if (!user) co_return;
  if (choosing()) {
    const auto at = std::find(selected_.begin(), selected_.end(), user->id);
    if (at != selected_.end()) {
      selected_.erase(at);
    } else {
      selected_.push_back(user->id);
    }
    rebuild();
    co_return;
  }
  if (mode_ == Mode::PickOne) {
    // The result holds exactly a UserPtr; whoever casts the std::any has to name that type.
    Navigator::close(this, std::any(user));
    co_return;
  }
  auto opening = openPrivate(user->id);
  co_await opening;
}

// `held` lives in this coroutine, so the reference passed to the request stays valid through the
// wait.
QCoro::Task<void> ContactsScreen::openPrivate(std::int64_t userId) {
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  QPointer<QWidget> self(this);
  auto opening = guard(this, [&] { return ChatActions::openPrivateChat(*held, userId); });
  const auto chat = co_await opening;
  if (!isStillShown(self) || !chat || !*chat) co_return;
  openChatOf((*chat)->id);
}

// Goes back to the navigator's home page and opens the chat from there. Home is looked up first,
// as popping can take this page away; without a navigator the window stands in.
void ContactsScreen::openChatOf(std::int64_t chatId) {
  Navigator* navigator = Navigator::of(this);
  QWidget* first = navigator != nullptr ? navigator->home() : nullptr;
  if (navigator != nullptr) navigator->popToHome();
  openChat(first != nullptr ? first : window(), ChatId(chatId));
}

// PickMany hands selected_ back as the page's result; NewGroup goes on to the next page with it
// and may pass an empty list. Other modes do nothing.
QCoro::Task<void> ContactsScreen::next() {
  if (mode_ == Mode::PickMany) {
    Navigator::close(this, std::any(selected_));
    co_return;
  }
  if (mode_ != Mode::NewGroup) co_return;
  Navigator* navigator = Navigator::of(this);
  if (navigator == nullptr) co_return;
  auto pushed = navigator->push(new NewGroupScreen(container_, selected_, this));
  co_await pushed;
}

QCoro::Task<void> ContactsScreen::hideBirthdays() {
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  QPointer<QWidget> self(this);
  // Gone from the account's list, also when the request failed (its error is shown).
  auto hiding = guard(this, [&] { return PrivacyActions::hideCloseBirthdays(*held); });
  co_await hiding;
  if (!isStillShown(self)) co_return;
  // rebuild() sees that the account's list no longer equals shownBirthdays_ and takes the card
  // away.
  rebuild();
}

void ContactsScreen::setSyncing(bool syncing) {
  syncing_ = syncing;
  if (syncRow_ != nullptr) static_cast<SyncRow*>(syncRow_)->setBusy(syncing);
}

// Asks for access, reads the address book and sends it to TDLib. Each way out while the page is
// shown clears importing_, or the sync row would stay dead; a way out after the page has gone
// touches no member, as the page may be deleted.
QCoro::Task<void> ContactsScreen::importPhoneContacts() {
  if (importing_) co_return;
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  const std::shared_ptr<AddressBook> book = container.read(addressBookProvider);
  // Set before the first wait, so a second press finds it.
  importing_ = true;
  // Nothing of the address book (names, numbers) ever goes to the log: only the outcome.
  AddressBookAccess access = AddressBookAccess::NotDetermined;
  std::exception_ptr failure;
  try {
    auto asking = book->requestAccess();
    access = co_await asking;
  } catch (...) {
    // C++ allows no co_await in a catch block, so the failure is kept and dealt with after it.
    failure = std::current_exception();
  }
  if (!isStillShown(self)) co_return;
  if (failure && isAddressBookUnavailable(failure)) {
    // The desktop has none to read: a vCard file exported from one stands in for it.
    auto offering = offerVCardImport(this, held);
    const bool imported = co_await offering;
    if (!isStillShown(self)) co_return;
    importing_ = false;
    if (imported) container.invalidate(contactsProvider);
    co_return;
  }
  if (failure) {
    importing_ = false;
    showToast(this, errorText(this, failure));
    co_return;
  }
  // Limited access is enough to go on.
  if (access != AddressBookAccess::Granted && access != AddressBookAccess::Limited) {
    importing_ = false;
    showToast(this, strings_.t(u"contacts_permission"));
    co_return;
  }
  setSyncing(true);
  std::vector<AddressBookEntry> entries;
  try {
    auto reading = book->readAll();
    entries = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isStillShown(self)) co_return;
  if (failure) {
    importing_ = false;
    setSyncing(false);
    showToast(this, errorText(this, failure));
    co_return;
  }
  const auto contacts = importedContactsOf(entries);
  entries.clear();
  // The outer optional is empty until the request is over. The inner one is what guard() gives,
  // empty when it has dealt with the error itself, in which case nothing more is said here.
  std::optional<std::optional<std::shared_ptr<const td_api::ImportedContacts>>> imported;
  try {
    // ChangeImportedContacts takes the whole address book and builds on the previous call's
    // result, so only one may run at a time; importing_ sees to that within this page.
    auto importing = guard(this, [&] { return held->send(td_api::ChangeImportedContacts(contacts)); });
    imported = co_await importing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isStillShown(self)) co_return;
  importing_ = false;
  setSyncing(false);
  if (failure) {
    // Not TDLib's (the account went away, say): shown as the generic error.
    showToast(this, errorText(this, failure));
    co_return;
  }
  if (imported && *imported) {
    container.invalidate(contactsProvider);
    showToast(this, strings_.t(u"contacts_synced"));
  }
}

QCoro::Task<void> ContactsScreen::addByPhone() {
  // Copied, so the messages after the dialog are in the same language as the dialog, whatever
  // strings_ holds by then.
  const Strings strings = strings_;
  const Theme& theme = themeOf(this);
  auto* fields = new QWidget;
  fields->setObjectName(QStringLiteral("add_contact_fields"));
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const auto field = [&](QLineEdit* edit, const char16_t* key) {
    edit->setObjectName(QString::fromUtf16(key));
    edit->setPlaceholderText(strings.t(key));
    edit->setAccessibleName(strings.t(key));
    edit->setMinimumHeight(theme.controlHeight);
    edit->setFont(theme.font(theme.typography.bodyLarge));
    setLook(edit, Look::DialogField);
    column->addWidget(edit);
    return edit;
  };
  QLineEdit* first = field(new QLineEdit(fields), u"first_name");
  QLineEdit* last = field(new QLineEdit(fields), u"last_name");
  QLineEdit* phone = field(new PrefixedField(QStringLiteral("+"), fields), u"phone_number");
  phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  auto* card = new DialogCard(this, strings.t(u"add_contact"), {}, fields);
  card->setObjectName(QStringLiteral("add_contact"));
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, AddContactAnswer{}); })
      ->setObjectName(QStringLiteral("cancel"));
  card->addButton(strings.t(u"add"),
                  [card, first, last, phone] {
                    Navigator::close(card, AddContactAnswer{true, first->text(), last->text(), phone->text()});
                  })
      ->setObjectName(QStringLiteral("add"));
  // Waits for the event loop, when the dialog is on screen; with `first` as context the call is
  // dropped if the field is deleted before.
  QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });

  QPointer<QWidget> self(this);
  auto asking = showDialog<AddContactAnswer>(this, card);
  const std::optional<AddContactAnswer> answer = co_await asking;
  if (!answer || !answer->add || !isStillShown(self)) co_return;
  const QString digits = digitsOf(answer->phone);
  const QString firstName = answer->firstName.trimmed();
  const QString lastName = answer->lastName.trimmed();
  // Seven digits is the least taken, and a first name is a must: "12-34-56" has six digits and is
  // refused.
  if (digits.size() < 7 || firstName.isEmpty()) {
    showToast(this, strings.t(u"contact_invalid"));
    co_return;
  }
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  // A list of one: ImportContacts adds to the contacts, where ChangeImportedContacts takes the
  // complete address book.
  std::vector<std::shared_ptr<const td_api::ImportedContact>> contacts{std::make_shared<td_api::ImportedContact>(
      digits.toStdString(), firstName.toStdString(), lastName.toStdString(), nullptr)};
  auto importing = guard(this, [&] { return held->send(td_api::ImportContacts(contacts)); });
  const auto imported = co_await importing;
  if (!isStillShown(self) || !imported || !*imported) co_return;
  // TDLib gives a user id for each number, 0 for one without an account; an empty list is treated
  // the same.
  const std::int64_t userId = (*imported)->userIds.empty() ? 0 : (*imported)->userIds.front();
  if (userId == 0) {
    showToast(this, strings.t(u"contact_not_on_telegram"));
    co_return;
  }
  container_.invalidate(contactsProvider);
  auto opening = openPrivate(userId);
  co_await opening;
}

// Shares a link with the invite text, picked in this order: the user's own public link, TDLib's
// download link, the download page.
QCoro::Task<void> ContactsScreen::invite() {
  QPointer<QWidget> self(this);
  QUrl link;
  const UserPtr me = container_.read(meProvider);
  if (me && me->usernames && !me->usernames->activeUsernames.empty()) {
    link = publicLinkOf(QString::fromStdString(me->usernames->activeUsernames.front()));
  } else {
    // Any failure of the request (an error, a client that closed) gives the download page.
    try {
      const std::shared_ptr<TelegramAccount> held = account();
      // Thrown so that a missing account takes the same way as a failed request.
      if (!held) throw std::runtime_error("no account");
      auto asking = held->send(td_api::GetApplicationDownloadLink());
      const auto url = co_await asking;
      link = QUrl(QString::fromStdString(url->url));
    } catch (...) {
      link = QUrl();
    }
    if (!link.isValid() || link.isEmpty()) link = downloadPageUrl();
  }
  if (!isStillShown(self)) co_return;
  shareText(this, strings_.t(u"invite_text", {{QStringLiteral("link"), link.toString()}}));
}

// Sets the button by hand, as it floats over the page outside the layout: a page 400 by 800
// without an inset puts it at (328, 728). raise() keeps it above the list.
void ContactsScreen::placeForward() {
  if (forward_ == nullptr) return;
  forward_->move(width() - kFabSize - kFabMargin, height() - kFabSize - kFabMargin - bottomInset_);
  forward_->raise();
}

void ContactsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeForward();
}

// Focuses the search field once, on first showing; focused_ keeps a return to the page from taking
// the focus again. Plain mode leaves the focus alone.
void ContactsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeForward();
  if (focused_ || mode_ == Mode::Plain) return;
  focused_ = true;
  // The pickers start with the search field focused, once the page is on screen.
  QTimer::singleShot(0, search_, [field = QPointer<QLineEdit>(search_)] {
    if (field) field->setFocus(Qt::OtherFocusReason);
  });
}

// ---- Destinations ----

void addContactsDestinations(DestinationTable& table) {
  using Mode = ContactsScreen::Mode;
  // The list in `mode`, ending `bottomInset` pixels above the bottom where the route has one.
  const auto page = [](Mode mode) {
    // A generic lambda, so that one function serves each route type; the `requires` test is made
    // at compile time and leaves the inset at 0 for routes without the field.
    return [mode](const auto& request) -> QWidget* {
      int inset = 0;
      if constexpr (requires { request.route.bottomInset; }) inset = request.route.bottomInset;
      return new ContactsScreen(request.container, mode, request.from, inset);
    };
  };
  table.add<routes::home::ContactsTab>(page(Mode::Plain));
  table.add<routes::home::NewMessage>(page(Mode::Compose));
  table.add<routes::contacts::List>(page(Mode::Plain));
  table.add<routes::contacts::NewGroup>(page(Mode::NewGroup));
  table.add<routes::contacts::PickOne>(page(Mode::PickOne));
  table.add<routes::contacts::PickMany>(page(Mode::PickMany));
}

}  // namespace norvel
