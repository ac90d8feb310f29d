/*
 * Provides the tools reached from the settings: a finder that turns an id, username or link into a
 * chat, and two card lists, of contact changes and of contacts now online. The finder keeps its
 * state in a few fields that showState turns into visible widgets, and numbers its searches so a
 * late answer is dropped. Both lists build ToolRow values and hand them to ToolListPage, whose
 * model and delegate paint them without a widget per row. The lists refresh from outside: the
 * change log's revision, the watched contacts and users, or a timer set for the next status to run
 * out. The last function ties the screens to their routes.
 */
#include "app/features/settings/norvel_tools.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/link_safety.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/home/open_chat.h"
#include "app/features/settings/norvel_settings_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/home.h"
#include "app/routes/tools.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/link_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/card_painting.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr Icon kCopyGlyph = Icon::Copy;
constexpr int kNorvelToolsSide = 12;  // the card's margin from the list's sides
constexpr double kNorvelToolsCorner = 18;
constexpr double kNorvelToolsInset = 16;
constexpr double kAvatarSize = 46;
constexpr double kNorvelToolsGap = 14;
// User rows have fixed heights, so measuring them needs no text layout. At 62 the avatar of 46
// keeps 8 pixels above and below it, at 78 it keeps 16.
constexpr int kUserRowHeight = 62;
constexpr int kTwoLineRowHeight = 78;
constexpr double kDateSize = 12.5;

// The clock of the window `context` sits in.
Clock& windowClock(const QWidget* context) {
  if (AppScope* scope = AppScope::of(context)) return scope->clock();
  // Without an AppScope one shared system clock is used; it is static because a reference to it is
  // returned.
  static SystemClock system;
  return system;
}

// At most `lines` lines of `text` wrapped in `width`, the last one cut with an ellipsis.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int lines) {
  // One line needs no layout, and the result has exactly one entry even for empty text.
  if (lines <= 1) return {QFontMetricsF(font).elidedText(text, Qt::ElideRight, width)};
  QStringList out;
  QTextLayout layout(text, font);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width has to be set before the line's length is read, since setting it is what breaks
    // the text.
    line.setLineWidth(width);
    // The last permitted line takes the whole rest of the text, not just its own piece, so the
    // ellipsis appears when something is really cut off. simplified() turns line breaks in that
    // rest into spaces. With `lines` at 2, the first entry is wrapped and the second elided.
    if (out.size() == lines - 1) {
      out.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
      break;
    }
    out.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return out;
}

// The id row of the finder's card: the copy icon at its end, in the primary colour.
class CopyRow final : public SettingsRow {
 public:
  using SettingsRow::SettingsRow;

 protected:
  // Paints over the finished base row: the icon sits in a box 24 wide that ends at the card inset
  // of 16.
  void paintEvent(QPaintEvent* event) override {
    SettingsRow::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(iconFont(22));
    p.setPen(themeOf(this).scheme.primary);
    p.drawText(QRectF(width() - kNorvelToolsInset - 24, 0, 24, height()), Qt::AlignCenter, iconText(kCopyGlyph));
  }
};

}  // namespace

// ---- the ID finder --------------------------------------------------------------------------

QString idFinderQuery(const QString& input) {
  // Reduces what was typed to a bare id or name: "  @example " gives "example", and a short link
  // with or without its scheme gives what follows the host. Input that matches no form comes back
  // trimmed but otherwise whole, scheme included.
  QString text = input.trimmed();
  if (text.startsWith(u'@')) return text.mid(1);
  QString rest = text;
  // At most one scheme is removed, and only in `rest`; `text` stays as typed for the fallback at
  // the end.
  for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
    if (rest.startsWith(scheme)) {
      rest = rest.mid(scheme.size());
      break;
    }
  }
  // The slash belongs to the prefix, so a longer host that merely begins with the same letters
  // does not match.
  const QString host = networkShortLinkHosts().value(0) + QLatin1Char('/');
  if (rest.startsWith(host)) return rest.mid(host.size());
  if (rest.size() < text.size() && rest.startsWith(u'@')) return rest.mid(1);
  return text;
}

