/*
 * Builds the page of hidden chats: an app bar above a ChatListView that is opened on the "hidden"
 * list and takes all the height left over.
 */
#include "app/features/home/hidden_chats_screen.h"

#include "app/features/home/chat_list_view.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/ui_theme.h"

#include <QVBoxLayout>

namespace norvel {

HiddenChatsScreen::HiddenChatsScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("hidden_chats"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(QString(), this);
  column->addWidget(bar);
  view_ = new ChatListView(container, QStringLiteral("hidden"), false, this);
  column->addWidget(view_, 1);
  // The bar is created with an empty title and gets its text here.
  followTexts(bar, [this, bar] { bar->setTitle(stringsOf(this).t(u"hidden_chats")); });
}

}  // namespace norvel
