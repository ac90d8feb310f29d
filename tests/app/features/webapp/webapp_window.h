#pragma once

#include "app/core/async/task_helpers.h"
#include "app/features/home/home_list_window.h"
#include "app/features/links/link_services.h"
#include "app/features/webapp/web_app_flows.h"
#include "app/features/webapp/web_app_page_loader.h"
#include "app/features/webapp/web_app_screen.h"
#include "app/widgets/snack_bar_host.h"
#include "fixtures/mini_app_bots.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using fixtures::MiniAppBots;

// What the recording page views were given and asked, kept after they are gone.
struct PageLog {
  int made = 0;
  bool refuse = false;  // the maker gives no page, as when the engine cannot start
  std::vector<QUrl> loads;
  QStringList scripts;
  int reloads = 0;
  std::optional<WebAppPageSetup> setup;
};

// A page view that records instead of showing a page.
class RecordingPage final : public WebAppPage {
 public:
  explicit RecordingPage(std::shared_ptr<PageLog> log) : log_(std::move(log)), widget_(new QWidget) {
    widget_->setObjectName(QStringLiteral("recording_page"));
  }
  ~RecordingPage() override { delete widget_.data(); }
  QWidget* widget() override { return widget_; }
  void load(const QUrl& address) override { log_->loads.push_back(address); }
  void setHtml(const QString&, const QUrl& base) override { log_->loads.push_back(base); }
  void reload() override { ++log_->reloads; }
  void runScript(const QString& script) override { log_->scripts << script; }

 private:
  std::shared_ptr<PageLog> log_;
  QPointer<QWidget> widget_;
};

// The home fixture with the mini-app bots, the mini-app flows as the link services (the
// addresses handed to the system recorded), recording page views unless `realEngine`, and a
// snack-bar host. `page` is the view flows start from; downloads are saved in `saved`.
struct WebAppWindow {
  std::shared_ptr<PageLog> pages = std::make_shared<PageLog>();
  QTemporaryDir saved;
  std::shared_ptr<std::vector<QUrl>> launched = std::make_shared<std::vector<QUrl>>();
  std::unique_ptr<HomeListWindow> w;
  SnackBarHost* snacks = nullptr;
  QWidget* page = nullptr;

  explicit WebAppWindow(QSize size = {480, 800}, std::function<void()> script = {}, bool realEngine = false) {
    std::vector<Override> overrides;
    overrides.push_back(webAppDownloadFolderProvider.overrideWithValue(saved.path()));
    auto sink = launched;
    overrides.push_back(linkServicesProvider.overrideWith([sink](Ref&) {
      LinkServices s = defaultLinkServices();
      s.launch = [sink](QWidget*, const QUrl& address, LaunchMode) {
        sink->push_back(address);
        return true;
      };
      addWebAppLinkServices(s);
      return s;
    }));
    if (!realEngine) {
      auto log = pages;
      overrides.push_back(webAppPageMakerProvider.overrideWithValue(
          WebAppPageMaker([log](const WebAppPageSetup& setup) -> std::unique_ptr<WebAppPage> {
            if (log->refuse) return nullptr;
            ++log->made;
            log->setup = setup;
            return std::make_unique<RecordingPage>(log);
          })));
    }
    w = std::make_unique<HomeListWindow>(
        fixtures::HomeAccountOptions{.chatCount = 40, .archivedCount = 4},
        [script] {
          MiniAppBots().install(si::TdStandIn::instance());
          if (script) script();
        },
        std::move(overrides));
    MiniAppBots().pushTo(standIn(), standIn().stats().lastClientId);
    snacks = new SnackBarHost(w->window.get(), w->td.clock);
    w->scope->setSnackBarHost(snacks);
    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    w->show(page, size);
  }

  si::TdStandIn& standIn() { return w->td.standIn(); }
  void settle() { w->settle(); }
  QString toast() const { return snacks->currentText(); }
  QWidget* top() const { return w->navigator->top(); }
  WebAppScreen* screen() const { return dynamic_cast<WebAppScreen*>(top()); }
  bool dialogShown() const { return w->navigator->topIsModal(); }
  QString dialogText(const char* name) const {
    auto* label = dialogShown() ? top()->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label != nullptr ? label->text() : QString();
  }
  std::size_t sent(const std::string& type) const { return w->td.standIn().requests(0, type).size(); }
  std::optional<si::Json> last(const std::string& type) const {
    const auto r = w->td.standIn().lastRequest(type);
    if (!r) return std::nullopt;
    return r->request;
  }
  // Clicks the button `name` of the route on top.
  bool press(const char* name) {
    auto* button = top() != nullptr ? top()->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    if (button == nullptr) return false;
    button->click();
    settle();
    return true;
  }
  // Runs `task` as a user action would, and lets it settle.
  void run(QCoro::Task<void>&& task) {
    spawn(std::move(task), "test flow");
    settle();
  }
};

// TDLib's JSON carries 64-bit integers as text or as numbers.
using stand_in::int64Of;

}  // namespace norvel::testing
