#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace norvel {

class Preferences;

// The emoji picked last, newest first, at most kMax, kept in the preference store under kKey
// as a list of texts. Without a store (a window that has none) the list lives as long as this
// object. UI thread only.
class EmojiRecents {
 public:
  static constexpr int kMax = 28;
  static constexpr const char* kKey = "emojiRecent";

  explicit EmojiRecents(std::shared_ptr<Preferences> preferences);

  const QStringList& list() const { return list_; }
  // Puts `emoji` first; an emoji already in the list moves up instead of showing twice.
  void add(const QString& emoji);

 private:
  std::shared_ptr<Preferences> preferences_;
  QStringList list_;
};

}  // namespace norvel
