/*
 * Shows how many bytes the account sent and received per kind of network, and lets the user reset
 * the counts. The constructor builds one group per kind up front and hides them all, then starts
 * load(), which asks TDLib for the statistics and passes them to show(). networkUsageByKind() adds
 * up the entries and fixes the order of the kinds; groups_ and rows_ are filled in that same order
 * and matched to it by index. A reset asks first, then sends the request and runs load() again, so
 * the figures on the page come from TDLib each time.
 */
#include "app/features/settings/network_usage_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kArrowUp = Icon::ArrowUp;
constexpr Icon kArrowDown = Icon::ArrowDown;

// The result is at once the kind's key in networkUsageByKind() and the text key of its group's
// title. A type that matches none of the three checks counts as "network_other".
const char* kindKeyOf(const td_api::NetworkType* type) {
  if (td_api::is<td_api::NetworkTypeMobile>(type)) return "network_mobile";
  if (td_api::is<td_api::NetworkTypeWiFi>(type)) return "network_wifi";
  if (td_api::is<td_api::NetworkTypeMobileRoaming>(type)) return "network_roaming";
  return "network_other";
}

// `type` is borrowed from the entry, so a value of this struct must not outlive the statistics it
// was read from.
struct EntryBytes {
  const td_api::NetworkType* type = nullptr;
  std::int64_t sent = 0;
  std::int64_t received = 0;
};

// The network and the byte counts of a file or call entry; nothing for any other kind.
std::optional<EntryBytes> bytesOf(const td_api::NetworkStatisticsEntry* entry) {
  if (const auto* file = td_api::as<td_api::NetworkStatisticsEntryFile>(entry)) {
    return EntryBytes{file->networkType.get(), file->sentBytes, file->receivedBytes};
  }
  if (const auto* call = td_api::as<td_api::NetworkStatisticsEntryCall>(entry)) {
    return EntryBytes{call->networkType.get(), call->sentBytes, call->receivedBytes};
  }
  return std::nullopt;
}

}  // namespace

std::int64_t networkTotal(const td_api::NetworkStatistics& statistics) {
  std::int64_t total = 0;
  for (const auto& entry : statistics.entries) {
    // An entry that bytesOf() doesn't know adds nothing, the same rule as in networkUsageByKind(),
    // so this total equals the sum over the kinds.
    if (const auto bytes = bytesOf(entry.get())) total += bytes->sent + bytes->received;
  }
  return total;
}

std::vector<NetworkUsage> networkUsageByKind(const td_api::NetworkStatistics& statistics) {
  // All four kinds are returned even when their counts are zero, and in this order. show() depends
  // on that, as it uses the position in this list as the index into rows_ and groups_.
  std::vector<NetworkUsage> kinds = {{QStringLiteral("network_mobile")},
                                     {QStringLiteral("network_wifi")},
                                     {QStringLiteral("network_roaming")},
                                     {QStringLiteral("network_other")}};
  for (const auto& entry : statistics.entries) {
    const auto bytes = bytesOf(entry.get());
    if (!bytes) continue;
    // The key must be spelled as in the list above: bytes whose key matches no kind would be
    // dropped without notice.
    const QLatin1String key(kindKeyOf(bytes->type));
    for (NetworkUsage& kind : kinds) {
      if (kind.key != key) continue;
      kind.sent += bytes->sent;
      kind.received += bytes->received;
    }
  }
  return kinds;
}

