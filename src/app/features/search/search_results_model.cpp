/*
 * Finds a row by kind and chat id and gives Qt a row's text; other roles passed to rowData() get
 * an empty QVariant.
 */
#include "app/features/search/search_results_model.h"

namespace norvel {

// The first match wins; -1 means none.
int SearchResultsModel::rowOfChat(SearchRow::Kind kind, std::int64_t chatId) const {
  const auto& all = rows();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].kind == kind && all[i].chatId == chatId) return static_cast<int>(i);
  }
  return -1;
}

QVariant SearchResultsModel::rowData(const SearchRow& row, int role) const {
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row.text;
  return {};
}

}  // namespace norvel
