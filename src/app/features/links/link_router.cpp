#include "app/features/links/link_router.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/proxy_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/features/links/join_chat.h"
#include "app/features/links/link_opener.h"
#include "app/features/links/oauth_login.h"
#include "app/features/links/risky_link_dialog.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/actions/link_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/td_image.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QRegularExpression>
#include <QUrl>

#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace norvel {

namespace {

using AccountRef = std::shared_ptr<TelegramAccount>;
template <typename T>
using Ptr = std::shared_ptr<const T>;

QString text(const std::string& s) { return QString::fromStdString(s); }

template <typename K>
Ptr<K> kindAs(const Ptr<td_api::InternalLinkType>& kind) {
  return std::static_pointer_cast<const K>(kind);
}

ProviderContainer* containerOf(const QWidget* context) {
  AppScope* scope = AppScope::of(context);
  return scope != nullptr ? &scope->container() : nullptr;
}

void toast(QPointer<QWidget> view, const char16_t* key, const Strings::Params& params = {}) {
  if (isStillShown(view)) showToast(view, stringsOf(view).t(key, params));
}

// TDLib's kind of a link, or nothing when TDLib does not take it for an internal link.
QCoro::Task<Ptr<td_api::InternalLinkType>> internalKindOf(AccountRef account, std::string link) {
  std::exception_ptr failure;
  try {
    auto asking = LinkActions::internalLinkType(*account, std::move(link));
    co_return co_await asking;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!asTdFailure(failure)) std::rethrow_exception(failure);
  co_return Ptr<td_api::InternalLinkType>();
}

QCoro::Task<LaunchMode> launchModeFor(AccountRef account, std::string link) {
  std::exception_ptr failure;
  try {
    auto asking = LinkActions::webBrowserType(*account, std::move(link));
    const Ptr<td_api::WebBrowserType> type = co_await asking;
    co_return type != nullptr && type->getId() == td_api::WebBrowserTypeInApp::ID ? LaunchMode::InAppBrowser
                                                                                  : LaunchMode::ExternalApplication;
  } catch (...) {
    failure = std::current_exception();
  }
  const std::optional<TdFailure> td = asTdFailure(failure);
  if (!td) std::rethrow_exception(failure);
  debugLog("browser type unknown: " + td->message.toStdString());
  co_return LaunchMode::ExternalApplication;
}

// True when the text begins with a scheme and its colon ("tel:", "javascript:"); a host with a
// port ("localhost:8080") does not.
bool namesScheme(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:(?![0-9])"));
  return scheme.match(text).hasMatch();
}

// ---- the kinds ----

// Opens the chat, with `draft` saved as its draft first; without a draft the chat's own draft stays.
QCoro::Task<void> openChatWithDraft(QPointer<QWidget> view, AccountRef account, std::int64_t chatId, QString draft) {
  if (!draft.isEmpty()) {
    co_await setDraft(account, chatId, draft);
    if (!isStillShown(view)) co_return;
  }
  openChat(view, ChatId(chatId));
}

QCoro::Task<void> openMessageLink(QPointer<QWidget> view, AccountRef account, std::string url) {
  auto asking = guard(view.data(), [&] { return LinkActions::messageLinkInfo(*account, url); });
  const auto info = co_await asking;
  if (!isStillShown(view) || !info || *info == nullptr) co_return;
  if ((*info)->chatId == 0) {
    toast(view, u"link_not_found");
    co_return;
  }
  std::optional<MessageId> messageId;
  if ((*info)->message != nullptr) messageId = MessageId((*info)->message->id);
  openChat(view, ChatId((*info)->chatId), messageId);
}

QCoro::Task<void> openStickerSet(QPointer<QWidget> view, AccountRef account, std::string name) {
  auto finding = guard(view.data(), [&] { return ComposeActions::stickerSetByName(*account, name); });
  const auto set = co_await finding;
  if (!isStillShown(view) || !set || *set == nullptr) co_return;
  // Kept for the wait: a hook's coroutine may read what its closure holds.
  const LinkServices services = linkServicesOf(view);
  auto showing = services.showStickerSetSheet(view, account, (*set)->id);
  co_await showing;
}

QCoro::Task<void> addProxy(QPointer<QWidget> view, AccountRef account, Ptr<td_api::Proxy> proxy) {
  const Strings strings = stringsOf(view);
  ConfirmOptions options;
  options.message = proxyConfirmText(strings, *proxy);
  auto asking = confirm(view, strings.t(u"proxy_add"), options);
  const bool yes = co_await asking;
  if (!yes || !isStillShown(view)) co_return;
  auto adding = guard(view.data(), [&] { return SettingsActions::addProxy(*account, proxy); });
  co_await adding;
}

QCoro::Task<void> openUserByPhone(QPointer<QWidget> view, AccountRef account, std::string phone, QString draft) {
  auto finding = guard(view.data(), [&] { return LinkActions::userByPhoneNumber(*account, phone); });
  const auto user = co_await finding;
  if (!isStillShown(view) || !user || *user == nullptr) co_return;
  co_await openUser(view, account, (*user)->id, draft);
}

QCoro::Task<void> openUserByToken(QPointer<QWidget> view, AccountRef account, std::string token) {
  auto finding = guard(view.data(), [&] { return LinkActions::userByToken(*account, token); });
  const auto user = co_await finding;
  if (!isStillShown(view) || !user || *user == nullptr) co_return;
  co_await openUser(view, account, (*user)->id);
}

QCoro::Task<void> openMessageDraft(QPointer<QWidget> view, AccountRef account, QString draft) {
  const LinkServices services = linkServicesOf(view);
  auto picking = services.pickChat(view);
  const std::optional<std::int64_t> chatId = co_await picking;
  if (!isStillShown(view) || !chatId) co_return;
  co_await setDraft(account, *chatId, draft);
  if (isStillShown(view)) openChat(view, ChatId(*chatId));
}

QCoro::Task<void> startBot(QPointer<QWidget> view, AccountRef account, std::string username, std::string parameter) {
  auto finding = guard(view.data(), [&] { return LinkActions::publicChat(*account, username); });
  const auto chat = co_await finding;
  if (!isStillShown(view) || !chat || *chat == nullptr) co_return;
  const Ptr<td_api::Chat> found = *chat;
  if (found->type != nullptr && found->type->getId() == td_api::ChatTypePrivate::ID) {
    const std::int64_t botId = static_cast<const td_api::ChatTypePrivate&>(*found->type).userId;
    auto starting = guard(view.data(), [&] { return LinkActions::startBot(*account, botId, found->id, parameter); });
    co_await starting;
    if (!isStillShown(view)) co_return;
  }
  openChat(view, ChatId(found->id));
}

QCoro::Task<void> openSavedMessages(QPointer<QWidget> view, AccountRef account) {
  const std::int64_t me = account->myId().value();
  auto opening = guard(view.data(), [&] { return ChatActions::openPrivateChat(*account, me); });
  const auto chat = co_await opening;
  if (!isStillShown(view) || !chat || *chat == nullptr) co_return;
  openChat(view, ChatId((*chat)->id));
}

QCoro::Task<void> openBoost(QPointer<QWidget> view, AccountRef account, QString url) {
  const LinkServices services = linkServicesOf(view);
  auto asking = services.boostLinkChat(view, account, url);
  const std::optional<std::int64_t> chatId = co_await asking;
  if (!isStillShown(view) || !chatId || *chatId == 0) co_return;
  auto showing = services.showBoostSheet(view, account, *chatId);
  co_await showing;
}

QCoro::Task<void> openBusinessChat(QPointer<QWidget> view, AccountRef account, QString linkName) {
  const LinkServices services = linkServicesOf(view);
  auto asking = services.businessChatLink(view, account, linkName);
  const auto found = co_await asking;
  if (!isStillShown(view) || !found) co_return;
  co_await openChatWithDraft(view, account, found->first, found->second);
}

// The thumbnail of a background as the dialog shows it: 0.6 as wide as high, rounded by 12.
QWidget* backgroundPreview(ProviderContainer& container, const td_api::Background& background) {
  constexpr int kWidth = 168;
  constexpr int kHeight = 280;
  TdImage::Options options;
  options.file = background.document->thumbnail->file;
  options.minithumbnail = background.document->minithumbnail;
  options.fit = ImageFit::Cover;
  options.size = QSize(kWidth, kHeight);
  auto* image = new TdImage(container, options);
  image->setObjectName(QStringLiteral("backgroundPreview"));
  image->setFixedSize(kWidth, kHeight);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 12, 12);
  image->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  row->addWidget(image);
  row->addStretch(1);
  return box;
}