// The sign picks the path: "-100" asks for a chat, "100" for a user and then the private chat with
// them, and anything else is looked up as a public name. The parameters are by value so they last
// across the waits. Without an account or a query the result is empty.
QCoro::Task<IdFinderResult> findById(std::shared_ptr<TelegramAccount> account, QString query) {
  IdFinderResult found;
  if (!account || query.isEmpty()) co_return found;
  static const QRegularExpression number(QStringLiteral(R"(^[+-]?[0-9]+$)"));
  bool isNumber = false;
  // The pattern admits digits with an optional sign. A number too long for 64 bits leaves isNumber
  // false and is then searched as a name.
  const qlonglong id = number.match(query).hasMatch() ? query.toLongLong(&isNumber) : 0;
  try {
    // Zero goes this way as well, so the user path below sees positive ids only.
    if (isNumber && id <= 0) {
      auto getting = account->getChat(ChatId(id));
      found.chat = co_await getting;
    } else if (isNumber) {
      auto user = account->getUser(UserId(id));
      found.user = co_await user;
      // The card needs a chat to open and to take its title from, so a user alone is not enough.
      auto opening = ChatActions::openPrivateChat(*account, id);
      found.chat = co_await opening;
    } else {
      auto searching = LinkActions::publicChat(*account, query.toStdString());
      found.chat = co_await searching;
      // A group or channel has no single user, so `user` stays null for it and the card shows the
      // chat's own id.
      if (const auto* privateChat =
              td_api::as<td_api::ChatTypePrivate>(found.chat ? found.chat->type.get() : nullptr)) {
        auto user = account->getUser(UserId(privateChat->userId));
        found.user = co_await user;
      }
    }
  } catch (const TdException&) {
    // What came before the refusal stays.
  }
  // A user whose chat was refused comes back with `chat` null, which the finder page counts as
  // nothing found.
  co_return found;
}

IdFinderScreen::IdFinderScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"id_finder", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.idFinder"));
  QWidget* column = body()->parentWidget();
  int at = 0;
  // Inserts at a running index, so the calls below set the order on the page.
  auto add = [&](QWidget* w) { body()->insertWidget(at++, w); };

  auto* fieldBox = new QWidget;
  auto* fieldColumn = new QVBoxLayout(fieldBox);
  fieldColumn->setContentsMargins(16, 12, 12, 12);
  fieldColumn->setSpacing(6);
  auto* label = new Label(strings_.t(u"id_finder_label"), fieldBox);
  setInk(label, Ink::Primary);
  label->setFont(themeOf(context).font(13, 600));
  fieldColumn->addWidget(label);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  field_ = new QLineEdit(fieldBox);
  field_->setObjectName(QStringLiteral("id_finder_field"));
  field_->setPlaceholderText(strings_.t(u"id_finder_hint"));
  field_->setClearButtonEnabled(true);
  setLook(field_, Look::CardField);
  field_->setMinimumHeight(themeOf(context).controlHeight);
  // Enter starts a search even while another one runs and its button is hidden; _search sorts out
  // the overlapping answers.
  connect(field_, &QLineEdit::returnPressed, this, [this] { spawn(_search(), "id finder search"); });
  line->addWidget(field_, 1);
  searchButton_ = new QToolButton(fieldBox);
  searchButton_->setObjectName(QStringLiteral("id_finder_search"));
  searchButton_->setAutoRaise(true);
  searchButton_->setFixedSize(40, 40);
  searchButton_->setIconSize(QSize(24, 24));
  searchButton_->setToolTip(plainToolTip(strings_.t(u"search")));
  searchButton_->setAccessibleName(strings_.t(u"search"));
  connect(searchButton_, &QToolButton::clicked, this, [this] { spawn(_search(), "id finder search"); });
  line->addWidget(searchButton_);
  spinner_ = new BusySpinner(fieldBox);
  // The same size as the search button, whose place it takes, so the field keeps its width when
  // the two swap.
  spinner_->setFixedSize(40, 40);
  spinner_->hide();
  line->addWidget(spinner_);
  fieldColumn->addLayout(line);
  nothingFound_ = new Label(strings_.t(u"nothing_found"), fieldBox);
  nothingFound_->setObjectName(QStringLiteral("nothing_found"));
  setInk(nothingFound_, Ink::Hint);
  nothingFound_->hide();
  fieldColumn->addWidget(nothingFound_);
  add(new SettingsGroup(QString(), {fieldBox}, column));
  add(new GroupHint(strings_, u"id_finder_note", column));

  auto* header = new QWidget;
  auto* headerLine = new QHBoxLayout(header);
  headerLine->setContentsMargins(16, 14, 16, 10);
  headerLine->setSpacing(14);
  // A placeholder until showState supplies the data of the chat found.
  Avatar::Data blank;
  blank.size = 54;
  avatar_ = new Avatar(container_, blank, header);
  headerLine->addWidget(avatar_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new Label(header);
  title_->setObjectName(QStringLiteral("id_finder_title"));
  title_->setFont(themeOf(context).font(17, 600));
  setInk(title_, Ink::Text);
  subtitle_ = new Label(header);
  subtitle_->setObjectName(QStringLiteral("id_finder_subtitle"));
  setInk(subtitle_, Ink::Hint);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  headerLine->addLayout(texts, 1);
  // The title stays empty until showState fills in the id.
  idRow_ = new CopyRow(QString(), strings_.t(u"id_label"), SettingsRow::Trailing::None);
  idRow_->setObjectName(QStringLiteral("id_row"));
  idRow_->setHandler([this] { copyId(); });
  auto* open = new SettingsRow(strings_, u"open_chat", nullptr, SettingsRow::Trailing::Chevron);
  open->setObjectName(QStringLiteral("open_chat"));
  // Reads found_ at the time of the tap, as every search replaces it.
  open->setHandler([this] {
    if (found_.chat) openChat(this, ChatId(found_.chat->id));
  });
  auto* profile = new SettingsRow(strings_, u"tab_profile", nullptr, SettingsRow::Trailing::Chevron);
  profile->setObjectName(QStringLiteral("tab_profile"));
  profile->setHandler([this] {
    if (!found_.chat) return;
    // Qualified because the local variable `open` hides the function of that name.
    spawn(norvel::open(this, routes::home::ChatInfo{ChatId(found_.chat->id)}), "id finder profile");
  });
  card_ = new SettingsGroup(QString(), {header, idRow_, open, profile}, column);
  card_->setObjectName(QStringLiteral("id_finder_card"));
  card_->hide();
  add(card_);
  // Brings the widgets in line with the initial fields: button visible, spinner, message and card
  // hidden.
  showState();
}

