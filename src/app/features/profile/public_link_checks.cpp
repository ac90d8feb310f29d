/*
 * Makes room for another public chat link and explains why a username is refused. When the limit
 * check throws, the public chats are fetched one by one and offered in a bottom sheet, whose
 * revoke buttons close it with an index into that same list; the chat found by the index then
 * gives the supergroup whose username is reset. The page can close during a wait, so a guarded
 * pointer to it is tested again before it is used. The username check is independent of this and
 * only turns TDLib's answer into a text.
 */
#include "app/features/profile/public_link_checks.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/network_links.h"
#include "app/core/tdlib/td_client.h"
#include "app/l10n/strings.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace norvel {

namespace {

// The account's public chats, each with its photo, title and public link and a button that
// revokes the link: the button closes the sheet with the chat's index.
QWidget* publicChatsSheet(const QWidget* context, TelegramAccount& account,
                          const std::vector<std::shared_ptr<const td_api::Chat>>& chats) {
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  const TelegramAccountLookup lookup(account);
  AppScope* scope = AppScope::of(context);
  auto* sheet = new ScrollSheet(QStringLiteral("public_chats"), 0.7);
  sheet->addWidget(new GroupHint(strings, u"public_chats_too_many_hint", sheet->body()));
  for (std::size_t i = 0; i < chats.size(); ++i) {
    const td_api::Chat& chat = *chats[i];
    const auto username = account.usernameOf(chat);
    // The host and a slash even without a username, as the link would begin.
    const QString link = publicLinkPrefix() + (username ? QString::fromStdString(*username) : QString());
    auto* row = new QWidget(sheet->body());
    row->setObjectName(QStringLiteral("public_chat_%1").arg(chat.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 6, 12, 6);
    line->setSpacing(12);
    // Without an app scope there is no container to load the photo from, so the row starts with
    // its texts.
    if (scope != nullptr) line->addWidget(new ChatAvatar(scope->container(), chat.id, 40, false, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new ElidedLabel(chatTitle(chat, lookup, strings), row);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(theme.font(theme.typography.bodyLarge));
    setInk(title, Ink::Title);
    auto* address = new ElidedLabel(link, row);
    address->setObjectName(QStringLiteral("link"));
    address->setFont(theme.font(theme.typography.bodySmall));
    setInk(address, Ink::Hint);
    texts->addWidget(title);
    texts->addWidget(address);
    line->addLayout(texts, 1);
    auto* revoke = new QPushButton(strings.t(u"public_link_revoke"), row);
    revoke->setObjectName(QStringLiteral("revoke"));
    revoke->setCursor(Qt::PointingHandCursor);
    setLook(revoke, Look::TextButton);
    // The position is captured by value because the click comes long after the loop has ended; it
    // must keep meaning the same place in chats, which the waiting coroutine indexes with it.
    QObject::connect(revoke, &QPushButton::clicked, sheet,
                     [sheet, index = static_cast<int>(i)] { Navigator::close(sheet, index); });
    line->addWidget(revoke);
    sheet->addWidget(row);
  }
  return sheet;
}

}  // namespace

QCoro::Task<bool> ensurePublicChatSlot(QWidget* context, TelegramAccount& account) {
  // The account is held by reference across the waits, so the caller keeps it alive until the task
  // ends; the widget is allowed to go, hence the QPointer.
  QPointer<QWidget> view(context);
  bool limited = false;
  try {
    auto checking = account.send(td_api::CheckCreatedPublicChatsLimit());
    co_await checking;
  } catch (const TdException&) {
    // C++ allows no co_await inside a catch handler, so the handler only sets a flag and the
    // listing goes on below.
    limited = true;
  }
  if (!limited) co_return true;
  if (!isStillShown(view)) co_return false;
  auto listing = guard(view, [&] { return account.send(td_api::GetCreatedPublicChats()); });
  const auto listed = co_await listing;
  // Two levels can be missing: the optional after a failed request and the pointer inside it.
  if (!listed || !*listed || !isStillShown(view)) co_return false;
  std::vector<std::shared_ptr<const td_api::Chat>> chats;
  for (const std::int64_t id : (*listed)->chatIds) {
    try {
      auto getting = account.getChat(ChatId(id));
      if (auto chat = co_await getting) chats.push_back(std::move(chat));
    } catch (const TdException&) {
      // a chat TDLib cannot give is left out of the choice
    }
    if (!isStillShown(view)) co_return false;
  }
  if (chats.empty()) co_return false;
  auto picking = showBottomSheet<int>(view, publicChatsSheet(view, account, chats));
  const std::optional<int> picked = co_await picking;
  // The picked index is checked against the list before use: with three chats only 0, 1 and 2
  // pass.
  if (!picked || *picked < 0 || *picked >= static_cast<int>(chats.size()) || !isStillShown(view)) co_return false;
  // The username belongs to the supergroup, whose id is not the chat's id, so it is read from the
  // chat type; a chat of another type ends without a change.
  const auto* type = td_api::as<td_api::ChatTypeSupergroup>(chats[static_cast<std::size_t>(*picked)]->type.get());
  if (type == nullptr) co_return false;
  const std::int64_t supergroupId = type->supergroupId;
  auto freeing = guard(view, [&] { return account.send(td_api::SetSupergroupUsername(supergroupId, std::string())); });
  const auto freed = co_await freeing;
  co_return freed.has_value();
}

// The username and strings are taken by value so that they live in the coroutine's frame during
// the request; the account is a reference and must outlive it.
QCoro::Task<std::optional<QString>> usernameProblem(TelegramAccount& account, ChatId chatId, QString username,
                                                    Strings strings) {
  std::shared_ptr<const td_api::CheckChatUsernameResult> result;
  try {
    auto checking = account.send(td_api::CheckChatUsername(chatId.value(), username.toStdString()));
    result = co_await checking;
  } catch (const TdException& error) {
    co_return QString::fromStdString(error.message());
  }
  const td_api::TdObject* kind = result.get();
  if (td_api::as<td_api::CheckChatUsernameResultOk>(kind)) co_return std::nullopt;
  if (td_api::as<td_api::CheckChatUsernameResultUsernamePurchasable>(kind))
    co_return strings.t(u"username_purchasable");
  if (td_api::as<td_api::CheckChatUsernameResultUsernameOccupied>(kind)) co_return strings.t(u"username_taken");
  if (td_api::as<td_api::CheckChatUsernameResultUsernameInvalid>(kind)) co_return strings.t(u"username_invalid");
  if (td_api::as<td_api::CheckChatUsernameResultPublicGroupsUnavailable>(kind)) {
    co_return strings.t(u"public_groups_unavailable");
  }
  if (td_api::as<td_api::CheckChatUsernameResultPublicChatsTooMany>(kind)) co_return strings.t(u"public_chats_limit");
  // An answer of a kind not tested above counts as no objection.
  co_return std::nullopt;
}

}  // namespace norvel