QCoro::Task<void> openBackground(QPointer<QWidget> view, AccountRef account, std::string name) {
  auto finding = guard(view.data(), [&] { return LinkActions::backgroundByName(*account, name); });
  const auto found = co_await finding;
  if (!isStillShown(view) || !found || *found == nullptr) co_return;
  const Ptr<td_api::Background> background = *found;
  ProviderContainer* container = containerOf(view);
  if (container == nullptr) co_return;
  const Strings strings = stringsOf(view);
  QWidget* content = nullptr;
  if (background->document != nullptr && background->document->thumbnail != nullptr &&
      background->document->thumbnail->file != nullptr) {
    content = backgroundPreview(*container, *background);
  } else {
    auto* label = new Label(text(background->name));
    label->setObjectName(QStringLiteral("backgroundName"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    content = label;
  }
  auto* card = new DialogCard(view, strings.t(u"chat_background"), {}, content);
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, false); });
  card->addButton(strings.t(u"background_apply"), [card] { Navigator::close(card, true); })
      ->setObjectName(QStringLiteral("apply"));
  auto asking = showDialog<bool>(view, card);
  const std::optional<bool> apply = co_await asking;
  if (!isStillShown(view) || !apply || !*apply) co_return;
  const bool dark = themeOf(view).isDark();
  auto applying = guard(view.data(), [&] { return LinkActions::setDefaultBackground(*account, background, dark); });
  co_await applying;
}

