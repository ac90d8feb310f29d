#pragma once

#include "app/core/async/clock.h"
#include "app/features/search/search_logic.h"
#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLineEdit;
class QStackedLayout;

namespace norvel {

class RecentChatsPanel;
class SearchListView;
class TelegramAccount;
class ViewWatch;

// The account-wide search page, pushed as a full page by the home's search button and search
// box (with an empty query) and by a tapped hashtag or cashtag (with it as the query).
//
// The app bar holds the search field. Each edit trims the text, forgets the public posts and
// restarts a 300 ms timer of the window's Clock; when it fires, one search runs: the account's
// chats locally and on the server, public chats (from 4 characters), a user by a phone number of
// 7 to 15 digits, sponsored chats, hashtag suggestions ("#" and word characters) and the post
// search limits (from 2 characters) at once; then the messages (from 2 characters: all chats,
// secret chats first, and public messages with the tag for "#" or "$" and a word). Searches are
// numbered: only the latest one writes its results and ends the progress strip under the bar.
// Lookups turn a TDLib failure into an empty part, without a message; what the user starts
// on a result (a sponsored chat, the public post search) goes through guard.
//
// While the query is empty the body is a RecentChatsPanel, a new one each time the field is
// emptied after a search. Public posts load on a tap only; beyond the free daily queries a page
// costs Stars, asked for first: a page that was paid for is kept under the query it was bought
// for while the page lives, and shown again with no new request when the field returns to
// that query. The list rows are painted (SearchListView). Made by the destinations; every
// continuation after a request checks that the page is still shown. UI thread.
class SearchScreen final : public QWidget {
 public:
  static constexpr int kDebounceMs = 300;

  SearchScreen(ProviderContainer& container, QString initialQuery, const QWidget* context);
  ~SearchScreen() override;

  QLineEdit* field() const { return field_; }
  SearchListView* list() const { return list_; }
  // The recent chats panel while the query is empty; null otherwise.
  RecentChatsPanel* panel() const;
  QWidget* progressStrip() const { return strip_; }
  bool busy() const { return busy_; }
  const QString& query() const { return query_; }
  int generation() const { return generation_; }
  const search::SearchResults& results() const { return results_; }
  const std::optional<std::vector<search::MessagePtr>>& posts() const { return posts_; }
  const QString& postsOffset() const { return postsOffset_; }
  bool searchPending() const { return static_cast<bool>(debounce_); }

  // An edit of the field.
  void onChanged(const QString& text);
  // Puts `text` into the field and searches for it (a hashtag chip, a recent tag).
  void searchFor(const QString& text);
  // One search for the current query.
  QCoro::Task<void> search();
  // One page of public posts for the current query.
  QCoro::Task<void> searchPosts();
  QCoro::Task<void> openSponsored(search::SponsoredPtr sponsored);
  QCoro::Task<void> reportSponsoredChat(search::SponsoredPtr sponsored);

  // Builds the body anew from the page's state.
  void rebuild();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<TelegramAccount> account() const;
  void showPanel();
  void openFound(std::int64_t chatId, std::optional<std::int64_t> messageId = std::nullopt);
  void sponsoredMenu(const search::SponsoredPtr& sponsored, const QPoint& at);

  ProviderContainer& container_;
  QString initialQuery_;
  QString query_;
  bool busy_ = false;
  int generation_ = 0;
  search::SearchResults results_;
  std::optional<std::vector<search::MessagePtr>> posts_;
  QString postsOffset_;
  search::PostPages postPages_;
  std::set<std::int64_t> viewedSponsored_;
  Clock::TimerHandle debounce_;
  bool shown_ = false;

  QLineEdit* field_ = nullptr;
  QWidget* strip_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QWidget* panelSlot_ = nullptr;
  QPointer<RecentChatsPanel> panel_;
  SearchListView* list_ = nullptr;
  ViewWatch* watch_ = nullptr;
};

// Registers the search page under the home's search destination ("query": the initial text).
void addSearchDestinations(DestinationTable& table);

}  // namespace norvel
