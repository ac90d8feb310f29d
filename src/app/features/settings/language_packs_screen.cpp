/*
 * Shows the language packs TDLib knows for an account and sends it requests to switch, install,
 * rename, delete or create one. The screen starts two independent tasks, one fetching the packs
 * and one working out a suggested language from the account's phone number. Both store their
 * answer in the screen and call refresh(), which joins it with the query and the pack in use into
 * rows for the model, and the delegate paints those rows. The coroutines can outlast the widget
 * they serve, so they keep their own account pointer and test a guarded widget pointer after a
 * wait before touching it.
 */
#include "app/features/settings/language_packs_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/links/link_opener.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace norvel {

namespace {

// Side margin in pixels, shared by the painted rows and the hint label so that their text lines
// up.
constexpr int kPacksSide = 16;
// Side of the square check mark; paintRow reserves this plus a gap of 12 at the right of the row
// in use.
constexpr int kCheck = 24;
// Room on each side of the chip's text, so it counts twice in the chip's width.
constexpr int kChipPad = 8;

// Prefers the native name and falls back to the plain name when that is empty. Painting,
// accessibility and the install dialog share this choice, so a pack has one title in all of them.
QString titleOf(const td_api::LanguagePackInfo& pack) {
  return QString::fromStdString(pack.nativeName.empty() ? pack.name : pack.nativeName);
}

// The title and subtitle fonts are used for both painting and measuring; changing them here keeps
// row heights in step with the text.
QFont titleFont(const Theme& theme) { return theme.font(theme.typography.bodyLarge); }
QFont subtitleFont(const Theme& theme) { return theme.font(theme.typography.bodyMedium); }
QFont chipFont(const Theme& theme) { return theme.font(theme.typography.labelSmall.size, QFont::DemiBold); }

// A pack of a link that is not official is added to the account's list before it is used.
QCoro::Task<void> addAndUse(std::shared_ptr<TelegramAccount> account, LanguagePackPtr pack) {
  if (!pack->isOfficial) {
    auto adding = account->send(td_api::AddCustomServerLanguagePack(pack->id));
    co_await adding;
  }
  // Reached only when the adding above succeeded or was not needed, because an exception from the
  // awaited request leaves the coroutine first.
  auto using_ = useLanguagePack(account, QString::fromStdString(pack->id));
  co_await using_;
}

}  // namespace

// Joins the pack's name, its translated share and a beta mark with dots. The share is left out for
// official packs and for packs with no strings, which also keeps the division below from having a
// zero divisor.
QString languagePackSubtitle(const td_api::LanguagePackInfo& pack, const Strings& strings) {
  QStringList parts{QString::fromStdString(pack.name)};
  if (!pack.isOfficial && pack.totalStringCount > 0) {
    // Worked out in floating point so the fraction survives until the rounding: 2 of 3 strings
    // give 66.67 and show as 67%.
    const double share =
        static_cast<double>(pack.translatedStringCount) * 100.0 / static_cast<double>(pack.totalStringCount);
    parts.append(QString::number(std::lround(share)) + QLatin1Char('%'));
  }
  if (pack.isBeta) parts.append(strings.t(u"beta"));
  return parts.join(QStringLiteral(" · "));
}

// Ignores case and looks in both names, so a pack is found by its native spelling as well as by
// its plain name. An empty query matches every pack.
bool languagePackMatches(const td_api::LanguagePackInfo& pack, const QString& query) {
  if (query.isEmpty()) return true;
  const QString lowered = query.toLower();
  return QString::fromStdString(pack.name).toLower().contains(lowered) ||
         QString::fromStdString(pack.nativeName).toLower().contains(lowered);
}

