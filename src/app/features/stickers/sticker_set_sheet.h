#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace norvel {

class BusySpinner;
class StickerGridView;
class TelegramAccount;

// The public link of a set: https, the network's public-link host, "/addstickers/" and the set's
// short name, every byte of it outside [A-Za-z0-9_] percent-encoded (a name is never read as
// more path, a query or a fragment).
QString stickerSetLink(const QString& host, const std::string& name);

// The sheet of one sticker set. It asks TDLib for the set when made; until the set is there it
// is 200 px high with a spinner (a failed load stays so: the error was shown once). With the set
// it is 70 % of the window high: the title (semi-bold) and "stickers_count" for the stickers it
// holds, a share button, the grid of every sticker, and at the bottom the one button that adds
// the set (filled, "sticker_set_add" for the count) or removes it (outlined) when it is in use.
// The button is disabled from the press on, before the request goes out, so a second press sends
// nothing; the sheet closes when the answer came, with a toast only when the change was made.
// Every step after a wait stops when the sheet was closed meanwhile. Content of a bottom sheet;
// UI thread.
class StickerSetSheet final : public QWidget {
 public:
  StickerSetSheet(ProviderContainer& container, std::shared_ptr<TelegramAccount> account, std::int64_t setId,
                  QWidget* parent = nullptr);
  ~StickerSetSheet() override;

  std::int64_t setId() const { return setId_; }
  std::shared_ptr<const td_api::StickerSet> loadedSet() const { return set_; }
  bool busy() const { return busy_; }
  bool loading() const { return !set_; }

  QPushButton* button() const { return button_; }
  QToolButton* shareButton() const { return share_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* countLabel() const { return count_; }
  StickerGridView* grid() const { return grid_; }
  BusySpinner* spinner() const { return spinner_; }

  QCoro::Task<void> load();
  QCoro::Task<void> toggleInstalled();
  void share();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void showSet();
  void applyTexts();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t setId_;
  std::shared_ptr<const td_api::StickerSet> set_;
  bool busy_ = false;

  QStackedLayout* stack_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QToolButton* share_ = nullptr;
  StickerGridView* grid_ = nullptr;
  QPushButton* button_ = nullptr;
};

// Shows the sheet of the set `setId` of the window's signed-in account (or of `account`) over
// `context`'s window and completes when it closes. Nothing opens without a window or account.
QCoro::Task<void> showStickerSetSheet(QWidget* context, std::int64_t setId);
QCoro::Task<void> showStickerSetSheet(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t setId);

}  // namespace norvel
