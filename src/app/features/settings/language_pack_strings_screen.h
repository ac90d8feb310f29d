#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QListView>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QContextMenuEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace norvel {

class AppBar;
class LoadStateView;
class TelegramAccount;

using LanguagePackPtr = std::shared_ptr<const td_api::LanguagePackInfo>;
using PackStringPtr = std::shared_ptr<const td_api::LanguagePackString>;

// The text a pack's string shows: an ordinary value as it is, a pluralized one as its "one"
// and "other" forms joined by " / ", a deleted one (or none) as the empty text.
QString languagePackText(const td_api::LanguagePackStringValue* value);

// The file the account keeps its language packs in: "langpack.db" inside its data directory,
// the file the account names to TDLib as "language_pack_database_path".
QString languagePackDatabasePath(const QString& accountDirectory);

// A pack is custom (made on this device, editable) when its id begins with "X".
bool isCustomLanguagePack(const td_api::LanguagePackInfo& pack);

// The search field at the top of the language list pages: the card look, the "search" hint and
// a search icon, following the window's texts and theme.
QLineEdit* newListSearchField(QWidget* parent);
// That field in its row (16 px at the sides, 12 above, 8 below), added to `rows`.
QLineEdit* addListSearchRow(QVBoxLayout* rows, QWidget* parent);

// The list view of the language list pages: scrolled by pixel, no frame, no selection, painted
// over the page's own background. A press held for kHoldMs on a row (or a right click) runs
// onHold, a click onTap; the room under the last row can be kept clear for a floating button.
class PageListView : public QListView {
 public:
  static constexpr int kHoldMs = 500;
  std::function<void(int row)> onTap;
  std::function<void(int row)> onHold;

  explicit PageListView(QWidget* parent);
  void keepClearAtBottom(int height) { setViewportMargins(0, 0, 0, height); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QTimer* hold_;
  int pressed_ = -1;
  bool held_ = false;
};

// The floating "add" button of a language list page, named `objectName`, over `screen`; the
// room under `list`'s last row is kept clear of it.
QAbstractButton* addFloatingAddButton(const QString& objectName, PageListView* list, QWidget* screen);

// The strings of one pack made searchable: each key and shown text is lowered once, when the
// list is set, so a keystroke only compares. Positions are in pack order. Not thread-safe.
class PackStringIndex {
 public:
  struct Entry {
    std::int64_t id = 0;  // stable for the entry's life, unique in the index
    PackStringPtr string;
    QString key;
    QString text;
    QString keyLower;
    QString textLower;
  };

  void reset(const std::vector<PackStringPtr>& strings);
  // The positions of the first `limit` entries whose key or text contains `query` (both
  // lowered); every entry, up to `limit`, for an empty query.
  std::vector<int> match(const QString& query, int limit) const;
  // Puts `string` in place of the entry with its key, or first when there is none.
  void put(const PackStringPtr& string);

  const std::vector<Entry>& entries() const { return entries_; }
  const Entry* byId(std::int64_t id) const;

 private:
  Entry entryOf(const PackStringPtr& string);

  std::vector<Entry> entries_;
  std::int64_t nextId_ = 1;
};

// One shown string: the entry's id and the string it showed (a new string, a new value).
struct PackStringRow {
  std::int64_t id = 0;
  PackStringPtr string;
  bool operator==(const PackStringRow&) const = default;
};

// The matching strings as rows; the screen sets them. UI thread.
class PackStringListModel final : public RowListModel<PackStringRow> {
 public:
  using RowListModel<PackStringRow>::RowListModel;
  void setRows(std::vector<PackStringRow> rows);

 protected:
  void rebuild() override { apply(next_); }
  QVariant rowData(const PackStringRow& row, int role) const override;

 private:
  std::vector<PackStringRow> next_;
};

// Paints a string's row densely: the shown text on at most three lines (the last cut with an
// ellipsis) over its key in a small monospace type. Heights are kept per string shown.
class PackStringDelegate final : public PaintedDelegate {
 public:
  PackStringDelegate(const PackStringListModel* model, QObject* parent = nullptr);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  std::uint64_t sizeKey(const QModelIndex& index) const override;

 private:
  const PackStringListModel* model_;
};

// The strings of one language pack: a search field over the strings whose key or shown text
// contains the query (any case), at most the first kShownLimit in pack order, or the centred
// "nothing_found". Loaded once on creation (a failure is shown and leaves the list empty). For a
// custom pack a tap on a row edits its translation and the floating button adds a string; each
// saved edit reads the stored value back from the account's pack database and updates the list
// in place. Every step after a wait stops when the screen is gone. Pushed on a navigator; UI
// thread only.
class LanguagePackStringsScreen final : public QWidget {
 public:
  static constexpr int kShownLimit = 500;

  LanguagePackStringsScreen(ProviderContainer& container, LanguagePackPtr pack, const QWidget* context);
  ~LanguagePackStringsScreen() override;

  const LanguagePackPtr& pack() const { return pack_; }
  bool custom() const;
  // Shows `strings` as the pack's list (what the load does with its answer).
  void showStrings(const std::vector<PackStringPtr>& strings);
  bool loaded() const { return loaded_; }
  // The query as the field sets it: the text without surrounding white space.
  void setQuery(const QString& text);
  // Asks for the translation of `key` and saves it (custom packs).
  QCoro::Task<void> edit(QString key, QString current);
  // Asks for a new key, then edits it.
  QCoro::Task<void> addString();

  QLineEdit* searchField() const { return search_; }
  QListView* list() const { return list_; }
  PackStringListModel* model() const { return model_; }
  QWidget* addButton() const { return add_; }
  // The keys of the rows as shown, in order.
  std::vector<QString> shownKeys() const;
  bool showsNothingFound() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> load();
  void refilter();

  ProviderContainer& container_;
  LanguagePackPtr pack_;
  std::shared_ptr<TelegramAccount> account_;
  PackStringIndex index_;
  QString query_;
  bool loaded_ = false;

  AppBar* bar_ = nullptr;
  QStackedWidget* body_ = nullptr;
  LoadStateView* loading_ = nullptr;
  QLineEdit* search_ = nullptr;
  QStackedWidget* results_ = nullptr;
  PageListView* list_ = nullptr;
  QLabel* nothing_ = nullptr;
  PackStringListModel* model_ = nullptr;
  QWidget* add_ = nullptr;
};

}  // namespace norvel
