#include "app/features/settings/language_pack_strings_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr Icon kAddGlyph = Icon::Add;
constexpr int kSide = 16;
constexpr int kVertical = 8;
constexpr int kGap = 2;
constexpr int kMaxLines = 3;

QFont textFont(const Theme& theme) { return theme.font(theme.typography.bodyLarge); }

QFont keyFont(const Theme& theme) {
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSizeF(theme.typography.bodySmall.size * theme.textScale * 0.75);
  return mono;
}

// The shown text laid out in `width`: at most kMaxLines lines, the last one cut with an
// ellipsis when more would follow. Gives the lines and their height.
struct Lines {
  QStringList texts;
  int height = 0;
};

Lines layOut(const QString& text, const QFont& font, int width) {
  Lines out;
  const QFontMetrics metrics(font);
  QString flat = text;
  flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(flat, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (out.texts.size() < kMaxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool last = out.texts.size() == kMaxLines - 1;
    const int end = line.textStart() + line.textLength();
    if (last && end < flat.size()) {
      out.texts.append(metrics.elidedText(flat.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')),
                                          Qt::ElideRight, width));
    } else {
      out.texts.append(flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
  }
  layout.endLayout();
  if (out.texts.isEmpty()) out.texts.append(QString());
  out.height = static_cast<int>(out.texts.size()) * metrics.lineSpacing();
  return out;
}

}  // namespace

QLineEdit* newListSearchField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QStringLiteral("search"));
  field->setClearButtonEnabled(true);
  setLook(field, Look::CardField);
  followTexts(field, [field] { field->setPlaceholderText(stringsOf(field).t(u"search")); });
  followTheme(field, [field](const Theme& theme) {
    field->setFont(theme.font(theme.typography.bodyLarge));
    field->setMinimumHeight(theme.controlHeight);
    for (QAction* action : field->actions()) {
      if (action->objectName() == u"search_icon") {
        field->removeAction(action);
        delete action;
      }
    }
    QAction* mark = field->addAction(icon(Icon::Search, theme.hint, 20), QLineEdit::LeadingPosition);
    mark->setObjectName(QStringLiteral("search_icon"));
  });
  return field;
}

QLineEdit* addListSearchRow(QVBoxLayout* rows, QWidget* parent) {
  QLineEdit* field = newListSearchField(parent);
  auto* fieldRow = new QVBoxLayout;
  fieldRow->setContentsMargins(16, 12, 16, 8);
  fieldRow->addWidget(field);
  rows->addLayout(fieldRow);
  return field;
}

QAbstractButton* addFloatingAddButton(const QString& objectName, PageListView* list, QWidget* screen) {
  auto* fab = new StickerFab(kAddGlyph, screen);
  fab->setObjectName(objectName);
  // The last row can scroll clear of the floating button.
  list->keepClearAtBottom(StickerFab::kHeight + StickerFab::kMargin);
  return fab;
}

PageListView::PageListView(QWidget* parent) : QListView(parent), hold_(new QTimer(this)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  hold_->setSingleShot(true);
  hold_->setInterval(kHoldMs);
  connect(hold_, &QTimer::timeout, this, [this] {
    held_ = true;
    if (onHold && pressed_ >= 0) onHold(pressed_);
  });
}

void PageListView::mousePressEvent(QMouseEvent* event) {
  held_ = false;
  pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
  if (pressed_ >= 0 && onHold) hold_->start();
  QListView::mousePressEvent(event);
}

void PageListView::mouseMoveEvent(QMouseEvent* event) {
  if (hold_->isActive() && indexAt(event->position().toPoint()).row() != pressed_) hold_->stop();
  QListView::mouseMoveEvent(event);
}

void PageListView::mouseReleaseEvent(QMouseEvent* event) {
  hold_->stop();
  const int row = indexAt(event->position().toPoint()).row();
  QListView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && !held_ && row >= 0 && row == pressed_ && onTap) onTap(row);
  pressed_ = -1;
}

