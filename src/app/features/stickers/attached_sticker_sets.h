#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// The sticker sets attached to a photo file (the media gallery's "stickers"): one set opens its
// sheet at once; otherwise a sheet lists them ("nothing_found" when there are none) and the one
// tapped opens its sheet. Completes when that sheet closes, or at once when there is nothing to
// show (a failure was shown, `context` went away, the list was dismissed).
QCoro::Task<void> showAttachedStickerSets(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                          std::int32_t fileId);

}  // namespace norvel
