#pragma once

#include <QWidget>

namespace norvel {

class ChatListView;
class ProviderContainer;

// The hidden chats of the main list and the archive: a page with the app bar "hidden_chats"
// over their list. The drawer opens it after its unlock check.
class HiddenChatsScreen final : public QWidget {
 public:
  explicit HiddenChatsScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ChatListView* listView() const { return view_; }

 private:
  ChatListView* view_;
};

}  // namespace norvel
