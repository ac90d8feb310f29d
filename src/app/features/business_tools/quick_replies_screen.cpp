/*
 * Shows the account's quick reply shortcuts as a list that can be reordered by dragging, shows one
 * shortcut's messages on a page of their own, and runs the prompts and sheets that add, edit,
 * resend or delete them. Changes go out through BusinessActions and their results are not written
 * into the pages: the pages redraw when quickRepliesRevision moves or an
 * UpdateQuickReplyShortcutMessages arrives. The adding flows are free coroutines working on a
 * context widget, so both screens use them. After a prompt, sheet or request is awaited, the
 * widget must be checked with isStillShown before it is used again, since it may have gone
 * meanwhile.
 */
#include "app/features/business_tools/quick_replies_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/bounded_folder.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/business_tools/business_pages.h"
#include "app/state/actions/business_actions.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/actions/link_actions.h"
#include "app/state/actions/resend_rule.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

// Counts accepted pictures, not picked ones: albumPictures stops once this many are usable.
constexpr int kAlbumMax = 10;
// Only width decides whether a picture is scaled; one of exactly this width or less is used as it
// is.
constexpr int kAlbumWidth = 2560;
constexpr int kAlbumQuality = 90;
// Pictures of more pixels than this are not decoded at all (a decompression bomb).
constexpr qint64 kMaxPixels = 100'000'000;
// The scaled album pictures kept for their uploads: the newest few albums' worth.
constexpr int kAlbumFolderFiles = 40;
constexpr qint64 kAlbumFolderBytes = 64LL * 1024 * 1024;
// QuickRepliesScreen::refresh multiplies this by the row count to size the list, so it must stay
// equal to what the delegate's sizeHint returns.
constexpr int kRowHeight = 64;
// A private type, so that dropMimeData turns down text or files dragged in from elsewhere and
// reads only ids written by mimeData.
const QString kDragType = QStringLiteral("application/x-norvel-quick-reply");

// The two names that stand for the greeting and the away message. Shortcuts so named are left out
// of the list, get a translated title instead of "/hello" or "/away", and offer no rename or
// delete.
bool reserved(const std::string& name) { return name == "hello" || name == "away"; }

// Reads the title through the JSON form, because InlineQueryResult is a base type whose concrete
// kinds do not all have a title. Without a usable title the kind itself is the label:
// "inlineQueryResultArticle" gives "Article".
QString inlineTitle(const td_api::InlineQueryResult& result) {
  const td_api::Json json = result.toJson();
  if (const auto it = json.find("title"); it != json.end() && it->is_string() && !it->get<std::string>().empty()) {
    return QString::fromStdString(it->get<std::string>());
  }
  const auto type = json.find("@type");
  if (type == json.end() || !type->is_string()) return {};
  QString kind = QString::fromStdString(type->get<std::string>());
  // 17 is the length of "inlineQueryResult"; the two must change together.
  if (const int at = kind.indexOf(QStringLiteral("inlineQueryResult")); at >= 0) kind.remove(at, 17);
  return kind;
}

// Gives an empty string when the result has no textual id. addQuickReplyFromInlineBot treats an
// empty choice like a closed sheet, so such an entry sends nothing.
QString inlineId(const td_api::InlineQueryResult& result) {
  const td_api::Json json = result.toJson();
  const auto it = json.find("id");
  return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A folder only this user reads, for the scaled-down album pictures.
QString albumFolder() {
  // In the user's own cache, not the shared temporary folder another user could have made first.
  const QString path =
      QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("album"));
  // A failure here is not reported: the path is returned anyway, and albumPictures then leaves out
  // each picture it cannot save there.
  QDir().mkpath(path);
  // Set on each call, so a folder left by an earlier run gets the same rights. The execute right
  // is what lets the owner enter the folder; without it the files inside could not be opened.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

// The shortcut rows: a round quick-reply icon, "/name" in semi-bold, the first message's preview
// and the message count, painted from the view's theme.
class QuickReplyDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The width follows the view, the height is fixed, which is what setUniformItemSizes on the list
  // counts on.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kRowHeight};
  }

  // Lays out the circle from the left and the count from the right, then gives the texts what
  // remains. In a row 400 wide starting at 0, with a count 20 wide, r.right() is 399, so the texts
  // run from 72 to 351 and are elided at 279 pixels.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const Theme& theme = themeOf(option.widget);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
      QColor hover = theme.scheme.onSurface;
      hover.setAlphaF(0.06);
      p->fillRect(r, hover);
    }
    // 40 pixels across and centred in the row; the adjustment by 9 on each side below leaves 22
    // for the glyph.
    const QRectF circle(r.left() + 16, r.center().y() - 20, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(theme.scheme.primary);
    p->drawEllipse(circle);
    paintGlyph(*p, business_glyph::quickReply, circle.adjusted(9, 9, -9, -9), theme.scheme.onPrimary);
    const QString count = index.data(QuickReplyListModel::CountRole).toString();
    const QFont countFont = theme.font(13);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    // 16 of margin, 40 of circle and 16 of gap. A change to the circle's size or place has to be
    // carried over here.
    const int left = r.left() + 72;
    const int right = r.right() - 16 - countWidth - 12;
    const QFont titleFont = theme.font(15, 600);
    const QFont subFont = theme.font(13.5);
    p->setFont(titleFont);
    p->setPen(theme.scheme.onSurface);
    const QString title = QFontMetrics(titleFont).elidedText(
        QStringLiteral("/") + index.data(QuickReplyListModel::NameRole).toString(), Qt::ElideRight, right - left);
    p->drawText(QRect(left, r.top() + 11, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter, title);
    p->setFont(subFont);
    p->setPen(theme.hint);
    const QString sub = QFontMetrics(subFont).elidedText(index.data(QuickReplyListModel::PreviewRole).toString(),
                                                         Qt::ElideRight, right - left);
    p->drawText(QRect(left, r.top() + 33, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter, sub);
    p->setFont(countFont);
    p->drawText(QRect(r.right() - 16 - countWidth, r.top(), countWidth, r.height()), Qt::AlignVCenter, count);
    // Undoes the pen, brush, font and antialiasing set above, since the view uses the same painter
    // for the rows that follow.
    p->restore();
  }
};

}  // namespace