// Builds the entries in display order from the pack's kind. A custom pack that is installed and
// not in use gets lang_pack_strings, rename and delete; an official one gets lang_pack_strings,
// emoji_suggest_keywords and copy_link.
QStringList languagePackMenu(const td_api::LanguagePackInfo& pack, const QString& current) {
  const bool custom = isCustomLanguagePack(pack);
  QStringList entries{QStringLiteral("lang_pack_strings")};
  if (!custom) entries << QStringLiteral("emoji_suggest_keywords") << QStringLiteral("copy_link");
  if (custom) entries << QStringLiteral("rename");
  // The pack in use can't be deleted from here, and neither can an official one or one that isn't
  // installed.
  if (pack.isInstalled && !pack.isOfficial && QString::fromStdString(pack.id) != current)
    entries << QStringLiteral("delete");
  return entries;
}

// Reads the account's local option table without sending a request, so the answer is as fresh as
// that table. A missing option and one that doesn't hold a string both give an empty id.
QString currentLanguagePack(const TelegramAccount& account) {
  const auto* option = account.options.find("language_pack_id");
  if (option == nullptr) return QString();
  const auto* text = td_api::as<td_api::OptionValueString>(option->get());
  return text ? QString::fromStdString(text->value) : QString();
}

// Makes the pack current first and then has TDLib synchronize its strings. The second request
// waits for the first, and a failure of the first skips it. Errors are left to the caller, which
// wraps this in guard().
QCoro::Task<void> useLanguagePack(std::shared_ptr<TelegramAccount> account, QString id) {
  const std::string pack = id.toStdString();
  auto setting =
      account->send(td_api::SetOption("language_pack_id", std::make_shared<const td_api::OptionValueString>(pack)));
  co_await setting;
  auto syncing = account->send(td_api::SynchronizeLanguagePack(pack));
  co_await syncing;
}

// Runs in stages: read the pack's info, ask the user, add and use the pack, then report. A missing
// account, an empty answer, a refusal or a closed widget ends it at that stage, and nothing is
// changed before the user confirms.
QCoro::Task<void> installLanguagePack(QWidget* context, std::shared_ptr<TelegramAccount> account, QString id) {
  QPointer<QWidget> view(context);
  if (!account) co_return;
  auto reading = guard(context, [&] { return account->send(td_api::GetLanguagePackInfo(id.toStdString())); });
  const auto info = co_await reading;
  if (!info || !*info || !isStillShown(view)) co_return;
  const LanguagePackPtr pack = *info;
  // Texts are taken after the first wait, from the widget that has just been checked.
  const Strings strings = stringsOf(view);
  auto asking = confirm(
      view, titleOf(*pack),
      ConfirmOptions{.message = strings.t(u"lang_pack_install_hint",
                                          {{QStringLiteral("done"), QString::number(pack->translatedStringCount)},
                                           {QStringLiteral("total"), QString::number(pack->totalStringCount)}}),
                     .confirmLabel = strings.t(u"lang_pack_install")});
  const bool confirmed = co_await asking;
  if (!confirmed || !isStillShown(view)) co_return;
  auto installing = guard(view, [&] { return addAndUse(account, pack); });
  const auto installed = co_await installing;
  // The toast needs both a successful install and a widget that is still shown; the install itself
  // stands even if the widget has gone.
  if (installed && isStillShown(view)) showToast(view, stringsOf(view).t(u"done"));
}

// Falls back to the country code when the request fails or the name is empty, so a caller gets
// something to show and needs no handling for a TDLib error here.
QCoro::Task<QString> countryName(std::shared_ptr<TelegramAccount> account, QString code) {
  try {
    auto asking = account->send(td_api::GetCountry(code.toStdString()));
    const auto country = co_await asking;
    if (country && !country->name.empty()) co_return QString::fromStdString(country->name);
  } catch (const TdException&) {
  }
  co_return code;
}

QCoro::Task<void> copyInternalLink(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::InternalLinkTypeLanguagePack> type) {
  QPointer<QWidget> view(context);
  // The true flag asks TDLib for an https link instead of a tg: one, so the copied text also opens
  // in a browser.
  auto asking = guard(context, [&] { return account->send(td_api::GetInternalLink(type, true)); });
  const auto link = co_await asking;
  if (!link || !*link || !isStillShown(view)) co_return;
  copyText(view, QString::fromStdString((*link)->url));
  showToast(view, stringsOf(view).t(u"link_copied"));
}

