#pragma once

#include "app/features/webapp/web_app_page.h"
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
// launch id, the launch is closed (failure ignored). Pushed as a page of the root
// navigator; reads the account and the page maker of the window's AppScope. UI thread only.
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
  QWidget* bar_ = nullptr;
  QToolButton* close_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QMenu* menu_ = nullptr;
  QWidget* pageArea_ = nullptr;
  QPushButton* main_ = nullptr;
};

}  // namespace norvel