QCoro::Task<void> showDeepLinkInfo(QPointer<QWidget> view, AccountRef account, std::string link) {
  auto asking = guard(view.data(), [&] { return LinkActions::deepLinkInfo(*account, link); });
  const auto info = co_await asking;
  if (!isStillShown(view) || !info || *info == nullptr) co_return;
  const QString shown = (*info)->text != nullptr ? text((*info)->text->text) : QString();
  auto* card = new DialogCard(view, shown);
  card->setObjectName(QStringLiteral("deepLinkInfo"));
  if (auto* title = card->findChild<QLabel*>(QStringLiteral("title"))) {
    title->setTextFormat(Qt::PlainText);
    title->setFont(themeOf(view).font(themeOf(view).typography.bodyLarge));
  }
  card->addButton(stringsOf(view).t(u"ok"), [card] { Navigator::close(card, true); });
  auto showing = showDialog<bool>(view, card);
  co_await showing;
}

}  // namespace

QString loginLinkStandIn() { return QStringLiteral("tg://login"); }

QCoro::Task<void> setDraft(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, QString draft) {
  // A link's draft is the whole chat's: the chat opens as a whole.
  auto saving = ChatActions::saveDraft(*account, chatId, nullptr, draft.toStdString());
  co_await saving;
}

QCoro::Task<void> openUser(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t userId,
                           QString draft) {
  QPointer<QWidget> view(context);
  auto opening = guard(context, [&] { return ChatActions::openPrivateChat(*account, userId); });
  const auto chat = co_await opening;
  if (!isStillShown(view) || !chat || *chat == nullptr) co_return;
  co_await openChatWithDraft(view, account, (*chat)->id, draft);
}

