/*
 * Builds the settings page that lists an account's business chat links, and resolves a link's name
 * to the chat and text it opens. Control runs in a loop: load() starts loadNow(), which stores the
 * answer in links_, and show() rebuilds the rows from it; a tap on a row starts actions(), the
 * button starts create(), and both lead back to load(). The page can go away while a coroutine
 * waits, so its members are touched after a wait only once isStillShown() has passed. The two free
 * functions at the end need no page object, just a widget as context.
 */
#include "app/features/business_tools/business_chat_links_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/business_tools/business_pages.h"
#include "app/state/actions/business_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kPreviewChars = 90;

// Drops the entities and keeps the characters; a null text reads as empty, so callers need no
// check of their own.
QString plainOf(const td_api::FormattedText* text) { return text ? QString::fromStdString(text->text) : QString(); }

QString previewLine(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // The limit counts the ellipsis too: 90 characters stay as they are, while 91 become the first
  // 89 plus the ellipsis, again 90.
  if (text.size() > kPreviewChars) text = text.left(kPreviewChars - 1) + QChar(0x2026);
  return text;
}

}  // namespace

std::shared_ptr<const td_api::InputBusinessChatLink> editedChatLink(const td_api::BusinessChatLink* link,
                                                                    const QString& text, const QString& title) {
  // Both sides of the comparison below are trimmed, so blanks added or removed around the message
  // do not count as a change and do not cost the link its formatting.
  const QString typed = text.trimmed();
  std::shared_ptr<const td_api::FormattedText> formatted;
  // The prompt shows the message without its formatting; unchanged, the link keeps it.
  if (link && link->text && plainOf(link->text.get()).trimmed() == typed) {
    formatted = link->text;
  } else {
    // Also the path for a new link, where `link` is null and there is no formatting to keep.
    formatted = plainText(typed.toStdString());
  }
  return std::make_shared<td_api::InputBusinessChatLink>(formatted, title.trimmed().toStdString());
}

