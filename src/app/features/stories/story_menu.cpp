/*
 * Builds the sheets and prompts behind a story's menu and sends the requests they lead to. The
 * entries follow from the story's own permission flags and from whose story it is; the picked one
 * comes back as a short string, which showStoryMenu matches to an action, so the strings built in
 * one place and compared in the other must stay equal. The actions are coroutines that can outlive
 * the widget they started from, so they watch it through a QPointer and look again after a wait
 * before showing more. Most requests share one guarded send; reporting catches errors itself
 * because it is a conversation of several turns.
 */
#include "app/features/stories/story_menu.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/stories/story_statistics_screen.h"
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
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace norvel {

namespace {

// The icons (icons.h) this file draws, by their role here.
constexpr Icon kStoryMenuChartGlyph = Icon::BarChart;
constexpr Icon kStoryMenuPictureGlyph = Icon::Picture;
constexpr Icon kFlagGlyph = Icon::Flag;
constexpr Icon kRepeatGlyph = Icon::Repeat;
constexpr Icon kBookmarkAdd = Icon::BookmarkAdd;
constexpr Icon kBookmarkRemove = Icon::BookmarkRemove;

// In TDLib a private chat has the id of its user, so the poster's chat can be compared with the
// user's own id. A story posted by a channel therefore counts as not own, even if the user runs
// the channel.
bool isOwnStory(const td_api::Story& story, std::int64_t myId) { return story.posterChatId == myId; }

// The order here is the order on screen. A story of someone else that grants no permissions still
// gets stealth, hide and report; an own story without permissions gets no entries at all.
std::vector<StorySheetEntry> entriesOf(const td_api::Story& story, std::int64_t myId) {
  std::vector<StorySheetEntry> entries;
  const bool own = isOwnStory(story, myId);
  if (story.canGetInteractions) entries.push_back({"viewers", "story_viewers", Icon::Eye});
  if (story.canGetStatistics) entries.push_back({"stats", "statistics", kStoryMenuChartGlyph});
  if (story.canBeEdited) entries.push_back({"caption", "story_edit_caption", Icon::Edit});
  // The cover is a frame of the video, so a photo story that can be edited gets the caption entry
  // alone.
  if (story.canBeEdited && td_api::is<td_api::StoryContentVideo>(story.content.get())) {
    entries.push_back({"cover", "story_cover", kStoryMenuPictureGlyph});
  }
  if (story.canSetPrivacySettings) entries.push_back({"privacy", "story_privacy", Icon::Lock});
  if (story.canToggleIsPostedToChatPage) {
    // The value stays "profile" in both states; only the text and icon flip, and showStoryMenu
    // works out the direction from the story again.
    entries.push_back({"profile", story.isPostedToChatPage ? "story_unpin_profile" : "story_pin_profile",
                       story.isPostedToChatPage ? kBookmarkRemove : kBookmarkAdd});
  }
  if (!own) {
    entries.push_back({"stealth", "story_stealth", Icon::EyeOff});
    entries.push_back({"hide", "story_hide_chat", Icon::Archive});
    entries.push_back({"report", "report", kFlagGlyph});
  }
  if (story.canBeDeleted) entries.push_back({"delete", "delete", Icon::Delete, 0, true});
  return entries;
}

// A column of rows in a scroll area, for the sheets.
QWidget* sheetOf(QWidget* rows) {
  // The scroll area has no parent here and takes over `rows`; whoever shows the sheet gets the
  // result.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(rows);
  scroll->viewport()->setAutoFillBackground(false);
  rows->setAutoFillBackground(false);
  // The height hint is read once, so the rows must be filled in before this call. A column of 300
  // px gets a minimum of 300, one of 900 gets 520 and scrolls.
  scroll->setMinimumHeight(std::min(rows->sizeHint().height(), 520));
  return scroll;
}

// Account and request are taken by value so that the coroutine's frame keeps them alive while the
// answer is pending, even if the caller has gone.
QCoro::Task<void> sendGuarded(QWidget* context, std::shared_ptr<TelegramAccount> account,
                              std::shared_ptr<const td_api::TdFunction> request, QString toast) {
  const QPointer<QWidget> view(context);
  // The lambda may capture by reference because what it refers to lives in this frame, which lasts
  // until the wait below is over.
  auto sending = guard(context, [&] { return account->send(*request); });
  const auto done = co_await sending;
  // An empty result means the send failed, so there is no toast for it. An empty `toast` makes a
  // success silent too, and a closed screen gets none either.
  if (done && !toast.isEmpty() && isStillShown(view)) showToast(view, stringsOf(view).t(toast));
}

QCoro::Task<void> editPrivacy(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story) {
  const QPointer<QWidget> view(context);
  // Fetched before the first wait, while the context is still known to exist.
  const Strings strings = stringsOf(context);
  std::vector<std::pair<QString, QString>> options = {{"everyone", strings.t(u"everybody")},
                                                      {"contacts", strings.t(u"my_contacts")},
                                                      {"close", strings.t(u"close_friends")}};
  // No current value is passed, so the picker isn't told which setting the story has now.
  auto picking = pickOption<QString>(context, strings.t(u"story_privacy"), options, std::nullopt);
  const std::optional<QString> chosen = co_await picking;
  // A dismissed picker ends here without a request, which leaves the story's privacy as it was.
  if (!chosen || !isStillShown(view)) co_return;
  std::shared_ptr<td_api::StoryPrivacySettings> privacy;
  if (*chosen == u"contacts") {
    privacy = std::make_shared<td_api::StoryPrivacySettingsContacts>();
  } else if (*chosen == u"close") {
    privacy = std::make_shared<td_api::StoryPrivacySettingsCloseFriends>();
  } else {
    // The picker returns one of the three values above, so what is left is "everyone". A new
    // option needs a branch of its own, or it would make the story public.
    privacy = std::make_shared<td_api::StoryPrivacySettingsEveryone>();
  }
  auto request = std::make_shared<td_api::SetStoryPrivacySettings>();
  request->storyId = story->id;
  request->privacySettings = privacy;
  auto sending = sendGuarded(view, account, request, {});
  co_await sending;
}

// The one row of a viewer: avatar, name, date, and the reaction or a repost mark.
QWidget* viewerRow(ProviderContainer& container, TelegramAccount& account, const td_api::StoryInteraction& interaction,
                   QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("storyViewer"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 6, 16, 6);
  line->setSpacing(12);
  // The actor is a user or a chat, and each has its own avatar widget.
  if (const auto* user = td_api::as<td_api::MessageSenderUser>(interaction.actorId.get())) {
    line->addWidget(new UserAvatar(container, user->userId, 40, false, row));
  } else if (const auto* chat = td_api::as<td_api::MessageSenderChat>(interaction.actorId.get())) {
    line->addWidget(new ChatAvatar(container, chat->chatId, 40, false, row));
  } else {
    // An actor of neither kind gets an empty space of the avatar's size, so its name still lines
    // up with the other rows.
    auto* space = new QWidget(row);
    space->setFixedSize(40, 40);
    line->addWidget(space);
  }
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  auto* name = new Label(QString::fromStdString(account.senderName(interaction.actorId.get())), row);
  name->setObjectName(QStringLiteral("viewerName"));
  setInk(name, Ink::Text);
  auto* date =
      new Label(formatChatTime(interaction.interactionDate, stringsOf(parent).languageCode(), account.clock()), row);
  setInk(date, Ink::Hint);
  names->addWidget(name);
  names->addWidget(date);
  line->addLayout(names, 1);
  QString trailing;
  // Only an emoji reaction becomes text. A view without a reaction, or with one of another type,
  // leaves `trailing` empty and the row without a mark.
  if (const auto* view = td_api::as<td_api::StoryInteractionTypeView>(interaction.type.get())) {
    if (const auto* emoji = td_api::as<td_api::ReactionTypeEmoji>(view->chosenReactionType.get())) {
      trailing = QString::fromStdString(emoji->emoji);
    }
  }
  auto* mark = new Label(row);
  mark->setObjectName(QStringLiteral("viewerMark"));
  if (!trailing.isEmpty()) {
    QFont font = mark->font();
    font.setPixelSize(20);
    mark->setFont(font);
    mark->setText(trailing);
    line->addWidget(mark);
  } else if (td_api::is<td_api::StoryInteractionTypeForward>(interaction.type.get()) ||
             td_api::is<td_api::StoryInteractionTypeRepost>(interaction.type.get())) {
    mark->setFont(iconFont(22));
    mark->setText(iconText(kRepeatGlyph));
    mark->setProperty("repost", true);
    setInk(mark, Ink::Hint);
    line->addWidget(mark);
  } else {
    // The label is already a child of the row, so leaving it would keep a stray widget outside the
    // layout; deleting it also takes it off the row.
    delete mark;
  }
  return row;
}

}  // namespace

QCoro::Task<std::optional<QString>> pickStorySheetEntry(QWidget* context, QString name,
                                                        std::vector<StorySheetEntry> entries) {
  // Returns the `value` of the pressed row, and an empty optional when the sheet closes without a
  // choice. The caller must still check that its widget is there.
  const Strings strings = stringsOf(context);
  auto* rows = new QWidget;
  rows->setObjectName(name);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  for (const StorySheetEntry& entry : entries) {
    // An entry without a translation key shows its `text` as it stands, which allows rows whose
    // label is not a fixed string.
    auto* row =
        new SettingsRow(entry.key.isEmpty() ? entry.text : strings.t(entry.key), {}, SettingsRow::Trailing::None, rows);
    // Sheet name and value joined, for example "storyMenu:delete", give a row a name it can be
    // found by.
    row->setObjectName(name + QLatin1Char(':') + entry.value);
    row->setTitleElided(true);
    // `alert` colours the icon alone; `destructive` colours the title as well.
    const SettingsRow::Tone tone =
        entry.destructive || entry.alert ? SettingsRow::Tone::Error : SettingsRow::Tone::Hint;
    row->setLeading(entry.icon, tone);
    if (entry.destructive) row->setTitleTone(SettingsRow::Tone::Error);
    const QString value = entry.value;
    // Closing with the value is what ends the wait at the bottom. The string is captured by value,
    // and `rows` is the connection's context, so the connection goes when the sheet is destroyed.
    QObject::connect(row, &QAbstractButton::clicked, rows, [rows, value] { Navigator::close(rows, value); });
    column->addWidget(row);
  }
  // Wrapped after the loop because sheetOf measures the finished column.
  QWidget* sheet = sheetOf(rows);
  auto showing = showBottomSheet<QString>(context, sheet);
  co_return co_await showing;
}

// Gives the menu's values in screen order without opening it, from the same list the sheet is
// built from.
std::vector<QString> storyMenuValues(const td_api::Story& story, std::int64_t myId) {
  std::vector<QString> values;
  for (const StorySheetEntry& entry : entriesOf(story, myId)) values.push_back(entry.value);
  return values;
}

// The result is true solely after a deletion that went through; cancelled menus, failed requests
// and the other actions return false. A caller can use it to drop the story from view.
QCoro::Task<bool> showStoryMenu(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story) {
  const QPointer<QWidget> view(context);
  if (!account || !story) co_return false;
  auto picking = pickStorySheetEntry(context, QStringLiteral("storyMenu"), entriesOf(*story, account->myId().value()));
  const std::optional<QString> value = co_await picking;
  // The screen may have closed while the menu was open, in which case the choice is dropped.
  if (!value || !isStillShown(view)) co_return false;
  if (*value == u"viewers") {
    auto showing = showStoryViewers(view, account, story);
    co_await showing;
  } else if (*value == u"cover") {
    auto editing = editStoryCover(view, account, story);
    co_await editing;
  } else if (*value == u"stats") {
    auto opening = openStoryStatistics(view, story);
    co_await opening;
  } else if (*value == u"caption") {
    auto editing = editStoryCaption(view, account, story);
    co_await editing;
  } else if (*value == u"privacy") {
    auto editing = editPrivacy(view, account, story);
    co_await editing;
  } else if (*value == u"profile") {
    auto request = std::make_shared<td_api::ToggleStoryIsPostedToChatPage>();
    request->storyPosterChatId = story->posterChatId;
    request->storyId = story->id;
    // Sends the opposite of the state in the story held here, the same state that chose the
    // entry's text, so the action matches what the user read.
    request->isPostedToChatPage = !story->isPostedToChatPage;
    auto sending = sendGuarded(view, account, request, {});
    co_await sending;
  } else if (*value == u"stealth") {
    auto sending = sendGuarded(view, account, std::make_shared<td_api::ActivateStoryStealthMode>(),
                               QStringLiteral("story_stealth_on"));
    co_await sending;
  } else if (*value == u"hide") {
    // This moves the active stories of the whole chat to the archive list, not just the one the
    // menu was opened on.
    auto request = std::make_shared<td_api::SetChatActiveStoriesList>();
    request->chatId = story->posterChatId;
    request->storyList = std::make_shared<td_api::StoryListArchive>();
    auto sending = sendGuarded(view, account, request, QStringLiteral("story_hidden_chat"));
    co_await sending;
  } else if (*value == u"report") {
    auto reporting = reportStory(view, account, story);
    co_await reporting;
  } else if (*value == u"delete") {
    ConfirmOptions destructive;
    destructive.destructive = true;
    auto asking = confirm(view, stringsOf(view).t(u"story_delete_confirm"), destructive);
    const bool confirmed = co_await asking;
    // Checked a second time because the confirmation is another wait during which the screen can
    // close.
    if (!confirmed || !isStillShown(view)) co_return false;
    auto request = std::make_shared<td_api::DeleteStory>();
    request->storyPosterChatId = story->posterChatId;
    request->storyId = story->id;
    // Sent directly and not through sendGuarded, because the outcome is needed for the return
    // value.
    auto deleting = guard(view, [&] { return account->send(*request); });
    const auto deleted = co_await deleting;
    co_return deleted.has_value();
  }
  co_return false;
}

QCoro::Task<void> editStoryCaption(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story) {
  const QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  // A story without a caption object is edited as one with an empty text.
  const QString current = story->caption ? QString::fromStdString(story->caption->text) : QString();
  PromptOptions options;
  options.initial = current;
  options.multiline = true;
  auto asking = promptText(context, strings.t(u"caption"), strings.t(u"story_edit_caption"), options);
  const std::optional<QString> typed = co_await asking;
  // An empty optional means the prompt was cancelled. An empty string is an answer: on a story
  // with a caption it goes on to the request and clears the text.
  if (!typed || !isStillShown(view)) co_return;
  // Confirming the caption as it stands would send it plain and lose its bold and links.
  if (*typed == current.trimmed()) co_return;
  auto request = std::make_shared<td_api::EditStory>();
  request->storyPosterChatId = story->posterChatId;
  request->storyId = story->id;
  // The new text carries no entities, so an edited caption goes out without formatting, even where
  // the old one had some.
  auto caption = std::make_shared<td_api::FormattedText>();
  caption->text = typed->toStdString();
  request->caption = caption;
  auto sending = sendGuarded(view, account, request, {});
  co_await sending;
}

// Reporting is a dialogue: the first request has no option and no text, and the answer says what
// is wanted. A typical run is three sends: empty, then with the picked option, then with the
// option and the typed details. Cancelling any prompt ends it without a further send.
QCoro::Task<void> reportStory(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story) {
  const QPointer<QWidget> view(context);
  std::string optionId;
  std::string text;
  // The limit keeps a server that goes on asking from holding the user in an endless row of
  // prompts.
  for (int turn = 0; turn < kReportTurns; ++turn) {
    auto request = std::make_shared<td_api::ReportStory>();
    request->storyPosterChatId = story->posterChatId;
    request->storyId = story->id;
    request->optionId = optionId;
    request->text = text;
    std::shared_ptr<const td_api::ReportStoryResult> result;
    try {
      // Not wrapped in guard: a failure at any turn is shown and ends the whole report, with no
      // retry of that turn.
      auto sending = account->send(*request);
      result = co_await sending;
    } catch (const TdException&) {
      if (isStillShown(view)) showError(view, std::current_exception());
      co_return;
    }
    if (!isStillShown(view)) co_return;
    if (const auto* options = td_api::as<td_api::ReportStoryResultOptionRequired>(result.get())) {
      // Two options of one id are one row, at the first one's place with the later text.
      std::vector<std::pair<QString, QString>> rows;
      for (const auto& option : options->options) {
        if (!option) continue;
        const QString id = QString::fromStdString(option->id);
        const QString label = QString::fromStdString(option->text);
        // A linear search over the rows so far, which keeps the order in which the options came.
        auto same = std::find_if(rows.begin(), rows.end(), [&id](const auto& row) { return row.first == id; });
        if (same != rows.end()) {
          same->second = label;
        } else {
          rows.emplace_back(id, label);
        }
      }
      auto picking = pickOption<QString>(view, QString::fromStdString(options->title), rows, std::nullopt);
      const std::optional<QString> chosen = co_await picking;
      if (!chosen || !isStillShown(view)) co_return;
      // The next turn sends this id along with any text typed before.
      optionId = chosen->toStdString();
      continue;
    }
    if (const auto* wanted = td_api::as<td_api::ReportStoryResultTextRequired>(result.get())) {
      // The answer names the option the text belongs to, and that id replaces the one picked
      // earlier.
      optionId = wanted->optionId;
      const bool optional = wanted->isOptional.value_or(false);
      const Strings strings = stringsOf(view);
      std::optional<QString> typed;
      // A text TDLib needs is asked for until it is given: an empty one would only be refused.
      while (true) {
        auto asking = promptText(view, strings.t(u"report_details_hint"), strings.t(u"report_details"));
        typed = co_await asking;
        if (!typed || !isStillShown(view)) co_return;
        // An optional text may be left empty and goes on; a required one brings the prompt back.
        if (optional || !typed->isEmpty()) break;
      }
      text = typed->toStdString();
      continue;
    }
    // Reached when the answer asks for neither an option nor a text, which is taken as the report
    // being accepted.
    showToast(view, stringsOf(view).t(u"report_sent"));
    co_return;
  }
  // The turns ran out with TDLib still asking: say so rather than end without a word.
  if (isStillShown(view)) showToast(view, stringsOf(view).error(u"GENERIC"));
}

QCoro::Task<void> showStoryViewers(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story) {
  const QPointer<QWidget> view(context);
  std::shared_ptr<const td_api::TdFunction> request;
  // TDLib has separate requests for the user's own stories and for those of a chat. The first
  // needs no poster and can put viewers with a reaction first; the second names the chat.
  if (isOwnStory(*story, account->myId().value())) {
    auto own = std::make_shared<td_api::GetStoryInteractions>();
    own->storyId = story->id;
    own->onlyContacts = false;
    own->preferForwards = false;
    own->preferWithReaction = true;
    own->limit = kViewersPage;
    request = own;
  } else {
    auto other = std::make_shared<td_api::GetChatStoryInteractions>();
    other->storyPosterChatId = story->posterChatId;
    other->storyId = story->id;
    other->preferForwards = false;
    other->limit = kViewersPage;
    request = other;
  }
  // `request` is held as the base type here, so the answer's type has to be spelled out.
  auto asking = guard(context, [&] { return account->send<td_api::StoryInteractions>(*request); });
  const auto answer = co_await asking;
  // Two levels to check: no answer when the send failed, and a null object inside an answer.
  if (!answer || !*answer || !isStillShown(view)) co_return;
  // The avatars need the scope's container, so without a scope there is no sheet to build.
  AppScope* scope = AppScope::of(view);
  if (scope == nullptr) co_return;
  const Strings strings = stringsOf(view);
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("storyViewers"));
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  // The heading shows the total from the answer, which can be larger than the number of rows, as a
  // single page is loaded.
  auto* heading = new Label(strings.count(u"views", (*answer)->totalCount), rows);
  heading->setObjectName(QStringLiteral("viewersHeading"));
  heading->setContentsMargins(16, 4, 16, 8);
  setInk(heading, Ink::Title);
  column->addWidget(heading);
  if ((*answer)->interactions.empty()) {
    auto* nobody = new Label(strings.t(u"seen_nobody"), rows);
    nobody->setObjectName(QStringLiteral("viewersEmpty"));
    nobody->setContentsMargins(16, 8, 16, 8);
    setInk(nobody, Ink::Hint);
    column->addWidget(nobody);
  }
  int shown = 0;
  for (const auto& interaction : (*answer)->interactions) {
    // Null entries are skipped before the counter moves, so they don't use up a place. The cap
    // holds even if the answer has more entries than the limit asked for.
    if (!interaction || shown++ >= kViewersPage) continue;
    column->addWidget(viewerRow(scope->container(), *account, *interaction, rows));
  }
  auto showing = showBottomSheet<bool>(view, sheetOf(rows));
  co_await showing;
}

