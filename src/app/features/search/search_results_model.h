#pragma once

#include "app/features/search/search_logic.h"
#include "app/widgets/list_model_base.h"

#include <QString>

#include <cstdint>

namespace norvel {

// One entry of the search page's result list or of its recent chats panel.
struct SearchRow {
  enum class Kind : std::uint8_t {
    Header,        // a section's title; `detail` is the label of its action at the end ("clear")
    Chat,          // a cached chat: avatar, title, subtitle (the username first with showUsername)
    Sponsored,     // a sponsored chat with its menu button
    Message,       // a found message: the chat's avatar and title, the time, a two-line preview
    Post,          // a public post: the same with the chat's own title
    PostAction,    // the public post search's action: `text` over `detail`
    Stories,       // the stories with the tag `text`
    NothingFound,  // the line `text`, centred
    MiniApp,       // a mini-app bot (`chatId` holds its user id) with the subtitle `detail`
    Widget,        // a strip or wrapped chips, a widget of the view lying over the row
  };

  std::int64_t id = 0;
  Kind kind = Kind::Header;
  QString text;
  QString detail;
  std::int64_t chatId = 0;
  bool showUsername = false;
  bool closable = false;  // Chat: a close button at the end
  int avatarSize = 46;
  search::MessagePtr message;
  search::SponsoredPtr sponsored;

  bool operator==(const SearchRow&) const = default;
};

// The rows of a search list, as its screen builds them; rows are values, the delegate reads the
// chats and users from the account's cache when it paints. UI thread.
class SearchResultsModel final : public RowListModel<SearchRow> {
 public:
  using RowListModel<SearchRow>::RowListModel;

  // Moves the list to `rows` (ids unique), with the fewest signals.
  void set(std::vector<SearchRow> rows) { apply(std::move(rows)); }
  // The first row of `kind` whose chat id is `chatId`; -1 when none.
  int rowOfChat(SearchRow::Kind kind, std::int64_t chatId) const;

 protected:
  void rebuild() override {}
  QVariant rowData(const SearchRow& row, int role) const override;
};

}  // namespace norvel