// Puts the loading view, the empty text and the group into the body together, the last two hidden;
// show() later only switches their visibility. load() comes last because show() relies on all
// three widgets being there.
BusinessChatLinksScreen::BusinessChatLinksScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"biz_links", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccount(container)) {
  setObjectName(QStringLiteral("business_tools.links"));
  auto* loading = new LoadStateView(context);
  loading->showLoading();
  loading_ = loading;
  appendToPage(body(), loading_);
  empty_ = new Label(strings_.t(u"biz_links_sub"));
  empty_->setObjectName(QStringLiteral("empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(32, 48, 32, 48);
  empty_->setFont(themeOf(context).font(15));
  setInk(empty_, Ink::Hint);
  empty_->hide();
  appendToPage(body(), empty_);
  group_ = new SettingsGroup(QString(), {});
  group_->hide();
  appendToPage(body(), group_);
  // Blank space below the last row, so that the list can be scrolled clear of the button placed
  // over the page.
  auto* room = new QWidget;
  room->setFixedHeight(80);
  appendToPage(body(), room);

  auto* fab = new StickerFab(business_glyph::addLink, this);
  fab->setObjectName(QStringLiteral("create_link"));
  fab->setLabel(strings_.t(u"create_link"));
  connect(fab, &QAbstractButton::clicked, this, [this] { spawn(create(), "new business link"); });
  load();
}

const std::vector<std::shared_ptr<const td_api::BusinessChatLink>>& BusinessChatLinksScreen::links() const {
  // Lets the method return a reference before the first read as well. A reference into links_ is
  // good only until the next loadNow() replaces the list, so don't keep one across a wait.
  static const std::vector<std::shared_ptr<const td_api::BusinessChatLink>> none;
  return links_ ? *links_ : none;
}

QWidget* BusinessChatLinksScreen::emptyText() const { return empty_; }

std::vector<SettingsRow*> BusinessChatLinksScreen::rows() const { return rows_; }

void BusinessChatLinksScreen::load() { spawn(loadNow(), "business links"); }

QCoro::Task<void> BusinessChatLinksScreen::loadNow() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  // The lambda below refers to this local, which lives in the coroutine's frame, and not to
  // account_, so the account outlasts the wait even if the page does not.
  const std::shared_ptr<TelegramAccount> account = account_;
  auto reading = guard(this, [&] { return BusinessActions::chatLinks(*account); });
  const auto answer = co_await reading;
  if (!isStillShown(self)) co_return;
  // A read without an answer stores an empty list, not an empty optional, so isLoaded() turns true
  // either way.
  links_ = answer ? *answer : std::vector<std::shared_ptr<const td_api::BusinessChatLink>>{};
  show();
}

void BusinessChatLinksScreen::show() {
  loading_->hide();
  // The old rows leave the group before rows_ is cleared, since rows_ is the only record here of
  // which children to remove.
  for (SettingsRow* row : rows_) group_->removeChild(row);
  rows_.clear();
  int index = 0;
  for (const auto& link : links()) {
    // A null entry gets no row and uses up no index, so the object names link_0, link_1 and so on
    // have no gaps.
    if (!link) continue;
    const QString address = QString::fromStdString(link->link);
    const QString title = link->title.empty() ? address : QString::fromStdString(link->title);
    const QString text = plainOf(link->text.get());
    // The address stands in for a missing message here and for a missing title above; a link with
    // neither shows it twice. The view count goes on a second line, which is why previewLine()
    // flattens line breaks first.
    const QString subtitle = previewLine(text.isEmpty() ? address : text) + QLatin1Char('\n') +
                             strings_.t(u"biz_link_views", {{QStringLiteral("n"), formatCount(link->viewCount)}});
    auto* row = new SettingsRow(title, subtitle, SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("link_%1").arg(index++));
    row->setTitleElided(true);
    row->setLeadingWidget(new TileIcon(business_glyph::link, tile_colour::blue()));
    // The handler holds its own reference to the link, so an open sheet keeps working on it even
    // when a reload replaces links_ and the rows.
    row->setHandler([this, link] { spawn(actions(link), "business link actions"); });
    group_->insertChild(group_->childCount(), row);
    rows_.push_back(row);
  }
  // Decided by the rows built, not by the size of links(), so a list of nothing but null entries
  // still shows the empty text.
  empty_->setVisible(rows_.empty());
  group_->setVisible(!rows_.empty());
}

// Asks for the message, then for the title, both prefilled when `link` is given. Cancelling either
// prompt yields null, which callers take as "change nothing"; a message already typed is then
// dropped.
QCoro::Task<std::shared_ptr<const td_api::InputBusinessChatLink>> BusinessChatLinksScreen::prompt(
    std::shared_ptr<const td_api::BusinessChatLink> link) {
  QPointer<QWidget> self(this);
  auto askingText = promptText(this, strings_.t(u"biz_link_text"), strings_.t(u"biz_links"),
                               {.initial = link ? plainOf(link->text.get()) : QString(), .multiline = true});
  const std::optional<QString> text = co_await askingText;
  if (!text || !isStillShown(self)) co_return std::shared_ptr<const td_api::InputBusinessChatLink>();
  auto askingTitle = promptText(this, strings_.t(u"biz_link_title"), strings_.t(u"biz_links"),
                                {.initial = link ? QString::fromStdString(link->title) : QString()});
  const std::optional<QString> title = co_await askingTitle;
  if (!title || !isStillShown(self)) co_return std::shared_ptr<const td_api::InputBusinessChatLink>();
  co_return editedChatLink(link.get(), *text, *title);
}

QCoro::Task<void> BusinessChatLinksScreen::create() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  auto asking = prompt(nullptr);
  const auto info = co_await asking;
  if (!info || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  // The result is not looked at: the list is read again whether or not the link was created, so
  // the page shows what the network holds.
  auto creating = guard(this, [&] { return BusinessActions::createChatLink(*account, info); });
  co_await creating;
  if (isStillShown(self)) load();
}

QCoro::Task<void> BusinessChatLinksScreen::actions(std::shared_ptr<const td_api::BusinessChatLink> link) {
  // `link` is taken by value, so this coroutine's frame owns a reference through all the waits
  // below.
  if (!account_ || !link) co_return;
  QPointer<QWidget> self(this);
  namespace g = business_glyph;
  auto* sheet = new SheetOptions(QStringLiteral("link_sheet"));
  sheet->add(g::copy, strings_.t(u"copy_link"), QStringLiteral("copy"));
  sheet->add(g::share, strings_.t(u"share"), QStringLiteral("share"));
  sheet->add(g::edit, strings_.t(u"edit"), QStringLiteral("edit"));
  sheet->add(g::remove, strings_.t(u"delete"), QStringLiteral("delete"), true);
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await showing;
  if (!isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const QString address = QString::fromStdString(link->link);
  // A dismissed sheet leaves `chosen` without a value, which equals none of the keys; control then
  // falls through to the reload at the end.
  if (chosen == QStringLiteral("copy")) {
    copyText(this, address);
    showToast(this, strings_.t(u"link_copied"));
  } else if (chosen == QStringLiteral("share")) {
    shareText(this, address);
  } else if (chosen == QStringLiteral("edit")) {
    auto asking = prompt(link);
    const auto info = co_await asking;
    if (info && isStillShown(self)) {
      // The link is identified by its present address, while the new message and title travel in
      // `info`.
      auto editing = guard(this, [&] { return BusinessActions::editChatLink(*account, link->link, info); });
      co_await editing;
    }
  } else if (chosen == QStringLiteral("delete")) {
    const QString title = link->title.empty() ? address : QString::fromStdString(link->title);
    auto asking = confirm(
        this, title,
        {.message = strings_.t(u"biz_link_delete"), .confirmLabel = strings_.t(u"delete"), .destructive = true});
    const bool sure = co_await asking;
    // The page is checked again after the question, because it may have closed while the dialog
    // was open; nothing is deleted in that case.
    if (sure && isStillShown(self)) {
      auto deleting = guard(this, [&] { return BusinessActions::deleteChatLink(*account, link->link); });
      co_await deleting;
    }
  }
  if (isStillShown(self)) load();
}

// `account` is dereferenced unchecked, so callers must pass a non-null one. The parameters taken
// by value live in the coroutine's frame, which keeps the references in the lambda valid during
// the wait; the bare `context` pointer has no such hold and is watched through `view`.
QCoro::Task<void> openBusinessChatLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString linkName,
                                       std::function<QCoro::Task<void>(std::int64_t chatId, QString text)> onOpen) {
  QPointer<QWidget> view(context);
  auto asking = guard(context, [&] { return BusinessActions::chatLinkInfo(*account, linkName.toStdString()); });
  const auto info = co_await asking;
  // Two separate cases: no answer at all, and an answer that holds a null pointer. Neither calls
  // `onOpen`.
  if (!info || !*info || !isStillShown(view)) co_return;
  auto opening = onOpen((*info)->chatId, plainOf((*info)->text.get()));
  co_await opening;
}

QCoro::Task<std::optional<std::pair<std::int64_t, QString>>> businessChatLinkTarget(
    QWidget* context, std::shared_ptr<TelegramAccount> account, QString linkName) {
  // Shared between this frame and the callback, which fills it at most once. If
  // openBusinessChatLink() returns without calling back, the optional is still empty and that is
  // the result.
  auto target = std::make_shared<std::optional<std::pair<std::int64_t, QString>>>();
  auto opening = openBusinessChatLink(context, std::move(account), std::move(linkName),
                                      [target](std::int64_t chatId, QString text) -> QCoro::Task<void> {
                                        target->emplace(chatId, std::move(text));
                                        co_return;
                                      });
  co_await opening;
  co_return *target;
}

}  // namespace norvel
