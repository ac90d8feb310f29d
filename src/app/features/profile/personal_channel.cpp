/*
 * Lets the user choose a personal channel, shares the own profile link, and shows another user's
 * personal channel with its latest posts. The two flows are coroutines with the same shape: ask
 * TDLib through guard, show a sheet or dialog, wait for its typed result, then act on it. The user
 * can leave the screen during a wait, so they hold the context in a QPointer and test it again
 * after the waits before touching widgets. The card works the other way round: it builds its rows
 * once, and a ViewWatch callback refills them whenever the account, the chat or the posts change.
 */
#include "app/features/profile/personal_channel.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/home/open_chat.h"
#include "app/l10n/strings.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace norvel {

namespace {

using Posts = std::vector<std::shared_ptr<const td_api::Message>>;

// Used both as the limit sent to TDLib and as the number of rows the card builds, so a larger
// value needs no change elsewhere in this file.
constexpr std::int32_t kPostCount = 3;
constexpr double kChannelAvatar = 44;
constexpr Icon kLinkOffGlyph = Icon::LinkOff;

// The parameters are taken by value because the coroutine goes on using its frame after the caller
// has returned. A null answer becomes an empty list; a failed request is not caught here and
// leaves through the task, so the provider has no value and the card shows no posts.
QCoro::Task<Posts> fetchPosts(std::shared_ptr<TelegramAccount> account, std::int64_t userId) {
  auto asking = account->send(td_api::GetPersonalChatHistory(userId, kPostCount));
  const auto answer = co_await asking;
  co_return answer ? answer->messages : Posts{};
}

// The value of a picked channel: its chat id, 0 to remove the channel.
struct PickedChannel {
  std::int64_t chatId = 0;
};

}  // namespace

const Family<UserId, AsyncProvider<Posts>> personalPostsProvider("personalPostsProvider",
                                                                 [](const UserId& userId) {
                                                                   return [userId](Ref ref) -> QCoro::Task<Posts> {
                                                                     // Watching the account, and not merely reading it,
                                                                     // makes the posts load again when another account
                                                                     // takes its place.
                                                                     const std::shared_ptr<TelegramAccount> account =
                                                                         ref.watch(accountProvider);
                                                                     // This lambda is a plain function that passes on the
                                                                     // task of fetchPosts. Its captured user id is copied
                                                                     // into that call, so the capture need not outlive
                                                                     // it.
                                                                     return fetchPosts(account, userId.value());
                                                                   };
                                                                 },
                                                                 {.autoDispose = true});

