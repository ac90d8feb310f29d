#include "app/features/stickers/sticker_set_chooser.h"

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/features/stickers/sticker_screen_parts.h"
#include "app/features/stickers/sticker_set_list_model.h"
#include "app/features/stickers/sticker_set_tile_delegate.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kImage = 40;
constexpr int kBottomRoom = 12;

// Rows that answer a tap (a release over the row that was pressed).
class TapList final : public QListView {
 public:
  std::function<void(int row)> onTap;

  explicit TapList(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setUniformItemSizes(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The sheet's own colour shows through (the application's rule gives lists the page colour).
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = indexAt(event->position().toPoint()).row();
    QListView::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const int row = indexAt(event->position().toPoint()).row();
    QListView::mouseReleaseEvent(event);
    const bool tapped = event->button() == Qt::LeftButton && row >= 0 && row == pressed_;
    pressed_ = -1;
    if (tapped && onTap) catchAll("sticker set choice", [&] { onTap(row); });
  }

 private:
  int pressed_ = -1;
};

}  // namespace

StickerSetChooser::StickerSetChooser(ProviderContainer& container, const std::vector<SetPtr>& sets, bool offerNone,
                                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("sticker_set_chooser"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, kBottomRoom);
  column->setSpacing(0);
  std::vector<StickerSetRow> rows;
  if (offerNone) rows.push_back({0, nullptr, SetTrailing::Nothing});
  for (const SetPtr& set : sets) {
    if (set) rows.push_back({set->id, set, SetTrailing::Nothing});
  }
  if (rows.empty()) {
    empty_ = new Label(this);
    empty_->setObjectName(QStringLiteral("nothing_found"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(56);
    setInk(empty_, Ink::Hint);
    column->addWidget(empty_);
    followTexts(this, [this] { empty_->setText(stringsOf(this).t(u"nothing_found")); });
    followTheme(this, [this](const Theme& theme) { empty_->setFont(theme.font(theme.typography.bodyLarge)); });
    return;
  }
  auto* list = new TapList(this);
  list->setObjectName(QStringLiteral("sets"));
  list_ = list;
  Clock& clock = *container.read(clockProvider);
  model_ = new StickerSetListModel(clock, list_);
  model_->setRows(std::move(rows));
  list_->setModel(model_);
  auto* pictures = new StickerPictures(container, list_->viewport(), list_);
  auto* delegate = new StickerSetTileDelegate(model_, pictures, kImage, list_);
  rowHeight_ = delegate->rowHeight();
  list_->setItemDelegate(delegate);
  list->onTap = [this](int row) { choose(row); };
  column->addWidget(list_);
  followTexts(this, [this, delegate] {
    delegate->forgetAll();
    list_->viewport()->update();
  });
  followTheme(this, [this, delegate](const Theme&) {
    delegate->forgetAll();
    list_->doItemsLayout();
    rowHeight_ = list_->sizeHintForRow(0) > 0 ? list_->sizeHintForRow(0) : rowHeight_;
    updateGeometry();
  });
}

QSize StickerSetChooser::sizeHint() const {
  int rows = 56;
  if (list_ != nullptr && model_ != nullptr) {
    const int row = list_->sizeHintForRow(0) > 0 ? list_->sizeHintForRow(0) : rowHeight_;
    rows = row * model_->rowCount();
  }
  const int window = rootNavigatorOf(this) != nullptr ? rootNavigatorOf(this)->height() : 800;
  const int most = std::max(120, window * 7 / 10 - handleRoom(this));
  return {640, std::min(most, rows + kBottomRoom)};
}

void StickerSetChooser::choose(int row) {
  if (model_ == nullptr || row < 0 || row >= model_->rowCount()) return;
  Navigator::close(this, model_->rowAt(row).id);
}

QCoro::Task<std::optional<std::int64_t>> pickInstalledStickerSet(QWidget* context,
                                                                 std::shared_ptr<const td_api::StickerType> type) {
  QPointer<QWidget> view(context);
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr || !type) co_return std::nullopt;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = scope->container().read(accountProvider);
  } catch (...) {
    co_return std::nullopt;
  }
  auto asking = guard(context, [&] { return ComposeActions::installedStickerSets(*account, type); });
  const auto installed = co_await asking;
  if (!isStillShown(view) || !installed) co_return std::nullopt;
  auto* chooser = new StickerSetChooser(scope->container(), *installed, true);
  auto choosing = showBottomSheet<std::int64_t>(view, chooser);
  co_return co_await choosing;
}

}  // namespace norvel
