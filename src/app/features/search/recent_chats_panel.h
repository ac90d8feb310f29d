#pragma once

#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace norvel {

class ChatStrip;
class ChipFlow;
class SearchListView;
class TelegramAccount;
class ViewWatch;

// What the search page shows while its query is empty: the recently searched hashtags, a strip
// of the chats the user talks to most (else the chats opened last, else the first chats of the
// main list, followed live), the recently found chats, the recent inline bots, popular mini-app
// bots and recommended channels, in one scrolling list. Each list is TDLib's and can be trimmed:
// an entry removed or a list cleared (through guard), after which the panel loads everything
// again, whatever the outcome. It opens nothing itself: a chat id goes to `onOpen`, a tapped
// hashtag to `onTag`.
//
// Loads are numbered: only the latest one stores its lists, so removals in quick succession
// never bring back an entry an older load still listed. The search page makes a new panel each
// time its field is emptied after a search and retires the old one; a retired panel (or one
// gone) is never touched by a load, a confirmation or a request that ends later. Lookups that
// run by themselves turn a TDLib failure into an empty list. UI thread.
class RecentChatsPanel final : public QWidget {
 public:
  RecentChatsPanel(ProviderContainer& container, std::function<void(std::int64_t chatId)> onOpen,
                   std::function<void(const QString& tag)> onTag, QWidget* parent = nullptr);
  ~RecentChatsPanel() override;

  // The five lists of TDLib again (on creation and after every removal or clearing).
  QCoro::Task<void> load();
  // Hidden, to be deleted: nothing that ends later touches it.
  void retire();
  bool retired() const { return retired_; }

  // What the latest load stored.
  const std::vector<std::int64_t>& topChats() const { return topChats_; }
  const std::vector<std::int64_t>& recentlyFound() const { return recentlyFound_; }
  const std::vector<std::int64_t>& recommended() const { return recommended_; }
  const std::vector<std::int64_t>& recentlyOpened() const { return recentlyOpened_; }
  const QStringList& tags() const { return tags_; }
  // Loads started so far.
  int loadsStarted() const { return loadNumber_; }

  SearchListView* list() const { return list_; }
  ChatStrip* strip() const { return strip_; }
  ChipFlow* tagChips() const { return tagChips_; }
  ChipFlow* botChips() const { return botChips_; }

  // The actions on its entries.
  QCoro::Task<void> longPress(std::int64_t chatId);
  QCoro::Task<void> removeTag(QString tag);
  QCoro::Task<void> clearTags();
  QCoro::Task<void> removeRecentlyFound(std::int64_t chatId);
  QCoro::Task<void> clearRecentlyFound();
  QCoro::Task<void> openUser(std::int64_t userId);

  // Builds the rows anew from the stored lists and the caches.
  void rebuild();

 private:
  template <typename Request>
  QCoro::Task<void> changeThenReload(Request request);
  std::shared_ptr<TelegramAccount> account() const;
  // The strip's chats: the top chats, else the recently opened, else the first 20 of the main
  // list; the cached ones only.
  std::vector<std::int64_t> stripChats(ViewWatch& w, const TelegramAccount& account) const;

  ProviderContainer& container_;
  std::function<void(std::int64_t)> onOpen_;
  std::function<void(const QString&)> onTag_;
  std::vector<std::int64_t> topChats_;
  std::vector<std::int64_t> recentlyFound_;
  std::vector<std::int64_t> recommended_;
  std::vector<std::int64_t> recentlyOpened_;
  QStringList tags_;
  std::vector<std::int64_t> inlineBots_;
  std::vector<std::int64_t> webAppBots_;
  int loadNumber_ = 0;
  bool retired_ = false;

  SearchListView* list_ = nullptr;
  ChatStrip* strip_ = nullptr;
  ChipFlow* tagChips_ = nullptr;
  ChipFlow* botChips_ = nullptr;
  ViewWatch* watch_ = nullptr;
};

}  // namespace norvel