QCoro::Task<void> openUsernameChat(QWidget* context, std::shared_ptr<TelegramAccount> account, QString username,
                                   QString draft) {
  QPointer<QWidget> view(context);
  const std::string name = username.toStdString();
  auto finding = guard(context, [&] { return LinkActions::publicChat(*account, name); });
  const auto chat = co_await finding;
  if (!isStillShown(view) || !chat || *chat == nullptr) co_return;
  co_await openChatWithDraft(view, account, (*chat)->id, draft);
}

QCoro::Task<void> joinByInvite(QWidget* context, std::shared_ptr<TelegramAccount> account, QString inviteLink) {
  QPointer<QWidget> view(context);
  const std::string link = inviteLink.toStdString();
  auto checking = guard(context, [&] { return LinkActions::inviteLinkInfo(*account, link); });
  const auto checked = co_await checking;
  if (!isStillShown(view) || !checked || *checked == nullptr) co_return;
  const Ptr<td_api::ChatInviteLinkInfo> info = *checked;
  if (info->chatId != 0) {
    const auto cached = account->chats.value(info->chatId);
    if (cached != nullptr && !cached->positions.empty()) {
      openChat(view, ChatId(info->chatId));
      co_return;
    }
  }
  auto* sheet = new JoinPreviewSheet(view, *info);
  auto asking = showBottomSheet<bool>(view, sheet);
  const std::optional<bool> join = co_await asking;
  if (!isStillShown(view) || !join || !*join) co_return;
  JoinRequest request = [account, link] { return LinkActions::joinByInviteLink(*account, link); };
  auto joining = joinChatChecked(view, account, std::move(request));
  const std::optional<std::int64_t> chatId = co_await joining;
  if (chatId && isStillShown(view)) openChat(view, ChatId(*chatId));
}

QCoro::Task<void> addFolder(QWidget* context, std::shared_ptr<TelegramAccount> account, QString inviteLink) {
  QPointer<QWidget> view(context);
  const std::string link = inviteLink.toStdString();
  auto checking = guard(context, [&] { return LinkActions::folderLinkInfo(*account, link); });
  const auto checked = co_await checking;
  if (!isStillShown(view) || !checked || *checked == nullptr) co_return;
  const Ptr<td_api::ChatFolderInviteLinkInfo> info = *checked;
  QString name;
  if (info->chatFolderInfo != nullptr && info->chatFolderInfo->name != nullptr &&
      info->chatFolderInfo->name->text != nullptr) {
    name = text(info->chatFolderInfo->name->text->text);
  }
  if (info->missingChatIds.empty()) {
    toast(view, u"folder_already_added", {{QStringLiteral("name"), name}});
    co_return;
  }
  const Strings strings = stringsOf(view);
  ConfirmOptions options;
  options.message = strings.t(
      u"folder_add_hint", {{QStringLiteral("n"), QString::number(static_cast<qint64>(info->missingChatIds.size()))}});
  options.confirmLabel = strings.t(u"add");
  auto asking = confirm(view, name, options);
  const bool yes = co_await asking;
  if (!yes || !isStillShown(view)) co_return;
  const std::vector<std::int64_t> missing = info->missingChatIds;
  auto adding = guard(view.data(), [&] { return LinkActions::addFolderByLink(*account, link, missing); });
  const auto added = co_await adding;
  if (added) toast(view, u"folder_added", {{QStringLiteral("name"), name}});
}

