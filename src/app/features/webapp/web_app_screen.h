#pragma once

#include "app/features/webapp/web_app_downloads.h"
#include "app/features/webapp/web_app_page.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QDeadlineTimer>
#include <QJsonValue>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace norvel {

struct Theme;
class TelegramAccount;

// The colours a mini-app (or a payment form) is given: the theme in force at `context`, each
// colour as 24-bit RGB.
std::shared_ptr<const td_api::ThemeParameters> themeParametersOf(const Theme& theme);
std::shared_ptr<const td_api::ThemeParameters> themeParametersOf(const QWidget* context);

// The folder a mini-app's download is saved in once the user agreed: the user's Downloads
// folder, else the home folder (tests give their own).
extern const Provider<QString> webAppDownloadFolderProvider;

// 24 bytes of the system's secure random source as URL-safe base64 without padding (32 characters).
QString newBridgeToken();

// A bot's mini-app: a bar with the close button, the bot's name and a menu ("reload" and
// "settings"), the page view below, and the page's main button under it when the page shows
// one. The page view appears only for an https address with a host, and when the web engine
// can start; otherwise the screen, once first shown, says "webapp_insecure" and closes itself.
// The bridge token is made for each screen and never stored. An address the page asks to open
// (a link, a network link, a navigation away from its origin) goes to the link router only on
// the user's gesture: a press or key on the page or a press of the main button in the last
// few seconds, and each gesture opens at most one. When the screen goes away and it has a
// launch id, the launch is closed (failure ignored).
//
// A download of the page goes into a private temporary folder (WebAppDownloads), up to
// kMaxWebAppDownloadBytes ("webapp_download_too_big" beyond). Complete, it passes the file guard
// (checkWebAppDownload with the user's settings): a refused file is deleted with "file_blocked";
// otherwise the user is asked, past a warning for a flagged one, and only a yes copies it under
// its sanitised name (webAppDownloadName) into webAppDownloadFolderProvider's folder. A declined,
// failed or cancelled download, and every one still running or unanswered when the screen goes,
// is deleted. Pushed as a page of the root navigator; reads the account, the settings and the
// page maker of the window's AppScope. UI thread only.
class WebAppScreen final : public QWidget {
 public:
  WebAppScreen(const QWidget* context, QString url, std::int64_t userId,
               std::optional<std::int64_t> launchId = std::nullopt);
  ~WebAppScreen() override;

  // Sends the event `name` with `data` (none: null) to the page.
  void emitEvent(const QString& name, const QJsonValue& data = QJsonValue());
  // Whether the close button may close the screen.
  bool handleBack() const { return true; }

  // The page's main button.
  struct MainButton {
    bool visible = false;
    QString text;
    QString color;
  };
  const MainButton& mainButton() const { return mainButton_; }
  const QString& bridgeToken() const { return token_; }
  std::optional<QString> origin() const;
  WebAppPage* page() const { return page_.get(); }
  QString title() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void start();
  void refuse();
  // Once, when the screen was closed: the page goes and the launch is closed.
  void end();
  void onMessage(const QString& name, const QJsonValue& data);
  // Watches `widget` and the widgets it gets for the user's input.
  void watchInput(QObject* widget);
  void openFromPage(const QString& address);
  void showMainButton(const QJsonValue& data);
  QString takeDownload(const WebAppDownloadOffer& offer);
  void downloadEnded(std::uint32_t id, WebAppDownloadEnd end);

  QString url_;
  std::int64_t userId_;
  std::optional<std::int64_t> launchId_;
  std::shared_ptr<TelegramAccount> account_;
  QString token_;
  mutable std::optional<std::optional<QString>> origin_;
  QString name_;
  MainButton mainButton_;
  bool started_ = false;
  bool opening_ = false;
  // Until when the user's last gesture lets the page open one address; expired when none.
  QDeadlineTimer gesture_;
  bool ended_ = false;
  std::unique_ptr<WebAppPage> page_;
  // The page's downloads until the user's answer; dropped with their files in end(), after the
  // page view. The only owner: a flow that waits for the user holds it weakly.
  std::shared_ptr<WebAppDownloads> downloads_ = std::make_shared<WebAppDownloads>();
  QWidget* bar_ = nullptr;
  QToolButton* close_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QMenu* menu_ = nullptr;
  QWidget* pageArea_ = nullptr;
  QPushButton* main_ = nullptr;
};

}  // namespace norvel
