/*
 * Starts one request for an instant view page and swaps the body of the screen when it ends. The
 * constructor builds the bar and a stack holding the spinner and the page column, then spawns
 * load(), which waits for the account's answer and hands it to showPage() or showFailure(). Each
 * of those sets state_ and brings its own widget to the front of the stack. page_ is kept after
 * that because the footer is written again when the texts change. The address given at
 * construction serves the request, the share button and both ways into the browser.
 */
#include "app/features/instant_view/instant_view_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/instant_view/page_column.h"
#include "app/features/links/link_router.h"
#include "app/routes/links.h"
#include "app/state/actions/link_actions.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace norvel {

namespace {

// The icons (icons.h) this file draws, by their role here.
constexpr Icon kOpenInBrowserGlyph = Icon::OpenInBrowser;

// Draws the glyph into a pixmap of physical pixels so that it stays sharp on a dense screen: size
// 24 at a ratio of 2 gives 48 by 48 pixels. The ratio is set before the painter opens, so the
// drawing itself can use logical coordinates. Without an application object the ratio is 1.
QIcon glyphIcon(Icon glyph, const QColor& colour, int size) {
  const double dpr = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setFont(iconFont(size));
  p.setPen(colour);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, iconText(glyph));
  return QIcon(pixmap);
}

QToolButton* barButton(const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

QString InstantViewScreen::titleFor(const QString& title, const QString& url) {
  if (!title.isEmpty()) return title;
  // Strict parsing refuses a malformed address instead of repairing it, so such an address gives
  // an empty title rather than a guessed host.
  const QUrl parsed(url, QUrl::StrictMode);
  return parsed.isValid() ? parsed.host() : QString();
}

InstantViewScreen::InstantViewScreen(ProviderContainer& container, QString url, QString title, QWidget* parent)
    : QWidget(parent), container_(container), url_(std::move(url)), title_(std::move(title)) {
  setObjectName(QStringLiteral("instant_view_screen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(titleFor(title_, url_), this);
  // The title comes from the page or the link; as plain text, any markup in it is shown literally
  // instead of being rendered.
  bar_->titleLabel()->setTextFormat(Qt::PlainText);
  column->addWidget(bar_);
  share_ = barButton("share", bar_);
  connect(share_, &QToolButton::clicked, this, [this] { shareText(this, url_); });
  bar_->addAction(share_);
  browser_ = barButton("open_in_browser", bar_);
  connect(browser_, &QToolButton::clicked, this, [this] { openInBrowser(); });
  bar_->addAction(browser_);

  body_ = new QStackedWidget(this);
  spinner_ = new BusySpinner(body_);
  spinner_->setObjectName(QStringLiteral("spinner"));
  body_->addWidget(spinner_);
  column_ = new PageColumn(&container_, body_);
  // A related article opens as another screen of this class on the same navigator, above this one.
  // A view without a navigator ignores the tap.
  column_->openInstantView = [this](QWidget*, const QString& url, const QString& title) {
    if (Navigator* navigator = Navigator::of(this)) {
      spawn(navigator->push(new InstantViewScreen(container_, url, title)), "instant view");
    }
  };
  body_->addWidget(column_);
  column->addWidget(body_, 1);
  body_->setCurrentWidget(spinner_);

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    share_->setToolTip(plainToolTip(strings.t(u"share")));
    browser_->setToolTip(plainToolTip(strings.t(u"open_in_browser")));
    // Before the page has come there is no count to write; showPage() passes the first footer
    // itself.
    if (page_ != nullptr) column_->setFooter(viewsLine());
  });
  followTheme(this, [this](const Theme&) {
    const QColor ink = onAppBarOf(this);
    share_->setIcon(icon(Icon::Share, ink, 24));
    browser_->setIcon(glyphIcon(kOpenInBrowserGlyph, ink, 24));
  });
  spawn(load(QPointer<InstantViewScreen>(this), &container_, url_), "instant view");
}

InstantViewScreen::~InstantViewScreen() = default;

// Static, with its own copy of the address and a guarded pointer, because the screen may be
// deleted while the request is waiting. No member may be touched before the check that follows the
// wait.
QCoro::Task<void> InstantViewScreen::load(QPointer<InstantViewScreen> self, ProviderContainer* container, QString url) {
  std::shared_ptr<const td_api::WebPageInstantView> page;
  std::exception_ptr failure;
  try {
    // Read inside the try, so an account that cannot be had ends in the failure view like a failed
    // request. The local pointer keeps the account alive across the wait.
    const std::shared_ptr<TelegramAccount> account = container->read(accountProvider);
    auto asking = LinkActions::webPageInstantView(*account, url.toStdString());
    page = co_await asking;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // Closed meanwhile: the answer changes nothing and shows nothing.
  if (!isStillShown(self)) co_return;
  if (failure != nullptr) {
    self->showFailure(failure);
  } else {
    self->showPage(std::move(page));
  }
}

void InstantViewScreen::showPage(std::shared_ptr<const td_api::WebPageInstantView> page) {
  if (page == nullptr) return;
  // Stored before setPage(), because viewsLine() reads page_ and would return an empty footer
  // otherwise.
  page_ = std::move(page);
  state_ = State::Loaded;
  column_->setPage(page_->blocks, page_->isRtl, viewsLine());
  body_->setCurrentWidget(column_);
}

QString InstantViewScreen::viewsLine() const {
  // An empty string stands for no footer, for a page not yet loaded as well as for a count of
  // zero.
  if (page_ == nullptr || page_->viewCount <= 0) return {};
  return stringsOf(this).t(u"iv_views", {{QStringLiteral("n"), formatCount(page_->viewCount)}});
}

void InstantViewScreen::showFailure(std::exception_ptr failure) {
  state_ = State::Failed;
  auto* open = new QPushButton(stringsOf(this).t(u"open_in_browser"));
  open->setObjectName(QStringLiteral("open_in_browser"));
  open->setCursor(Qt::PointingHandCursor);
  setLook(open, Look::TextButton);
  connect(open, &QPushButton::clicked, this, [this] { openInBrowser(); });
  failure_ = new EmptyState(Icon::Book, errorText(this, failure), {}, open, body_);
  failure_->setObjectName(QStringLiteral("failure"));
  body_->addWidget(failure_);
  body_->setCurrentWidget(failure_);
}

void InstantViewScreen::openInBrowser() { spawn(openLink(this, url_), "open in browser"); }

void InstantViewScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

void addInstantViewDestinations(DestinationTable& table) {
  table.add<routes::links::InstantView>([](const RouteRequest<routes::links::InstantView>& request) -> QWidget* {
    return new InstantViewScreen(request.container, request.route.url, request.route.siteName);
  });
}

}  // namespace norvel