// The icon's colour comes from the theme the page has when it is shown, so it is made here and not
// in the constructor. The field takes the focus at each show, ready for typing.
void IdFinderScreen::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  searchButton_->setIcon(icon(Icon::Search, themeOf(this).scheme.primary, 24));
  field_->setFocus();
}

// The user's id goes before the chat's. It is empty while nothing is found, which copyId relies on
// to leave the clipboard alone.
QString IdFinderScreen::shownId() const {
  if (found_.user) return QString::number(found_.user->id);
  if (found_.chat) return QString::number(found_.chat->id);
  return {};
}

// Only a user has a subtitle: the first active username and the status, as in "@example · "
// followed by the status text. Without a ready account the status is left out, as its clock is
// needed to word it.
QString IdFinderScreen::shownSubtitle() const {
  if (!found_.user) return {};
  QStringList parts;
  const td_api::User& user = *found_.user;
  if (user.usernames && !user.usernames->activeUsernames.empty()) {
    parts.append(QLatin1Char('@') + QString::fromStdString(user.usernames->activeUsernames.front()));
  }
  if (const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_)) {
    parts.append(formatUserStatus(user, strings_, account->clock()));
  }
  return parts.join(QStringLiteral(" · "));
}

// The one place that turns searching_, notFound_ and found_ into visible widgets, so whoever
// changes those fields calls it afterwards. Without a chat the card is hidden and its old texts
// stay in place unseen.
void IdFinderScreen::showState() {
  searchButton_->setVisible(!searching_);
  spinner_->setVisible(searching_);
  nothingFound_->setVisible(notFound_);
  card_->setVisible(found_.chat != nullptr);
  if (!found_.chat) return;
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  avatar_->setData(chatAvatarData(account.get(), found_.chat.get(), 54, true, this));
  title_->setText(QString::fromStdString(found_.chat->title));
  const QString subtitle = shownSubtitle();
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
  idRow_->setTitle(shownId());
}

