/*
 * Turns TDLib's download entries and the account's file objects into rows and paints them.
 * downloadState is the one reading of an entry and its file, shared by the model, the row heights
 * and the painting, so that they agree on what is finished. setDownloads stores the list and
 * rebuild makes the rows from it; after that a file update changes its single row through the
 * handler set in follow. The playable prefix takes a separate request, whose answer is kept by
 * file id and written into the row. The delegate gets each row as a pointer under RowRole.
 */
#include "app/features/downloads/download_list.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/theme.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace norvel {

namespace {

// Pixels. measureRow and paintRow both use kMark and kBarHeight, so a change here moves the
// measured height and the drawing together.
constexpr int kInset = 16;
constexpr int kMark = 40;
constexpr int kBarHeight = 4;

std::shared_ptr<const td_api::File> latestFile(const TelegramAccount* account, std::int64_t fileId) {
  return account ? account->files.value(fileId) : nullptr;
}

// The account is taken by value: the coroutine's frame holds it until the answer is in, even if
// the model that asked is gone by then.
QCoro::Task<std::int64_t> readPrefix(std::shared_ptr<TelegramAccount> account, std::int64_t fileId) {
  try {
    auto asking = account->send(td_api::GetFileDownloadedPrefixSize(fileId, 0));
    const auto prefix = co_await asking;
    co_return prefix ? prefix->size : 0;
  } catch (const std::exception&) {
    co_return 0;  // an error counts as nothing playable yet
  }
}

}  // namespace

// Without a file object only the entry's completion date can tell whether it finished, and all
// else keeps its defaults. progress stays empty while the total is unknown or the file has no
// local part.
DownloadState downloadState(const td_api::FileDownload& download, const td_api::File* file) {
  DownloadState state;
  if (file == nullptr) {
    state.completed = download.completeDate > 0;
    return state;
  }
  // TDLib gives size 0 while the exact size is unknown; the expected size is an estimate.
  state.total = file->size != 0 ? file->size : file->expectedSize;
  if (file->local) {
    state.completed = file->local->isDownloadingCompleted;
    state.active = file->local->isDownloadingActive;
    state.playablePrefix = file->local->downloadedPrefixSize;
    if (state.total > 0) {
      // 30 bytes of 120 give 0.25. An estimated total can be too small, so 150 of 120 is held at
      // 1.0.
      state.progress =
          std::clamp(static_cast<double>(file->local->downloadedSize) / static_cast<double>(state.total), 0.0, 1.0);
    }
  }
  return state;
}

// The message's type picks the source once: a document or video with an empty file name goes
// straight to the generic word at the end, not to the message preview.
QString downloadTitle(const td_api::Message* message, const AccountLookup& account, const Strings& strings) {
  QString title;
  if (message != nullptr) {
    const td_api::MessageContent* content = message->content.get();
    if (const auto* document = td_api::as<td_api::MessageDocument>(content); document && document->document) {
      title = QString::fromStdString(document->document->fileName);
    } else if (const auto* audio = td_api::as<td_api::MessageAudio>(content); audio && audio->audio) {
      title = QString::fromStdString(audio->audio->title.empty() ? audio->audio->fileName : audio->audio->title);
    } else if (const auto* video = td_api::as<td_api::MessageVideo>(content); video && video->video) {
      title = QString::fromStdString(video->video->fileName);
    } else {
      title = messagePreview(*message, account, strings);
    }
  }
  return title.isEmpty() ? strings.t(u"file") : title;
}

QString downloadSubtitle(const DownloadRow& row, const TelegramAccount* account) {
  QStringList parts;
  if (account && row.download && row.download->message) {
    if (const auto chat = account->chats.value(row.download->message->chatId)) {
      parts.append(QString::fromStdString(chat->title));
    }
  }
  const DownloadState state = downloadState(*row.download, row.file.get());
  if (state.total > 0) parts.append(formatFileSize(state.total));
  // A null QString compares equal to an empty one, so a chat without a title is dropped here and
  // the separator never stands alone at the front.
  parts.removeAll(QString());
  return parts.join(QStringLiteral(" · "));
}

// ---- The model ----

DownloadListModel::DownloadListModel(Clock& clock, std::shared_ptr<TelegramAccount> account, QObject* parent)
    : RowListModel<DownloadRow>(clock, parent), account_(std::move(account)) {}

// Subscriptions of files that are still listed are moved over rather than made again; those of
// files that left the list go when following_ is assigned. The second loop then adds only the new
// files, since follow returns early for an id it already holds.
void DownloadListModel::setDownloads(std::vector<std::shared_ptr<const td_api::FileDownload>> downloads) {
  downloads_ = std::move(downloads);
  std::map<std::int64_t, Subscription> kept;
  for (const auto& download : downloads_) {
    if (!download) continue;
    if (auto found = following_.find(download->fileId); found != following_.end()) {
      kept.emplace(download->fileId, std::move(found->second));
    }
  }
  following_ = std::move(kept);
  for (const auto& download : downloads_) {
    if (download) follow(download->fileId);
  }
  rebuildNow();
  rebuild();
}