// Line breaks become blanks because the text is shown on a single line. A null message, or content
// without a preview, gives an empty string, so callers need no check of their own.
QString quickReplyPreview(const td_api::QuickReplyMessage* message, const Strings& strings) {
  if (message == nullptr) return {};
  QString text = contentPreview(message->content.get(), strings).value_or(QString());
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// Builds the order in two passes: first the ids in the account's stated order, then the shortcuts
// that order does not mention, so none is lost while the two are out of step. With the order 3, 1
// and shortcuts 1, 2, 3 the result is 3, 1, 2. The set keeps a repeated id from being listed
// twice. No entry in the result is null, which QuickReplyListModel relies on.
std::vector<ShortcutPtr> listedShortcuts(const TelegramAccount& account) {
  std::vector<ShortcutPtr> out;
  std::set<std::int64_t> taken;
  for (std::int64_t id : account.quickReplyShortcutIds) {
    const ShortcutPtr* shortcut = account.quickReplyShortcuts.find(id);
    if (shortcut == nullptr || !*shortcut || !taken.insert(id).second) continue;
    out.push_back(*shortcut);
  }
  for (const auto& [id, shortcut] : account.quickReplyShortcuts) {
    if (shortcut && taken.insert(id).second) out.push_back(shortcut);
  }
  // Done last, when the null entries are already gone, since the test reads the name through the
  // pointer.
  std::erase_if(out, [](const ShortcutPtr& s) { return reserved(s->name); });
  return out;
}

// Takes what the user typed with or without the slash the list shows: " /price " and "price" both
// give "price". Only the first slash is removed. Blank input gives an empty name, which the
// callers treat as a cancelled prompt.
QString shortcutNameFrom(const QString& typed) {
  QString name = typed.trimmed();
  const int slash = name.indexOf(QLatin1Char('/'));
  if (slash >= 0) name.remove(slash, 1);
  return name;
}

// Returns the paths to upload, in the order picked: the original path for a picture narrow enough,
// a JPEG copy in the folder for a wider one. Pictures that cannot be read, measured or saved are
// dropped silently, so the result can be shorter than the choice and the caller has to count
// again.
QStringList albumPictures(const QStringList& picked, const QString& folder) {
  QStringList out;
  for (const QString& path : picked) {
    // Checked against the result, so an unreadable picture does not use up a place: of 12 picked
    // with 2 unreadable, 10 remain.
    if (out.size() >= kAlbumMax) break;
    QImageReader reader(path);
    if (!reader.canRead()) continue;
    // Asked before any decoding, so the limit below is applied before memory for the pixels is
    // taken. A format that cannot tell its size this way gives an invalid one and is left out.
    const QSize size = reader.size();
    // The product is taken in 64 bits: 50000 by 50000 is 2.5 billion, more than an int holds, and
    // would slip past the limit if it wrapped.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels) continue;
    if (size.width() <= kAlbumWidth) {
      out.append(path);
      continue;
    }
    // Must be set before read(), so that the reader delivers the picture already scaled. The
    // height keeps the proportions: 4000 by 3000 becomes 2560 by 1920. A very flat picture, such
    // as 100000 by 10, would come to height 0, hence the minimum of 1.
    reader.setScaledSize(QSize(kAlbumWidth, std::max(1, int(qint64(size.height()) * kAlbumWidth / size.width()))));
    const QImage image = reader.read();
    if (image.isNull()) continue;
    // A fresh name for each copy, so a new album does not overwrite a file that an earlier one is
    // still uploading.
    const QString target =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    if (!image.save(target, "JPEG", kAlbumQuality)) continue;
    out.append(target);
  }
  trimFolder(folder, kAlbumFolderFiles, kAlbumFolderBytes, out);
  return out;
}

// Edits a message when both ids are given and otherwise adds a new one to the named shortcut. The
// account and the strings are taken by value because the coroutine outlives the call that started
// it, and a reference to a caller's local would dangle after the first wait.
QCoro::Task<void> addQuickReplyText(QWidget* context, std::shared_ptr<TelegramAccount> account, QString name,
                                    std::optional<std::int64_t> editMessageId, std::optional<std::int64_t> shortcutId,
                                    QString initial) {
  // The widget can be destroyed while the prompt is open; the QPointer then turns null, where the
  // bare context pointer would dangle.
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  auto asking = promptText(context, strings.t(u"biz_message"), name, {.initial = initial, .multiline = true});
  const std::optional<QString> answer = co_await asking;
  // A text of blanks only counts as a cancelled prompt, so an existing message cannot be emptied
  // by editing.
  if (!answer || answer->trimmed().isEmpty() || !isStillShown(view)) co_return;
  const std::string text = answer->trimmed().toStdString();
  // The lambdas below capture by reference. That holds because the task is awaited here, which
  // keeps the coroutine's frame, and with it the account, ids and text, in place until it ends.
  if (editMessageId && shortcutId) {
    auto editing = guard(view, [&] { return BusinessActions::editText(*account, *shortcutId, *editMessageId, text); });
    co_await editing;
  } else {
    auto adding = guard(view, [&] { return BusinessActions::addText(*account, name.toStdString(), text); });
    co_await adding;
  }
}

// Picks pictures, prepares them with albumPictures and sends them as one album under the
// shortcut's name.
QCoro::Task<void> addQuickReplyAlbum(QWidget* context, std::shared_ptr<TelegramAccount> account, QString name) {
  QPointer<QWidget> view(context);
  auto picking = pickGalleryMedia(context);
  const QStringList picked = co_await picking;
  if (picked.isEmpty() || !isStillShown(view)) co_return;
  const QStringList pictures = albumPictures(picked, albumFolder());
  // Counted after the unusable pictures are dropped: three picked with two unreadable leave one,
  // and the user gets the message instead of an album.
  if (pictures.size() < 2) {
    showToast(view, stringsOf(view).t(u"biz_album_min"));
    co_return;
  }
  std::vector<std::string> paths;
  for (const QString& path : pictures) paths.push_back(path.toStdString());
  auto adding = guard(view, [&] { return BusinessActions::addAlbum(*account, name.toStdString(), paths); });
  co_await adding;
}

// Asks for a bot and a query in one line, finds the bot, fetches its results and adds the chosen
// one. Each step needs the answer of the one before, and the flow ends without adding anything as
// soon as one is missing or the widget is no longer shown.
QCoro::Task<void> addQuickReplyFromInlineBot(QWidget* context, std::shared_ptr<TelegramAccount> account, QString name) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  auto asking = promptText(context, QStringLiteral("@bot ") + strings.t(u"search"), strings.t(u"biz_inline_bot"));
  const std::optional<QString> answer = co_await asking;
  QString entry = answer ? answer->trimmed() : QString();
  // The "@" may be typed or left out: "@gif funny cats" and "gif funny cats" both give the
  // username "gif" and the query "funny cats". A username alone gives an empty query.
  if (const int at = entry.indexOf(QLatin1Char('@')); at >= 0) entry.remove(at, 1);
  if (entry.isEmpty() || !isStillShown(view)) co_return;
  const int blank = entry.indexOf(QLatin1Char(' '));
  const std::string username = (blank < 0 ? entry : entry.left(blank)).toStdString();
  const std::string query = blank < 0 ? std::string() : entry.mid(blank + 1).toStdString();
  auto finding = guard(view, [&] { return LinkActions::publicChat(*account, username); });
  const auto chat = co_await finding;
  if (!chat || !*chat || !isStillShown(view)) co_return;
  // The name may belong to a channel or a group, which has no private user behind it; the flow
  // then ends quietly.
  const auto bot = account->privateUser(**chat);
  if (!bot) co_return;
  const std::int64_t botId = bot->id;
  auto searching =
      guard(view, [&] { return ComposeActions::inlineResults(*account, botId, account->myId().value(), query); });
  const auto results = co_await searching;
  if (!results || !*results || !isStillShown(view)) co_return;

  auto* sheet = new SheetOptions(QStringLiteral("inline_results"));
  // The sheet is shown even without results, with a heading in place of the entries, so the user
  // sees that the search has ended.
  if ((*results)->results.empty()) {
    sheet->addHeading(strings.t(u"nothing_found"));
  }
  for (const auto& result : (*results)->results) {
    if (result) sheet->add(business_glyph::quickReply, inlineTitle(*result), inlineId(*result));
  }
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("inline_results_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(sheet);
  const QWidget* window = view->window();
  // The sheet is as tall as its entries, up to 70 percent of the window, and scrolls beyond that.
  // In a window 1000 high, entries of 300 give 300 and entries of 1500 give 700. The minimum is
  // read from the sheet's size hint, so the entries have to be added before this point.
  scroll->setMaximumHeight(int(window->height() * 0.7));
  scroll->setMinimumHeight(std::min(sheet->sizeHint().height(), int(window->height() * 0.7)));
  auto showing = showBottomSheet<QString>(view, scroll);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || chosen->isEmpty() || !isStillShown(view)) co_return;
  // A result id has meaning only within the query that returned it, so both are taken from the
  // same answer.
  const std::int64_t queryId = (*results)->inlineQueryId;
  const std::string resultId = chosen->toStdString();
  auto adding =
      guard(view, [&] { return BusinessActions::addInlineResult(*account, name.toStdString(), queryId, resultId); });
  co_await adding;
}