void IdFinderScreen::copyId() {
  const QString id = shownId();
  if (id.isEmpty()) return;
  QGuiApplication::clipboard()->setText(id);
  showToast(this, strings_.t(u"copied"));
}

// Clears the old result first, so the card never shows an earlier find beside a running search. An
// empty query returns before that and leaves the page as it is.
QCoro::Task<void> IdFinderScreen::_search() {
  const QString query = idFinderQuery(field_->text());
  if (query.isEmpty()) co_return;
  // Each search takes the next number. If search 1 is still waiting when search 2 starts,
  // generation_ is 2, and the answer to 1 returns below without touching the fields or the
  // spinner.
  const int generation = ++generation_;
  searching_ = true;
  notFound_ = false;
  found_ = {};
  showState();
  QPointer<QWidget> self(this);
  auto finding = findById(readyAccountOf(container_), query);
  IdFinderResult result = co_await finding;
  // `self` is tested first, because generation_ is a member and may be read only while the page
  // exists.
  if (!isStillShown(self) || generation != generation_) co_return;
  searching_ = false;
  found_ = std::move(result);
  notFound_ = found_.chat == nullptr;
  showState();
}

// ---- the painted user rows --------------------------------------------------------------------

QVariant ToolRowsModel::rowData(const ToolRow& row, int role) const {
  // A hint row has no name, so its text stands in as the display text.
  if (role == Qt::DisplayRole) return row.kind == ToolRow::Kind::User ? row.name : row.line;
  if (role == Qt::UserRole + 1) return QVariant::fromValue<qint64>(row.userId);
  return {};
}

// Paints the rows of a ToolRowsModel: the user rows as slices of one card (the avatar with its
// online dot, the name, the line under it and the trailing text on the right) and the hint
// under the card.
class ToolRowDelegate final : public PaintedDelegate {
 public:
  // The avatars' callback repaints the whole viewport. view_ is a QPointer, so a call that comes
  // after the list is gone does nothing.
  ToolRowDelegate(ProviderContainer& container, QListView* view)
      : PaintedDelegate(view),
        container_(container),
        view_(view),
        avatars_(new PaintedAvatars(
            [this] {
              if (view_) view_->viewport()->update();
            },
            this)) {}

