#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace norvel {

class LoadStateView;
class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class StickerFab;

// "MTProto", "SOCKS5" or "HTTP"; empty for no type.
QString proxyTypeLabel(const td_api::ProxyType* type);

// What the proxy dialog's fields make: `type` is "mtproto", "socks5" or "http". The server, the
// port, the secret and the user name are trimmed, the password is taken as typed; the server
// must not be empty, the port must be a decimal number in 1..65535 and an MTProto proxy needs a
// secret. Null for anything else.
struct ProxyFields {
  QString type;
  QString server;
  QString port;
  QString secret;
  QString user;
  QString password;
};
std::shared_ptr<const td_api::Proxy> proxyFromFields(const ProxyFields& fields);

// Asks for a proxy in a dialog: the type (the fields typed stay across switches), the server,
// the port and the secret or the user name and password; an invalid entry keeps the dialog open
// with a notice. `editing` fills the fields; the entered proxy, or nothing when cancelled.
QCoro::Task<std::shared_ptr<const td_api::Proxy>> askProxy(QWidget* context,
                                                           std::shared_ptr<const td_api::Proxy> editing);

// The proxies TDLib keeps for the account: which one is in use, how fast each answered a ping,
// turning proxy use on (the first of the list) and off, switching, editing and removing a
// proxy, adding one by hand or from a proxy link on the clipboard (after the person saw where
// it leads and agreed). Every change reads the list again and pings each proxy; a ping answered
// after the page closed is dropped. Pushed on a navigator; UI thread only.
class ProxyScreen final : public SettingsPage {
 public:
  ProxyScreen(ProviderContainer& container, const QWidget* context);

  SettingsRow* useSwitch() const { return use_; }
  QLabel* emptyText() const { return empty_; }
  // The proxy rows as shown, in the list's order.
  const std::vector<SettingsRow*>& proxyRows() const { return rows_; }
  bool isLoading() const;
  QAbstractButton* pasteButton() const { return paste_; }
  QAbstractButton* addButton() const;

 private:
  using Added = std::shared_ptr<const td_api::AddedProxy>;
  QCoro::Task<void> load();
  QCoro::Task<void> ping(Added proxy);
  QCoro::Task<void> change(int what, Added proxy);
  QCoro::Task<void> add();
  QCoro::Task<void> addAndLoad(std::shared_ptr<const td_api::Proxy> proxy);
  QCoro::Task<void> edit(Added proxy);
  QCoro::Task<void> pasteLink();
  void show();

  ProviderContainer& container_;
  Strings strings_;
  std::optional<std::vector<Added>> proxies_;
  std::map<std::int64_t, std::optional<std::int64_t>> pings_;
  LoadStateView* state_ = nullptr;
  QWidget* content_ = nullptr;
  SettingsRow* use_ = nullptr;
  QLabel* empty_ = nullptr;
  SettingsGroup* list_ = nullptr;
  std::vector<SettingsRow*> rows_;
  QAbstractButton* paste_ = nullptr;
  StickerFab* fab_ = nullptr;
};

}  // namespace norvel