QCoro::Task<void> pickPersonalChannel(QWidget* context, std::shared_ptr<TelegramAccount> account, bool hasChannel) {
  QPointer<QWidget> view(context);
  auto listing = guard(context, [&] { return account->send(td_api::GetSuitablePersonalChats()); });
  const auto listed = co_await listing;
  // Two separate failures end the flow here: an empty optional when the guarded request failed,
  // and a null pointer when it gave no object.
  if (!listed || !*listed || !isStillShown(view)) co_return;
  const Strings strings = stringsOf(view);
  AppScope* scope = AppScope::of(view);
  // Checked before the sheet is created, because the sheet has no parent until it is shown and an
  // early return after that point would leak it.
  if (scope == nullptr) co_return;
  auto* sheet = new ScrollSheet(QStringLiteral("personal_channels"), 0.7);
  // Adds one row that closes the sheet with its chat id. Without a value the row gets no handler,
  // which is how the note about an empty list stays a plain line of text.
  const auto addRow = [sheet](const QString& key, const QString& title, std::optional<std::int64_t> value) {
    auto* row = new SettingsRow(title, QString(), SettingsRow::Trailing::None);
    row->setObjectName(key);
    row->setTitleElided(true);
    if (value) row->setHandler([sheet, id = *value] { Navigator::close(sheet, PickedChannel{id}); });
    sheet->addWidget(row);
    return row;
  };
  if (hasChannel) {
    // The 0 is wrapped in an optional that holds a value, so this row does get a handler and
    // closes the sheet with chat id 0.
    SettingsRow* remove = addRow(QStringLiteral("personal_channel_remove"), strings.t(u"personal_channel_remove"), 0);
    remove->setLeading(kLinkOffGlyph, SettingsRow::Tone::Error);
    remove->setTitleTone(SettingsRow::Tone::Error);
  }
  // The reference points into the answer held by listed, which lives in the coroutine frame until
  // the flow ends.
  const std::vector<std::int64_t>& chatIds = (*listed)->chatIds;
  if (chatIds.empty())
    addRow(QStringLiteral("personal_channel_none"), strings.t(u"personal_channel_none"), std::nullopt);
  const TelegramAccountLookup lookup(*account);
  for (const std::int64_t id : chatIds) {
    // A suitable chat may be missing from the account's cache. Its row then shows the bare id, so
    // it can still be picked.
    const auto chat = account->chats.value(id);
    SettingsRow* row =
        addRow(QStringLiteral("chat_%1").arg(id), chat ? chatTitle(*chat, lookup, strings) : QString::number(id), id);
    row->setLeadingWidget(new ChatAvatar(scope->container(), id, 40, false));
  }
  auto picking = showBottomSheet<PickedChannel>(view, sheet);
  const std::optional<PickedChannel> picked = co_await picking;
  // Tests the optional and not the id: an empty optional is a dismissed sheet, while an id of 0 is
  // a real choice that must reach TDLib.
  if (!picked || !isStillShown(view)) co_return;
  const std::int64_t chatId = picked->chatId;
  // The lambda captures locals by reference, which holds because the task is awaited in this same
  // frame before they go away.
  auto setting = guard(view, [&] { return account->send(td_api::SetPersonalChat(chatId)); });
  const auto set = co_await setting;
  if (set && isStillShown(view)) showToast(view, strings.t(u"done"));
}

std::optional<QString> profileLinkExpiry(const td_api::UserLink& link, const Strings& strings) {
  // Zero and negative values both count as a link without expiry. A value of 90 goes on as 90
  // seconds to formatDuration, and the result fills the "time" placeholder of the text.
  if (link.expiresIn <= 0) return std::nullopt;
  const QString time = formatDuration(std::chrono::seconds(link.expiresIn));
  return strings.t(u"profile_link_expires", {{QStringLiteral("time"), time}});
}