void PageListView::contextMenuEvent(QContextMenuEvent* event) {
  const int row = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()).row() : currentIndex().row();
  if (row >= 0 && onHold) onHold(row);
}

QString languagePackText(const td_api::LanguagePackStringValue* value) {
  if (const auto* ordinary = td_api::as<td_api::LanguagePackStringValueOrdinary>(value)) {
    return QString::fromStdString(ordinary->value);
  }
  if (const auto* plural = td_api::as<td_api::LanguagePackStringValuePluralized>(value)) {
    return QString::fromStdString(plural->oneValue) + QStringLiteral(" / ") +
           QString::fromStdString(plural->otherValue);
  }
  return QString();
}

QString languagePackDatabasePath(const QString& accountDirectory) {
  return QDir(accountDirectory).filePath(QStringLiteral("langpack.db"));
}

bool isCustomLanguagePack(const td_api::LanguagePackInfo& pack) { return pack.id.starts_with('X'); }

PackStringIndex::Entry PackStringIndex::entryOf(const PackStringPtr& string) {
  Entry entry;
  entry.id = nextId_++;
  entry.string = string;
  entry.key = QString::fromStdString(string->key);
  entry.text = languagePackText(string->value.get());
  entry.keyLower = entry.key.toLower();
  entry.textLower = entry.text.toLower();
  return entry;
}

void PackStringIndex::reset(const std::vector<PackStringPtr>& strings) {
  entries_.clear();
  entries_.reserve(strings.size());
  for (const PackStringPtr& string : strings) {
    if (string) entries_.push_back(entryOf(string));
  }
}

std::vector<int> PackStringIndex::match(const QString& query, int limit) const {
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(std::min<std::size_t>(entries_.size(), static_cast<std::size_t>(limit))));
  const QString lowered = query.toLower();
  for (std::size_t i = 0; i < entries_.size() && static_cast<int>(out.size()) < limit; ++i) {
    const Entry& entry = entries_[i];
    if (lowered.isEmpty() || entry.keyLower.contains(lowered) || entry.textLower.contains(lowered)) {
      out.push_back(static_cast<int>(i));
    }
  }
  return out;
}

void PackStringIndex::put(const PackStringPtr& string) {
  if (!string) return;
  for (Entry& entry : entries_) {
    if (entry.string->key == string->key) {
      const std::int64_t id = entry.id;
      entry = entryOf(string);
      entry.id = id;
      return;
    }
  }
  entries_.insert(entries_.begin(), entryOf(string));
}

