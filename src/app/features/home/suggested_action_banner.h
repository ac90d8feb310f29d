#pragma once

#include "app/core/async/subscription.h"
#include "app/state/holder_container.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QToolButton;

namespace norvel {

class TelegramAccount;

// How the banner words a suggestion it knows: the text key and the icon.
struct SuggestionLook {
  QString textKey;
  Icon glyph;
};
// The look of the kinds the banner shows; nothing for every other kind.
std::optional<SuggestionLook> suggestionLookOf(const td_api::SuggestedAction& action);

// The one-row banner above the main chat list with the first suggestion of the current
// account that it knows how to word: the kind's glyph, its text and a close button. With no
// known suggestion it is hidden and takes no room. It follows the account (a switch shows the
// new account's suggestions) and its list of suggested actions.
//
// Close tells TDLib to stop suggesting the action and waits; a failure is ignored. Then the
// first equal action leaves the asked account's list (which shows the next known one), also
// when the banner was rebuilt or switched accounts meanwhile. The account is held for the
// request, so it is never destroyed under the answer; an action TDLib withdrew meanwhile
// changes nothing. UI thread.
class SuggestedActionBanner final : public QWidget {
 public:
  static constexpr int kHeight = 48;

  explicit SuggestedActionBanner(ProviderContainer& container, QWidget* parent = nullptr);
  ~SuggestedActionBanner() override;

  // The suggestion shown, or null.
  const std::shared_ptr<const td_api::SuggestedAction>& shown() const { return shown_; }
  QString text() const;
  QToolButton* closeButton() const { return close_; }
  // Sends the close of the suggestion shown (nothing when none is) and completes after it.
  QCoro::Task<void> closeShown();
  // The close itself; it needs no banner, and may end after this one is gone.
  static QCoro::Task<void> hideAction(std::shared_ptr<TelegramAccount> account,
                                      std::shared_ptr<const td_api::SuggestedAction> action);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void followAccount();
  void refresh();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::SuggestedAction> shown_;
  std::optional<SuggestionLook> look_;
  QToolButton* close_ = nullptr;
  Subscription actions_;
  ProviderContainer::Subscription accountWatch_;
};

}  // namespace norvel
