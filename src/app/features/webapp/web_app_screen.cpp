#include "app/features/webapp/web_app_screen.h"

#include "app/core/async/completion.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/private_files.h"
#include "app/features/links/link_router.h"
#include "app/features/links/link_services.h"
#include "app/features/webapp/web_app_page_loader.h"
#include "app/features/webapp/web_app_rules.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace norvel {

namespace {

constexpr int kBarHeight = 56;
// How long a gesture lets the page open an address, as long as a browser's user activation.
constexpr int kGestureMs = 5000;

// The bot's name on one line, cut with an ellipsis; the whole name is its tooltip.
class NameLabel final : public Label {
 public:
  explicit NameLabel(QWidget* parent) : Label(parent) { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shown);
  }
};

// 24-bit RGB. A translucent colour (the theme's hints and dividers) is first laid over `under`,
// as the program shows it: with only its alpha dropped it would turn black on the page.
std::int32_t rgb(const QColor& color, const QColor& under) {
  const QColor shown = color.alpha() == 255 ? color : mixColors(under, QColor(color.rgb()), color.alphaF());
  return static_cast<std::int32_t>(shown.rgb() & 0xFFFFFFu);
}

QString hex(std::int32_t colour) { return QStringLiteral("#%1").arg(colour, 6, 16, QLatin1Char('0')); }

QToolButton* barButton(QWidget* bar, const QString& name) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(48, 48);
  button->setCursor(Qt::PointingHandCursor);
  // Reached with Tab, not focused when the screen opens (its ring would show at once).
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

// The theme as the page's script library names its colours.
QJsonObject pageTheme(const td_api::ThemeParameters& t) {
  return QJsonObject{
      {QStringLiteral("bg_color"), hex(t.backgroundColor)},
      {QStringLiteral("secondary_bg_color"), hex(t.secondaryBackgroundColor)},
      {QStringLiteral("header_bg_color"), hex(t.headerBackgroundColor)},
      {QStringLiteral("bottom_bar_bg_color"), hex(t.bottomBarBackgroundColor)},
      {QStringLiteral("section_bg_color"), hex(t.sectionBackgroundColor)},
      {QStringLiteral("section_separator_color"), hex(t.sectionSeparatorColor)},
      {QStringLiteral("text_color"), hex(t.textColor)},
      {QStringLiteral("accent_text_color"), hex(t.accentTextColor)},
      {QStringLiteral("section_header_text_color"), hex(t.sectionHeaderTextColor)},
      {QStringLiteral("subtitle_text_color"), hex(t.subtitleTextColor)},
      {QStringLiteral("destructive_text_color"), hex(t.destructiveTextColor)},
      {QStringLiteral("hint_color"), hex(t.hintColor)},
      {QStringLiteral("link_color"), hex(t.linkColor)},
      {QStringLiteral("button_color"), hex(t.buttonColor)},
      {QStringLiteral("button_text_color"), hex(t.buttonTextColor)},
  };
}

QString downloadsFolder() {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return downloads.isEmpty() ? QDir::homePath() : downloads;
}

// saveWebAppDownload off the UI thread (a copy of up to kMaxWebAppDownloadBytes); its answer
// comes back on the UI thread.
QCoro::Task<QString> saveInBackground(QString path, QString folder, QString name) {
  Completion<QString> done;
  QThreadPool::globalInstance()->start([done, path, folder, name]() mutable {
    const QString saved = saveWebAppDownload(path, folder, name);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::move(done), saved]() mutable { done.complete(saved); },
        Qt::QueuedConnection);
  });
  co_return co_await done;
}

