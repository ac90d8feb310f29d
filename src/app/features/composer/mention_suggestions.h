#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QListView>

#include <functional>
#include <memory>
#include <vector>

namespace norvel {

class AvatarPictures;
class MentionListModel;
class TelegramAccount;

// The members offered for an "@" in a group: the candidates that are users the account's
// cache knows, in the candidates' order (chats and users not cached are left out). Each
// painted row shows a 34 px avatar, the first and last name on one line and "@" + the first
// active username when there is one. As high as its rows, at most kMaxHeight; hidden while
// nobody is listed. A click on a row runs onChosen with its user. Owned by its parent; reads
// the account it is given, which outlives it; UI thread.
class MentionSuggestions final : public QListView {
 public:
  using UserPtr = std::shared_ptr<const td_api::User>;
  static constexpr int kMaxHeight = 200;
  static constexpr int kAvatar = 34;

  MentionSuggestions(std::shared_ptr<TelegramAccount> account, QWidget* parent = nullptr);
  ~MentionSuggestions() override;

  void setCandidates(const std::vector<std::shared_ptr<const td_api::ChatMember>>& candidates);
  const std::vector<UserPtr>& users() const;
  void setOnChosen(std::function<void(UserPtr)> onChosen) { onChosen_ = std::move(onChosen); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void fit();

  std::shared_ptr<TelegramAccount> account_;
  MentionListModel* model_ = nullptr;
  std::function<void(UserPtr)> onChosen_;
};

}  // namespace norvel
