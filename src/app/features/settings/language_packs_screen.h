#pragma once

#include "app/features/settings/language_pack_strings_screen.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace norvel {

class AppBar;
class LoadStateView;
class TelegramAccount;

// The second line of a pack's row: its name; then, for a pack that is not official and has
// strings, the translated share rounded to a whole percent; then "beta" for a beta pack; all
// joined by " · ".
QString languagePackSubtitle(const td_api::LanguagePackInfo& pack, const Strings& strings);
// Whether `pack` matches `query`: every pack for an empty query, else one whose name or native
// name contains it, both lowered.
bool languagePackMatches(const td_api::LanguagePackInfo& pack, const QString& query);
// The entries of a pack's menu in order, as their text keys: "lang_pack_strings" always;
// "emoji_suggest_keywords" and "copy_link" for a pack that is not custom; "rename" for a
// custom one; "delete" only for an installed pack that is not official and not `current`.
QStringList languagePackMenu(const td_api::LanguagePackInfo& pack, const QString& current);
// The id of the pack the account uses: its option "language_pack_id" when that is a text,
// else the empty text.
QString currentLanguagePack(const TelegramAccount& account);

// Switches the account to the pack `id`: sets the option "language_pack_id", then has TDLib
// bring the pack's strings up to date. A failure of either request passes to the caller (a
// failed option skips the second).
QCoro::Task<void> useLanguagePack(std::shared_ptr<TelegramAccount> account, QString id);
// The flow of a language pack link: reads the pack, asks with its name and counts, and on
// "lang_pack_install" adds it (when it is not official) and switches to it; "done" at the end.
// Failures are shown; nothing happens after `context` is gone.
QCoro::Task<void> installLanguagePack(QWidget* context, std::shared_ptr<TelegramAccount> account, QString id);
// The country's name in the network's language, or `code` itself when it has none or the
// request fails.
QCoro::Task<QString> countryName(std::shared_ptr<TelegramAccount> account, QString code);
// Puts the network's link of a language pack on the clipboard and says "link_copied".
QCoro::Task<void> copyInternalLink(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::InternalLinkTypeLanguagePack> type);

// One pack's row: the pack, whether it is in use, and the chip after its title (empty: none).
struct LanguagePackRow {
  std::int64_t id = 0;
  LanguagePackPtr pack;
  bool current = false;
  QString chip;
  bool operator==(const LanguagePackRow&) const = default;
};

class LanguagePackListModel final : public RowListModel<LanguagePackRow> {
 public:
  using RowListModel<LanguagePackRow>::RowListModel;
  void setRows(std::vector<LanguagePackRow> rows);

 protected:
  void rebuild() override { apply(next_); }
  QVariant rowData(const LanguagePackRow& row, int role) const override;

 private:
  std::vector<LanguagePackRow> next_;
};

// Paints a pack's row: the title (native name, else name; right to left for a right-to-left
// pack) with its chip, the subtitle under it and, for the pack in use, a check mark in the
// primary colour. Rows have one height per text scale.
class LanguagePackDelegate final : public PaintedDelegate {
 public:
  LanguagePackDelegate(const LanguagePackListModel* model, QObject* parent = nullptr);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  const LanguagePackListModel* model_;
};

// The network's language packs of the account's localisation target. On creation it loads the
// packs (and the pack in use) and, at the same time, suggests a language by the country of the
// user's phone number; each applies its own result when it arrives. A search field narrows the
// list by name; a tap switches the account to a pack, a right click (or a press held on touch)
// opens the pack's menu (its strings, emoji keyword suggestions, its link, rename, delete), and
// the floating button makes a new custom pack. The list loads again after every menu action and
// creation. Every step after a wait stops when the screen is gone. Pushed on a navigator; UI
// thread only.
class TelegramLanguagesScreen final : public QWidget {
 public:
  TelegramLanguagesScreen(ProviderContainer& container, const QWidget* context);
  ~TelegramLanguagesScreen() override;

  QCoro::Task<void> load();
  QCoro::Task<void> suggest();
  QString current() const;
  QCoro::Task<void> menu(LanguagePackPtr pack);
  QCoro::Task<void> createCustom();
  QCoro::Task<void> use(QString id);

  bool loaded() const { return packs_.has_value(); }
  void setQuery(const QString& text);
  std::optional<QString> suggestedCode() const { return suggested_; }
  QString suggestionLabel() const { return label_; }
  // The rows as shown.
  const std::vector<LanguagePackRow>& shownRows() const;
  LanguagePackListModel* model() const { return model_; }
  QListView* list() const { return list_; }
  QLineEdit* searchField() const { return search_; }
  QWidget* addButton() const { return add_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<LanguagePackPtr>> packs_;
  std::optional<QString> suggested_;
  QString label_;
  QString query_;

  AppBar* bar_ = nullptr;
  QStackedWidget* body_ = nullptr;
  LoadStateView* loading_ = nullptr;
  QLabel* hint_ = nullptr;
  QLineEdit* search_ = nullptr;
  QListView* list_ = nullptr;
  LanguagePackListModel* model_ = nullptr;
  QWidget* add_ = nullptr;
};

}  // namespace norvel
