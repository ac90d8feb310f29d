#pragma once

#include <QWidget>

namespace norvel {

class ChatListView;
class ProviderContainer;

// The archived chats: a page with the app bar "archive" over their list (no archive row).
class ArchiveScreen final : public QWidget {
 public:
  explicit ArchiveScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ChatListView* listView() const { return view_; }

 private:
  ChatListView* view_;
};

}  // namespace norvel