// Runs the file guard and the user's answer over the complete download `id` of `screen`, then
// saves it or lets it go. The download's folder goes in every case; when the screen goes during
// the question, its downloads went with it and nothing is saved.
QCoro::Task<void> finishDownload(QPointer<WebAppScreen> screen, std::weak_ptr<WebAppDownloads> held, std::uint32_t id,
                                 QString bot) {
  std::shared_ptr<WebAppDownloads> downloads = held.lock();
  const WebAppDownloads::Entry* entry = downloads ? downloads->find(id) : nullptr;
  if (entry == nullptr || !isStillShown(screen)) co_return;
  const QString path = downloads->filePath(id);
  const QString suggested = entry->suggestedName;
  const QString mimeType = entry->mimeType;
  const Strings strings = stringsOf(screen);
  makePrivateFile(path);
  const QFileInfo file(path);
  if (!file.isFile() || file.size() > kMaxWebAppDownloadBytes) {
    downloads->remove(id);
    showToast(screen, file.isFile() ? strings.t(u"webapp_download_too_big",
                                                {{QStringLiteral("mb"), QString::number(kMaxWebAppDownloadMiB)}})
                                    : strings.t(u"webapp_download_failed"));
    co_return;
  }
  FileGuardSettings settings;
  if (AppScope* scope = AppScope::of(screen)) settings = scope->container().read(settingsProvider).fileGuard;
  const WebAppDownloadCheck check = checkWebAppDownload(settings, suggested, mimeType, readHead(path));
  if (check == WebAppDownloadCheck::Refused) {
    downloads->remove(id);
    showToast(screen, strings.t(u"file_blocked"));
    co_return;
  }
  const QString name = webAppDownloadName(suggested);
  ConfirmOptions options;
  options.destructive = check == WebAppDownloadCheck::Flagged;
  options.message = options.destructive ? strings.t(u"webapp_download_program", {{QStringLiteral("file"), name}})
                                        : strings.t(u"webapp_download_ask",
                                                    {{QStringLiteral("bot"), bot}, {QStringLiteral("file"), name}});
  options.confirmLabel = strings.t(u"webapp_download");
  // Held only weakly while the user thinks: the screen's end removes the file meanwhile.
  downloads.reset();
  auto asking = confirm(screen, strings.t(u"webapp_download"), std::move(options));
  const bool yes = co_await asking;
  // The screen's end dropped its downloads, this one among them.
  std::shared_ptr<WebAppDownloads> still = held.lock();
  if (!still || still->find(id) == nullptr) co_return;
  if (!yes || !isStillShown(screen)) {
    still->remove(id);
    co_return;
  }
  AppScope* scope = AppScope::of(screen);
  const QString folder = scope ? scope->container().read(webAppDownloadFolderProvider) : downloadsFolder();
  // Held only weakly during the copy as well: the file stays readable while it is copied.
  still.reset();
  auto saving = saveInBackground(path, folder, name);
  const QString saved = co_await saving;
  if (const std::shared_ptr<WebAppDownloads> after = held.lock()) after->remove(id);
  if (!isStillShown(screen)) co_return;
  showToast(screen, saved.isEmpty()
                        ? strings.t(u"webapp_download_failed")
                        : strings.t(u"webapp_download_saved", {{QStringLiteral("file"), QFileInfo(saved).fileName()}}));
}

}  // namespace

const Provider<QString> webAppDownloadFolderProvider("webAppDownloadFolderProvider",
                                                     [](Ref&) { return downloadsFolder(); });

std::shared_ptr<const td_api::ThemeParameters> themeParametersOf(const Theme& theme) {
  const ColorScheme& s = theme.scheme;
  const QColor highest = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
  const QColor header = theme.appBar.background.isValid() ? theme.appBar.background : s.primary;
  const QColor surface = QColor(s.surface.rgb());
  const auto c = [&](const QColor& colour) { return rgb(colour, surface); };
  // Where the scheme's primary is the theme's accent, the text on it is the accent's own.
  const QColor onPrimary =
      s.primary.rgb() == theme.accent.rgb() && theme.onAccent.isValid() ? theme.onAccent : s.onPrimary;
  return std::make_shared<td_api::ThemeParameters>(c(s.surface), c(highest), c(header), c(s.surface), c(s.surface),
                                                   c(theme.divider.color), c(s.onSurface), c(s.primary), c(s.primary),
                                                   c(theme.hint), c(theme.error), c(theme.hint), c(s.primary),
                                                   c(s.primary), c(onPrimary));
}

