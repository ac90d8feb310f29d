#include "app/features/hub/hub_results_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/features/hub/hub_paint.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace norvel {

namespace {

// A centred spinner while the search runs.
class SearchSpinner final : public QWidget {
 public:
  explicit SearchSpinner(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(160);
    auto* timer = new QTimer(this);
    timer->setInterval(40);
    connect(timer, &QTimer::timeout, this, [this] {
      turn_ = std::fmod(turn_ + 0.04, 1.0);
      update();
    });
    timer->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPointF c = rect().center();
    hub_paint::spinner(p, QRectF(c.x() - 16, c.y() - 16, 32, 32), turn_, themeOf(this).accent, 3);
  }

 private:
  double turn_ = 0;
};

}  // namespace

HubResultsScreen::HubResultsScreen(ProviderContainer& container, QString title, QString query, const QWidget* context)
    : SettingsPage(PageTitle::fixed(title), context), container_(container), query_(std::move(query)) {
  setObjectName(QStringLiteral("hub_results"));
  // Above the page's trailing stretch, so the results start at the top.
  spinner_ = new SearchSpinner(this);
  body()->insertWidget(0, spinner_);
  group_ = new SettingsGroup(QString(), {}, this);
  group_->hide();
  body()->insertWidget(1, group_);
  none_ = new Label(this);
  none_->setObjectName(QStringLiteral("no_results"));
  none_->setAlignment(Qt::AlignCenter);
  none_->setWordWrap(true);
  none_->setContentsMargins(24, 48, 24, 24);
  setInk(none_, Ink::Hint);
  none_->hide();
  body()->insertWidget(2, none_);
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    group_->setTitle(strings.t(u"hub_channels"));
    none_->setText(strings.t(u"hub_no_results"));
  });
  // One search with the ready account; a search that met no ready account (it starts again
  // after its client closed) runs again with the account that comes back.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const std::shared_ptr<TelegramAccount> account = w.watch(accountProvider);
    if (results_ || asking_ || !account) return;
    spawn(search(account), "hub search");
  });
}

HubResultsScreen::~HubResultsScreen() = default;

QCoro::Task<void> HubResultsScreen::search(std::shared_ptr<TelegramAccount> account) {
  QPointer<HubResultsScreen> self(this);
  std::vector<std::int64_t> ids;
  asking_ = true;
  try {
    auto asking = account->send(td_api::SearchPublicChats(query_.toStdString()));
    const auto chats = co_await asking;
    if (chats) ids = chats->chatIds;
  } catch (const TdException& failure) {
    debugLog("hub search failed: " + failure.toString());
  } catch (const ClientClosed&) {
    // The account's client closed under the search: the next account searches again.
    if (self) asking_ = false;
    co_return;
  }
  if (!self) co_return;
  asking_ = false;
  show(std::move(ids));
}

void HubResultsScreen::show(std::vector<std::int64_t> ids) {
  // The chats of the answer are read from the account's caches: with none ready the spinner
  // stays and the account that comes back searches again.
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) return;
  results_ = ids;
  spinner_->hide();
  const Strings strings = stringsOf(this);
  const TelegramAccountLookup lookup(*account);
  Clock* clock = container_.read(clockProvider);
  for (const std::int64_t id : ids) {
    const TelegramAccount::ChatPtr chat = account->chats.value(id);
    if (!chat) continue;
    auto* row = new SettingsRow(chatTitle(*chat, lookup, strings), chatSubtitle(*chat, lookup, strings, *clock),
                                SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("chat"));
    row->setTitleElided(true);
    row->setLeadingWidget(new ChatAvatar(container_, id, 46, true));
    row->setHandler([this, id] { openChat(this, ChatId(id)); });
    group_->insertChild(group_->childCount(), row);
    rows_.emplace_back(id, row);
  }
  group_->setVisible(!rows_.empty());
  none_->setVisible(rows_.empty());
}

std::vector<std::int64_t> HubResultsScreen::shownChats() const {
  std::vector<std::int64_t> out;
  for (const auto& [id, row] : rows_) out.push_back(id);
  return out;
}

SettingsRow* HubResultsScreen::row(std::int64_t chatId) const {
  for (const auto& [id, row] : rows_) {
    if (id == chatId) return row;
  }
  return nullptr;
}

bool HubResultsScreen::showsNoResults() const { return results_ && rows_.empty(); }

}  // namespace norvel