// Points into the model's own rows. Callers in this class copy the row, change the copy and hand
// it to replace.
const DownloadRow* DownloadListModel::rowById(std::int64_t fileId) const {
  const int at = rowOf(fileId);
  return at < 0 ? nullptr : &rowAt(at);
}

void DownloadListModel::follow(std::int64_t fileId) {
  if (!account_ || following_.contains(fileId)) return;
  following_.emplace(fileId, account_->fileUpdates(fileIdOf(fileId), this,
                                                   [this, fileId](const std::shared_ptr<const td_api::File>& file) {
                                                     // The row is looked up by id on each update, as a
                                                     // rebuild may have moved or removed it since the
                                                     // subscription was made.
                                                     const DownloadRow* current = rowById(fileId);
                                                     if (current == nullptr) return;
                                                     DownloadRow next = *current;
                                                     next.file = file;
                                                     replace(std::move(next));
                                                     // Comes after replace, because askPrefix reads the
                                                     // file's state from the model's row and has to see
                                                     // this update.
                                                     askPrefix(fileId);
                                                   }));
}

void DownloadListModel::askPrefix(std::int64_t fileId) {
  if (!account_ || prefixAsked_[fileId]) return;
  const DownloadRow* row = rowById(fileId);
  if (row == nullptr) return;
  const DownloadState state = downloadState(*row->download, row->file.get());
  // Returns before the flag is set, so a file with nothing on disk yet is tried again at its next
  // update.
  if (state.completed || state.playablePrefix <= 0) return;
  // Set before the request starts, so that updates arriving during the wait do not send a second
  // one.
  prefixAsked_[fileId] = true;
  QPointer<DownloadListModel> self(this);
  // The lambda captures nothing and takes its values as parameters: a coroutine copies parameters
  // into its frame, while captures would die with the temporary lambda at the first suspension.
  spawn(
      [](QPointer<DownloadListModel> model, std::shared_ptr<TelegramAccount> account,
         std::int64_t id) -> QCoro::Task<void> {
        auto reading = readPrefix(std::move(account), id);
        const std::int64_t prefix = co_await reading;
        // The model can be destroyed during the wait; the guarded pointer is then null and the
        // answer is dropped.
        if (model.isNull()) co_return;
        // Stored apart from the row, so that a later rebuild can fill the value in again, even
        // when the file has no row at this moment.
        model->prefixes_[id] = prefix;
        if (const DownloadRow* current = model->rowById(id)) {
          DownloadRow next = *current;
          next.prefix = prefix;
          model->replace(std::move(next));
        }
      }(self, account_, fileId),
      "download prefix");
}

// Makes every row anew in the order of downloads_. A file object already in a row is kept, as its
// updates were written there; only a row without one asks the account. The prefix comes from the
// stored answers, or is 0.
void DownloadListModel::rebuild() {
  std::vector<DownloadRow> rows;
  rows.reserve(downloads_.size());
  for (const auto& download : downloads_) {
    if (!download) continue;
    const DownloadRow* current = rowById(download->fileId);
    std::shared_ptr<const td_api::File> file =
        current && current->file ? current->file : latestFile(account_.get(), download->fileId);
    const auto prefix = prefixes_.find(download->fileId);
    rows.push_back({download->fileId, download, std::move(file), prefix == prefixes_.end() ? 0 : prefix->second});
  }
  apply(std::move(rows));
  // Runs after apply, since askPrefix finds files through the rows just put in place.
  for (const auto& download : downloads_) {
    if (download) askPrefix(download->fileId);
  }
}

// Hands out the row's address instead of a copy. The delegate casts it back to a DownloadRow and
// must use it at once, as it holds only while the model keeps that row.
QVariant DownloadListModel::rowData(const DownloadRow& row, int role) const {
  if (role == RowRole) return QVariant::fromValue(static_cast<const void*>(&row));
  return {};
}

// ---- The delegate ----

DownloadTileDelegate::DownloadTileDelegate(std::shared_ptr<TelegramAccount> account, Strings strings, QObject* parent)
    : PaintedDelegate(parent), account_(std::move(account)), strings_(std::move(strings)) {}

std::uint64_t DownloadTileDelegate::sizeKey(const QModelIndex& index) const {
  const auto* row = static_cast<const DownloadRow*>(index.data(DownloadListModel::RowRole).value<const void*>());
  if (row == nullptr) return 0;
  const DownloadState state = downloadState(*row->download, row->file.get());
  // Rows change height only when the bar or the playable line comes or goes.
  const std::uint64_t shape = (state.completed ? 1u : 0u) | (row->prefix > 0 && !state.completed ? 2u : 0u);
  // The two low bits carry the shape and the rest the file id. For file 5, unfinished gives 20,
  // completed 21, and unfinished with a prefix 22.
  return (static_cast<std::uint64_t>(row->id) << 2) | shape;
}

