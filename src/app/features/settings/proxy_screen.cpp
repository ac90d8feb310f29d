#include "app/features/settings/proxy_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/proxy_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/core/theme.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <any>

namespace norvel {

namespace {

constexpr Icon kRadioOn = Icon::RadioOn;
constexpr Icon kRadioOff = Icon::RadioOff;
constexpr Icon kAdd = Icon::Add;

enum Change { Enable, Disable, Remove };

// The three kinds a proxy can be, as the dialog's segments name them.
struct ProxyKind {
  const char* value;
  const char* label;
};
constexpr ProxyKind kKinds[] = {{"mtproto", "MTProto"}, {"socks5", "SOCKS5"}, {"http", "HTTP"}};

// The chosen segment is a filled button (the application's plain button), the others outlined.
void markSegment(QPushButton* segment, bool chosen) {
  if (!chosen) {
    setLook(segment, Look::OutlinedButton);
    return;
  }
  segment->setProperty("norvelLook", QVariant());
  segment->style()->unpolish(segment);
  segment->style()->polish(segment);
}

// A proxy's row: the settings row with an edit button left of its remove button.
class ProxyRow final : public SettingsRow {
 public:
  static constexpr int kButton = 36;
  ProxyRow(const QString& title, const QString& subtitle, const QString& editTip, std::function<void()> onEdit)
      : SettingsRow(title, subtitle, Trailing::None) {
    edit_ = new EditButton(this);
    edit_->setObjectName(QStringLiteral("edit"));
    edit_->setToolTip(plainToolTip(editTip));
    QObject::connect(edit_, &QAbstractButton::clicked, this,
                     [onEdit = std::move(onEdit)] { catchAll("proxy edit", onEdit); });
    // The title stops short of the edit button: an invisible trailing text keeps its room.
    setTrailingText(QStringLiteral("\u2003\u2003"));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    SettingsRow::resizeEvent(event);
    // Just left of the remove button, which sits 16 from the end.
    edit_->move(width() - 16 - 2 * kButton + 8, (height() - kButton) / 2);
  }

