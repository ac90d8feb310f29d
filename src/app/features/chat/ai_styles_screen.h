#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QListView;
class QMenu;
class QToolButton;

namespace norvel {

class AiStyleListModel;
class AppBar;
class TelegramAccount;

// The AI composition styles of the account: the list TDLib keeps (rebuilt in place whenever
// its update arrives), an example of a style on a tap, a search action that finds a style by
// name and adds it, a floating button that creates a custom style, and for custom styles a
// menu to edit (own styles), remove, or delete (own styles) them. Every change goes out as a
// request through `guard`; the list changes only when TDLib's update of the styles comes.
// A page pushed by the composer's AI tools; UI thread.
class AiStylesScreen final : public QWidget {
 public:
  using StylePtr = std::shared_ptr<const td_api::TextCompositionStyle>;

  explicit AiStylesScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ~AiStylesScreen() override;

  QListView* list() const { return list_; }
  AppBar* appBar() const { return bar_; }
  QToolButton* findButton() const { return find_; }
  QAbstractButton* createButton() const { return create_; }
  // The menu of a custom style (none for others); the caller owns it.
  QMenu* menuFor(const StylePtr& style);

  QCoro::Task<void> example(StylePtr style);
  QCoro::Task<void> onMenu(StylePtr style, QString code);
  // A new style, or `editing` changed.
  QCoro::Task<void> create(StylePtr editing = nullptr);
  QCoro::Task<void> findByName();

  // The title and prompt of a style: both trimmed and not empty, at most 32 and 1024
  // characters; none when cancelled.
  static QCoro::Task<std::optional<std::pair<QString, QString>>> styleDialog(const QWidget* context, StylePtr editing);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void placeCreateButton();

  ProviderContainer& container_;
  AppBar* bar_ = nullptr;
  std::shared_ptr<TelegramAccount> account_;
  AiStyleListModel* model_ = nullptr;
  QListView* list_ = nullptr;
  QToolButton* find_ = nullptr;
  QAbstractButton* create_ = nullptr;
};

}  // namespace norvel