NetworkUsageScreen::NetworkUsageScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"network_usage", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.network_usage"));
  state_ = new LoadStateView(context);
  state_->showLoading();
  appendToPage(body(), state_);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Empty statistics give the four kinds with zero counts, which is enough to build a group for
  // each in the right order.
  for (const NetworkUsage& kind : networkUsageByKind(td_api::NetworkStatistics())) {
    auto* sent = new SettingsRow(strings_, u"network_sent", nullptr, SettingsRow::Trailing::None);
    sent->setLeading(kArrowUp, SettingsRow::Tone::Primary);
    sent->setCursor(Qt::ArrowCursor);
    auto* received = new SettingsRow(strings_, u"network_received", nullptr, SettingsRow::Trailing::None);
    received->setLeading(kArrowDown, SettingsRow::Tone::Positive);
    received->setCursor(Qt::ArrowCursor);
    auto* group = new SettingsGroup(strings_, kind.key, {sent, received});
    group->setObjectName(kind.key);
    column->addWidget(group);
    groups_.emplace_back(kind.key, group);
    rows_.emplace_back(sent, received);
  }
  // Starts empty; load() writes the date into its label once the statistics are there.
  since_ = new GroupHint(QString());
  column->addWidget(since_);
  reset_ = new SettingsRow(strings_, u"network_reset", nullptr, SettingsRow::Trailing::None);
  reset_->setObjectName(QStringLiteral("network_reset"));
  reset_->setTitleTone(SettingsRow::Tone::Error);
  reset_->setHandler([this] { spawn(resetStatistics(), "network reset"); });
  column->addWidget(new SettingsGroup(QString(), {reset_}));
  // The hidden content is also the loading flag: isLoading() looks at nothing else, and show()
  // ends the loading by making it visible.
  content_->hide();
  appendToPage(body(), content_);
  spawn(load(), "network usage");
}

// Asks for visibility relative to the page, so the answer is right even when the page itself isn't
// on screen yet.
bool NetworkUsageScreen::isLoading() const { return !content_->isVisibleTo(this); }

std::vector<QString> NetworkUsageScreen::shownKinds() const {
  std::vector<QString> shown;
  // Until show() has run, no group has been hidden for lack of traffic, so their visibility would
  // say nothing about the data.
  if (isLoading()) return shown;
  for (const auto& [key, group] : groups_) {
    if (group->isVisibleTo(this)) shown.push_back(key);
  }
  return shown;
}

SettingsGroup* NetworkUsageScreen::kindGroup(const QString& key) const {
  for (const auto& [name, group] : groups_) {
    if (name == key) return group;
  }
  return nullptr;
}

QString NetworkUsageScreen::sinceText() const {
  const auto* label = since_->findChild<QLabel*>();
  return label ? label->text() : QString();
}

QCoro::Task<void> NetworkUsageScreen::load() {
  QPointer<NetworkUsageScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // The lambda may capture by reference because `account` lives in this coroutine's frame, which
  // lasts through the wait. Passing false asks for the totals kept across launches, not just those
  // of the current one.
  auto reading = guard(this, [&] { return account->send(td_api::GetNetworkStatistics(false)); });
  const auto statistics = co_await reading;
  // There are two layers to check, the optional from guard() and the pointer inside it. The page
  // check must come before show() and strings_, which belong to the page.
  if (!statistics || !*statistics || !isStillShown(self)) co_return;
  show(**statistics);
  // The date is written in the account's clock, which tests drive.
  if (auto* label = since_->findChild<QLabel*>()) {
    label->setText(strings_.t(u"network_since",
                              {{QStringLiteral("date"),
                                formatChatTime((*statistics)->sinceDate, strings_.languageCode(), account->clock())}}));
  }
}

void NetworkUsageScreen::show(const td_api::NetworkStatistics& statistics) {
  const std::vector<NetworkUsage> kinds = networkUsageByKind(statistics);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const NetworkUsage& kind = kinds[i];
    rows_[i].first->setTrailingText(formatFileSize(kind.sent));
    rows_[i].second->setTrailingText(formatFileSize(kind.received));
    // A kind with no traffic is hidden whole: 0 sent and 2048 received keeps the group, 0 and 0
    // hides it. Its rows are still updated, so a later load() can bring it back.
    groups_[i].second->setVisible(kind.sent + kind.received > 0);
  }
  state_->showNothing();
  content_->show();
}

QCoro::Task<void> NetworkUsageScreen::resetStatistics() {
  QPointer<NetworkUsageScreen> self(this);
  auto asking = confirm(this, strings_.t(u"network_reset"), {.message = {}, .confirmLabel = {}, .destructive = true});
  // Ends here without a yes, or when the page went away while the question was open.
  if (!co_await asking || !isStillShown(self)) co_return;
  // Read after the answer, so the reset goes to the account that is ready at that moment.
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto resetting = guard(this, [&] { return account->send(td_api::ResetNetworkStatistics()); });
  co_await resetting;
  if (!isStillShown(self)) co_return;
  // Runs whatever came of the request, so the page shows the counts TDLib now holds instead of
  // assuming zeros. Kinds that come back empty disappear through show().
  auto reloading = load();
  co_await reloading;
}

}  // namespace norvel