 protected:
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    const ToolRow* row = rowOf(index);
    if (row == nullptr) return {width, 0};
    // The hint wraps in the width left after 28 pixels on either side, at least 40: a list 400
    // wide gives 344. The box of 10000 merely leaves the height open. The 8 above and the insets
    // must match paintRow, or the text would be cut; the 16 is space below.
    if (row->kind == ToolRow::Kind::Hint) {
      const QFontMetricsF metrics(theme.font(theme.typography.bodySmall));
      const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(40, width - 2 * (kNorvelToolsSide + 16)), 10000),
                                              Qt::TextWordWrap, row->line);
      return {width, static_cast<int>(std::ceil(box.height())) + 8 + 16};
    }
    return {width, row->lineCount > 1 ? kTwoLineRowHeight : kUserRowHeight};
  }

  // Every exit after save() has to restore(), since the view hands the same painter to the next
  // row.
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const ToolRow* row = rowOf(index);
    if (row == nullptr) return;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect(option.rect);
    if (row->kind == ToolRow::Kind::Hint) {
      p.setFont(theme.font(theme.typography.bodySmall));
      p.setPen(theme.hint);
      p.drawText(rect.adjusted(kNorvelToolsSide + 16, 8, -(kNorvelToolsSide + 16), 0),
                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row->line);
      p.restore();
      return;
    }
    const QColor card = option.widget != nullptr ? groupCardColor(option.widget) : theme.raised;
    const double top = rect.top();
    const double height = rect.height();
    // The slice reaches one pixel into the next row, so no seam shows between rows.
    const QRectF box(rect.left() + kNorvelToolsSide, top, rect.width() - 2 * kNorvelToolsSide,
                     height + (row->last ? 0 : 1));
    // Corners are rounded only at the first and last row, so the slices join into one card; a
    // single row is both and gets all four.
    const QPainterPath slice = cardSlicePath(box, row->first, row->last, kNorvelToolsCorner);
    p.fillPath(slice, card);
    if (option.state & QStyle::State_MouseOver) p.fillPath(slice, withOpacity(theme.scheme.onSurface, 0.05));

    const QRectF avatar(box.left() + kNorvelToolsInset, top + (height - kAvatarSize) / 2.0, kAvatarSize, kAvatarSize);
    // Without a ready account just the avatar is missing; the texts come from the row itself.
    if (const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_)) {
      avatars_->paintUser(p, avatar, row->userId, account, theme, option.widget, true, card);
    }

    const QFont nameFont = theme.font(16, 600);
    const QFont lineFont = theme.font(theme.typography.bodyMedium);
    const QFont dateFont = theme.font(kDateSize);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF lineMetrics(lineFont);
    const double left = avatar.right() + kNorvelToolsGap;
    double right = box.right() - kNorvelToolsInset;
    // The trailing text is placed first because it decides the room left for the name: a date 50
    // wide moves the name's right limit in by 60.
    if (!row->trailing.isEmpty()) {
      const double dateWidth = QFontMetricsF(dateFont).horizontalAdvance(row->trailing);
      p.setFont(dateFont);
      p.setPen(theme.hint);
      p.drawText(QRectF(right - dateWidth - 1, top + 12, dateWidth + 1, nameMetrics.height()),
                 Qt::AlignRight | Qt::AlignVCenter, row->trailing);
      right -= dateWidth + 10;
    }
    const double room = std::max(0.0, right - left);
    // Wrapped in the full width up to the inset, not in `room`, as the trailing text stands beside
    // the name and not beside these lines.
    const QStringList lines =
        wrappedLines(row->line, lineFont, std::max(0.0, box.right() - kNorvelToolsInset - left), row->lineCount);
    const double block = nameMetrics.height() + 2 + lineMetrics.height() * std::max<qsizetype>(1, lines.size());
    // Rows for two lines start at a fixed 12, level with the trailing text, so names sit at the
    // same height whether the line wraps or not. Rows for one line centre the block.
    const double textTop = row->lineCount > 1 ? top + 12 : top + (height - block) / 2.0;
    p.setFont(nameFont);
    p.setPen(theme.text);
    p.drawText(QRectF(left, textTop, room, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(row->name, Qt::ElideRight, room));
    p.setFont(lineFont);
    p.setPen(row->lineIsPrimary ? theme.scheme.primary : theme.secondaryText);
    double y = textTop + nameMetrics.height() + 2;
    for (const QString& text : lines) {
      p.drawText(QRectF(left, y, box.right() - kNorvelToolsInset - left, lineMetrics.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, text);
      y += lineMetrics.height();
    }
    p.restore();
  }

 private:
  // Null for another kind of model or a row out of range; measureRow then gives no height and
  // paintRow draws nothing. The pointer leads into the model, so it is meant for the current call
  // and not for keeping.
  static const ToolRow* rowOf(const QModelIndex& index) {
    const auto* model = dynamic_cast<const ToolRowsModel*>(index.model());
    if (model == nullptr || index.row() < 0 || index.row() >= model->rowCount()) return nullptr;
    return &model->rowAt(index.row());
  }

  ProviderContainer& container_;
  QPointer<QListView> view_;
  PaintedAvatars* avatars_;
};

ToolListPage::ToolListPage(ProviderContainer& container, PageTitle title, QWidget* empty, const QWidget* context)
    : SettingsPage(std::move(title), context), container_(container), strings_(stringsOf(context)) {
  const CardListStack parts = addCardListStack(this, empty, QStringLiteral("tool"));
  stack_ = parts.stack;
  error_ = parts.error;
  view_ = parts.view;
  // The clock comes from `context`, because this page is still being built.
  model_ = new ToolRowsModel(windowClock(context), view_);
  delegate_ = new ToolRowDelegate(container, view_);
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    const ToolRow& row = model_->rowAt(index.row());
    // The hint under the card is a row as well, so a click on it has to be ignored.
    if (row.kind == ToolRow::Kind::User) rowTapped(row.userId);
  });
}