namespace {

// What opens one kind of internal link: it starts the opening and hands back its task, or nothing when
// this link of the kind is not one the program opens itself (it is then opened as an address).
using KindOpener = std::optional<QCoro::Task<void>> (*)(QPointer<QWidget> view, const AccountRef& account,
                                                        const LinkServices& services,
                                                        const Ptr<td_api::InternalLinkType>& kind);

// The opener of kind K from a lambda without captures that reads the kind's own fields.
template <typename K, typename Open>
std::pair<const std::int32_t, KindOpener> opens(Open /*open*/) {
  static_assert(std::is_empty_v<Open>, "an opener outlives the call that made it: it captures nothing");
  return {K::ID,
          [](QPointer<QWidget> view, const AccountRef& account, const LinkServices& services,
             const Ptr<td_api::InternalLinkType>& kind) -> std::optional<QCoro::Task<void>> {
            return Open{}(view, account, services, kindAs<K>(kind));
          }};
}

// A login link lets another device into the account: it is never opened, only warned about.
QCoro::Task<void> refuseLoginLink(QPointer<QWidget> view) {
  auto warning =
      confirmRiskyLink(view, loginLinkStandIn(), LinkRisk{LinkRiskLevel::blocked, QStringLiteral("link_risk_login")});
  co_await warning;
}

const std::unordered_map<std::int32_t, KindOpener>& kindOpeners() {
  namespace t = td_api;
  static const std::unordered_map<std::int32_t, KindOpener> openers = {
      opens<t::InternalLinkTypePublicChat>([](auto view, auto account, auto&, auto k) {
        return openUsernameChat(view, account, text(k->chatUsername), text(k->draftText));
      }),
      opens<t::InternalLinkTypeChatInvite>(
          [](auto view, auto account, auto&, auto k) { return joinByInvite(view, account, text(k->inviteLink)); }),
      opens<t::InternalLinkTypeMessage>(
          [](auto view, auto account, auto&, auto k) { return openMessageLink(view, account, k->url); }),
      opens<t::InternalLinkTypeStickerSet>(
          [](auto view, auto account, auto&, auto k) { return openStickerSet(view, account, k->stickerSetName); }),
      opens<t::InternalLinkTypeChatFolderInvite>(
          [](auto view, auto account, auto&, auto k) { return addFolder(view, account, text(k->inviteLink)); }),
      opens<t::InternalLinkTypeProxy>([](auto view, auto account, auto&, auto k) -> std::optional<QCoro::Task<void>> {
        if (k->proxy == nullptr) return std::nullopt;
        return addProxy(view, account, k->proxy);
      }),
      opens<t::InternalLinkTypeUserPhoneNumber>([](auto view, auto account, auto&, auto k) {
        return openUserByPhone(view, account, k->phoneNumber, text(k->draftText));
      }),
      opens<t::InternalLinkTypeUserToken>(
          [](auto view, auto account, auto&, auto k) { return openUserByToken(view, account, k->token); }),
      opens<t::InternalLinkTypeQrCodeAuthentication>(
          [](auto view, auto&, auto&, auto) { return refuseLoginLink(view); }),
      opens<t::InternalLinkTypeAuthenticationCode>([](auto view, auto&, auto&, auto) { return refuseLoginLink(view); }),
      opens<t::InternalLinkTypePremiumGiftCode>([](auto view, auto account, auto& services, auto k) {
        return services.applyGiftCode(view, account, text(k->code));
      }),
      opens<t::InternalLinkTypeMessageDraft>([](auto view, auto account, auto&, auto k) {
        return openMessageDraft(view, account, k->text != nullptr ? text(k->text->text) : QString());
      }),
      opens<t::InternalLinkTypeBotStart>([](auto view, auto account, auto&, auto k) {
        return startBot(view, account, k->botUsername, k->startParameter);
      }),
      opens<t::InternalLinkTypeWebApp>(
          [](auto view, auto account, auto& services, auto k) { return services.openWebAppLink(view, account, k); }),
      opens<t::InternalLinkTypeSavedMessages>(
          [](auto view, auto account, auto&, auto) { return openSavedMessages(view, account); }),
      opens<t::InternalLinkTypeOauth>(
          [](auto view, auto account, auto&, auto k) { return handleOauthLink(view, account, text(k->url)); }),
      opens<t::InternalLinkTypeLanguagePack>([](auto view, auto account, auto& services, auto k) {
        return services.installLanguagePack(view, account, text(k->languagePackId));
      }),
      opens<t::InternalLinkTypeChatBoost>(
          [](auto view, auto account, auto&, auto k) { return openBoost(view, account, text(k->url)); }),
      opens<t::InternalLinkTypeChatAffiliateProgram>([](auto view, auto account, auto& services, auto k) {
        return services.openAffiliateLink(view, account, text(k->username), text(k->referrer));
      }),
      opens<t::InternalLinkTypeBusinessChat>(
          [](auto view, auto account, auto&, auto k) { return openBusinessChat(view, account, text(k->linkName)); }),
      opens<t::InternalLinkTypeBackground>(
          [](auto view, auto account, auto&, auto k) { return openBackground(view, account, k->backgroundName); }),
      opens<t::InternalLinkTypeUnknownDeepLink>(
          [](auto view, auto account, auto&, auto k) { return showDeepLinkInfo(view, account, k->link); }),
  };
  return openers;
}

}  // namespace