std::shared_ptr<const td_api::ThemeParameters> themeParametersOf(const QWidget* context) {
  return themeParametersOf(themeOf(context));
}

QString newBridgeToken() {
  std::array<quint32, 6> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char*>(words.data()), static_cast<int>(sizeof(words)));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

WebAppScreen::WebAppScreen(const QWidget* context, QString url, std::int64_t userId,
                           std::optional<std::int64_t> launchId)
    : url_(std::move(url)), userId_(userId), launchId_(launchId), token_(newBridgeToken()) {
  setObjectName(QStringLiteral("norvel.webApp"));
  if (AppScope* scope = AppScope::of(context)) account_ = scope->container().read(accountProvider);
  const Theme& theme = themeOf(context);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("bar"));
  bar_->setFixedHeight(kBarHeight);
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  close_ = barButton(bar_, QStringLiteral("close"));
  connect(close_, &QToolButton::clicked, this, [this] {
    if (handleBack()) Navigator::close(this);
  });
  row->addWidget(close_);
  title_ = new NameLabel(bar_);
  title_->setObjectName(QStringLiteral("title"));
  title_->setFont(theme.font(20, 600));
  setInk(title_, Ink::Text);
  row->addWidget(title_, 1);
  menuButton_ = barButton(bar_, QStringLiteral("menu"));
  row->addWidget(menuButton_);
  column->addWidget(bar_);

  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("menu_entries"));
  QAction* reload = menu_->addAction(QString());
  reload->setObjectName(QStringLiteral("reload"));
  connect(reload, &QAction::triggered, this, [this] {
    if (page_) page_->reload();
  });
  QAction* settings = menu_->addAction(QString());
  settings->setObjectName(QStringLiteral("settings"));
  connect(settings, &QAction::triggered, this, [this] { emitEvent(QStringLiteral("settings_button_pressed")); });
  connect(menuButton_, &QToolButton::clicked, this, [this] {
    menu_->popup(
        menuButton_->mapToGlobal(QPoint(menuButton_->width() - menu_->sizeHint().width(), menuButton_->height())));
  });

  pageArea_ = new QWidget(this);
  pageArea_->setObjectName(QStringLiteral("page_area"));
  auto* pageColumn = new QVBoxLayout(pageArea_);
  pageColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pageArea_, 1);

  main_ = new QPushButton(this);
  main_->setObjectName(QStringLiteral("main_button"));
  main_->setDefault(true);
  main_->setCursor(Qt::PointingHandCursor);
  main_->setMinimumHeight(theme.filledButton.minimumSize.height());
  main_->setFont(theme.font(theme.filledButton.label));
  main_->setVisible(false);
  connect(main_, &QPushButton::clicked, this, [this] {
    gesture_.setRemainingTime(kGestureMs);
    emitEvent(QStringLiteral("main_button_pressed"));
  });
  auto* mainRow = new QHBoxLayout;
  mainRow->setContentsMargins(16, 8, 16, 12);
  mainRow->addWidget(main_);
  column->addLayout(mainRow);

  if (account_) name_ = QString::fromStdString(account_->userName(UserId(userId_)));
  followTexts(this, [this, reload, settings] {
    const Strings strings = stringsOf(this);
    reload->setText(strings.t(u"reload"));
    settings->setText(strings.t(u"settings"));
    close_->setToolTip(plainToolTip(strings.t(u"close")));
    menuButton_->setToolTip(plainToolTip(strings.t(u"more")));
  });
  followTheme(this, [this](const Theme&) {
    close_->setIcon(icon(Icon::Close, onAppBarOf(this), 24));
    menuButton_->setIcon(icon(Icon::MoreVert, onAppBarOf(this), 24));
    update();
  });
  title_->setText(name_);
  title_->setToolTip(plainToolTip(name_));
}

WebAppScreen::~WebAppScreen() { end(); }

