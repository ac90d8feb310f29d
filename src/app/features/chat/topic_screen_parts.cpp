#include "app/features/chat/topic_screen_parts.h"

#include "app/features/chat/chat_menu.h"
#include "app/features/stickers/busy_spinner.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStackedLayout>

namespace norvel {

std::shared_ptr<TelegramAccount> topicPageAccount(ProviderContainer& container) {
  try {
    return container.read(accountProvider);
  } catch (...) {
    return nullptr;
  }
}

QString oneLine(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

TopicPageBody makeTopicPageBody(QWidget* parent, const QString& listName) {
  TopicPageBody body;
  body.box = new QWidget(parent);
  body.stack = new QStackedLayout(body.box);
  body.progress = new BusySpinner(body.box);
  body.stack->addWidget(body.progress);
  body.empty = new QLabel(body.box);
  body.empty->setAlignment(Qt::AlignCenter);
  body.empty->setWordWrap(true);
  setInk(body.empty, Ink::Hint);
  body.stack->addWidget(body.empty);
  body.list = new QListView(body.box);
  body.list->setObjectName(listName);
  body.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  body.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body.list->setSelectionMode(QAbstractItemView::NoSelection);
  body.list->setFrameShape(QFrame::NoFrame);
  body.list->setMouseTracking(true);
  body.list->setAutoFillBackground(false);
  body.list->viewport()->setAutoFillBackground(false);
  body.stack->addWidget(body.list);
  return body;
}

void TopicPageBody::showState(bool hasRows, bool loading) const {
  if (hasRows) {
    stack->setCurrentWidget(list);
  } else {
    stack->setCurrentWidget(loading ? progress : static_cast<QWidget*>(empty));
  }
}

QCoro::Task<std::optional<std::pair<std::int64_t, std::int64_t>>> askClearRange(QWidget* context, QString title) {
  QPointer<QWidget> self(context);
  const Strings strings = stringsOf(context);
  DatePickOptions range;
  range.title = strings.t(u"clear_by_date");
  range.confirmLabel = strings.t(u"delete");
  auto picking = pickDateRange(context, range);
  const auto days = co_await picking;
  if (!days || !isStillShown(self)) co_return std::nullopt;
  ConfirmOptions options;
  options.message = strings.t(u"clear_history_confirm");
  options.destructive = true;
  auto asking = confirm(self, title, options);
  if (!co_await asking || !isStillShown(self)) co_return std::nullopt;
  co_return std::make_pair(dayStart(days->first), dayEnd(days->second));
}

}  // namespace norvel