// The page numbers 0 to 3 are the order of the stack's pages; showLoading, showFailure and
// showList use the same numbers and must change together with this.
ToolListPage::Showing ToolListPage::showing() const {
  const int at = stack_->currentIndex();
  return at == 0 ? Showing::Loading : at == 1 ? Showing::Error : at == 2 ? Showing::Empty : Showing::List;
}

void ToolListPage::showList(std::vector<ToolRow> rows) {
  // Only user rows count, so a list of nothing but a hint shows the empty page. Decided before the
  // rows are moved into the model.
  const bool any =
      std::any_of(rows.begin(), rows.end(), [](const ToolRow& r) { return r.kind == ToolRow::Kind::User; });
  model_->apply(std::move(rows));
  stack_->setCurrentIndex(any ? 3 : 2);
}

void ToolListPage::showLoading() { stack_->setCurrentIndex(0); }

void ToolListPage::showFailure(const QString& text) {
  error_->setText(text);
  stack_->setCurrentIndex(1);
}

void ToolListPage::rowTapped(std::int64_t userId) { spawn(_openUserChat(this, container_, userId), "open user chat"); }

QCoro::Task<void> _openUserChat(QWidget* context, ProviderContainer& container, std::int64_t userId) {
  QPointer<QWidget> view(context);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container);
  if (!account) co_return;
  // The lambda refers to `account` and `userId` in this coroutine's frame, which stays alive for
  // the whole wait.
  auto opening = guard(context, [&] { return ChatActions::openPrivateChat(*account, userId); });
  const auto chat = co_await opening;
  // Two levels are tested: whether the guarded call gave a result at all, and whether that result
  // holds a chat.
  if (!chat || !*chat || !isStillShown(view)) co_return;
  openChat(view, ChatId((*chat)->id));
}

// ---- contact changes ----------------------------------------------------------------------------

QString ContactChangesScreen::_describe(const ContactChange& change, const Strings& strings) {
  // The texts tell the old value only. Phone numbers and usernames are stored without their sign,
  // so it is put in front here: a stored "example" reads "@example".
  const QString before = QString::fromStdString(change.before);
  const auto old = [](QString value) { return Strings::Params{{QStringLiteral("old"), std::move(value)}}; };
  switch (change.kind) {
    case ContactChangeKind::photoAdded:
      return strings.t(u"cc_photo_added");
    case ContactChangeKind::photoChanged:
      return strings.t(u"cc_photo_changed");
    case ContactChangeKind::photoRemoved:
      return strings.t(u"cc_photo_removed");
    case ContactChangeKind::phoneChanged:
      return strings.t(u"cc_phone_changed", old(QLatin1Char('+') + before));
    case ContactChangeKind::phoneHidden:
      return strings.t(u"cc_phone_hidden");
    case ContactChangeKind::nameChanged:
      return strings.t(u"cc_name_changed", old(before));
    case ContactChangeKind::usernameChanged:
      // With no earlier username there is nothing to quote, so the text says that one was set.
      if (before.isEmpty()) return strings.t(u"cc_username_set");
      return strings.t(u"cc_username_changed", old(QLatin1Char('@') + before));
  }
  return {};
}

// The name is the one the account has now, not the one at the time of the change; an earlier name
// appears in the text of a name change.
std::vector<ToolRow> ContactChangesScreen::rowsFor(const std::vector<ContactChange>& changes, TelegramAccount& account,
                                                   const Strings& strings) {
  std::vector<ToolRow> rows;
  rows.reserve(changes.size() + 1);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const ContactChange& change = changes[i];
    ToolRow row;
    // Counted from the oldest entry, so a new entry leaves the others' ids as they were.
    row.id = static_cast<std::int64_t>(changes.size() - i);
    row.userId = change.userId;
    row.name = QString::fromStdString(account.userName(UserId(change.userId)));
    row.line = _describe(change, strings);
    row.lineCount = 2;
    row.trailing = formatChatTime(change.date, strings.languageCode(), account.clock());
    row.first = i == 0;
    row.last = i + 1 == changes.size();
    rows.push_back(std::move(row));
  }
  // The hint follows the last entry. An empty log gets none, as the empty page already carries the
  // same text. Its id of -1 cannot meet an entry's id, which starts at 1.
  if (!changes.empty()) {
    ToolRow hint;
    hint.id = -1;
    hint.kind = ToolRow::Kind::Hint;
    hint.line = strings.t(u"contact_changes_hint");
    rows.push_back(std::move(hint));
  }
  return rows;
}

