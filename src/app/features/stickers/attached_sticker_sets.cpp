/*
 * Asks TDLib for the sticker sets attached to a file and carries the answer into a set's sheet,
 * going through a chooser unless exactly one set came back. The whole path is one coroutine, so
 * after each wait it confirms that the starting widget is still shown before opening anything more
 * on it.
 */
#include "app/features/stickers/attached_sticker_sets.h"

#include "app/features/stickers/sticker_set_chooser.h"
#include "app/features/stickers/sticker_set_sheet.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QWidget>

namespace norvel {

QCoro::Task<void> showAttachedStickerSets(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                          std::int32_t fileId) {
  QPointer<QWidget> view(context);
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr || !account) co_return;
  auto asking = guard(context, [&] { return account->send(td_api::GetAttachedStickerSets(fileId)); });
  const auto attached = co_await asking;
  if (!isStillShown(view) || !attached || *attached == nullptr) co_return;
  const auto& sets = (*attached)->sets;
  std::int64_t chosen = 0;
  // A lone null entry fails this test and goes to the chooser, as an empty list does.
  if (sets.size() == 1 && sets.front()) {
    chosen = sets.front()->id;
  } else {
    auto* chooser = new StickerSetChooser(scope->container(), sets, false);
    auto choosing = showBottomSheet<std::int64_t>(view, chooser);
    const std::optional<std::int64_t> picked = co_await choosing;
    if (!picked || !isStillShown(view)) co_return;
    chosen = *picked;
  }
  auto showing = showStickerSetSheet(view, account, chosen);
  co_await showing;
}

}  // namespace norvel