const PackStringIndex::Entry* PackStringIndex::byId(std::int64_t id) const {
  for (const Entry& entry : entries_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

void PackStringListModel::setRows(std::vector<PackStringRow> rows) {
  next_ = std::move(rows);
  rebuild();
}

QVariant PackStringListModel::rowData(const PackStringRow& row, int role) const {
  if (!row.string) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return languagePackText(row.string->value.get());
  if (role == Qt::ToolTipRole) return plainToolTip(QString::fromStdString(row.string->key));
  return {};
}

PackStringDelegate::PackStringDelegate(const PackStringListModel* model, QObject* parent)
    : PaintedDelegate(parent), model_(model) {}

std::uint64_t PackStringDelegate::sizeKey(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= model_->rowCount()) return 0;
  // The string object shown: an edited string is measured again.
  return reinterpret_cast<std::uintptr_t>(model_->rowAt(index.row()).string.get());
}

void PackStringDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const Theme& theme) const {
  if (!index.isValid() || index.row() >= model_->rowCount()) return;
  const PackStringRow& row = model_->rowAt(index.row());
  if (!row.string) return;
  paintRowBackground(p, option, theme);
  const QRect r = option.rect;
  const int width = std::max(20, r.width() - 2 * kSide);
  const QFont text = textFont(theme);
  const QFont key = keyFont(theme);
  const Lines lines = layOut(languagePackText(row.string->value.get()), text, width);
  const QFontMetrics textMetrics(text);
  const QFontMetrics keyMetrics(key);
  p->save();
  p->setFont(text);
  p->setPen(theme.text);
  int y = r.top() + kVertical;
  for (const QString& line : lines.texts) {
    p->drawText(QRect(r.left() + kSide, y, width, textMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += textMetrics.lineSpacing();
  }
  p->setFont(key);
  p->setPen(theme.hint);
  p->drawText(QRect(r.left() + kSide, y + kGap, width, keyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
              keyMetrics.elidedText(QString::fromStdString(row.string->key), Qt::ElideMiddle, width));
  p->restore();
}

QSize PackStringDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                                     const Theme& theme) const {
  if (!index.isValid() || index.row() >= model_->rowCount()) return {width, 0};
  const PackStringRow& row = model_->rowAt(index.row());
  const QString shown = row.string ? languagePackText(row.string->value.get()) : QString();
  const Lines lines = layOut(shown, textFont(theme), std::max(20, width - 2 * kSide));
  return {width, 2 * kVertical + lines.height + kGap + QFontMetrics(keyFont(theme)).height()};
}

LanguagePackStringsScreen::LanguagePackStringsScreen(ProviderContainer& container, LanguagePackPtr pack,
                                                     const QWidget* context)
    : container_(container), pack_(std::move(pack)) {
  setObjectName(QStringLiteral("norvel.languagePackStrings"));
  account_ = readyAccount(container_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QString title =
      pack_ ? QString::fromStdString(pack_->nativeName.empty() ? pack_->name : pack_->nativeName) : QString();
  bar_ = new AppBar(title, this);
  column->addWidget(bar_);

  body_ = new QStackedWidget(this);
  loading_ = new LoadStateView(context, body_);
  loading_->showLoading();
  body_->addWidget(loading_);
  auto* content = new QWidget(body_);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  search_ = addListSearchRow(rows, content);
  results_ = new QStackedWidget(content);
  list_ = new PageListView(results_);
  list_->setObjectName(QStringLiteral("strings"));
  model_ = new PackStringListModel(*container_.read(clockProvider), list_);
  list_->setModel(model_);
  list_->setItemDelegate(new PackStringDelegate(model_, list_));
  results_->addWidget(list_);
  nothing_ = new Label(results_);
  nothing_->setObjectName(QStringLiteral("nothing_found"));
  nothing_->setAlignment(Qt::AlignCenter);
  nothing_->setWordWrap(true);
  setInk(nothing_, Ink::Hint);
  results_->addWidget(nothing_);
  rows->addWidget(results_, 1);
  body_->addWidget(content);
  column->addWidget(body_, 1);

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
  list_->onTap = [this](int at) {
    if (!custom() || at < 0 || at >= model_->rowCount()) return;
    const PackStringRow& row = model_->rowAt(at);
    if (!row.string) return;
    spawn(edit(QString::fromStdString(row.string->key), languagePackText(row.string->value.get())), "edit pack string");
  };

  if (custom()) {
    QAbstractButton* add = addFloatingAddButton(QStringLiteral("add_string"), list_, this);
    connect(add, &QAbstractButton::clicked, this, [this] { spawn(addString(), "add pack string"); });
    add_ = add;
  }

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    nothing_->setText(strings.t(u"nothing_found"));
    if (add_ != nullptr) add_->setToolTip(plainToolTip(strings.t(u"lang_pack_add_string")));
  });
  followTheme(this, [this](const Theme& theme) {
    nothing_->setFont(theme.font(theme.typography.bodyLarge));
    static_cast<PackStringDelegate*>(list_->itemDelegate())->forgetAll();
    list_->doItemsLayout();
    update();
  });
  spawn(load(), "language pack strings");
}

LanguagePackStringsScreen::~LanguagePackStringsScreen() = default;

bool LanguagePackStringsScreen::custom() const { return pack_ && isCustomLanguagePack(*pack_); }

void LanguagePackStringsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

QCoro::Task<void> LanguagePackStringsScreen::load() {
  QPointer<LanguagePackStringsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !pack_) co_return;
  auto asking = guard(this, [&] { return account->send(td_api::GetLanguagePackStrings(pack_->id)); });
  const auto answer = co_await asking;
  if (!isStillShown(self)) co_return;
  std::vector<PackStringPtr> strings;
  if (answer && *answer) strings = (*answer)->strings;
  self->showStrings(strings);
}