// rebuild() takes no argument, so the new rows have to be in next_ before it is called.
void LanguagePackListModel::setRows(std::vector<LanguagePackRow> rows) {
  next_ = std::move(rows);
  rebuild();
}

// Serves the title for display and accessibility. The delegate reads the whole row through rowAt()
// instead, so the chip and check mark need no roles of their own.
QVariant LanguagePackListModel::rowData(const LanguagePackRow& row, int role) const {
  if (!row.pack) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return titleOf(*row.pack);
  return {};
}

// Holds the model without owning it. The screen makes both the model and the delegate children of
// the list view, which ties their lifetimes together.
LanguagePackDelegate::LanguagePackDelegate(const LanguagePackListModel* model, QObject* parent)
    : PaintedDelegate(parent), model_(model) {}

void LanguagePackDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const Theme& theme) const {
  // The index is checked against the model's present row count before rowAt() is used.
  if (!index.isValid() || index.row() >= model_->rowCount()) return;
  const LanguagePackRow& row = model_->rowAt(index.row());
  if (!row.pack) return;
  paintRowBackground(p, option, theme);
  const QRect r = option.rect;
  const Strings strings = stringsOf(option.widget);
  const QFont title = titleFont(theme);
  const QFont subtitle = subtitleFont(theme);
  const QFont chip = chipFont(theme);
  const QFontMetrics titleMetrics(title);
  const QFontMetrics subtitleMetrics(subtitle);
  const QFontMetrics chipMetrics(chip);
  // The check mark's room is taken off before the text is laid out, so title, chip and subtitle
  // all stop short of it. In a row 360 wide starting at 0, right is 343 normally and 307 for the
  // pack in use.
  const int right = r.right() - kPacksSide - (row.current ? kCheck + 12 : 0);
  const int left = r.left() + kPacksSide;
  const int width = std::max(20, right - left);
  // Height of the two text lines with a gap of 2, used to centre them as one block. measureRow()
  // adds up the same parts, so a change to the layout belongs in both.
  const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
  const int top = r.top() + (r.height() - block) / 2;

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The chip keeps its room first; the title gives way with an ellipsis.
  const int titleNatural = titleMetrics.horizontalAdvance(titleOf(*row.pack)) + 1;
  int chipWidth = row.chip.isEmpty() ? 0 : chipMetrics.horizontalAdvance(row.chip) + 2 * kChipPad;
  if (chipWidth > 0 && titleNatural + 8 + chipWidth > width) {
    // Too little room for both: the title keeps up to 40 % and the chip takes the rest.
    chipWidth = std::max(0, width - 8 - std::min(titleNatural, width * 2 / 5));
  }
  // With a width of 300, a title of 200 and a chip of 190, the chip is first cut to 172. The title
  // then gets 120 and is elided, and the two fill the row with the gap of 8 between them.
  const int titleRoom = std::max(20, width - (chipWidth > 0 ? chipWidth + 8 : 0));
  const QString shown = titleMetrics.elidedText(titleOf(*row.pack), Qt::ElideRight, titleRoom);
  const int titleWidth = std::min(titleRoom, titleMetrics.horizontalAdvance(shown));
  QTextOption direction(Qt::AlignLeft | Qt::AlignVCenter);
  // The direction comes from the pack, not from the window, so a right-to-left name reads properly
  // in a left-to-right interface. The box is as wide as the shown text, which lets the chip start
  // right after it.
  direction.setTextDirection(row.pack->isRtl ? Qt::RightToLeft : Qt::LeftToRight);
  direction.setWrapMode(QTextOption::NoWrap);
  p->setFont(title);
  p->setPen(theme.text);
  p->drawText(QRectF(left, top, titleWidth + 1, titleMetrics.height()), shown, direction);
  if (chipWidth > 0) {
    const int chipHeight = chipMetrics.height() + 4;
    const QRectF box(left + titleWidth + 8, top + (titleMetrics.height() - chipHeight) / 2.0, chipWidth, chipHeight);
    QPainterPath pill;
    // A radius of half the height gives fully round ends.
    pill.addRoundedRect(box, chipHeight / 2.0, chipHeight / 2.0);
    QColor fill = theme.accent;
    fill.setAlphaF(0.16);
    p->fillPath(pill, fill);
    p->setFont(chip);
    p->setPen(readableAccent(theme, theme.page));
    p->drawText(box, Qt::AlignCenter, chipMetrics.elidedText(row.chip, Qt::ElideRight, chipWidth - 2 * kChipPad));
  }
  p->setFont(subtitle);
  p->setPen(theme.hint);
  p->drawText(QRect(left, top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
              Qt::AlignLeft | Qt::AlignVCenter,
              subtitleMetrics.elidedText(languagePackSubtitle(*row.pack, strings), Qt::ElideRight, width));
  // QRect::right() is one less than the true edge, hence the + 1 below: in a row 360 wide starting
  // at 0 the icon spans 320 to 344, leaving the margin of 16.
  if (row.current) {
    paintIcon(*p, Icon::Check,
              QRectF(r.right() - kPacksSide - kCheck + 1, r.top() + (r.height() - kCheck) / 2.0, kCheck, kCheck),
              readableAccent(theme, theme.page));
  }
  p->restore();
}

// The height depends on the theme's fonts alone, so rows are equally tall whatever they show. Text
// heights of 20 and 16 make 38, and with 20 of padding the row is 58; smaller fonts stop at 56.
QSize LanguagePackDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                       const Theme& theme) const {
  const int text = QFontMetrics(titleFont(theme)).height() + 2 + QFontMetrics(subtitleFont(theme)).height();
  return {width, std::max(56, text + 20)};
}