QCoro::Task<void> shareMyProfileLink(QWidget* context, std::shared_ptr<TelegramAccount> account) {
  QPointer<QWidget> view(context);
  auto asking = guard(context, [&] { return account->send(td_api::GetUserLink()); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return;
  // Refers into answer, which must stay in scope until the content is built. The url is copied to
  // a QString of its own, since it is needed again after the dialog.
  const td_api::UserLink& link = **answer;
  const QString url = QString::fromStdString(link.url);
  const Strings strings = stringsOf(view);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* shown = new Label(url, content);
  shown->setObjectName(QStringLiteral("url"));
  // Plain text keeps the label from reading characters of the url as markup.
  shown->setTextFormat(Qt::PlainText);
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setInk(shown, Ink::Title);
  column->addWidget(shown);
  if (const std::optional<QString> expiry = profileLinkExpiry(link, strings)) {
    auto* line = new Label(*expiry, content);
    line->setObjectName(QStringLiteral("expires"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    setInk(line, Ink::Hint);
    column->addWidget(line);
  }
  auto* card = new DialogCard(view, strings.t(u"profile_link"), {}, content);
  card->setObjectName(QStringLiteral("profile_link"));
  // The buttons close the card with a number, 1 for copy and 2 for share. The branch after the
  // wait relies on these two values, so a third button needs a branch of its own there.
  card->addButton(strings.t(u"copy"), [card] { Navigator::close(card, 1); })->setObjectName(QStringLiteral("copy"));
  card->addButton(strings.t(u"share"), [card] { Navigator::close(card, 2); })->setObjectName(QStringLiteral("share"));
  auto showing = showDialog<int>(view, card);
  const std::optional<int> chosen = co_await showing;
  // An empty result means the dialog was closed without a button, and then nothing is copied or
  // shared.
  if (!chosen || !isStillShown(view)) co_return;
  if (*chosen == 1) {
    QApplication::clipboard()->setText(url);
    showToast(view, strings.t(u"copied"));
  } else {
    shareText(view, url);
  }
}

PersonalChannelCard::PersonalChannelCard(ProviderContainer& container, UserId userId, ChatId chatId, QWidget* parent)
    : QWidget(parent), container_(container), userId_(userId), chatId_(chatId) {
  setObjectName(QStringLiteral("personal_channel_card"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  channel_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Chevron, this);
  channel_->setObjectName(QStringLiteral("personal_channel"));
  channel_->setTitleElided(true);
  channel_->setLeadingWidget(new ChatAvatar(container_, chatId_.value(), kChannelAvatar, false));
  channel_->setHandler([this] { openChat(this, chatId_); });
  column->addWidget(channel_);
  // The rows are made once and reused: show() changes their texts and visibility, so an update of
  // the posts neither creates nor deletes widgets.
  for (int i = 0; i < kPostCount; ++i) {
    auto* post = new SettingsRow(QString(), QString(), SettingsRow::Trailing::None, this);
    post->setObjectName(QStringLiteral("personal_post_%1").arg(i));
    post->setTitleElided(true);
    // The posts' texts start where the channel's title does.
    auto* inset = new QWidget;
    // As wide as the channel's avatar and one pixel high, so it shifts the text without adding
    // height to the row.
    inset->setFixedSize(static_cast<int>(kChannelAvatar), 1);
    post->setLeadingWidget(inset);
    // The handler captures the row's index and looks the message id up at the click, because the
    // post behind a row changes with each update. An index beyond the current ids does nothing.
    post->setHandler([this, i] {
      if (static_cast<std::size_t>(i) < postIds_.size()) openChat(this, chatId_, postIds_[static_cast<std::size_t>(i)]);
    });
    post->setVisible(false);
    column->addWidget(post);
    posts_.push_back(post);
  }
  // These watch calls are what subscribes the card: a change in one of the three values runs the
  // callback again and refills the rows.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const std::shared_ptr<TelegramAccount> account = w.watch(accountProvider);
    const auto chat = w.watch(chatProvider(chatId_.value()));
    const AsyncValue<Posts> posts = w.watch(personalPostsProvider(userId_));
    // Posts that are loading or failed are passed as an empty list, which hides the post rows and
    // leaves the channel row usable.
    show(*account, chat.get(), posts.hasValue() ? posts.value() : Posts{});
  });
}

std::vector<SettingsRow*> PersonalChannelCard::postRows() const {
  std::vector<SettingsRow*> out;
  for (SettingsRow* row : posts_) {
    // isHidden() reports the row's own setting, whereas isVisible() would also be false as long as
    // the card itself is not on screen.
    if (!row->isHidden()) out.push_back(row);
  }
  return out;
}

void PersonalChannelCard::show(TelegramAccount& account, const td_api::Chat* chat, const Posts& posts) {
  const Strings strings = stringsOf(this);
  const TelegramAccountLookup lookup(account);
  // The title falls back to the generic text until the chat is known; the subtitle carries that
  // text in both cases.
  channel_->setTitle(chat ? chatTitle(*chat, lookup, strings) : strings.t(u"personal_channel"));
  channel_->setSubtitle(strings.t(u"personal_channel"));
  // Emptied before the refill, so that a click cannot open a message of the previous list.
  postIds_.clear();
  for (std::size_t i = 0; i < posts_.size(); ++i) {
    SettingsRow* row = posts_[i];
    // Rows past the end of the list get null and are hidden. With two posts, rows 0 and 1 are
    // filled and row 2 disappears.
    const td_api::Message* message = i < posts.size() ? posts[i].get() : nullptr;
    row->setVisible(message != nullptr);
    if (!message) continue;
    postIds_.push_back(MessageId(message->id));
    row->setTitle(messagePreview(*message, lookup, strings));
    row->setSubtitle(formatChatTime(message->date, strings.languageCode(), account.clock()));
  }
}

}  // namespace norvel
