#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QListView>

#include <functional>
#include <memory>
#include <vector>

namespace norvel {

class CommandListModel;

// The bot commands (or quick replies used like commands) offered above the input and in the
// bot menu sheet: one painted row per command, "/" + the command semi-bold in the accent
// colour, the description under it on one line, cut with an ellipsis. No widget per row, so a
// bot with a hundred commands costs one view. The list is as high as its rows, at most
// `maxHeight` (0: no limit of its own), and scrolls beyond that. A click (or Enter) on a row
// runs onChosen with its command. Owned by its parent; UI thread.
class CommandList final : public QListView {
 public:
  using CommandPtr = std::shared_ptr<const td_api::BotCommand>;

  explicit CommandList(int maxHeight, QWidget* parent = nullptr);

  void setCommands(std::vector<CommandPtr> commands);
  const std::vector<CommandPtr>& commands() const;
  void setOnChosen(std::function<void(CommandPtr)> onChosen) { onChosen_ = std::move(onChosen); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void choose(const QModelIndex& index);
  void fit();

  CommandListModel* model_ = nullptr;
  int maxHeight_ = 0;
  std::function<void(CommandPtr)> onChosen_;
};

}  // namespace norvel