 private:
  class EditButton final : public QToolButton {
   public:
    explicit EditButton(QWidget* parent) : QToolButton(parent) {
      setFixedSize(kButton, kButton);
      setAutoRaise(true);
      setCursor(Qt::PointingHandCursor);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      const QPointF c = QRectF(rect()).center();
      paintIcon(p, Icon::Edit, QRectF(c.x() - 10, c.y() - 10, 20, 20), themeOf(this).hint);
    }
  };
  QToolButton* edit_ = nullptr;
};

QLineEdit* dialogField(QWidget* parent, const QString& text) {
  auto* field = new QLineEdit(text, parent);
  field->setMinimumHeight(themeOf(parent).controlHeight);
  setLook(field, Look::DialogField);
  return field;
}

QLabel* fieldLabel(QWidget* parent, const QString& text) {
  auto* label = new Label(text, parent);
  label->setTextFormat(Qt::PlainText);
  setInk(label, Ink::Accent);
  return label;
}

}  // namespace

QString proxyTypeLabel(const td_api::ProxyType* type) { return proxyKindText(type); }

std::shared_ptr<const td_api::Proxy> proxyFromFields(const ProxyFields& fields) {
  const std::string server = fields.server.trimmed().toStdString();
  bool number = false;
  const int port = fields.port.trimmed().toInt(&number);
  if (server.empty() || !number || port < 1 || port > 65535) return nullptr;
  std::shared_ptr<const td_api::ProxyType> type;
  if (fields.type == u"mtproto") {
    const QString secret = fields.secret.trimmed();
    if (secret.isEmpty()) return nullptr;
    type = std::make_shared<const td_api::ProxyTypeMtproto>(secret.toStdString());
  } else if (fields.type == u"socks5") {
    type = std::make_shared<const td_api::ProxyTypeSocks5>(fields.user.trimmed().toStdString(),
                                                           fields.password.toStdString());
  } else if (fields.type == u"http") {
    type = std::make_shared<const td_api::ProxyTypeHttp>(fields.user.trimmed().toStdString(),
                                                         fields.password.toStdString(), false);
  } else {
    return nullptr;
  }
  return std::make_shared<const td_api::Proxy>(server, port, type);
}

QCoro::Task<std::shared_ptr<const td_api::Proxy>> askProxy(QWidget* context,
                                                           std::shared_ptr<const td_api::Proxy> editing) {
  const Strings strings = stringsOf(context);
  ProxyFields start;
  start.type = QStringLiteral("mtproto");
  if (editing) {
    start.server = QString::fromStdString(editing->server);
    start.port = QString::number(editing->port);
    if (const auto* mtproto = td_api::as<td_api::ProxyTypeMtproto>(editing->type.get())) {
      start.secret = QString::fromStdString(mtproto->secret);
    } else if (const auto* socks = td_api::as<td_api::ProxyTypeSocks5>(editing->type.get())) {
      start.type = QStringLiteral("socks5");
      start.user = QString::fromStdString(socks->username);
      start.password = QString::fromStdString(socks->password);
    } else if (const auto* http = td_api::as<td_api::ProxyTypeHttp>(editing->type.get())) {
      start.type = QStringLiteral("http");
      start.user = QString::fromStdString(http->username);
      start.password = QString::fromStdString(http->password);
    }
  }
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("proxy_fields"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* segments = new QHBoxLayout;
  segments->setSpacing(6);
  auto* group = new QButtonGroup(content);
  group->setExclusive(true);
  for (const ProxyKind& kind : kKinds) {
    auto* segment = new QPushButton(QLatin1String(kind.label), content);
    segment->setObjectName(QLatin1String(kind.value));
    segment->setCheckable(true);
    segment->setChecked(start.type == QLatin1String(kind.value));
    segment->setCursor(Qt::PointingHandCursor);
    markSegment(segment, segment->isChecked());
    // Three equal thirds of the dialog, however narrow: the labels are short.
    segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    segment->setMinimumWidth(0);
    // The application style sheet gives segments their smaller font and narrow padding.
    segment->setProperty("norvelSegment", true);
    group->addButton(segment);
    segments->addWidget(segment, 1);
  }
  column->addLayout(segments);
  column->addWidget(fieldLabel(content, strings.t(u"proxy_server")));
  QLineEdit* server = dialogField(content, start.server);
  server->setObjectName(QStringLiteral("server"));
  column->addWidget(server);
  column->addWidget(fieldLabel(content, strings.t(u"proxy_port")));
  QLineEdit* port = dialogField(content, start.port);
  port->setObjectName(QStringLiteral("port"));
  port->setValidator(new QIntValidator(1, 65535, port));
  port->setInputMethodHints(Qt::ImhDigitsOnly);
  column->addWidget(port);
  QLabel* secretLabel = fieldLabel(content, strings.t(u"proxy_secret"));
  column->addWidget(secretLabel);
  QLineEdit* secret = dialogField(content, start.secret);
  secret->setObjectName(QStringLiteral("secret"));
  column->addWidget(secret);
  QLabel* userLabel = fieldLabel(content, strings.t(u"proxy_username"));
  column->addWidget(userLabel);
  QLineEdit* user = dialogField(content, start.user);
  user->setObjectName(QStringLiteral("user"));
  column->addWidget(user);
  QLabel* passwordLabel = fieldLabel(content, strings.t(u"password"));
  column->addWidget(passwordLabel);
  QLineEdit* password = dialogField(content, start.password);
  password->setObjectName(QStringLiteral("password"));
  password->setEchoMode(QLineEdit::Password);
  column->addWidget(password);

  auto type = std::make_shared<QString>(start.type);
  const auto showType = [=] {
    const bool mtproto = *type == u"mtproto";
    secretLabel->setVisible(mtproto);
    secret->setVisible(mtproto);
    for (QWidget* widget : std::initializer_list<QWidget*>{userLabel, user, passwordLabel, password}) {
      widget->setVisible(!mtproto);
    }
  };
  showType();
  QObject::connect(group, &QButtonGroup::buttonClicked, content, [group, type, showType](QAbstractButton* segment) {
    *type = segment->objectName();
    for (QAbstractButton* other : group->buttons()) markSegment(static_cast<QPushButton*>(other), other == segment);
    showType();
  });

  auto* card = new DialogCard(context, strings.t(editing ? u"edit" : u"proxy_add"), QString(), content);
  card->setObjectName(QStringLiteral("proxy_dialog"));
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); })->setObjectName(QStringLiteral("cancel"));
  card->addButton(strings.t(editing ? u"save" : u"add"),
                  [=] {
                    ProxyFields typed;
                    typed.type = *type;
                    typed.server = server->text();
                    typed.port = port->text();
                    typed.secret = secret->text();
                    typed.user = user->text();
                    typed.password = password->text();
                    auto proxy = proxyFromFields(typed);
                    if (!proxy) {
                      showToast(card, strings.t(u"proxy_invalid"));
                      return;
                    }
                    Navigator::close(card, std::any(proxy));
                  })
      ->setObjectName(QStringLiteral("confirm"));
  server->setFocus(Qt::OtherFocusReason);
  auto showing = showDialog<std::shared_ptr<const td_api::Proxy>>(context, card);
  const auto chosen = co_await showing;
  co_return chosen ? *chosen : nullptr;
}

