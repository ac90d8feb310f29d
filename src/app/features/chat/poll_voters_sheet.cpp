/*
 * Collects a poll's voters and vote graph and lists them in a bottom sheet, and answers the poll's
 * routes. A route handler first resolves its ids through pollTargetOf() to an account, a message
 * and a poll, then hands them to the matching dialog. showPollVoters() gathers its data before it
 * builds a widget, so a failed voter request leaves no half-filled sheet. The view can disappear
 * during a wait, so the code holds it in a QPointer and checks it again before using it.
 */
#include "app/features/chat/poll_voters_sheet.h"

#include "app/core/async/debug_log.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/chat/message_tools.h"
#include "app/features/chat/person_row.h"
#include "app/features/messages/message_media.h"
#include "app/routes/chat.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/sheet_row.h"
#include "tdlib_ex/td_api.h"

#include <exception>
#include <optional>

namespace norvel {

using namespace td_api;

// Works in two passes: the first starts the requests, the second awaits them in option order. The
// result has one entry per option, so its index is the option's position in the poll.
QCoro::Task<std::vector<std::shared_ptr<const PollVoters>>> pollVotersOfOptions(
    std::shared_ptr<TelegramAccount> account, ChatId chatId, MessageId messageId, std::shared_ptr<const Poll> poll) {
  std::vector<std::optional<QCoro::Task<std::shared_ptr<const PollVoters>>>> asking;
  for (std::size_t i = 0; i < poll->options.size(); ++i) {
    const auto& option = poll->options[i];
    if (option && option->voterCount != 0) {
      asking.emplace_back(
          account->send(GetPollVoters(chatId.value(), messageId.value(), static_cast<std::int64_t>(i))));
    } else {
      // An empty place keeps the later tasks at the index of their option.
      asking.emplace_back(std::nullopt);
    }
  }
  std::vector<std::shared_ptr<const PollVoters>> out;
  std::exception_ptr failure;
  for (auto& task : asking) {
    if (!task) {
      // An option that was not asked gets an empty list, not a null one.
      out.push_back(std::make_shared<const PollVoters>(0, std::vector<std::shared_ptr<const PollVoter>>{}));
      continue;
    }
    // Every request is awaited, also after a failure, so that none answers into a gone frame.
    try {
      out.push_back(co_await std::move(*task));
    } catch (...) {
      // Keeps the first failure in option order; later ones are dropped. The null entry only fills
      // the place, because the function throws before it could return the list.
      if (!failure) failure = std::current_exception();
      out.push_back(nullptr);
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return out;
}

// Asks for the voters, then the statistics, then builds the sheet. The voters are required, and
// without them nothing opens; the graph is an extra that may be absent.
QCoro::Task<void> showPollVoters(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const Message> message, std::shared_ptr<const Poll> poll) {
  QPointer<QWidget> view(context);
  if (!message || !account || !poll) co_return;
  const ChatId chatId(message->chatId);
  const MessageId messageId(message->id);
  auto asking = guard(view, [&] { return pollVotersOfOptions(account, chatId, messageId, poll); });
  const auto voters = co_await asking;
  // An empty result means that guard() got no voters.
  if (!voters || !isStillShown(view)) co_return;
  // The brightness is read after the check above, while the view still exists, and goes into the
  // request for the graph.
  const bool dark = themeOf(view).isDark();
  std::shared_ptr<const StatisticalGraph> graph;
  try {
    auto statistics = account->send(GetPollVoteStatistics(chatId.value(), messageId.value(), dark));
    const auto answer = co_await statistics;
    if (answer) graph = answer->voteGraph;
  } catch (const TdException& failure) {
    // A TDLib error leaves graph null, and the sheet opens without the card.
    debugLog(std::string("poll vote statistics: ") + failure.what());
  }
  // The second wait gave the view another chance to go, so it is checked again before its scope
  // and strings are read.
  if (!isStillShown(view)) co_return;
  AppScope* scope = AppScope::of(view);
  if (scope == nullptr) co_return;
  const Strings strings = stringsOf(view);
  auto* sheet = new ScrollSheet(QStringLiteral("poll_voters"), 0.75);
  // The answer can itself carry an error in place of a graph; that is treated like no graph.
  if (graph && !td_api::is<td_api::StatisticalGraphError>(graph.get())) {
    auto* card = new StatGraphCard(chatId.value(), strings.t(u"poll_vote_graph"), graph, sheet->body());
    card->setObjectName(QStringLiteral("vote_graph"));
    sheet->addWidget(card);
  }
  // A denser row than PersonRow's default: an avatar of 34 in a height of 48 leaves 7 px above and
  // below. The trailing text, here the time of the vote, is small and in the hint colour.
  PersonRow::Look look;
  look.avatar = 34;
  look.height = 48;
  look.trailingSize = 12;
  look.trailingHint = true;
  // The same index reads both lists, which works because pollVotersOfOptions() keeps a place for
  // options without votes.
  for (std::size_t i = 0; i < voters->size() && i < poll->options.size(); ++i) {
    const auto& list = (*voters)[i];
    if (!list || list->voters.empty()) continue;
    const auto& option = poll->options[i];
    const QString text = option && option->text ? QString::fromStdString(option->text->text) : QString();
    // The number in the heading is the answer's totalCount, not a count of the rows added below
    // it.
    auto* header =
        new SectionHeader(text + QStringLiteral(" \u2014 ") + strings.count(u"votes", list->totalCount), sheet->body());
    header->setObjectName(QStringLiteral("option_%1").arg(i));
    sheet->addWidget(header);
    for (const auto& voter : list->voters) {
      if (!voter) continue;
      // The rows are display only: the false before the parent makes them not tappable. The name
      // is looked up now and passed as text.
      auto* row = new PersonRow(
          scope->container(), voter->voterId.get(), QString::fromStdString(account->senderName(voter->voterId.get())),
          QString(), formatChatTime(voter->date, strings.languageCode(), account->clock()), look, false, sheet->body());
      // Named after the option, not the voter, so the rows of one option share a name.
      row->setObjectName(QStringLiteral("voter_%1").arg(i));
      sheet->addWidget(row);
    }
  }
  auto showing = showBottomSheet<bool>(view, sheet);
  co_await showing;
}

namespace {

// What the poll tools work on. pollTargetOf() hands it out only with all three pointers set, so
// the handlers use them without checking again. Shared ownership keeps them alive across the
// waits.
struct PollTarget {
  std::shared_ptr<TelegramAccount> account;
  std::shared_ptr<const Message> message;
  std::shared_ptr<const Poll> poll;
};

// The account, the message of the request's ids and its poll; nothing when any is missing.
QCoro::Task<std::optional<PollTarget>> pollTargetOf(ProviderContainer& container, ChatId chat, MessageId message) {
  std::shared_ptr<TelegramAccount> account;
  try {
    // Reading the provider can throw; the tool then ends quietly with a debug line.
    account = container.read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("poll tool: no account: ") + e.what());
    co_return std::nullopt;
  }
  if (!account) co_return std::nullopt;
  const std::int64_t chatId = chat.value();
  const std::int64_t messageId = message.value();
  std::shared_ptr<const Message> found;
  try {
    auto asking = ChatActions::message(*account, chatId, messageId);
    found = co_await asking;
  } catch (const TdException& failure) {
    debugLog(std::string("poll tool: message unavailable: ") + failure.what());
    co_return std::nullopt;
  }
  // A plain pointer into the message, valid as long as found holds it. The result takes its own
  // share of the poll.
  const auto* content = found ? td_api::as<MessagePoll>(found->content.get()) : nullptr;
  if (content == nullptr || !content->poll) {
    debugLog("poll tool: message unavailable: no poll");
    co_return std::nullopt;
  }
  co_return PollTarget{std::move(account), found, content->poll};
}

// The request is taken by value, so its route stays in the coroutine's frame during the waits. The
// widget it came from is not owned and needs the QPointer.
QCoro::Task<void> runPollVoters(RouteRequest<routes::chat::PollVoters> request) {
  QPointer<QWidget> from(request.from);
  auto finding = pollTargetOf(request.container, request.route.chat, request.route.message);
  const std::optional<PollTarget> target = co_await finding;
  if (!target || !isStillShown(from)) co_return;
  auto showing = showPollVoters(from, target->account, target->message, target->poll);
  co_await showing;
}

QCoro::Task<void> runPollOptionMenu(RouteRequest<routes::chat::PollOptionMenu> request) {
  QPointer<QWidget> from(request.from);
  const int position = request.route.option;
  auto finding = pollTargetOf(request.container, request.route.chat, request.route.message);
  const std::optional<PollTarget> target = co_await finding;
  if (!target || !isStillShown(from)) co_return;
  // The position comes from the route but the poll has just been fetched, so it is checked against
  // the current options. With three options, 0 to 2 pass and 3 opens nothing.
  if (position < 0 || position >= static_cast<int>(target->poll->options.size())) co_return;
  auto showing = showPollOptionMenu(from, target->account, target->message,
                                    target->poll->options[static_cast<std::size_t>(position)]);
  co_await showing;
}

// Needs no position, since it acts on the poll as a whole; otherwise it takes the same steps as
// the handlers above.
QCoro::Task<void> runAddPollOption(RouteRequest<routes::chat::AddPollOption> request) {
  QPointer<QWidget> from(request.from);
  auto finding = pollTargetOf(request.container, request.route.chat, request.route.message);
  const std::optional<PollTarget> target = co_await finding;
  if (!target || !isStillShown(from)) co_return;
  auto adding = addPollOption(from, target->account, target->message);
  co_await adding;
}

}  // namespace

// Ties each route type to the handler that takes a request of that type.
void addPollDestinations(DestinationTable& table) {
  table.add<routes::chat::PollVoters>(runPollVoters);
  table.add<routes::chat::PollOptionMenu>(runPollOptionMenu);
  table.add<routes::chat::AddPollOption>(runAddPollOption);
}

}  // namespace norvel
