#include "app/features/chat/topic_screen_parts.h"

#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/chat_menu.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QPainter>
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

void paintRowAvatar(QPainter& painter, const QRectF& box, const Avatar::Data& data, TelegramAccount& account,
                    AvatarPictures& pictures, const Theme& theme, double dpr) {
  const int size = static_cast<int>(box.width());
  const QString scale = QStringLiteral(":%1:%2").arg(size).arg(dpr);
  std::shared_ptr<const td_api::File> file = data.photo;
  if (file) {
    if (auto cached = account.files.value(file->id)) file = cached;
  }
  QPixmap picture;
  if (file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
    picture = pictures.file(QStringLiteral("a:%1").arg(file->id) + scale, QString::fromStdString(file->local->path),
                            size, dpr);
  }
  if (picture.isNull() && data.minithumbnail) {
    picture = pictures.minithumbnail(QStringLiteral("m:%1:%2").arg(data.seed).arg(file ? file->id : 0) + scale,
                                     QByteArray::fromStdString(data.minithumbnail->data), size, dpr);
  }
  if (!picture.isNull()) {
    painter.drawPixmap(box.topLeft(), picture);
    return;
  }
  if (!data.empty) paintAvatarBase(painter, box, data, theme.font(theme.typography.bodyMedium), theme.textScale);
}

AvatarRowDelegate::AvatarRowDelegate(QListView* view, int rowHeight)
    : PaintedDelegate(view), rowHeight_(rowHeight), pictures_(new AvatarPictures(128, this)) {
  QObject::connect(pictures_, &AvatarPictures::ready, view, [view] { view->viewport()->update(); });
}

QSize AvatarRowDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme&) const {
  return {width, rowHeight_};
}

void paintRowPreview(QPainter& painter, const QRectF& line, const QString& preview, const Theme& theme) {
  const QFont font = theme.font(14);
  painter.setFont(font);
  painter.setPen(theme.hint);
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(oneLine(preview), Qt::ElideRight, std::max(0.0, line.width())));
}

QRectF topicRowAvatarBox(const QRectF& row) {
  using namespace topic_row;
  return {row.left() + kInset - 4, row.center().y() - kAvatarSize / 2, kAvatarSize, kAvatarSize};
}

double paintRowTime(QPainter& painter, const QRectF& row, double right, std::int64_t date, const Strings& strings,
                    TelegramAccount& account, const Theme& theme) {
  const QFont font = theme.font(12);
  const QString time = formatChatTime(date, strings.languageCode(), account.clock());
  const double width = QFontMetricsF(font).horizontalAdvance(time);
  painter.setFont(font);
  painter.setPen(theme.hint);
  painter.drawText(QRectF(right - width, row.top() + 13, width, 20), Qt::AlignRight | Qt::AlignVCenter, time);
  return width;
}

void paintRowDivider(QPainter& painter, const QRectF& row, double indent, const Theme& theme) {
  painter.fillRect(QRectF(row.left() + indent, row.bottom(), row.width() - indent, 1), theme.divider.color);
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
  body.empty = new Label(body.box);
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

void TopicPageBody::showRows(QAbstractItemModel* model, QAbstractItemDelegate* delegate) const {
  list->setModel(model);
  list->setItemDelegate(delegate);
  list->setUniformItemSizes(true);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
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