ProxyScreen::ProxyScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"proxy", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.proxy"));
  auto* paste = new QToolButton;
  paste->setObjectName(QStringLiteral("proxy_paste"));
  paste->setAutoRaise(true);
  paste->setFixedSize(40, 40);
  paste->setIconSize(QSize(24, 24));
  paste->setIcon(icon(Icon::Link, onAppBar(themeOf(context)), 24));
  paste->setToolTip(plainToolTip(strings_.t(u"proxy_paste")));
  paste->setAccessibleName(strings_.t(u"proxy_paste"));
  followToolTip(paste, u"proxy_paste");
  connect(paste, &QToolButton::clicked, this, [this] { spawn(pasteLink(), "proxy paste"); });
  appBar()->addAction(paste);
  paste_ = paste;

  state_ = new LoadStateView(context);
  state_->showLoading();
  appendToPage(body(), state_);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  use_ = new SettingsRow(strings_, u"proxy_use", u"proxy_hint", SettingsRow::Trailing::Switch);
  use_->setObjectName(QStringLiteral("proxy_use"));
  use_->setHandler([this] {
    if (!proxies_ || proxies_->empty()) return;
    if (use_->isOn()) {
      spawn(change(Disable, nullptr), "proxy off");
    } else {
      spawn(change(Enable, proxies_->front()), "proxy on");
    }
  });
  column->addWidget(new SettingsGroup(QString(), {use_}));
  empty_ = new Label(strings_.t(u"proxy_empty"));
  empty_->setObjectName(QStringLiteral("proxy_empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setContentsMargins(16, 32, 16, 32);
  setInk(empty_, Ink::Hint);
  column->addWidget(empty_);
  list_ = new SettingsGroup(QString(), {});
  list_->setObjectName(QStringLiteral("proxies"));
  column->addWidget(list_);
  content_->hide();
  appendToPage(body(), content_);
  fab_ = new StickerFab(kAdd, this);
  fab_->setObjectName(QStringLiteral("proxy_add"));
  fab_->setToolTip(plainToolTip(strings_.t(u"proxy_add")));
  fab_->setAccessibleName(strings_.t(u"proxy_add"));
  followToolTip(fab_, u"proxy_add");
  connect(fab_, &QAbstractButton::clicked, this, [this] { spawn(add(), "proxy add"); });
  spawn(load(), "proxies");
}

bool ProxyScreen::isLoading() const { return !content_->isVisibleTo(this); }

QAbstractButton* ProxyScreen::addButton() const { return fab_; }

QCoro::Task<void> ProxyScreen::load() {
  QPointer<ProxyScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  std::vector<Added> proxies;
  try {
    auto reading = SettingsActions::proxies(*account);
    proxies = co_await reading;
  } catch (const TdException& failure) {
    if (isStillShown(self)) showToast(self, QString::fromStdString(failure.message()));
    co_return;
  }
  if (!isStillShown(self)) co_return;
  proxies_ = std::move(proxies);
  show();
  for (const Added& proxy : *proxies_) {
    if (proxy) spawn(ping(proxy), "proxy ping");
  }
}

QCoro::Task<void> ProxyScreen::ping(Added proxy) {
  QPointer<ProxyScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto pinging = SettingsActions::pingProxy(*account, proxy->proxy);
  const std::optional<std::int64_t> millis = co_await pinging;
  // A page closed meanwhile keeps nothing.
  if (!isStillShown(self)) co_return;
  pings_[proxy->id] = millis;
  show();
}

void ProxyScreen::show() {
  const std::vector<Added>& proxies = *proxies_;
  bool anyEnabled = false;
  for (const Added& proxy : proxies) anyEnabled = anyEnabled || (proxy && proxy->isEnabled);
  use_->setOn(anyEnabled);
  use_->setEnabled(!proxies.empty());
  empty_->setVisible(proxies.empty());
  for (SettingsRow* row : rows_) list_->removeChild(row);
  rows_.clear();
  for (const Added& proxy : proxies) {
    if (!proxy || !proxy->proxy) continue;
    const td_api::Proxy& p = *proxy->proxy;
    QString subtitle = proxyTypeLabel(p.type.get());
    if (const auto ping = pings_.find(proxy->id); ping != pings_.end()) {
      subtitle += QStringLiteral(" · ") + (ping->second ? QString::number(*ping->second) + QStringLiteral(" ms")
                                                        : strings_.t(u"proxy_unavailable"));
    }
    auto* row = new ProxyRow(QString::fromStdString(p.server) + QLatin1Char(':') + QString::number(p.port), subtitle,
                             strings_.t(u"edit"), [this, proxy] { spawn(edit(proxy), "proxy edit"); });
    row->setObjectName(QStringLiteral("proxy_%1").arg(proxy->id));
    row->setTitleElided(true);
    row->setLeading(proxy->isEnabled ? kRadioOn : kRadioOff,
                    proxy->isEnabled ? SettingsRow::Tone::Primary : SettingsRow::Tone::Hint);
    row->setHandler([this, proxy] { spawn(change(Enable, proxy), "proxy enable"); });
    row->addRemoveButton(strings_.t(u"delete"), [this, proxy] { spawn(change(Remove, proxy), "proxy remove"); })
        ->setObjectName(QStringLiteral("delete"));
    list_->insertChild(list_->childCount(), row);
    rows_.push_back(row);
  }
  list_->setVisible(!rows_.empty());
  state_->showNothing();
  content_->show();
}

QCoro::Task<void> ProxyScreen::change(int what, Added proxy) {
  QPointer<ProxyScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto changing = guard(this, [&]() -> QCoro::Task<SettingsActions::OkPtr> {
    if (what == Disable) return SettingsActions::disableProxy(*account);
    if (what == Remove) return SettingsActions::removeProxy(*account, proxy->id);
    return SettingsActions::enableProxy(*account, proxy->id);
  });
  co_await changing;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> ProxyScreen::add() {
  QPointer<ProxyScreen> self(this);
  auto asking = askProxy(this, nullptr);
  const std::shared_ptr<const td_api::Proxy> proxy = co_await asking;
  if (!proxy || !isStillShown(self)) co_return;
  // Typed by the person: it becomes the proxy in use at once.
  auto adding = addAndLoad(proxy);
  co_await adding;
}

QCoro::Task<void> ProxyScreen::addAndLoad(std::shared_ptr<const td_api::Proxy> proxy) {
  QPointer<ProxyScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto adding = guard(this, [&] { return SettingsActions::addProxy(*account, proxy); });
  co_await adding;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> ProxyScreen::edit(Added proxy) {
  QPointer<ProxyScreen> self(this);
  auto asking = askProxy(this, proxy->proxy);
  const std::shared_ptr<const td_api::Proxy> edited = co_await asking;
  if (!edited || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto editing = guard(
      this, [&] { return account->send(td_api::EditProxy(proxy->id, edited, proxy->isEnabled, proxy->comment)); });
  co_await editing;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> ProxyScreen::pasteLink() {
  QPointer<ProxyScreen> self(this);
  const QString text = QGuiApplication::clipboard()->text();
  const std::shared_ptr<const td_api::Proxy> proxy = parseProxyLink(text.toStdString());
  if (!proxy) {
    showToast(this, strings_.t(u"proxy_link_invalid"));
    co_return;
  }
  // A link from anywhere would route all traffic through a stranger's server: show where it
  // leads (never its secret or password) and add it only when the person agrees.
  const QString message = proxyConfirmText(strings_, *proxy);
  auto asking = confirm(this, strings_.t(u"proxy_paste"),
                        {.message = message, .confirmLabel = strings_.t(u"proxy_add"), .destructive = false});
  if (!co_await asking || !isStillShown(self)) co_return;
  auto adding = addAndLoad(proxy);
  co_await adding;
}

}  // namespace norvel