QSize DownloadTileDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                                       const Theme& theme) const {
  const auto* row = static_cast<const DownloadRow*>(index.data(DownloadListModel::RowRole).value<const void*>());
  const QFontMetricsF title(theme.font(15, 500));
  const QFontMetricsF small(theme.font(13));
  double height = 12 + title.height() + 2 + small.height();
  if (row != nullptr) {
    const DownloadState state = downloadState(*row->download, row->file.get());
    if (!state.completed) height += 8 + kBarHeight;
    if (!state.completed && row->prefix > 0 && state.playablePrefix > 0) height += 4 + small.height();
  }
  height += 12;
  return {width, static_cast<int>(std::ceil(std::max<double>(height, kMark + 24)))};
}

// Draws from left to right: the round mark, the text column, the menu mark. y walks down the text
// column by the steps measureRow counted.
void DownloadTileDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const Theme& theme) const {
  const auto* row = static_cast<const DownloadRow*>(index.data(DownloadListModel::RowRole).value<const void*>());
  if (row == nullptr || !row->download || !account_) return;
  paintRowBackground(p, option, theme);
  const QRect r = option.rect;
  const DownloadState state = downloadState(*row->download, row->file.get());
  p->setRenderHint(QPainter::Antialiasing);

  // Centred in the row's height: a row of 64 leaves 12 above and below the mark of 40.
  const QRectF mark(r.left() + kInset, r.top() + (r.height() - kMark) / 2.0, kMark, kMark);
  QColor faint = theme.scheme.primary;
  faint.setAlphaF(0.14);
  p->setPen(Qt::NoPen);
  p->setBrush(faint);
  p->drawEllipse(mark);
  // Completed is tested first, so the pause mark is left for a file that is neither finished nor
  // downloading.
  const Icon glyph = state.completed ? Icon::AttachFile : state.active ? Icon::Download : Icon::Pause;
  paintIcon(*p, glyph, mark.adjusted(9, 9, -9, -9), theme.scheme.primary);

  const double left = mark.right() + 14;
  const double right = r.right() - kMenuWidth;
  // Keeps a positive width for eliding and for the bar when the row is very narrow; the text may
  // then run under the menu mark.
  const double textWidth = std::max(40.0, right - left);
  double y = r.top() + 12;
  const QFont titleFont = theme.font(15, 500);
  const QFont smallFont = theme.font(13);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF smallMetrics(smallFont);
  const TelegramAccountLookup lookup(*account_);
  p->setFont(titleFont);
  p->setPen(theme.text);
  p->drawText(QRectF(left, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
              titleMetrics.elidedText(downloadTitle(row->download->message.get(), lookup, strings_), Qt::ElideRight,
                                      textWidth));
  y += titleMetrics.height() + 2;
  p->setFont(smallFont);
  p->setPen(theme.hint);
  p->drawText(QRectF(left, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
              smallMetrics.elidedText(downloadSubtitle(*row, account_.get()), Qt::ElideRight, textWidth));
  y += smallMetrics.height();
  if (!state.completed) {
    y += 8;
    p->setPen(Qt::NoPen);
    const QRectF track(left, y, textWidth, kBarHeight);
    QColor trackColour = theme.scheme.primary;
    trackColour.setAlphaF(0.18);
    p->setBrush(trackColour);
    p->drawRoundedRect(track, 2, 2);
    p->setBrush(theme.scheme.primary);
    if (state.progress) {
      // The filled part lies over the track from its left end: progress 0.25 on a track of 300
      // fills 75.
      p->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * *state.progress, track.height()), 2, 2);
    } else {
      // A running bar without a value: a third of the track.
      p->drawRoundedRect(QRectF(track.left() + track.width() / 3, track.top(), track.width() / 3, track.height()), 2,
                         2);
    }
    y += kBarHeight;
    // The file's own prefix only decides whether the line appears; the size shown is TDLib's
    // answer kept in the row.
    if (row->prefix > 0 && state.playablePrefix > 0) {
      y += 4;
      p->setPen(theme.hint);
      p->drawText(QRectF(left, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  strings_.t(u"download_playable", {{QStringLiteral("size"), formatFileSize(row->prefix)}}));
    }
  }
  // A square of 24 with 12 free on either side fills the 48 of kMenuWidth, the strip that the text
  // column leaves free.
  const QRectF menu(r.right() - kMenuWidth + 12, r.top() + (r.height() - 24) / 2.0, 24, 24);
  paintIcon(*p, Icon::MoreVert, menu, theme.hint);
  // A thin divider under every row but the last, from where the text begins.
  if (index.row() + 1 < index.model()->rowCount()) {
    // QRect's bottom() is the last pixel row inside the rectangle, so adding 0.5 runs the line
    // through the middle of that row and keeps it within this item.
    p->setPen(QPen(theme.outline, 0.5));
    p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
  }
}

}  // namespace norvel
