#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

class QStackedWidget;
class QToolButton;

namespace norvel {

class AppBar;
class BusySpinner;
class PageColumn;
class DestinationTable;

// The instant view of one web page, a page pushed on the navigator of the view that opens it
// (a link preview, a related article). It asks TDLib for the page once, when it is made, and
// shows a spinner until the answer, then the page's blocks in a PageColumn (with "iv_views"
// under them when the page counts views), or, when the request failed, the failure's text with
// a way to open the page in the browser. The bar shows the title, else the address's host, with
// share and open-in-browser; opening always goes through the link router. A failure is shown,
// never logged; an answer that comes after the screen closed changes nothing. UI thread only.
class InstantViewScreen final : public QWidget {
 public:
  enum class State { Loading, Loaded, Failed };

  InstantViewScreen(ProviderContainer& container, QString url, QString title, QWidget* parent = nullptr);
  ~InstantViewScreen() override;

  // The bar's title: `title`, else the host of `url` (empty when it has none or does not parse).
  static QString titleFor(const QString& title, const QString& url);

  State state() const { return state_; }
  const QString& url() const { return url_; }
  AppBar* appBar() const { return bar_; }
  PageColumn* column() const { return column_; }
  // The failure view, once the request failed.
  QWidget* failureView() const { return failure_; }
  BusySpinner* spinner() const { return spinner_; }
  QToolButton* shareButton() const { return share_; }
  QToolButton* browserButton() const { return browser_; }

  void showPage(std::shared_ptr<const td_api::WebPageInstantView> page);
  void showFailure(std::exception_ptr failure);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static QCoro::Task<void> load(QPointer<InstantViewScreen> self, ProviderContainer* container, QString url);
  void openInBrowser();
  QString viewsLine() const;

  ProviderContainer& container_;
  QString url_;
  QString title_;
  State state_ = State::Loading;
  AppBar* bar_ = nullptr;
  QToolButton* share_ = nullptr;
  QToolButton* browser_ = nullptr;
  QStackedWidget* body_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  PageColumn* column_ = nullptr;
  QWidget* failure_ = nullptr;
  std::shared_ptr<const td_api::WebPageInstantView> page_;
};

// Registers the screen under routes::links::InstantView.
void addInstantViewDestinations(DestinationTable& table);

}  // namespace norvel