ContactChangesScreen::ContactChangesScreen(ProviderContainer& container, const QWidget* context)
    : ToolListPage(container, u"contact_changes",
                   new EmptyState(Icon::PersonOutline, stringsOf(context).t(u"contact_changes_empty"),
                                  stringsOf(context).t(u"contact_changes_hint")),
                   context) {
  setObjectName(QStringLiteral("norvel.contactChanges"));
  clear_ = new QToolButton(appBar());
  clear_->setObjectName(QStringLiteral("clear_log"));
  clear_->setAutoRaise(true);
  clear_->setFixedSize(40, 40);
  clear_->setIconSize(QSize(24, 24));
  clear_->setIcon(icon(Icon::Delete, onAppBar(themeOf(context)), 24));
  clear_->setToolTip(plainToolTip(strings_.t(u"clear_log")));
  clear_->setAccessibleName(strings_.t(u"clear_log"));
  connect(clear_, &QToolButton::clicked, this, [this] { spawn(clear(), "contact changes clear"); });
  appBar()->addAction(clear_);
  // The order matters: log_ is a plain pointer reached through account_, and the listener needs
  // log_. If there is no account or the log is of another type, log_ stays null and the page shows
  // as empty.
  account_ = readyAccountOf(container);
  if (account_) log_ = dynamic_cast<ContactChangeLog*>(&account_->contactChanges());
  if (log_) revision_ = log_->revision.listen(this, [this](const std::int64_t&) { showChanges(); });
  showChanges();
}

// Rebuilds the whole list from the log, at the start and at each new revision. The clear button is
// hidden while there is nothing to clear.
void ContactChangesScreen::showChanges() {
  const std::vector<ContactChange> changes = log_ ? log_->changes() : std::vector<ContactChange>();
  clear_->setVisible(!changes.empty());
  showList(account_ ? rowsFor(changes, *account_, strings_) : std::vector<ToolRow>());
}

QCoro::Task<void> ContactChangesScreen::clear() {
  QPointer<QWidget> self(this);
  auto asking =
      confirm(this, strings_.t(u"contact_changes"),
              ConfirmOptions{.message = strings_.t(u"contact_changes_clear"), .confirmLabel = {}, .destructive = true});
  // Tested in this order because log_ is a member and may be read only once the page is known to
  // exist. The list is not redrawn here; that is left to the revision listener.
  if (!co_await asking || !isStillShown(self) || !log_) co_return;
  log_->clear();
}

// ---- online contacts ----------------------------------------------------------------------------

const ContactNames::Names& ContactNames::of(const std::shared_ptr<const td_api::User>& user,
                                            const TelegramAccount& account) {
  // Keeps the shown name and its lower-case sort key per user id. If the user object is the same
  // as last time the names are returned at once; if it is a new one, they are worked out again
  // only when the first or last name differs, so a mere status change costs no conversion.
  auto& [kept, names] = kept_[user->id];
  if (kept != user) {
    // A changed name, or only a new status: the object changed either way.
    if (!kept || kept->firstName != user->firstName || kept->lastName != user->lastName || names.shown.isEmpty()) {
      names.shown = QString::fromStdString(account.userName(UserId(user->id)));
      names.key = names.shown.toLower();
    }
    kept = user;
  }
  return names;
}