// ---- the list -----------------------------------------------------------------------------

QuickReplyListModel::QuickReplyListModel(QObject* parent) : QAbstractListModel(parent) {}

// Takes the shortcuts over and works out their previews once, so that painting need not build
// them. previews_ has one entry per shortcut, an empty one where there is no first message,
// because data() looks both up by the same row. The list must hold no null pointers.
void QuickReplyListModel::setShortcuts(std::vector<ShortcutPtr> shortcuts, const Strings& strings) {
  beginResetModel();
  shortcuts_ = std::move(shortcuts);
  previews_.clear();
  for (const ShortcutPtr& s : shortcuts_) previews_.append(quickReplyPreview(s->firstMessage.get(), strings));
  endResetModel();
}

// Returns the ids as they would stand after the drop, without changing the model. With ids 1, 2,
// 3, 4 and shortcut 1 dropped at place 3, the place becomes 2 once 1 is taken out, giving 2, 3, 1,
// 4. An id not in the list, for instance one deleted during the drag, gives the present order
// back.
std::vector<std::int64_t> QuickReplyListModel::orderWithMoved(std::int64_t id, int to) const {
  std::vector<std::int64_t> ids;
  for (const ShortcutPtr& s : shortcuts_) {
    if (s->id != id) ids.push_back(s->id);
  }
  const auto from =
      std::find_if(shortcuts_.begin(), shortcuts_.end(), [id](const ShortcutPtr& s) { return s->id == id; });
  if (from == shortcuts_.end()) return ids;
  // A drop place counts the rows above it, the dragged one among them when it stood higher.
  int at = to;
  if (from - shortcuts_.begin() < to) --at;
  // Keeps the insertion point within the shortened list, whatever place was passed in.
  at = std::clamp(at, 0, static_cast<int>(ids.size()));
  ids.insert(ids.begin() + at, id);
  return ids;
}

