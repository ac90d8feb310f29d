#pragma once

#include "app/features/settings/privacy_lists.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace norvel {

class LoadStateView;
class SettingsGroup;
class SettingsRow;
class ViewWatch;

// True when the signed-in user is premium; false while that user is not known.
bool isPremiumUser(ViewWatch& w);

// Who may start a new chat with the account: everybody, or only contacts and premium users
// (a choice for premium users only: others get the "premium_required" toast and nothing is
// sent). The marked row is the loaded setting (none while it loads) and a choice is sent with
// the loaded price of paid messages unchanged; the setting is read again afterwards, whether
// the request succeeded or not. Pushed on a navigator; UI thread only.
class NewChatPrivacyScreen final : public SettingsPage {
 public:
  NewChatPrivacyScreen(ProviderContainer& container, const QWidget* context);

  SettingsRow* everybodyRow() const { return everybody_; }
  SettingsRow* contactsRow() const { return contacts_; }

  QCoro::Task<void> choose(bool allowUnknown);

 private:
  void show(ViewWatch& w);

  ProviderContainer& container_;
  Strings strings_;
  SettingsRow* everybody_ = nullptr;
  SettingsRow* contacts_ = nullptr;
  std::shared_ptr<const td_api::NewChatPrivacySettings> loaded_;
  bool premium_ = false;
};

// The gift settings of the account's own full information. Released when nothing watches it.
extern const AsyncProvider<std::shared_ptr<const td_api::GiftSettings>> giftSettingsProvider;

// Whether the gift button shows on the account's profile (any user may change it) and which
// kinds of gifts it accepts (premium users only; others get the "premium_required" toast, the
// switch stays and nothing is sent). Every switch shows the loaded settings; a change sends
// them with only that value changed and reads them again, whether it succeeded or not.
// Pushed on a navigator; UI thread only.
class GiftPrivacyScreen final : public SettingsPage {
 public:
  // The accepted kinds in the order of their switches.
  enum class Kind { Limited, Unlimited, Unique, Channels, Premium };
  struct Types {
    std::optional<bool> unlimited, limited, upgraded, channels, premium;
  };

  GiftPrivacyScreen(ProviderContainer& container, const QWidget* context);

  // `settings` with its button kept and the accepted kinds that `types` names replaced.
  static std::shared_ptr<const td_api::GiftSettings> withTypes(const td_api::GiftSettings& settings, Types types);

  SettingsRow* buttonRow() const { return button_; }
  SettingsRow* kindRow(Kind kind) const { return kinds_[static_cast<int>(kind)]; }
  LoadStateView* loadState() const { return state_; }

  QCoro::Task<void> setButton(bool on);
  QCoro::Task<void> setKind(Kind kind, bool on);
  QCoro::Task<void> _save(std::shared_ptr<const td_api::GiftSettings> settings);

 private:
  void show(ViewWatch& w);

  ProviderContainer& container_;
  Strings strings_;
  LoadStateView* state_ = nullptr;
  QWidget* content_ = nullptr;
  SettingsRow* button_ = nullptr;
  SettingsRow* kinds_[5] = {};
  std::shared_ptr<const td_api::GiftSettings> loaded_;
  bool premium_ = false;
};

// The websites where the user logged in with the account. With none, only an empty state with
// a globe; else a row that disconnects all of them (asked first), its hint and a card of one
// row per website: the bot's avatar, the domain, the bot's name, browser and platform, the IP
// address and place, and when it was last active. A tap asks, with the domain as the title,
// and disconnects that website. After every change the list is read again, whether it succeeded
// or not. Pushed on a navigator; UI thread only.
class ConnectedWebsitesScreen final : public PrivacyListPage {
 public:
  // The ids of the disconnect-all row, its hint and the card's title; a website's row has the
  // website's id.
  static constexpr std::int64_t kDisconnectAllRow = -1, kHintRow = -2, kTitleRow = -3;

  ConnectedWebsitesScreen(ProviderContainer& container, const QWidget* context);

  QCoro::Task<void> disconnectAll();
  QCoro::Task<void> disconnect(std::int64_t websiteId);

 private:
  void showWebsites(ViewWatch& w);
  void reread();

  std::vector<std::shared_ptr<const td_api::ConnectedWebsite>> websites_;
  bool shown_ = false;
};

}  // namespace norvel
