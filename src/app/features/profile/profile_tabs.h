#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace norvel {

// One tab a profile can open on: its text key and the TDLib class id of its ProfileTab kind.
struct ProfileTabEntry {
  const char16_t* key;
  std::int32_t kind;
};

// The eight tabs in the order they are offered: posts, gifts, media, files, links, music,
// voice, GIFs.
const std::vector<ProfileTabEntry>& profileTabs();

// The text key of the entry of the same kind as `tab` (tabs have no fields: the kind is all
// there is to compare); nothing for no tab or a kind outside the eight, which callers show
// as "auto".
std::optional<QString> profileTabLabel(const td_api::ProfileTab* tab);

// A new tab of the kind `kind` (a TDLib class id); null for a kind outside the eight.
std::shared_ptr<const td_api::ProfileTab> profileTabOfKind(std::int32_t kind);

class TelegramAccount;

// Offers the eight tabs in a sheet, the current one (by kind, 0 for none) marked, and sets the
// one tapped as the main tab of the user's own profile; dismissing sends nothing. The caller
// reads the user's full information again. UI thread.
QCoro::Task<void> pickMainProfileTab(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::int32_t currentKind);

}  // namespace norvel