// Builds the widgets, connects them and then starts the two loading tasks. The text and theme
// callbacks use the bar, hint, list and add button, so they are registered after those exist.
TelegramLanguagesScreen::TelegramLanguagesScreen(ProviderContainer& container, const QWidget* context)
    : container_(container) {
  setObjectName(QStringLiteral("norvel.telegramLanguages"));
  account_ = readyAccount(container_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);

  body_ = new QStackedWidget(this);
  loading_ = new LoadStateView(context, body_);
  loading_->showLoading();
  // Page 0 is the loading view and page 1, added further down, is the list; refresh() switches by
  // these numbers, so the order of adding matters.
  body_->addWidget(loading_);
  auto* content = new QWidget(body_);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  hint_ = new Label(content);
  hint_->setObjectName(QStringLiteral("telegram_languages_hint"));
  hint_->setWordWrap(true);
  hint_->setContentsMargins(kPacksSide, 12, kPacksSide, 0);
  setInk(hint_, Ink::Hint);
  rows->addWidget(hint_);
  search_ = addListSearchRow(rows, content);
  auto* list = new PageListView(content);
  list->setObjectName(QStringLiteral("packs"));
  list_ = list;
  model_ = new LanguagePackListModel(*container_.read(clockProvider), list_);
  list_->setModel(model_);
  list_->setItemDelegate(new LanguagePackDelegate(model_, list_));
  rows->addWidget(list_, 1);
  body_->addWidget(content);
  column->addWidget(body_, 1);

  list->onTap = [this](int row) {
    // The callback receives a bare row number, so it is checked against the rows the model holds
    // now.
    if (row < 0 || row >= model_->rowCount() || !model_->rowAt(row).pack) return;
    spawn(use(QString::fromStdString(model_->rowAt(row).pack->id)), "use language pack");
  };
  list->onHold = [this](int row) {
    if (row < 0 || row >= model_->rowCount() || !model_->rowAt(row).pack) return;
    // The pack goes in as a shared pointer, not as a row number: the menu stays open across waits,
    // during which a refresh may replace or reorder the rows.
    spawn(menu(model_->rowAt(row).pack), "language pack menu");
  };
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });

  QAbstractButton* add = addFloatingAddButton(QStringLiteral("lang_pack_custom"), list, this);
  connect(add, &QAbstractButton::clicked, this, [this] { spawn(createCustom(), "custom language pack"); });
  add_ = add;

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"telegram_languages"));
    hint_->setText(strings.t(u"telegram_languages_hint"));
    add_->setToolTip(plainToolTip(strings.t(u"lang_pack_custom")));
    // The suggestion chip holds translated text, so the rows are built again when the language
    // changes.
    refresh();
    // The beta mark is translated while painting and isn't part of a row, so the model can't
    // report it as changed; the repaint is asked for directly.
    list_->viewport()->update();
  });
  followTheme(this, [this](const Theme& theme) {
    hint_->setFont(theme.font(theme.typography.bodyMedium));
    // Row heights follow the theme's fonts, so measured sizes are dropped before the list is laid
    // out again. The cast relies on the delegate set on this list above.
    static_cast<LanguagePackDelegate*>(list_->itemDelegate())->forgetAll();
    list_->doItemsLayout();
    update();
  });
  spawn(load(), "language packs");
  // The two tasks may finish in either order. If the suggestion comes first, refresh() stays on
  // the loading page, and the chip appears once the packs are there.
  spawn(suggest(), "suggested language");
}