void WebAppScreen::end() {
  if (ended_) return;
  ended_ = true;
  page_.reset();
  downloads_.reset();
  if (!launchId_ || !account_) return;
  spawnIgnoringFailure([](std::shared_ptr<TelegramAccount> account, std::int64_t id) -> QCoro::Task<void> {
    auto closing = BotActions::closeWebApp(*account, id);
    co_await closing;
  }(account_, *launchId_));
}

void WebAppScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A closed route is hidden at once and deleted later; the page should not run until then.
  if (!isStillShown(this)) end();
}

std::optional<QString> WebAppScreen::origin() const {
  if (!origin_) origin_ = webAppOrigin(url_);
  return *origin_;
}

QString WebAppScreen::title() const { return name_; }

void WebAppScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  // After the first frame, so that the toast and the close follow a screen that was seen.
  QTimer::singleShot(0, this, [this] { start(); });
}

void WebAppScreen::start() {
  if (!isStillShown(this) || ended_) return;
  const std::optional<QString> own = origin();
  if (!own) {
    refuse();
    return;
  }
  WebAppPageSetup setup;
  setup.origin = *own;
  setup.token = token_;
  QPointer<WebAppScreen> self(this);
  setup.hooks.message = [self](const QString& name, const QJsonValue& data) {
    if (self) catchAll("web app message", [&] { self->onMessage(name, data); });
  };
  setup.hooks.openElsewhere = [self](const QUrl& address) {
    if (!self) return;
    const QString scheme = address.scheme().toLower();
    if (scheme == u"https" || scheme == u"http") self->openFromPage(address.toString());
  };
  setup.downloadCap = kMaxWebAppDownloadBytes;
  setup.hooks.downloadOffered = [self](const WebAppDownloadOffer& offer) {
    return self ? self->takeDownload(offer) : QString();
  };
  setup.hooks.downloadEnded = [self](std::uint32_t id, WebAppDownloadEnd end) {
    if (self) catchAll("web app download", [&] { self->downloadEnded(id, end); });
  };
  setup.hooks.failed = [self] {
    if (self && isStillShown(self.data())) self->refuse();
  };
  WebAppPageMaker maker = makeEngineWebAppPage;
  if (AppScope* scope = AppScope::of(this)) maker = scope->container().read(webAppPageMakerProvider);
  page_ = maker ? maker(setup) : nullptr;
  if (!page_) {
    refuse();
    return;
  }
  pageArea_->layout()->addWidget(page_->widget());
  watchInput(page_->widget());
  page_->load(QUrl(url_));
}

void WebAppScreen::watchInput(QObject* widget) {
  widget->installEventFilter(this);
  for (QObject* child : widget->children()) {
    if (child->isWidgetType()) watchInput(child);
  }
}

bool WebAppScreen::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child != nullptr && child->isWidgetType()) watchInput(child);
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      gesture_.setRemainingTime(kGestureMs);
      break;
    case QEvent::KeyPress:
      if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) gesture_.setRemainingTime(kGestureMs);
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void WebAppScreen::refuse() {
  page_.reset();
  showToast(this, stringsOf(this).t(u"webapp_insecure"));
  Navigator::close(this);
}

void WebAppScreen::emitEvent(const QString& name, const QJsonValue& data) {
  if (!page_) return;
  QString text;
  if (!data.isNull() && !data.isUndefined()) {
    const QJsonDocument document = data.isObject() ? QJsonDocument(data.toObject()) : QJsonDocument(QJsonArray{data});
    text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    if (!data.isObject()) text = text.mid(1, text.size() - 2);
  }
  page_->runScript(webAppEventScript(name, text));
}

