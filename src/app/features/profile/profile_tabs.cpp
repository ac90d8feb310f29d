/*
 * Ties the text keys of the profile tabs to TDLib's class ids and lets the user choose a main tab.
 * The table in profileTabs() supplies both the label lookup and the rows of the sheet. A tapped
 * row comes back as a bare class id, which profileTabOfKind() turns into the object that the
 * request needs.
 */
#include "app/features/profile/profile_tabs.h"

#include "app/features/chat/message_glyphs.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

namespace norvel {

const std::vector<ProfileTabEntry>& profileTabs() {
  // Built on the first call and shared afterwards, so the returned reference stays valid. An entry
  // added here also needs a case in profileTabOfKind(); without one its row would appear, but
  // tapping it would send nothing.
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
    // Gives the key, not the translated text: a ProfileTabMusic yields "profile_tab_music", which
    // the caller still has to look up.
    if (entry.kind == tab->getId()) return QString::fromUtf16(entry.key);
  }
  return std::nullopt;
}

std::shared_ptr<const td_api::ProfileTab> profileTabOfKind(std::int32_t kind) {
  using namespace td_api;
  switch (kind) {
    case ProfileTabPosts::ID:
      return std::make_shared<const ProfileTabPosts>();
    case ProfileTabGifts::ID:
      return std::make_shared<const ProfileTabGifts>();
    case ProfileTabMedia::ID:
      return std::make_shared<const ProfileTabMedia>();
    case ProfileTabFiles::ID:
      return std::make_shared<const ProfileTabFiles>();
    case ProfileTabLinks::ID:
      return std::make_shared<const ProfileTabLinks>();
    case ProfileTabMusic::ID:
      return std::make_shared<const ProfileTabMusic>();
    case ProfileTabVoice::ID:
      return std::make_shared<const ProfileTabVoice>();
    case ProfileTabGifs::ID:
      return std::make_shared<const ProfileTabGifs>();
    default:
      return nullptr;
  }
}

QCoro::Task<void> pickMainProfileTab(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::int32_t currentKind) {
  // The context can be destroyed while the sheet is open; the QPointer then turns null instead of
  // dangling.
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  auto* sheet = new SheetColumn(QStringLiteral("main_profile_tab"));
  for (const ProfileTabEntry& entry : profileTabs()) {
    const QString key = QString::fromUtf16(entry.key);
    // The class id is the row's value, and so what the sheet returns when the row is tapped.
    SheetRow* row = sheet->addRow(MessageGlyph::Check, strings.t(key), entry.kind);
    row->setObjectName(key);
    row->setGlyphInk(SheetRow::Ink::Primary);
    // Every row carries the check glyph, but it is shown only on the current kind.
    row->setGlyphShown(entry.kind == currentKind);
  }
  auto picking = showBottomSheet<std::int32_t>(context, sheet);
  const std::optional<std::int32_t> picked = co_await picking;
  // No value means the sheet was dismissed.
  if (!picked || !isStillShown(view)) co_return;
  const std::shared_ptr<const td_api::ProfileTab> tab = profileTabOfKind(*picked);
  if (!tab) co_return;
  // Picking the tab that is already marked is sent as well; there is no comparison with
  // currentKind.
  auto setting = guard(view, [&] { return account->send(td_api::SetMainProfileTab(tab)); });
  co_await setting;
}

}  // namespace norvel