TelegramLanguagesScreen::~TelegramLanguagesScreen() = default;

void TelegramLanguagesScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

QString TelegramLanguagesScreen::current() const { return account_ ? currentLanguagePack(*account_) : QString(); }

const std::vector<LanguagePackRow>& TelegramLanguagesScreen::shownRows() const { return model_->rows(); }

// Compares after trimming, so typing a space after "ger" builds no new rows.
void TelegramLanguagesScreen::setQuery(const QString& text) {
  const QString query = text.trimmed();
  if (query == query_) return;
  query_ = query;
  refresh();
}

// Rebuilds the rows from packs_, query_, suggested_, label_ and the account's option, so code that
// changes one of these calls it afterwards. An unset packs_ means still loading, while an empty
// one shows the list page without rows.
void TelegramLanguagesScreen::refresh() {
  body_->setCurrentIndex(packs_ ? 1 : 0);
  if (!packs_) return;
  const QString inUse = current();
  // Trimming removes the leading space left when label_ is still empty or its flag is missing.
  const QString chip = QString(label_ + QLatin1Char(' ') + stringsOf(this).t(u"suggested")).trimmed();
  std::vector<LanguagePackRow> rows;
  for (std::size_t i = 0; i < packs_->size(); ++i) {
    const LanguagePackPtr& pack = (*packs_)[i];
    if (!pack || !languagePackMatches(*pack, query_)) continue;
    const QString id = QString::fromStdString(pack->id);
    // The row id is the position in packs_ plus one, not the position among the matches: the third
    // pack keeps id 3 when a query hides the first two. The chip goes to the pack whose id equals
    // the suggested one.
    rows.push_back(
        {static_cast<std::int64_t>(i) + 1, pack, id == inUse, suggested_ && id == *suggested_ ? chip : QString()});
  }
  model_->setRows(std::move(rows));
}

// Fetches the packs and then the option naming the pack in use, and shows both with one refresh.
// It also runs again after menu actions and after a pack is created.
QCoro::Task<void> TelegramLanguagesScreen::load() {
  QPointer<TelegramLanguagesScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  // The false flag lets TDLib ask the server, not just list the packs stored on the device.
  auto listing = guard(this, [&] { return account->send(td_api::GetLocalizationTargetInfo(false)); });
  const auto listed = co_await listing;
  try {
    auto asking = PrivacyActions::refreshOption(*account, "language_pack_id");
    co_await asking;
  } catch (const TdException& error) {
    // Not knowing the current pack is no reason to hide the list, so the error is logged and the
    // packs are still shown.
    debugLog("language_pack_id unknown: " + error.toString());
  }
  if (!isStillShown(self)) co_return;
  // A failed or empty answer becomes an empty list, not an unset one, so the page leaves the
  // loading view.
  self->packs_ = listed && *listed ? (*listed)->languagePacks : std::vector<LanguagePackPtr>{};
  self->refresh();
}

