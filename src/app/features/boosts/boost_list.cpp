/*
 * Paints the boosts of a chat as rows of one height, in a list that is sized to hold them all.
 * setRows fills the model and the delegate reads each row back from it by index while painting. A
 * photo that is not on disk yet is requested from inside the paint, and its arrival repaints the
 * viewport, so the next paint can pick it up. The height from rowHeight ties the parts together:
 * the delegate reports it for each row and the list multiplies it by the row count.
 */
#include "app/features/boosts/boost_list.h"

#include "app/core/async/task_helpers.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr Icon kGiftGlyph = Icon::Gift;
// As a SettingsRow lays out a row with a leading view.
constexpr double kInset = 16;
constexpr double kGap = 14;
// Both text sizes feed rowHeight as well as paintRow, so the row grows with the text it has to
// hold.
constexpr double kTitleSize = 15;
constexpr double kSubtitleSize = 13;

// The view is held weakly because it may be destroyed during the download, while the shared
// account pointer keeps the account alive until the coroutine ends.
QCoro::Task<void> downloadThenRepaint(std::shared_ptr<TelegramAccount> account, std::int32_t fileId,
                                      QPointer<QAbstractItemView> view) {
  auto download = account->downloadFile(fileIdOf(fileId), 1);
  co_await download;
  if (view) view->viewport()->update();
}

}  // namespace

// `account_` is declared before `avatars_` and so is initialized first: it copies the pointer
// before the last initializer moves it away.
BoostRowDelegate::BoostRowDelegate(QAbstractItemView* view, std::shared_ptr<TelegramAccount> account)
    : PaintedDelegate(view),
      view_(view),
      account_(account),
      avatars_(new RowAvatarPainter(view, std::move(account), this)) {}

// Two lines of text with 2 pixels between them and 24 pixels of padding, but at least 52 so that
// the 40 pixel avatar keeps 6 above and below. Lines of 18.4 and 15.9 make 36.3, rounded up to 37,
// and a row of 61.
int BoostRowDelegate::rowHeight(const Theme& theme) {
  const double text =
      QFontMetricsF(theme.font(kTitleSize, 500)).height() + 2 + QFontMetricsF(theme.font(kSubtitleSize)).height();
  return std::max(52, static_cast<int>(std::ceil(text)) + 24);
}

QSize BoostRowDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                   const Theme& theme) const {
  return {width, rowHeight(theme)};
}

void BoostRowDelegate::requestPhoto(const Avatar::Data& avatar) const {
  const td_api::File* photo = avatar.photo.get();
  if (photo == nullptr || !account_) return;
  if (const auto cached = account_->files.value(photo->id);
      cached && cached->local && cached->local->isDownloadingCompleted)
    return;
  if (photo->local && photo->local->isDownloadingCompleted) return;
  // Painting repeats often, so the id is recorded before the download starts and later paints stop
  // here. An id is not removed again, which limits this delegate to one request per file.
  if (!downloads_.insert(photo->id).second) return;
  TelegramAccount* raw = account_.get();
  spawnIgnoringFailure(guarded(raw, downloadThenRepaint(account_, photo->id, view_)));
}

void BoostRowDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                const Theme& theme) const {
  const BoostRow* row = BoostListModel::shownAt(index);
  if (row == nullptr) return;
  QPainter& p = *painter;
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF r(option.rect);
  // Rounding keeps the avatar on a whole pixel within the row: in a row of 61 the offset of 10.5
  // becomes 11.
  const QRectF avatar(r.left() + kInset, r.top() + std::round((r.height() - kAvatar) / 2.0), kAvatar, kAvatar);
  if (row->userId != 0) {
    const td_api::User* user = account_ ? account_->users.value(row->userId).get() : nullptr;
    const Avatar::Data data = userAvatarData(user, kAvatar, false, option.widget);
    requestPhoto(data);
    avatars_->paint(p, avatar, data, theme, option.widget);
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.accent);
    p.drawEllipse(avatar);
    paintGlyph(p, kGiftGlyph, avatar.adjusted(10, 10, -10, -10), theme.onAccent);
  }

  const QFont titleFont = theme.font(kTitleSize, 500);
  const QFont subtitleFont = theme.font(kSubtitleSize);
  const QFont trailingFont = theme.font(kTitleSize);
  double right = r.right() + 1 - kInset;
  if (!row->trailing.isEmpty()) {
    const double width = QFontMetricsF(trailingFont).horizontalAdvance(row->trailing);
    p.setFont(trailingFont);
    p.setPen(theme.text);
    p.drawText(QRectF(right - width - 2, r.top(), width + 2, r.height()), Qt::AlignVCenter | Qt::AlignRight,
               row->trailing);
    right -= width + 8;
  }
  const double left = avatar.right() + kGap;
  // At least 40 pixels stay for the title and subtitle, so a wide trailing text cannot make the
  // elision width zero or negative.
  const double room = std::max(40.0, right - left);
  const QFontMetricsF title(titleFont);
  const QFontMetricsF subtitle(subtitleFont);
  const double titleHeight = title.height();
  const double subtitleHeight = row->subtitle.isEmpty() ? 0 : 2 + subtitle.height();
  // Centres the lines as one block, or the title alone when there is no subtitle. With the 61
  // pixel row above, the block of 36.3 starts 12.35 below the top.
  const double y = r.top() + (r.height() - titleHeight - subtitleHeight) / 2.0;
  p.setFont(titleFont);
  p.setPen(theme.text);
  p.drawText(QRectF(left, y, room, titleHeight), Qt::AlignLeft | Qt::TextSingleLine,
             title.elidedText(row->title, Qt::ElideRight, room));
  if (!row->subtitle.isEmpty()) {
    p.setFont(subtitleFont);
    // At full opacity, as a SettingsRow draws its subtitle: the list reads as the rows around it.
    p.setPen(withOpacity(theme.hint, 1.0));
    p.drawText(QRectF(left, y + titleHeight + 2, room, subtitleHeight - 2), Qt::AlignLeft | Qt::TextSingleLine,
               subtitle.elidedText(row->subtitle, Qt::ElideRight, room));
  }
}

BoostList::BoostList(ProviderContainer& container, std::shared_ptr<TelegramAccount> account, QWidget* parent)
    : QListView(parent), model_(new BoostListModel(*container.read(clockProvider), this)) {
  setObjectName(QStringLiteral("boost_list"));
  setModel(model_);
  delegate_ = new BoostRowDelegate(this, std::move(account));
  setItemDelegate(delegate_);
  // Lets the view apply one measured height to all rows, which holds because measureRow ignores
  // the index.
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The card shows through (the application's rule gives lists the page colour).
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  followTheme(this, [this](const Theme&) {
    // A new text scale changes the rows' height, and so the list's.
    delegate_->forgetAll();
    updateGeometry();
    viewport()->update();
  });
}

void BoostList::setRows(std::vector<BoostRow> rows) {
  model_->setRows(std::move(rows));
  // The size hint depends on the row count, so the surrounding layout has to ask for it again.
  updateGeometry();
}

// Five rows of 61 pixels ask for a height of 305, and an empty list for 0.
QSize BoostList::sizeHint() const { return {240, model_->rowCount() * BoostRowDelegate::rowHeight(themeOf(this))}; }

void BoostList::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace norvel
