#pragma once

#include "app/features/stories/story_types.h"
#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace norvel {

class StatGraphCard;
class TelegramAccount;

// The statistics of one story: the number of its public shares and its interaction and
// reaction graphs. Both requests go out together when the page opens and again only when the
// window's account or the theme's brightness changes (the graphs are drawn for one
// brightness); the answers of an earlier pair are dropped. A spinner while they run;
// "nothing_here" when either fails. Made by openStoryStatistics; UI thread only.
class StoryStatisticsScreen final : public QWidget {
 public:
  // `context` is the view the page opens from: its theme gives the first brightness.
  StoryStatisticsScreen(ProviderContainer& container, const QWidget* context, StoryPtr story,
                        QWidget* parent = nullptr);

  const StoryPtr& story() const { return story_; }
  // The brightness the statistics were last asked for.
  bool askedDark() const { return dark_; }
  bool loading() const;
  QLabel* emptyText() const { return empty_; }
  // The page body once both answers came; null before and after a failure.
  QWidget* content() const { return content_; }
  QWidget* sharesRow() const { return shares_; }
  const std::vector<StatGraphCard*>& cards() const { return cards_; }

 private:
  void reload();
  QCoro::Task<void> load(std::uint64_t generation, std::shared_ptr<TelegramAccount> account, bool dark);
  void showAnswer(std::shared_ptr<const td_api::StoryStatistics> statistics,
                  std::shared_ptr<const td_api::PublicForwards> forwards);

  ProviderContainer& container_;
  StoryPtr story_;
  std::shared_ptr<TelegramAccount> account_;
  bool dark_ = false;
  // Moves on with each pair of requests; an answer of an older pair is dropped.
  std::uint64_t generation_ = 0;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinner_ = nullptr;
  QLabel* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* shares_ = nullptr;
  std::vector<StatGraphCard*> cards_;
};

// Pushes the statistics page of `story` over the page `from` sits in and completes once it is
// closed.
QCoro::Task<void> openStoryStatistics(QWidget* from, StoryPtr story);

}  // namespace norvel