// Goes from phone number to country, then to that country's preferred language, flag and name. The
// suggestion is an extra, so a missing number or a TDLib error ends it without a message to the
// user.
QCoro::Task<void> TelegramLanguagesScreen::suggest() {
  QPointer<TelegramLanguagesScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const auto me = account->me();
  if (!me || me->phoneNumber.empty()) co_return;
  QString code;
  QString label;
  try {
    auto asking = account->send(td_api::GetPhoneNumberInfo(me->phoneNumber));
    const auto info = co_await asking;
    if (!info || !info->country) co_return;
    const std::string country = info->country->countryCode;
    auto preferring = account->send(td_api::GetPreferredCountryLanguage(country));
    const auto language = co_await preferring;
    auto flagging = account->send(td_api::GetCountryFlagEmoji(country));
    const auto flag = co_await flagging;
    // countryName() deals with TDLib errors itself, so a missing name costs just the name, whereas
    // a failure of the other requests here drops the whole suggestion.
    auto naming = countryName(account, QString::fromStdString(country));
    const QString name = co_await naming;
    code = language ? QString::fromStdString(language->text) : QString();
    label = (flag ? QString::fromStdString(flag->text) : QString()) + QLatin1Char(' ') + name;
  } catch (const TdException& error) {
    debugLog("preferred language unknown: " + error.toString());
    co_return;
  }
  // With no preferred language the code is empty, and no pack is marked as suggested.
  if (!isStillShown(self) || code.isEmpty()) co_return;
  self->suggested_ = code;
  self->label_ = label;
  self->refresh();
}

QCoro::Task<void> TelegramLanguagesScreen::use(QString id) {
  QPointer<TelegramLanguagesScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto using_ = guard(this, [&] { return useLanguagePack(account, id); });
  // The result isn't tested: the refresh that follows reads the option again and marks whichever
  // pack it names, also after a failure.
  co_await using_;
  // The check mark follows the option table, which TDLib's option update has changed.
  if (isStillShown(self)) self->refresh();
}