std::vector<std::shared_ptr<const td_api::User>> onlineContactsOf(const std::vector<std::int64_t>& ids,
                                                                  const TelegramAccount& account,
                                                                  std::int64_t nowSeconds, ContactNames* names) {
  // Serves callers without a cache of their own. It may end with the call, as the result holds
  // users and no names.
  ContactNames once;
  ContactNames& kept = names != nullptr ? *names : once;
  // Points at the sort keys instead of copying them, which requires that entries in ContactNames
  // keep their address while more are added.
  std::vector<std::pair<const QString*, std::shared_ptr<const td_api::User>>> online;
  for (const std::int64_t id : ids) {
    std::shared_ptr<const td_api::User> user = account.users.value(id);
    const auto* status = user ? td_api::as<td_api::UserStatusOnline>(user->status.get()) : nullptr;
    // A status that expires at this very second counts as over: with `expires` and now both 1000
    // the user is left out. Unknown users and those not online are skipped too.
    if (status == nullptr || status->expires <= nowSeconds) continue;
    // std::move is only a cast here, so `user` is still whole when of() reads it, whichever
    // argument is evaluated first.
    online.emplace_back(&kept.of(user, account).key, std::move(user));
  }
  // Stable, so contacts with equal names keep the order of `ids` and do not swap places between
  // refreshes.
  std::stable_sort(online.begin(), online.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  std::vector<std::shared_ptr<const td_api::User>> out;
  out.reserve(online.size());
  for (auto& [key, user] : online) out.push_back(std::move(user));
  return out;
}

OnlineContactsScreen::OnlineContactsScreen(ProviderContainer& container, const QWidget* context)
    : ToolListPage(container, u"online_contacts",
                   new EmptyState(Icon::Group, stringsOf(context).t(u"online_contacts_empty")), context) {
  setObjectName(QStringLiteral("norvel.onlineContacts"));
  // Every row is a contact of one height: the list lays out thousands of them at once.
  listView()->setUniformItemSizes(true);
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    contacts_ = w.watch(contactsProvider);
    // The value is not used; watching it makes the callback run again when users change, since the
    // contact ids alone say nothing about statuses.
    w.watch(usersRevisionProvider);
    showContacts();
  });
}

void OnlineContactsScreen::showContacts() {
  // Drops the earlier timer before any of the returns below, so it cannot fire for a list that is
  // no longer shown. contacts_ is a member because the timer calls this method outside the watch.
  expiry_.reset();
  if (contacts_.isLoading()) {
    showLoading();
    return;
  }
  if (contacts_.hasError()) {
    showFailure(errorText(strings_, contacts_.error()));
    return;
  }
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) {
    showList({});
    return;
  }
  Clock& clock = account->clock();
  const std::int64_t nowMs = clock.wallMs();
  const auto users = onlineContactsOf(contacts_.value(), *account, nowMs / 1000, &names_);
  const QString online = strings_.t(u"online");
  std::vector<ToolRow> rows;
  rows.reserve(users.size());
  // Zero means that no expiry has been seen yet.
  std::int64_t earliest = 0;
  for (std::size_t i = 0; i < users.size(); ++i) {
    const td_api::User& user = *users[i];
    ToolRow row;
    row.id = user.id;
    row.userId = user.id;
    // A plain lookup, as onlineContactsOf has just put this same object into names_.
    row.name = names_.of(users[i], *account).shown;
    row.line = online;
    row.lineIsPrimary = true;
    row.first = i == 0;
    row.last = i + 1 == users.size();
    rows.push_back(std::move(row));
    // Used without a null check: onlineContactsOf returns only users whose status is
    // UserStatusOnline.
    const std::int64_t expires = td_api::as<td_api::UserStatusOnline>(user.status.get())->expires;
    earliest = earliest == 0 ? expires : std::min(earliest, expires);
  }
  showList(std::move(rows));
  // The network says nothing when a status runs out: look again when the first one does.
  if (earliest != 0) {
    // Expiry is in seconds and the clock in milliseconds: an expiry of 1000 seen at 998400 waits
    // 1600. At that moment the user fails the test in onlineContactsOf, and the next call sets a
    // timer for whoever remains.
    const auto delay = Clock::Duration(std::max<std::int64_t>(0, earliest * 1000 - nowMs));
    expiry_ = clock.singleShot(delay, this, [this] { showContacts(); });
  }
}

// ---- destinations ---------------------------------------------------------------------------------

void addToolDestinations(DestinationTable& table) {
  // A tool page can be opened by its route only if it is entered here.
  table.add<routes::tools::NorvelSettings>(screenPage<NorvelSettingsScreen>())
      .add<routes::tools::IdFinder>(screenPage<IdFinderScreen>())
      .add<routes::tools::ContactChanges>(screenPage<ContactChangesScreen>())
      .add<routes::tools::OnlineContacts>(screenPage<OnlineContactsScreen>());
}

}  // namespace norvel
