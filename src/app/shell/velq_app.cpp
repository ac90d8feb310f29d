#include "app/shell/velq_app.h"

#include "app/l10n/strings_delegate.h"
#include "app/state/providers.h"
#include "app/state/session/playback.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/system_color_scheme.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyleHints>
#include <QTranslator>
#include <QVariantAnimation>

#include <algorithm>
#include <cstdio>

namespace norvel {

double clampTextScale(double stored) { return std::clamp(stored, 0.85, 1.4); }

void closeTopPage(ProviderContainer& container, Navigator* root, const ChatPaneAccess& chatPane) {
  if (root != nullptr && root->canPop()) {
    root->maybePop();
    return;
  }
  Navigator* pane = chatPane.navigator ? chatPane.navigator(container) : nullptr;
  if (pane != nullptr && pane->canPop()) {
    pane->maybePop();
    return;
  }
  if (pane != nullptr && container.read(openChatProvider) && chatPane.closeChat) {
    chatPane.closeChat(pane->top() ? pane->top() : pane);
    return;
  }
  if (chatPane.backHome) chatPane.backHome();
}

VelqApp::VelqApp(Options options, Clock& clock, QWidget* parent)
    : QWidget(parent),
      services_(std::move(options.services)),
      container_(std::make_unique<ProviderContainer>(std::move(options.overrides))),
      chatPane_(std::move(options.chatPane)),
      colorScheme_(std::move(options.colorScheme)) {
  setObjectName(QStringLiteral("norvel.root"));
  // Qt 6.4 reports no colour scheme of its own: the desktop's portal and the platform's
  // palette tell it.
  if (!colorScheme_) colorScheme_ = std::make_shared<DesktopColorScheme>();
  colorScheme_->setOnChange([this] {
    if (settingsShown_ && settingsShown_->themeMode == ShellSettings::ThemeMode::System) apply(*settingsShown_);
  });
  setWindowTitle(QStringLiteral("NORVEL"));
  // Every window of the program, the host's too, carries the logo.
  const QIcon icon = brandLogoIcon();
  QApplication::setWindowIcon(icon);
  setWindowIcon(icon);
  setAutoFillBackground(true);
  basePointSize_ = QApplication::font().pointSizeF();
  scope_ = new AppScope(this, *container_, clock);
  navigator_ = new Navigator;
  scope_->setRootNavigator(navigator_);
  gate_ = new AuthGate(*container_, std::move(options.screens));
  navigator_->setHome(gate_);
  content_ = options.lockGate ? options.lockGate(navigator_, *container_, clock) : navigator_;
  content_->setParent(this);
  snackBars_ = new SnackBarHost(this, clock);
  scope_->setSnackBarHost(snackBars_);
  installEscapeShortcut(this, [this] { closeTopPage(*container_, navigator_, chatPane_); });
  new ViewWatch(this, *container_, [this](ViewWatch& w) { apply(w.watch(shellSettingsProvider)); });
  for (const QString& key : options.startNotices) {
    const Strings& strings = scope_->strings();
    snackBars_->show(strings.t(key), kStartNoticeTime, SnackBarOptions{.action = strings.t(u"ok"), .queue = true});
  }
  resize(480, 640);
}

VelqApp::~VelqApp() {
  colorScheme_->setOnChange({});
  // Views go before the holders they watch.
  delete content_;
  content_ = nullptr;
  if (qtTexts_) QCoreApplication::removeTranslator(qtTexts_.get());
  // The other children (the scope, the snack bars) run on the clock and read the container:
  // they go while both still exist.
  qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
}

void VelqApp::apply(const ShellSettings& settings) {
  settingsShown_ = settings;
  const bool dark = settings.themeMode == ShellSettings::ThemeMode::Dark ||
                    (settings.themeMode == ShellSettings::ThemeMode::System && colorScheme_->isDark());
  // Of the light and the dark theme only the one shown is built; the other is built when the
  // mode or the desktop's scheme turns to it.
  Theme theme = buildTheme(dark ? Brightness::Dark : Brightness::Light, settings.accent, settings.fontFamily,
                           settings.transitions);
  // The text scale replaces the platform's scaling; it does not multiply it.
  theme.textScale = clampTextScale(settings.textScale);
  showTheme(std::move(theme));

  const QString language = settings.localeCode;
  if (language != languageShown_) {
    languageShown_ = language;
    QLocale::setDefault(QLocale(language));
    scope_->setStrings(StringsDelegate::load(QLocale(language)));
    // Qt's own control texts in the same language.
    if (qtTexts_) QCoreApplication::removeTranslator(qtTexts_.get());
    qtTexts_ = std::make_unique<QTranslator>();
    if (qtTexts_->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qtTexts_.get());
    } else {
      qtTexts_.reset();
    }
  }
  update();
}

Playback& VelqApp::playback() {
  if (!playback_) playback_ = std::make_unique<Playback>(std::make_unique<QtAudioPlayer>());
  return *playback_;
}

void VelqApp::showTheme(Theme theme) {
  const std::tuple key{theme.isDark(), theme.accent.rgba(), theme.fontFamily, theme.pageTransitions, theme.textScale};
  if (themeKey_ && *themeKey_ == key) return;
  const bool first = !themeKey_.has_value();
  themeKey_ = key;
  // Qt's own controls, the fonts and the text scale take the new theme at once; the colours
  // the views paint with glide there over 200 ms.
  applyTheme(theme, this);
  if (first) {
    scope_->setTheme(theme);
    return;
  }
  themeFrom_ = scope_->theme();
  themeTo_ = std::move(theme);
  if (themeAnimation_ == nullptr) {
    themeAnimation_ = new QVariantAnimation(this);
    themeAnimation_->setDuration(200);
    themeAnimation_->setStartValue(0.0);
    themeAnimation_->setEndValue(1.0);
    QObject::connect(themeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      const double t = value.toDouble();
      Theme step = t >= 1.0 ? themeTo_ : lerpTheme(themeFrom_, themeTo_, t);
      setPalette(paletteOf(step));
      scope_->setTheme(std::move(step));
      update();
    });
  }
  themeAnimation_->stop();
  scope_->setTheme(lerpTheme(themeFrom_, themeTo_, 0.0));
  setPalette(paletteOf(themeFrom_));
  themeAnimation_->start();
}

bool VelqApp::themeChanging() const {
  return themeAnimation_ != nullptr && themeAnimation_->state() == QAbstractAnimation::Running;
}

void VelqApp::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  // The start-up benchmark measures the time to the first frame of the root view.
  if (qEnvironmentVariableIsSet("VELQ_FIRST_FRAME_EXIT")) {
    std::fprintf(stderr, "velq: first frame\n");
    std::fflush(stderr);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

void VelqApp::resizeEvent(QResizeEvent*) {
  if (content_) content_->setGeometry(rect());
}

}  // namespace norvel