// Zero below a valid parent marks the model as a flat list; anything else would give the rows
// children.
int QuickReplyListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shortcuts_.size());
}

QVariant QuickReplyListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(shortcuts_.size())) return {};
  const ShortcutPtr& s = shortcuts_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole:
      return QVariant::fromValue<qlonglong>(s->id);
    case Qt::DisplayRole:
    case NameRole:
      return QString::fromStdString(s->name);
    case PreviewRole:
      return previews_.value(index.row());
    case CountRole:
      return QString::number(s->messageCount);
    default:
      return {};
  }
}

// Only the invalid index, which stands for the space around the rows, accepts drops. Rows do not,
// so a drop lands between two shortcuts and not on one.
Qt::ItemFlags QuickReplyListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions QuickReplyListModel::supportedDropActions() const { return Qt::MoveAction; }

QStringList QuickReplyListModel::mimeTypes() const { return {kDragType}; }

QMimeData* QuickReplyListModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  // Carries the id and not the row, because the list may be refreshed while the drag is under way
  // and rows would then point at other shortcuts.
  data->setData(kDragType, QByteArray::number(indexes.front().data(IdRole).toLongLong()));
  return data;
}

// Turns a drop into a new order and hands it to onReorder. The place is the gap given by row, else
// the row dropped on, else the end of the list.
bool QuickReplyListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) {
  if (data == nullptr || !data->hasFormat(kDragType)) return false;
  const std::int64_t id = data->data(kDragType).toLongLong();
  const int to = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
  if (onReorder) onReorder(orderWithMoved(id, to));
  // The rows stay as they are: the new order comes with the network's update.
  return false;
}

