#include "app/features/composer/emoji_recents.h"

#include "app/state/preferences.h"

namespace norvel {

EmojiRecents::EmojiRecents(std::shared_ptr<Preferences> preferences) : preferences_(std::move(preferences)) {
  if (!preferences_) return;
  const QStringList stored = preferences_->getStringList(QString::fromLatin1(kKey)).value_or(QStringList());
  // A list written by hand or by an older build is cleaned as it is read.
  for (const QString& emoji : stored) {
    if (!emoji.isEmpty() && !list_.contains(emoji) && list_.size() < kMax) list_.push_back(emoji);
  }
}

void EmojiRecents::add(const QString& emoji) {
  if (emoji.isEmpty()) return;
  list_.removeAll(emoji);
  list_.prepend(emoji);
  while (list_.size() > kMax) list_.removeLast();
  if (preferences_) preferences_->setStringList(QString::fromLatin1(kKey), list_);
}

}  // namespace norvel