// Merges the three lists in the order top, recent, popular, and an emoji keeps its first place:
// top A, B and recent B, C give A, B, C. Premium reactions are left out for other users, and so
// are reactions that aren't plain emoji.
std::vector<std::string> offeredStoryReactions(const td_api::AvailableReactions& reactions, bool premium) {
  std::vector<std::string> offered;
  std::set<std::string> seen;
  for (const auto* list : {&reactions.topReactions, &reactions.recentReactions, &reactions.popularReactions}) {
    for (const auto& reaction : *list) {
      if (!reaction || (reaction->needsPremium && !premium)) continue;
      const auto* emoji = td_api::as<td_api::ReactionTypeEmoji>(reaction->type.get());
      if (emoji == nullptr || !seen.insert(emoji->emoji).second) continue;
      offered.push_back(emoji->emoji);
    }
  }
  return offered;
}

QCoro::Task<std::optional<std::string>> pickStoryReaction(QWidget* context, std::shared_ptr<TelegramAccount> account) {
  const QPointer<QWidget> view(context);
  // No account, a failed request, a closed screen and a dismissed sheet all give the same empty
  // result.
  if (!account) co_return std::nullopt;
  auto request = std::make_shared<td_api::GetStoryAvailableReactions>();
  // The same number as `perRow` below; change both together so the request matches the grid shown.
  request->rowSize = 8;
  auto asking = guard(context, [&] { return account->send(*request); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return std::nullopt;
  const auto me = account->me();
  // While the user's own record isn't there, the premium reactions stay hidden.
  const std::vector<std::string> offered = offeredStoryReactions(**answer, me && me->isPremium);
  auto* flow = new QWidget;
  flow->setObjectName(QStringLiteral("storyReactions"));
  auto* grid = new QGridLayout(flow);
  grid->setContentsMargins(12, 4, 12, 16);
  grid->setSpacing(4);
  const int perRow = 8;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    auto* button = new QToolButton(flow);
    button->setObjectName(QStringLiteral("reaction"));
    button->setAutoRaise(true);
    button->setText(QString::fromStdString(offered[i]));
    QFont font = button->font();
    font.setPixelSize(28);
    button->setFont(font);
    button->setFixedSize(28 + 12, 28 + 12);
    button->setCursor(Qt::PointingHandCursor);
    const std::string emoji = offered[i];
    // The emoji is copied into the handler, and closing with it hands it to the wait at the end.
    QObject::connect(button, &QToolButton::clicked, flow, [flow, emoji] { Navigator::close(flow, emoji); });
    // Filled row by row: the reaction at index 10 lands in row 1, column 2.
    grid->addWidget(button, static_cast<int>(i) / perRow, static_cast<int>(i) % perRow);
  }
  // The column after the last button takes the spare width, which keeps the buttons packed to the
  // left on a wide sheet.
  grid->setColumnStretch(perRow, 1);
  auto showing = showBottomSheet<std::string>(view, flow);
  co_return co_await showing;
}

// Turns typed text into a moment within the video: for a length of 12.3, "1,5" gives 1.5 and "20"
// gives 12.3. Empty, unreadable or negative input gives no value instead of being moved to the
// start.
std::optional<double> coverSecondsFrom(const QString& typed, double length) {
  QString text = typed.trimmed();
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const double seconds = text.toDouble(&ok);
  // "inf" and "nan" read as numbers too; neither is a moment of the video.
  if (!ok || !std::isfinite(seconds) || seconds < 0) return std::nullopt;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  return std::clamp(seconds, 0.0, std::max(length, 0.0));
}

QCoro::Task<void> editStoryCover(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story) {
  const QPointer<QWidget> view(context);
  // Stays 0 when the content is not a video or has no video object, and any accepted number is
  // then clamped to 0.
  double length = 0;
  if (const auto* video = td_api::as<td_api::StoryContentVideo>(story->content.get())) {
    if (video->video) length = video->video->duration;
  }
  const Strings strings = stringsOf(context);
  PromptOptions numeric;
  numeric.keyboard = KeyboardKind::Number;
  auto asking =
      promptText(context, strings.t(u"story_cover_second", {{QStringLiteral("n"), QString::number(length, 'f', 1)}}),
                 strings.t(u"story_cover"), numeric);
  const std::optional<QString> typed = co_await asking;
  if (!typed || !isStillShown(view)) co_return;
  const std::optional<double> seconds = coverSecondsFrom(*typed, length);
  // Input that isn't a usable number ends the edit quietly, and the cover stays as it was.
  if (!seconds) co_return;
  auto request = std::make_shared<td_api::EditStoryCover>();
  request->storyPosterChatId = story->posterChatId;
  request->storyId = story->id;
  request->coverFrameTimestamp = *seconds;
  auto sending = sendGuarded(view, account, request, {});
  co_await sending;
}

}  // namespace norvel
