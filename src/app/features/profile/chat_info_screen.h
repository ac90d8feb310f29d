#pragma once

#include "app/core/ids.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace norvel {

class ViewWatch;

class Avatar;
class BotProfileExtras;
class PaidRevenueTile;
class PersonalChannelCard;
class MemberSection;
class ProfileAudiosTile;
class SharedMediaSection;
class SimilarChannels;
class SettingsGroup;
class TelegramAccount;
class TranslatableTile;
class UserNoteTile;

// The full information of one chat as the profile shows it.
struct ProfileDetails {
  std::shared_ptr<const td_api::UserFullInfo> fullInfo;  // users only
  ChatId personalChatId;
  std::int64_t paidMessageStars = 0;
  std::shared_ptr<const td_api::FormattedText> note;
  QString about;
  std::optional<QString> inviteLink;
  std::vector<std::shared_ptr<const td_api::ChatMember>> members;
  std::shared_ptr<const td_api::Birthdate> birthdate;
  std::int64_t commonGroupCount = 0;
};

// The details of a chat by id: the user's full information for a private or secret chat;
// for a group the group's, with up to 200 recent members of a supergroup that is no channel
// (a refused member list is logged and left empty). Released when nobody watches it.
extern const Family<ChatId, AsyncProvider<ProfileDetails>> profileDetailsProvider;

// The month and day in the language of `strings` without a year ("Mar 1" in English); with
// one the full date and the age as on `today` ("Mar 1, 1990 (35 years old)").
QString birthdayText(const td_api::Birthdate& birthdate, const Strings& strings, QDate today);

// The profile of one chat of any kind: the avatar, title and subtitle, large buttons by chat
// kind (message, mute, call or leave), the information card, and a card of further actions.
// It keeps no state of its own: it follows the chat, the account and the details; while the
// details load again it keeps the last ones, and when they fail with none it shows the error
// with "retry" in their place. Pushed on a navigator; UI thread only.
class ChatInfoScreen final : public SettingsPage {
 public:
  ChatInfoScreen(ProviderContainer& container, const QWidget* context, ChatId chatId);

  ChatId chatId() const { return chatId_; }
  // The header's buttons and the rows in order, by text key, as shown now (for tests).
  QStringList shownActions() const;
  QStringList shownRows() const;
  // The row or button of `key`, shown or not.
  SettingsRow* row(const QString& key) const;
  QToolButton* action(const QString& key) const;
  // The edit button of the bar, shown to an administrator of a group or channel.
  QToolButton* editButton() const { return edit_; }
  // What a tap on the avatar does: the user's photos, or the chat's photo in the viewer.
  void openAvatar();
  // The sections under the cards: the shared media, a channel's similar channels, a group's members.
  SharedMediaSection* mediaSection() const { return media_; }
  SimilarChannels* similarChannels() const { return similar_; }
  MemberSection* memberSection() const { return members_; }

 protected:
  void rereadTexts(const Strings& strings) override;

 private:
  void refresh();
  SettingsRow* addRow(SettingsGroup* group, const QString& key, std::function<void()> onClick,
                      SettingsRow::Trailing trailing = SettingsRow::Trailing::None);
  void addTile(SettingsGroup* group, const QString& key, SettingsRow* tile);
  QToolButton* addAction(const QString& key, std::function<void()> onClick);
  void showRow(const QString& key, bool shown);
  QCoro::Task<void> toggleMute();
  QCoro::Task<void> leave();
  QCoro::Task<void> deleteContact();
  QCoro::Task<void> addContact();
  QCoro::Task<void> toggleBlock();
  QCoro::Task<void> openUsername();
  template <typename Route>
  void openRoute(Route route);
  bool registered(const char* name) const;

  ProviderContainer& container_;
  ChatId chatId_;
  ViewWatch* watch_ = nullptr;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::Chat> chat_;
  std::shared_ptr<const td_api::User> user_;
  std::optional<ProfileDetails> details_;
  QWidget* loading_ = nullptr;
  QWidget* content_ = nullptr;
  Avatar* avatar_ = nullptr;
  QToolButton* edit_ = nullptr;
  UserNoteTile* note_ = nullptr;
  TranslatableTile* translatable_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* actionRow_ = nullptr;
  SettingsGroup* info_ = nullptr;
  SettingsGroup* actions_ = nullptr;
  SettingsGroup* botCard_ = nullptr;  // a bot's extras, made for the first bot shown
  BotProfileExtras* botExtras_ = nullptr;
  SettingsGroup* personalCard_ = nullptr;  // another user's personal channel
  PersonalChannelCard* personalChannel_ = nullptr;
  PaidRevenueTile* revenue_ = nullptr;
  ProfileAudiosTile* audios_ = nullptr;
  SharedMediaSection* media_ = nullptr;
  SimilarChannels* similar_ = nullptr;
  MemberSection* members_ = nullptr;
  std::vector<std::pair<QString, QToolButton*>> actionButtons_;
  std::vector<std::pair<QString, SettingsRow*>> rows_;
};

}  // namespace norvel