// Shows the pack's menu, carries out the chosen entry and then reloads the list. Dismissing the
// sheet, or leaving the rename prompt without a name, returns early and skips the reload.
QCoro::Task<void> TelegramLanguagesScreen::menu(LanguagePackPtr pack) {
  QPointer<TelegramLanguagesScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!pack || !account) co_return;
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetColumn(QStringLiteral("language_pack_menu"));
  // One string serves as translation key, object name and the value the sheet returns, so an
  // entry's name must match in languagePackMenu() and in the branches below.
  for (const QString& entry : languagePackMenu(*pack, current())) {
    // The last case catches everything else: an entry added to languagePackMenu() without its own
    // case here would get the Delete glyph.
    const MessageGlyph glyph = entry == u"lang_pack_strings"        ? MessageGlyph::Translate
                               : entry == u"emoji_suggest_keywords" ? MessageGlyph::Sparkle
                               : entry == u"copy_link"              ? MessageGlyph::Link
                               : entry == u"rename"                 ? MessageGlyph::Edit
                                                                    : MessageGlyph::Delete;
    SheetRow* row = sheet->addRow<QString>(glyph, strings.t(entry), entry);
    row->setObjectName(entry);
    if (entry == u"delete") row->setInk(SheetRow::Ink::Error);
  }
  auto choosing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen || !isStillShown(self)) co_return;
  if (*chosen == u"lang_pack_strings") {
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) co_return;
    auto showing = navigator->push<bool>(new LanguagePackStringsScreen(container_, pack, this));
    // Waits until the strings page is closed, so the reload at the end can pick up edits made
    // there.
    co_await showing;
  } else if (*chosen == u"emoji_suggest_keywords") {
    // Uses the base language's id where the pack names one, and the pack's own id otherwise.
    const std::string code = pack->baseLanguagePackId.empty() ? pack->id : pack->baseLanguagePackId;
    auto asking = guard(this, [&] { return account->send(td_api::GetEmojiSuggestionsUrl(code)); });
    const auto url = co_await asking;
    if (url && *url && isStillShown(self)) {
      // StrictMode makes a malformed address an invalid QUrl instead of letting Qt repair it.
      auto opening = openOutside(self, QUrl(QString::fromStdString((*url)->url), QUrl::StrictMode));
      co_await opening;
    }
  } else if (*chosen == u"copy_link") {
    auto copying =
        copyInternalLink(this, account, std::make_shared<const td_api::InternalLinkTypeLanguagePack>(pack->id));
    co_await copying;
  } else if (*chosen == u"rename") {
    auto asking = promptText(this, strings.t(u"title"), strings.t(u"rename"),
                             PromptOptions{.initial = QString::fromStdString(pack->name)});
    const std::optional<QString> entered = co_await asking;
    // A name of nothing but white space counts as no name.
    if (!entered || entered->trimmed().isEmpty() || !isStillShown(self)) co_return;
    const std::string name = entered->trimmed().toStdString();
    const auto& p = *pack;
    // The pack is shared and const, so the rename builds a new object and carries the other fields
    // over. Arguments are positional and must keep TDLib's order. The new name fills both name
    // fields because titleOf() prefers the native one, which would otherwise still show the old
    // title.
    auto renamed = std::make_shared<const td_api::LanguagePackInfo>(
        p.id, p.baseLanguagePackId, name, name, p.pluralCode, p.isOfficial, p.isRtl, p.isBeta, p.isInstalled,
        p.totalStringCount, p.translatedStringCount, p.localStringCount, p.translationUrl);
    auto editing = guard(this, [&] { return account->send(td_api::EditCustomLanguagePackInfo(renamed)); });
    co_await editing;
  } else if (*chosen == u"delete") {
    auto deleting = guard(this, [&] { return account->send(td_api::DeleteLanguagePack(pack->id)); });
    co_await deleting;
  }
  if (!isStillShown(self)) co_return;
  // Reads the packs again instead of patching packs_, so the rows reflect what TDLib now reports,
  // including after a failed request.
  auto loading = self->load();
  co_await loading;
}

// Asks for a name, registers an empty pack under a new id and reloads the list so it appears. The
// pack isn't made the current one.
QCoro::Task<void> TelegramLanguagesScreen::createCustom() {
  QPointer<TelegramLanguagesScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const Strings strings = stringsOf(this);
  auto asking = promptText(this, strings.t(u"title"), strings.t(u"lang_pack_custom"));
  const std::optional<QString> entered = co_await asking;
  if (!entered || entered->trimmed().isEmpty() || !isStillShown(self)) co_return;
  const std::string name = entered->trimmed().toStdString();
  // The leading X is what marks a pack as custom, and thus editable, to isCustomLanguagePack().
  // The clock in milliseconds makes ids differ from one creation to the next, as in
  // X1700000000000.
  const std::string id = "X" + std::to_string(QDateTime::currentMSecsSinceEpoch());
  // Starts with no base pack, English plural rules and the installed flag set. All string counts
  // are zero, so languagePackSubtitle() shows no percentage for such a pack.
  auto info = std::make_shared<const td_api::LanguagePackInfo>(id, std::string(), name, name, "en", false, false, false,
                                                               true, 0, 0, 0, std::string());
  auto creating = guard(this, [&] { return account->send(td_api::SetCustomLanguagePack(info)); });
  co_await creating;
  if (!isStillShown(self)) co_return;
  auto loading = self->load();
  co_await loading;
}

}  // namespace norvel
