#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/icons.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_page.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QListView;
class QStackedWidget;

namespace norvel {

class PaintedAvatars;
class ProviderContainer;

// One painted row of a privacy list page. A page's list is one card after another: a card's
// rows carry `first` and `last` on its ends; hints and notes lie between cards.
struct PrivacyListRow {
  enum class Kind {
    Action,  // an icon and a text in the primary (or error) colour
    Title,   // a card's title in the primary colour
    Person,  // an avatar, a title and up to two lines under it, something at the end
    Hint,    // a hint under a card
    Note,    // a text centred in the hint colour, outside any card
  };
  enum class End { None, Button, Check, Time };

  std::int64_t id = 0;
  Kind kind = Kind::Person;
  QString text{};             // the action, title, hint or note text; a person's title
  QString lines{};            // under a person's title, "\n" between its two lines
  std::optional<Icon> glyph;  // an action's icon in the icon font
  bool error = false;         // an action in the error colour
  std::int64_t userId = 0;    // a person row's avatar: this user's,
  std::int64_t chatId = 0;    // else this chat's
  int avatarSize = 44;
  bool online = true;     // the avatar's online dot
  bool semiBold = false;  // the title at weight 600 (else 500)
  End end = End::None;
  QString endText{};  // the button's label, or the time
  bool checked = false;
  bool first = false;
  bool last = false;
  friend bool operator==(const PrivacyListRow&, const PrivacyListRow&) = default;
};

class PrivacyListModel final : public RowListModel<PrivacyListRow> {
 public:
  using RowListModel::RowListModel;

 protected:
  void rebuild() override {}
  QVariant rowData(const PrivacyListRow& row, int role) const override;
};

// Paints a PrivacyListModel on the grouped background: cards of rows, hints and notes, with
// avatars decoded off the UI thread. A press on a row's end button calls `onButton` with the
// row's index instead of tapping the row.
class PrivacyListDelegate final : public PaintedDelegate {
 public:
  PrivacyListDelegate(ProviderContainer& container, QListView* view);

  std::function<void(int row)> onButton;
  // Where row `index`'s end button lies in the view's viewport (empty when it has none).
  QRect buttonRect(const QModelIndex& index) const;

 protected:
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // A row's height follows its lines and its place in the card as well as its id.
  std::uint64_t sizeKey(const QModelIndex& index) const override;

 private:
  QRectF buttonBox(const PrivacyListRow& row, const QRectF& rect, const Theme& theme) const;

  ProviderContainer& container_;
  QPointer<QListView> view_;
  PaintedAvatars* avatars_;
};

// A settings page whose content is one painted list: a centred progress indicator while it
// loads, the failure's text centred when it could not be read, a page of the caller's (an
// empty state) when it is given and the list has nothing to list, else the list. UI thread.
class PrivacyListPage : public SettingsPage {
 public:
  enum class Showing { Loading, Error, Empty, List };

  PrivacyListPage(ProviderContainer& container, PageTitle title, const QWidget* context);

  QListView* listView() const { return view_; }
  PrivacyListModel* model() const { return model_; }
  PrivacyListDelegate* delegate() const { return delegate_; }
  Showing showing() const;
  QLabel* errorLabel() const { return error_; }
  // The row that holds `id`, or null.
  const PrivacyListRow* rowById(std::int64_t id) const;

  // Taps on a row and on its end button; `row` is a copy of the row tapped.
  std::function<void(const PrivacyListRow& row)> onTap;
  std::function<void(const PrivacyListRow& row)> onButton;

 protected:
  // Marks the ends of each run of card rows (Action, Title, Person rows in a row).
  static void markCards(std::vector<PrivacyListRow>& rows);
  void showRows(std::vector<PrivacyListRow> rows);
  // `empty`: shown in place of the list; owned by the page from then on.
  void setEmptyView(QWidget* empty);
  void showEmpty();
  void showLoading();
  void showFailure(const QString& text);

  ProviderContainer& container_;
  Strings strings_;

 private:
  QStackedWidget* stack_ = nullptr;
  QListView* view_ = nullptr;
  PrivacyListModel* model_ = nullptr;
  PrivacyListDelegate* delegate_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* empty_ = nullptr;
};

}  // namespace norvel