void WebAppScreen::onMessage(const QString& name, const QJsonValue& data) {
  if (!isStillShown(this)) return;
  if (name == u"web_app_close") {
    Navigator::close(this);
  } else if (name == u"web_app_request_theme") {
    emitEvent(QStringLiteral("theme_changed"),
              QJsonObject{{QStringLiteral("theme_params"), pageTheme(*themeParametersOf(this))}});
  } else if (name == u"web_app_request_viewport") {
    emitEvent(QStringLiteral("viewport_changed"), QJsonObject{{QStringLiteral("height"), pageArea_->height()},
                                                              {QStringLiteral("is_state_stable"), true},
                                                              {QStringLiteral("is_expanded"), true}});
  } else if (name == u"web_app_setup_main_button") {
    showMainButton(data);
  } else if (name == u"web_app_open_link") {
    openFromPage(data.toObject().value(u"url").toString());
  } else if (name == u"web_app_open_tg_link") {
    const QString path = data.toObject().value(u"path_full").toString();
    // Only a path on the network's own link host: the page cannot name another host here.
    QUrl link(QStringLiteral("https://") + publicLinkHostOf(this));
    const QUrl relative(path, QUrl::StrictMode);
    if (!relative.isValid() || !relative.isRelative() || !relative.host().isEmpty()) return;
    link = link.resolved(relative);
    openFromPage(link.toString());
  }
}

void WebAppScreen::openFromPage(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty()) return;
  // Without the user's gesture a page could send the user anywhere at any time.
  if (gesture_.hasExpired()) {
    debugLog("web app: an address asked without the user's gesture is not opened");
    return;
  }
  // One at a time: a page cannot pile up warnings or windows.
  if (opening_) return;
  opening_ = true;
  gesture_ = QDeadlineTimer();
  QPointer<WebAppScreen> self(this);
  spawn(
      [](QPointer<WebAppScreen> self, QString link) -> QCoro::Task<void> {
        auto opening = openLink(self.data(), link);
        co_await opening;
        if (self) self->opening_ = false;
      }(self, url.toString()),
      "web app link");
}

QString WebAppScreen::takeDownload(const WebAppDownloadOffer& offer) {
  if (ended_ || !downloads_ || !isStillShown(this)) return {};
  if (offer.totalBytes > kMaxWebAppDownloadBytes) {
    const Strings strings = stringsOf(this);
    showToast(this,
              strings.t(u"webapp_download_too_big", {{QStringLiteral("mb"), QString::number(kMaxWebAppDownloadMiB)}}));
    return {};
  }
  const QString folder = downloads_->start(offer.id, offer.suggestedName, offer.mimeType);
  if (folder.isEmpty()) showToast(this, stringsOf(this).t(u"webapp_download_failed"));
  return folder;
}

void WebAppScreen::downloadEnded(std::uint32_t id, WebAppDownloadEnd end) {
  if (!downloads_ || downloads_->find(id) == nullptr) return;
  if (end == WebAppDownloadEnd::Completed) {
    spawn(finishDownload(QPointer<WebAppScreen>(this), downloads_, id, name_), "web app download");
    return;
  }
  downloads_->remove(id);
  if (!isStillShown(this)) return;
  const Strings strings = stringsOf(this);
  if (end == WebAppDownloadEnd::TooLarge) {
    showToast(this,
              strings.t(u"webapp_download_too_big", {{QStringLiteral("mb"), QString::number(kMaxWebAppDownloadMiB)}}));
  } else if (end == WebAppDownloadEnd::Interrupted) {
    showToast(this, strings.t(u"webapp_download_failed"));
  }
}

void WebAppScreen::showMainButton(const QJsonValue& data) {
  const QJsonObject o = data.toObject();
  if (o.contains(u"is_visible")) mainButton_.visible = o.value(u"is_visible").toBool();
  if (o.contains(u"text")) mainButton_.text = o.value(u"text").toString().simplified().left(64);
  if (o.contains(u"color")) mainButton_.color = o.value(u"color").toString();
  main_->setText(mainButton_.text);
  main_->setEnabled(!o.contains(u"is_active") || o.value(u"is_active").toBool());
  main_->setVisible(mainButton_.visible && !mainButton_.text.isEmpty());
}

void WebAppScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

}  // namespace norvel
