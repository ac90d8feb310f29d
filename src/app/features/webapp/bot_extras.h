#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListView;

namespace norvel {

class SettingsRow;
class SimilarBotsModel;
class TelegramAccount;

// A bot's similar bots: the ids TDLib lists and how many there are in all (the total can
// exceed the list).
struct SimilarBots {
  std::vector<std::int64_t> ids;
  std::int64_t total = 0;
  bool operator==(const SimilarBots&) const = default;
};

// By bot user id, released when nobody watches and computed again for a new account. A TDLib
// failure gives (no ids, 0) and no entry; other failures are the holder's error.
extern const Family<std::int64_t, AsyncProvider<SimilarBots>> similarBotsProvider;
extern const Family<std::int64_t, AsyncProvider<std::shared_ptr<const td_api::AttachmentMenuBot>>>
    attachmentBotProvider;

// The extra block of a bot's profile, each row only when it applies: "bot_open_app" (the bot's
// main mini-app, opened in the profile's chat), the "bot_attach_menu" switch (write access is
// granted only when the bot asks for it and the user confirms), the "bot_emoji_status_access"
// switch (put back when the change fails), and "similar_bots" over a strip of the similar bots
// (a tap opens the bot's chat). It follows the account and the two holders and fills in as they
// answer; the profile hands it the bot and the full information again when they change.
// `shownChanged` reports whether anything is shown. UI thread only.
class BotProfileExtras final : public QWidget {
 public:
  BotProfileExtras(ProviderContainer& container, std::shared_ptr<const td_api::User> bot, std::int64_t chatId,
                   std::shared_ptr<const td_api::UserFullInfo> fullInfo, QWidget* parent = nullptr);
  ~BotProfileExtras() override;

  void setBot(std::shared_ptr<const td_api::User> bot, std::shared_ptr<const td_api::UserFullInfo> fullInfo);
  void setShownChanged(std::function<void(bool)> shownChanged);
  bool showsAnything() const;

  // For tests: the rows by key as shown now, a row, the header's text and the strip.
  QStringList shownRows() const;
  SettingsRow* row(const QString& key) const;
  QString similarHeader() const;
  QListView* similarStrip() const { return strip_; }

 private:
  void refresh();
  QCoro::Task<void> openMainApp();
  QCoro::Task<void> toggleAttachMenu();
  QCoro::Task<void> toggleEmojiStatus();
  QCoro::Task<void> openSimilar(std::int64_t botId);

  ProviderContainer& container_;
  std::shared_ptr<const td_api::User> bot_;
  std::int64_t chatId_;
  std::shared_ptr<const td_api::UserFullInfo> fullInfo_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::AttachmentMenuBot> attachment_;
  SimilarBots similar_;
  std::optional<bool> emojiStatus_;  // the switch's state after a change the full information does not show yet
  bool busy_ = false;
  SettingsRow* openApp_ = nullptr;
  SettingsRow* attach_ = nullptr;
  SettingsRow* emoji_ = nullptr;
  QLabel* header_ = nullptr;
  QListView* strip_ = nullptr;
  SimilarBotsModel* model_ = nullptr;
  std::function<void(bool)> shownChanged_;
  bool shown_ = false;
};

}  // namespace norvel
