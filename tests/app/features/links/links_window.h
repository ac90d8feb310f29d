#pragma once

#include "app/features/home/home_list_window.h"
#include "app/features/links/link_services.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/widget_search.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace norvel::testing {

// What the router handed to the services the other areas build, in order.
struct LinkRecorder {
  struct Launch {
    QUrl address;
    LaunchMode mode;
  };
  std::vector<Launch> launched;
  QStringList calls;  // "sticker_set:<id>", "web_app:<bot>", "gift_code:<code>", ...
  std::optional<std::int64_t> pickedChat;
  // What a business chat link names: its chat and prepared text.
  std::optional<std::pair<std::int64_t, QString>> businessLink;
  bool loginCheckTakes = false;
  // Told of each launch too (a window that keeps its own list).
  std::function<void(const QUrl&)> onLaunch;

  LinkServices services() {
    LinkServices s = defaultLinkServices();
    s.launch = [this](QWidget*, const QUrl& address, LaunchMode mode) {
      launched.push_back({address, mode});
      if (onLaunch) onLaunch(address);
      return true;
    };
    s.openExternalLoginLink = [this](QWidget*, AccountPtr, QString link) -> QCoro::Task<bool> {
      calls.append(QStringLiteral("login_check:") + link);
      co_return loginCheckTakes;
    };
    s.showStickerSetSheet = [this](QWidget*, AccountPtr, std::int64_t id) -> QCoro::Task<void> {
      calls.append(QStringLiteral("sticker_set:%1").arg(id));
      co_return;
    };
    s.pickChat = [this](QWidget*) -> QCoro::Task<std::optional<std::int64_t>> {
      calls.append(QStringLiteral("pick_chat"));
      co_return pickedChat;
    };
    s.businessChatLink = [this](QWidget*, AccountPtr,
                                QString name) -> QCoro::Task<std::optional<std::pair<std::int64_t, QString>>> {
      calls.append(QStringLiteral("business_link:") + name);
      co_return businessLink;
    };
    s.applyGiftCode = [this](QWidget*, AccountPtr, QString code) -> QCoro::Task<void> {
      calls.append(QStringLiteral("gift_code:") + code);
      co_return;
    };
    return s;
  }
};

// The home fixture's signed-in account in a window with a root navigator, a snack-bar host, a
// preference file of its own (the link policy lives there), the English texts and the recorder
// as link services.
// `page` is the view links are opened from.
struct LinksWindow {
  QTemporaryDir dir;
  std::shared_ptr<Preferences> prefs = Preferences::open(dir.filePath(QStringLiteral("prefs.json")));
  std::shared_ptr<LinkRecorder> recorder = std::make_shared<LinkRecorder>();
  std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
  std::unique_ptr<HomeListWindow> w;
  SnackBarHost* snacks = nullptr;
  QWidget* page = nullptr;

  explicit LinksWindow(std::function<void()> script = {}, QSize size = {480, 800}) {
    auto rec = recorder;
    w = std::make_unique<HomeListWindow>(
        fixtures::HomeAccountOptions{}, std::move(script),
        std::vector<Override>{sharedPreferencesProvider.overrideWithValue(prefs),
                              secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
                              linkServicesProvider.overrideWith([rec](Ref&) { return rec->services(); })});
    while (test::awaitTask(w->account->loadChats(chatListFromKey("main"), 100))) w->settle(1);
    snacks = new SnackBarHost(w->window.get(), w->td.clock);
    w->scope->setSnackBarHost(snacks);
    // The tests read the English texts.
    w->scope->setStrings(Strings(QStringLiteral("en")));
    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    w->show(page, size);
  }

  stand_in::TdStandIn& standIn() { return w->td.standIn(); }
  void settle() { w->settle(); }
  QString toast() const { return snacks->currentText(); }
  // The widget of the topmost route, and whether it is the page links are opened from.
  QWidget* top() const { return w->navigator->top(); }
  bool onPage() const { return w->navigator->depth() == 0; }
  template <typename T = QAbstractButton>
  T* button(const char* name) const {
    return top() != nullptr ? widgetOfType<T>(top(), QString::fromLatin1(name)) : nullptr;
  }
  std::size_t sent(const std::string& type) const { return w->td.standIn().requests(0, type).size(); }
  std::optional<stand_in::Json> last(const std::string& type) const {
    const auto r = w->td.standIn().lastRequest(type);
    if (!r) return std::nullopt;
    return r->request;
  }
};

}  // namespace norvel::testing
