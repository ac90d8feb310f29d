#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <unordered_set>

class QPainter;

namespace norvel {

class PictureCache;
class TelegramAccount;

// The still pictures of stickers for painted cells and rows: no widget and no player per
// sticker, so a set of any size costs only the cells on screen. `paint` draws the picture
// StickerThumb would show (the WEBP sticker, else a still thumbnail), decoded off the UI thread
// at the size of its box through the program's picture cache, proportions kept; until it is
// there it draws the sticker's emoji, faintly. A file is downloaded only when a cell that shows
// it is painted, once. Every decode or download that ends repaints `target`.
//
// Owned by the delegate or view that paints with it; UI thread. A download that ends after it is
// gone is dropped.
class StickerPictures final : public QObject {
 public:
  StickerPictures(ProviderContainer& container, QWidget* target, QObject* parent = nullptr);
  ~StickerPictures() override;

  void paint(QPainter& painter, const td_api::Sticker& sticker, const QRectF& box, const Theme& theme);

  // Downloads asked for since creation (one per file).
  std::size_t downloadsAsked() const { return asked_.size(); }

 private:
  void repaintSoon();

  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<PictureCache> cache_;
  QPointer<QWidget> target_;
  std::unordered_set<std::int64_t> asked_;
  bool repaintQueued_ = false;
};

}  // namespace norvel