QuickRepliesScreen::QuickRepliesScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"biz_quick_replies", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccount(container)) {
  setObjectName(QStringLiteral("business_tools.quick_replies"));
  stack_ = new QStackedWidget;
  auto* empty = new Label(strings_.t(u"biz_quick_replies_sub"));
  empty->setObjectName(QStringLiteral("empty"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setWordWrap(true);
  empty->setContentsMargins(32, 48, 32, 48);
  empty->setFont(themeOf(context).font(15));
  setInk(empty, Ink::Hint);
  // Must be added before the card: refresh() and emptyText() rely on the empty text being page 0
  // and the list page 1.
  stack_->addWidget(empty);
  model_ = new QuickReplyListModel(this);
  model_->onReorder = [this](std::vector<std::int64_t> ids) {
    if (!account_) return;
    // The account and the order are passed as arguments, not captured. The lambda object is gone
    // after this statement while its coroutine may still be waiting; parameters are kept in the
    // coroutine's frame, captures are not.
    spawnIgnoringFailure(
        [](std::shared_ptr<TelegramAccount> account, std::vector<std::int64_t> order) -> QCoro::Task<void> {
          auto sending = BusinessActions::reorderShortcuts(*account, std::move(order));
          co_await sending;
        }(account_, std::move(ids)));
  };
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("shortcuts"));
  list_->setModel(model_);
  list_->setItemDelegate(new QuickReplyDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  list_->setDragEnabled(true);
  list_->setAcceptDrops(true);
  list_->setDropIndicatorShown(true);
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setDefaultDropAction(Qt::MoveAction);
  // The list is given the height of all its rows in refresh(), so it has nothing to scroll itself.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QString());
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    spawn(open(index.data(QuickReplyListModel::IdRole).toLongLong()), "quick reply");
  });
  auto* card = new SettingsGroup(QString(), {list_});
  stack_->addWidget(card);
  appendToPage(body(), stack_);
  // Room under the last row, so the floating button covers none.
  auto* room = new QWidget;
  room->setFixedHeight(80);
  appendToPage(body(), room);

  auto* fab = new StickerFab(business_glyph::add, this);
  fab->setObjectName(QStringLiteral("add"));
  fab->setToolTip(plainToolTip(strings_.t(u"biz_quick_replies")));
  connect(fab, &QAbstractButton::clicked, this, [this] { spawn(create(), "new quick reply"); });

  // Without a ready account there is nothing to listen to: the list stays empty and create()
  // returns at once.
  if (account_) {
    revision_ = account_->quickRepliesRevision.listen(this, [this](const std::int64_t&) { refresh(); });
  }
  refresh();
}

QWidget* QuickRepliesScreen::emptyText() const { return stack_->widget(0); }

// Reloads the model and fits the page to it, 3 shortcuts giving a list 192 high. The steps have to
// keep this order: the row count comes from the new model, and the stack's height from the page
// just made current. The height is set by hand because a stacked widget otherwise asks for room
// for its largest page, hidden ones included.
void QuickRepliesScreen::refresh() {
  model_->setShortcuts(account_ ? listedShortcuts(*account_) : std::vector<ShortcutPtr>{}, strings_);
  const int rows = model_->rowCount();
  list_->setFixedHeight(std::max(1, rows) * kRowHeight);
  stack_->setCurrentIndex(rows == 0 ? 0 : 1);
  stack_->setFixedHeight(stack_->currentWidget()->sizeHint().height());
}

// Asks for a name, has it checked, then asks for the first message. The shortcut is not created by
// the check but by adding that message, so leaving the second prompt creates nothing.
QCoro::Task<void> QuickRepliesScreen::create() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  auto asking = promptText(this, strings_.t(u"biz_shortcut_name"), strings_.t(u"biz_quick_replies"));
  const std::optional<QString> answer = co_await asking;
  const QString name = shortcutNameFrom(answer.value_or(QString()));
  if (name.isEmpty() || !isStillShown(self)) co_return;
  // A copy of its own keeps the account alive through the waits, even if the screen and its
  // account_ go meanwhile.
  const std::shared_ptr<TelegramAccount> account = account_;
  auto checking = guard(this, [&] { return BusinessActions::checkShortcutName(*account, name.toStdString()); });
  const auto checked = co_await checking;
  if (!checked || !isStillShown(self)) co_return;
  auto adding = addQuickReplyText(this, account, name);
  co_await adding;
}

