#include "app/features/profile/profile_tabs.h"

#include "tdlib_ex/td_api.h"

namespace norvel {

const std::vector<ProfileTabEntry>& profileTabs() {
  static const std::vector<ProfileTabEntry> tabs = {
      {u"profile_tab_posts", td_api::ProfileTabPosts::ID}, {u"profile_tab_gifts", td_api::ProfileTabGifts::ID},
      {u"profile_tab_media", td_api::ProfileTabMedia::ID}, {u"profile_tab_files", td_api::ProfileTabFiles::ID},
      {u"profile_tab_links", td_api::ProfileTabLinks::ID}, {u"profile_tab_music", td_api::ProfileTabMusic::ID},
      {u"profile_tab_voice", td_api::ProfileTabVoice::ID}, {u"profile_tab_gifs", td_api::ProfileTabGifs::ID}};
  return tabs;
}

std::optional<QString> profileTabLabel(const td_api::ProfileTab* tab) {
  if (tab == nullptr) return std::nullopt;
  for (const ProfileTabEntry& entry : profileTabs()) {
    if (entry.kind == tab->getId()) return QString::fromUtf16(entry.key);
  }
  return std::nullopt;
}

}  // namespace norvel