void LanguagePackStringsScreen::showStrings(const std::vector<PackStringPtr>& strings) {
  index_.reset(strings);
  loaded_ = true;
  body_->setCurrentIndex(1);
  refilter();
}

void LanguagePackStringsScreen::setQuery(const QString& text) {
  const QString query = text.trimmed();
  if (query == query_) return;
  query_ = query;
  if (loaded_) refilter();
}

void LanguagePackStringsScreen::refilter() {
  const std::vector<int> found = index_.match(query_, kShownLimit);
  std::vector<PackStringRow> rows;
  rows.reserve(found.size());
  const auto& entries = index_.entries();
  for (int at : found) {
    const auto& entry = entries[static_cast<std::size_t>(at)];
    rows.push_back({entry.id, entry.string});
  }
  const bool none = rows.empty();
  model_->setRows(std::move(rows));
  results_->setCurrentWidget(none ? static_cast<QWidget*>(nothing_) : list_);
}

std::vector<QString> LanguagePackStringsScreen::shownKeys() const {
  std::vector<QString> keys;
  for (const PackStringRow& row : model_->rows())
    keys.push_back(row.string ? QString::fromStdString(row.string->key) : QString());
  return keys;
}

bool LanguagePackStringsScreen::showsNothingFound() const { return loaded_ && results_->currentWidget() == nothing_; }

QCoro::Task<void> LanguagePackStringsScreen::addString() {
  QPointer<LanguagePackStringsScreen> self(this);
  // The field is named by the pack's own term for its entries, the same in every language.
  auto asking = promptText(this, QStringLiteral("key"), stringsOf(this).t(u"lang_pack_add_string"));
  const std::optional<QString> key = co_await asking;
  if (!key || key->trimmed().isEmpty() || !isStillShown(self)) co_return;
  auto editing = self->edit(key->trimmed(), QString());
  co_await editing;
}

QCoro::Task<void> LanguagePackStringsScreen::edit(QString key, QString current) {
  QPointer<LanguagePackStringsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const LanguagePackPtr pack = pack_;
  if (!account || !pack) co_return;
  auto asking = promptText(this, stringsOf(this).t(u"translation"), key, PromptOptions{.initial = current});
  const std::optional<QString> entered = co_await asking;
  if (!entered || !isStillShown(self)) co_return;
  const std::string keyText = key.toStdString();
  auto saving = guard(this, [&] {
    return account->send(td_api::SetCustomLanguagePackString(
        pack->id,
        std::make_shared<const td_api::LanguagePackString>(
            keyText, std::make_shared<const td_api::LanguagePackStringValueOrdinary>(entered->toStdString()))));
  });
  const auto saved = co_await saving;
  if (!saved || !isStillShown(self)) co_return;
  // What TDLib stored, from the same database file the account gave it.
  std::shared_ptr<const td_api::LanguagePackStringValue> stored;
  const auto answer = TdClient::executeStatic(td_api::GetLanguagePackString(
      languagePackDatabasePath(account->directory()).toStdString(), pack->id, keyText, "android"));
  if (answer) {
    try {
      stored = td_api::LanguagePackStringValue::fromJson(*answer);
    } catch (const td_api::DecodeError&) {
      stored = nullptr;
    }
  }
  if (!stored) stored = std::make_shared<const td_api::LanguagePackStringValueOrdinary>(entered->toStdString());
  self->index_.put(std::make_shared<const td_api::LanguagePackString>(keyText, stored));
  self->refilter();
}

}  // namespace norvel