QCoro::Task<void> QuickRepliesScreen::open(std::int64_t shortcutId) {
  auto pushing = pushBusinessPage(this, new QuickReplyMessagesScreen(container_, this, shortcutId));
  co_await pushing;
}

// ---- one shortcut's messages ----------------------------------------------------------------

QuickReplyMessagesScreen::QuickReplyMessagesScreen(ProviderContainer& container, const QWidget* context,
                                                   std::int64_t shortcutId)
    : SettingsPage(PageTitle(), context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccount(container)),
      shortcutId_(shortcutId) {
  setObjectName(QStringLiteral("business_tools.quick_reply"));
  auto* menu = new QToolButton(appBar());
  menu->setObjectName(QStringLiteral("menu"));
  menu->setAutoRaise(true);
  menu->setCursor(Qt::PointingHandCursor);
  menu->setText(iconText(business_glyph::more));
  menu->setFont(iconFont(24));
  menu->setToolTip(plainToolTip(strings_.t(u"edit")));
  // The "this->" is needed: the local button has the same name as the method and would hide it.
  connect(menu, &QToolButton::clicked, this, [this] { spawn(this->menu(), "quick reply menu"); });
  appBar()->addAction(menu);
  menu_ = menu;

  auto* loading = new LoadStateView(context);
  loading->showLoading();
  loading_ = loading;
  appendToPage(body(), loading_);
  gone_ = new Label(strings_.t(u"nothing_here"));
  gone_->setObjectName(QStringLiteral("gone"));
  gone_->setAlignment(Qt::AlignCenter);
  gone_->setContentsMargins(32, 48, 32, 48);
  gone_->setFont(themeOf(context).font(15));
  setInk(gone_, Ink::Hint);
  appendToPage(body(), gone_);
  rows_ = new QWidget;
  rows_->setObjectName(QStringLiteral("messages"));
  auto* column = new QVBoxLayout(rows_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  group_ = new SettingsGroup(QString(), {rows_});
  appendToPage(body(), group_);
  auto* room = new QWidget;
  room->setFixedHeight(80);
  appendToPage(body(), room);

  auto* fab = new StickerFab(business_glyph::addComment, this);
  fab->setObjectName(QStringLiteral("add"));
  fab->setToolTip(plainToolTip(strings_.t(u"biz_message_create")));
  connect(fab, &QAbstractButton::clicked, this, [this] { spawn(add(), "quick reply add"); });
  fab_ = fab;

  // Listening starts before the messages are requested, so an update that follows the request
  // quickly is not missed. The request's own result is unused; the messages come with the update.
  if (account_) {
    events_ = account_->messageEvents().listen(this, [this](const TelegramAccount::UpdatePtr& update) {
      // The id has to be compared before the cast, which does no check of its own; this stream
      // carries other kinds of updates too.
      if (!update || update->getId() != td_api::UpdateQuickReplyShortcutMessages::ID) return;
      const auto& u = static_cast<const td_api::UpdateQuickReplyShortcutMessages&>(*update);
      if (u.shortcutId != shortcutId_) return;
      messages_ = u.messages;
      // The time of arrival is kept because readd() passes it to awaitResend along with the
      // message's sending state.
      messagesAt_ = container_.read(clockProvider)->now();
      showMessages();
    });
    revision_ = account_->quickRepliesRevision.listen(this, [this](const std::int64_t&) { refresh(); });
    spawnIgnoringFailure([](std::shared_ptr<TelegramAccount> account, std::int64_t id) -> QCoro::Task<void> {
      auto loading = BusinessActions::loadShortcutMessages(*account, id);
      co_await loading;
    }(account_, shortcutId_));
  }
  refresh();
  showMessages();
}

// Gives an empty list both before the first answer and for a shortcut without messages; the two
// can only be told apart through messages_. The reference shows new contents after the next
// update, so it should not be kept across one.
const std::vector<std::shared_ptr<const td_api::QuickReplyMessage>>& QuickReplyMessagesScreen::messages() const {
  static const std::vector<std::shared_ptr<const td_api::QuickReplyMessage>> none;
  return messages_ ? *messages_ : none;
}

// Looks the shortcut up again and derives the title and all visibility from two facts: whether it
// exists and whether its messages have come. Exactly one of three parts is visible: the notice
// when it is gone, the spinner until the messages come, then the group. name_ is emptied when the
// shortcut is gone, and add(), menu() and readd() use that to refuse.
void QuickReplyMessagesScreen::refresh() {
  const ShortcutPtr* found = account_ ? account_->quickReplyShortcuts.find(shortcutId_) : nullptr;
  const bool exists = found != nullptr && *found;
  name_ = exists ? (*found)->name : std::string();
  if (!exists) {
    setTitle(QString());
  } else if (name_ == "hello") {
    setTitle(u"biz_greeting");
  } else if (name_ == "away") {
    setTitle(u"biz_away");
  } else {
    setTitle(QStringLiteral("/") + QString::fromStdString(name_));
  }
  menu_->setVisible(exists && !reserved(name_));
  fab_->setVisible(exists);
  gone_->setVisible(!exists);
  group_->setVisible(exists && messages_.has_value());
  loading_->setVisible(exists && !messages_.has_value());
}

// Rebuilds the message rows from scratch, then calls refresh(), since the arrival of messages also
// decides whether the spinner or the group is shown.
void QuickReplyMessagesScreen::showMessages() {
  auto* column = static_cast<QVBoxLayout*>(rows_->layout());
  // takeAt gives up the layout item but not its widget, so both need removing. deleteLater keeps
  // the widget until the event loop runs again, so a row whose own click is still being handled is
  // not destroyed under it.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (messages_) {
    bool first = true;
    for (const auto& message : *messages_) {
      if (!message) continue;
      if (!first) {
        auto* divider = new QFrame(rows_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        setInk(divider, Ink::Muted);
        column->addWidget(divider);
      }
      first = false;
      auto* row =
          new SettingsRow(quickReplyPreview(message.get(), strings_), QString(), SettingsRow::Trailing::None, rows_);
      row->setObjectName(QStringLiteral("message_%1").arg(message->id));
      row->setTitleElided(true);
      // The handler holds the message itself, so the menu still works on the message shown even if
      // messages_ is replaced before the click is handled.
      row->setHandler([this, message] { spawn(messageMenu(message), "quick reply message"); });
      // A message with a resend wait gets a retry button beside its row. The two are put in a line
      // widget of their own, because the column takes one widget per message.
      if (resendWait(message->sendingState.get())) {
        auto* retry = new QToolButton(row);
        retry->setObjectName(QStringLiteral("retry"));
        retry->setAutoRaise(true);
        retry->setCursor(Qt::PointingHandCursor);
        retry->setToolTip(plainToolTip(strings_.t(u"retry")));
        retry->setText(iconText(business_glyph::error));
        retry->setFont(iconFont(22));
        setInk(retry, Ink::Error);
        // Only the id is kept; readd() looks the message up again and does nothing if it has left
        // the list.
        const std::int64_t id = message->id;
        connect(retry, &QToolButton::clicked, this, [this, id] { spawn(readd(id), "quick reply retry"); });
        auto* line = new QWidget(rows_);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 12, 0);
        h->setSpacing(0);
        row->setParent(line);
        h->addWidget(row, 1);
        retry->setParent(line);
        h->addWidget(retry);
        column->addWidget(line);
      } else {
        column->addWidget(row);
      }
    }
  }
  refresh();
}