QCoro::Task<bool> openInternal(QWidget* context, std::shared_ptr<TelegramAccount> account,
                               std::shared_ptr<const td_api::InternalLinkType> kind) {
  if (kind == nullptr) co_return false;
  const auto found = kindOpeners().find(kind->getId());
  if (found == kindOpeners().end()) co_return false;
  // Kept for the wait: a hook's coroutine may read what its closure holds.
  const LinkServices services = linkServicesOf(context);
  std::optional<QCoro::Task<void>> opening = found->second(QPointer<QWidget>(context), account, services, kind);
  if (!opening) co_return false;
  co_await *opening;
  co_return true;
}

QCoro::Task<void> openLink(QWidget* context, QString url, std::optional<QString> shownText) {
  QPointer<QWidget> view(context);
  ProviderContainer* container = containerOf(context);
  if (container == nullptr) co_return;
  auto warning = linkMayOpen(context, url, shownText);
  const bool go = co_await warning;
  if (!go || !isStillShown(view)) co_return;

  const AccountRef account = container->read(accountProvider);
  auto asking = internalKindOf(account, url.toStdString());
  const Ptr<td_api::InternalLinkType> kind = co_await asking;
  if (!isStillShown(view)) co_return;
  if (kind != nullptr) {
    auto carrying = openInternal(view, account, kind);
    const bool handled = co_await carrying;
    if (handled) co_return;
  }
  if (!isStillShown(view)) co_return;

  QString address = url.trimmed();
  // A bare address ("example.com/x", "host:8080") is a web one; a text that names a scheme of
  // its own ("javascript:", "data:") keeps it and is judged by it below.
  if (!address.contains(u"://") && !namesScheme(address)) address.prepend(u"https://");
  const QUrl uri(address, QUrl::StrictMode);
  if (!uri.isValid() || uri.scheme().isEmpty()) co_return;
  const QString scheme = uri.scheme().toLower();
  // A link of the network's own scheme would come straight back to this program.
  if (scheme == u"tg") {
    toast(view, u"link_not_found");
    co_return;
  }
  if (!launchable(uri)) {
    debugLog("links: an address of scheme \"" + scheme.left(16).toStdString() + "\" is not opened");
    toast(view, u"link_not_found");
    co_return;
  }
  const bool web = scheme == u"http" || scheme == u"https";
  const QString written = uri.toString(QUrl::FullyEncoded);
  if (web) {
    const LinkServices services = linkServicesOf(view);
    auto checking = services.openExternalLoginLink(view, account, written);
    const bool taken = co_await checking;
    if (taken || !isStillShown(view)) co_return;
  }
  LaunchMode mode = LaunchMode::ExternalApplication;
  if (web) {
    auto choosing = launchModeFor(account, written.toStdString());
    mode = co_await choosing;
    if (!isStillShown(view)) co_return;
  }
  launchAddress(view, uri, mode);
}

void openLinkFrom(QWidget* from, const QString& url, const QString& shownText) {
  std::optional<QString> shown;
  if (!shownText.isEmpty()) shown = shownText;
  spawn(openLink(from, url, shown), "open a link");
}

void openUsernameFrom(QWidget* from, const QString& username) {
  ProviderContainer* container = containerOf(from);
  if (container == nullptr) return;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container->read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("links: mention not opened: ") + e.what());
    return;
  }
  spawn(openUsernameChat(from, std::move(account), username), "open a mentioned chat");
}

}  // namespace norvel