// Waits until the message may be sent again, then sends it once more. resending_ holds the ids
// under way, so a second click on the button during the wait is ignored. The check and the insert
// have no wait between them, so two clicks cannot both get through.
QCoro::Task<void> QuickReplyMessagesScreen::readd(std::int64_t messageId) {
  if (!account_ || name_.empty() || !messages_ || resending_.contains(messageId)) co_return;
  const auto message = std::find_if(messages_->begin(), messages_->end(),
                                    [messageId](const auto& m) { return m && m->id == messageId; });
  if (message == messages_->end()) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::string name = name_;
  resending_.insert(messageId);
  // Removes the id on every way out, early returns included, so the message can be retried later.
  // The set is a member of the screen, so it is touched only while the screen still exists.
  struct Ended {
    QPointer<QWidget> self;
    std::set<std::int64_t>& resending;
    std::int64_t messageId;
    ~Ended() {
      if (self) resending.erase(messageId);
    }
  } ended{self, resending_, messageId};
  Clock& clock = *container_.read(clockProvider);
  auto waiting = awaitResend(clock, (*message)->sendingState.get(), messagesAt_);
  if (!co_await waiting || !isStillShown(self)) co_return;
  auto sending = guard(this, [&] { return BusinessActions::readdMessage(*account, name, messageId); });
  co_await sending;
}

QCoro::Task<void> QuickReplyMessagesScreen::add() {
  if (!account_ || name_.empty()) co_return;
  QPointer<QWidget> self(this);
  // Copied before the sheet opens, because refresh() may change or empty name_ while the user is
  // choosing.
  const QString name = QString::fromStdString(name_);
  auto* sheet = new SheetOptions(QStringLiteral("add_sheet"));
  sheet->add(business_glyph::text, strings_.t(u"biz_reply_text"), QStringLiteral("text"));
  sheet->add(business_glyph::photos, strings_.t(u"biz_reply_album"), QStringLiteral("album"));
  sheet->add(business_glyph::robot, strings_.t(u"biz_inline_bot"), QStringLiteral("inline"));
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  if (*chosen == QStringLiteral("text")) {
    auto adding = addQuickReplyText(this, account, name);
    co_await adding;
  } else if (*chosen == QStringLiteral("album")) {
    auto adding = addQuickReplyAlbum(this, account, name);
    co_await adding;
  } else if (*chosen == QStringLiteral("inline")) {
    auto adding = addQuickReplyFromInlineBot(this, account, name);
    co_await adding;
  }
}

QCoro::Task<void> QuickReplyMessagesScreen::messageMenu(std::shared_ptr<const td_api::QuickReplyMessage> message) {
  if (!account_ || !message) co_return;
  QPointer<QWidget> self(this);
  const std::string name = name_;
  const std::int64_t shortcutId = shortcutId_;
  // Stays null unless the content is plain text, so edit is not offered for a photo, for example.
  // The pointer stays valid across the waits because the coroutine holds the message.
  const auto* text = message->content && message->content->getId() == td_api::MessageText::ID
                         ? static_cast<const td_api::MessageText*>(message->content.get())
                         : nullptr;
  auto* sheet = new SheetOptions(QStringLiteral("message_sheet"));
  if (message->canBeEdited && text != nullptr)
    sheet->add(business_glyph::edit, strings_.t(u"edit"), QStringLiteral("edit"));
  sheet->add(business_glyph::remove, strings_.t(u"delete"), QStringLiteral("delete"), true);
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  if (*chosen == QStringLiteral("edit") && text != nullptr) {
    const QString initial = text->text ? QString::fromStdString(text->text->text) : QString();
    // Passing both ids is what makes this an edit; without them the text would be added as a new
    // message.
    auto editing = addQuickReplyText(this, account, QString::fromStdString(name), message->id, shortcutId, initial);
    co_await editing;
  } else if (*chosen == QStringLiteral("delete")) {
    const std::int64_t id = message->id;
    auto deleting = guard(this, [&] { return BusinessActions::deleteMessage(*account, shortcutId, id); });
    co_await deleting;
  }
}

QCoro::Task<void> QuickReplyMessagesScreen::menu() {
  // The button is hidden in these cases too, but the state may have changed between its click and
  // this call.
  if (!account_ || name_.empty() || reserved(name_)) co_return;
  QPointer<QWidget> self(this);
  const std::string name = name_;
  const std::int64_t shortcutId = shortcutId_;
  const std::shared_ptr<TelegramAccount> account = account_;
  auto* sheet = new SheetOptions(QStringLiteral("shortcut_sheet"));
  sheet->add(business_glyph::edit, strings_.t(u"rename"), QStringLiteral("rename"));
  sheet->add(business_glyph::remove, strings_.t(u"delete"), QStringLiteral("delete"), true);
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || !isStillShown(self)) co_return;
  if (*chosen == QStringLiteral("rename")) {
    // The prompt starts from the present name, and the answer goes through the same clean-up as a
    // new shortcut's name, so a typed slash does no harm.
    auto asking = promptText(this, strings_.t(u"biz_shortcut_name"), strings_.t(u"rename"),
                             {.initial = QString::fromStdString(name)});
    const std::optional<QString> answer = co_await asking;
    const QString renamed = shortcutNameFrom(answer.value_or(QString()));
    if (renamed.isEmpty() || !isStillShown(self)) co_return;
    auto renaming =
        guard(this, [&] { return BusinessActions::renameShortcut(*account, shortcutId, renamed.toStdString()); });
    co_await renaming;
  } else if (*chosen == QStringLiteral("delete")) {
    // Asks once more, since deleting a shortcut takes its messages with it.
    auto asking = confirm(
        this, QStringLiteral("/") + QString::fromStdString(name),
        {.message = strings_.t(u"biz_shortcut_delete"), .confirmLabel = strings_.t(u"delete"), .destructive = true});
    const bool sure = co_await asking;
    if (!sure || !isStillShown(self)) co_return;
    auto deleting = guard(this, [&] { return BusinessActions::deleteShortcut(*account, shortcutId); });
    const auto deleted = co_await deleting;
    // Closed only after the deletion has succeeded; on failure the page stays, with the shortcut
    // still in it.
    if (deleted && isStillShown(self)) Navigator::close(this);
  }
}

}  // namespace norvel
