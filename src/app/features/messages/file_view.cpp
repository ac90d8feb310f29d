/*
 * Shows a document as a disc with an icon, its name and a size line, and drives the download by
 * taps. The constructor measures the row from the inputs; afterwards paint and tap each fetch the
 * file's present record through file(host) and derive the state from it, so the view itself stores
 * no progress. stateOf, totalSizeOf, progressOf and sizeLineOf need nothing but that record. A tap
 * opens, cancels or fetches by state, and fetching runs in addToDownloadsAndOpen, which outlasts
 * the tap. The constructor and paint share their sums of gaps and font heights and must stay in
 * step.
 */
#include "app/features/messages/file_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/media_painting.h"
#include "app/l10n/strings.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/shaped_line_cache.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace norvel {
namespace {

constexpr double kRowPadY = 4;
constexpr double kTextGap = 10;
constexpr double kFileLineGap = 2;
constexpr double kFileNameSize = 15;
constexpr double kSizeTextSize = 13;
constexpr double kFileDiscIcon = 24;
constexpr int kNameLines = 2;

// The name laid out in at most two lines of `width`, the last one cut with an ellipsis.
struct NameLines {
  QStringList lines;
  double height = 0;
  double widest = 0;
};

// Shared by the constructor, which needs the height and widest line, and by paint, which needs the
// lines, so that both break the name the same way.
NameLines layOutName(const QString& name, const QFont& font, double width) {
  NameLines out;
  const QFontMetricsF metrics(font);
  QTextLayout layout(name, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (int i = 0; i < kNameLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool last = i == kNameLines - 1;
    // The second line takes all that is left of the name (-1 means to the end), not just what the
    // layout fitted, because the elision must see the excess to mark it. If "annual report " fills
    // the first line, the whole of "2024 final.pdf" is measured for the second.
    QString text = name.mid(line.textStart(), last ? -1 : line.textLength());
    if (last) text = metrics.elidedText(text, Qt::ElideRight, width);
    out.widest = std::max(out.widest, metrics.horizontalAdvance(text));
    out.lines << text;
  }
  layout.endLayout();
  // An empty name still counts as one line, which keeps the height and the position of the size
  // line.
  if (out.lines.isEmpty()) out.lines << QString();
  out.height = metrics.height() * out.lines.size();
  return out;
}

// Every argument is a copy or a guarded pointer: the download can take long, and the row, its
// widget and the host may be gone when it ends. `owner` is the message's id, or 0 without one.
QCoro::Task<void> addToDownloadsAndOpen(QPointer<QWidget> context, QPointer<MediaHost> host, std::int64_t owner,
                                        std::shared_ptr<TelegramAccount> account,
                                        std::shared_ptr<const td_api::Message> message, std::int32_t fileId,
                                        QString mimeType) {
  // Listing under downloads needs a message, so a row without one goes straight to the fetch.
  if (message != nullptr) {
    try {
      auto adding = MediaActions::addToDownloads(*account, message, fileId);
      co_await adding;
    } catch (const std::exception& e) {
      // The downloads list is a convenience; the file is fetched all the same.
      debugLog(std::string("add to downloads failed: ") + e.what());
    }
  }
  auto download = account->downloadFile(fileIdOf(fileId), FileView::kOpenPriority);
  const std::optional<std::string> path = co_await download;
  // Without a path there is no file to open, and the coroutine ends quietly.
  if (!path || path->empty()) co_return;
  // Opened only while the list still shows the row that asked.
  if (host.isNull() || !host->follows(fileId, owner) || context.isNull() || !context->isVisible()) co_return;
  auto opening = openLocalFile(context.data(), QString::fromStdString(*path), mimeType);
  co_await opening;
}

}  // namespace

// Any missing link, from the message through a document content to the file itself, gives no
// inputs at all, so inputs made here have a message and a file.
std::optional<FileViewInputs> FileViewInputs::of(const std::shared_ptr<const td_api::Message>& message) {
  if (message == nullptr) return std::nullopt;
  const auto* content = td_api::as<td_api::MessageDocument>(message->content.get());
  if (content == nullptr || content->document == nullptr || content->document->document == nullptr) return std::nullopt;
  FileViewInputs in;
  in.message = message;
  in.file = content->document->document;
  in.fileName = QString::fromStdString(content->document->fileName);
  in.mimeType = QString::fromStdString(content->document->mimeType);
  return in;
}

FileView::State FileView::stateOf(const td_api::File* file) {
  if (file == nullptr || file->local == nullptr) return State::Idle;
  // Completion is tested first and counts only with a path, because tap hands that path to
  // openLocalFile. A record marked complete with an empty path falls through to the other states.
  if (file->local->isDownloadingCompleted && !file->local->path.empty()) return State::Complete;
  if (file->local->isDownloadingActive) return State::Downloading;
  return State::Idle;
}

// TDLib gives a size of 0 while the exact one is unknown; the expected size then stands in. Both
// can be 0, which progressOf treats as unknown.
std::int64_t FileView::totalSizeOf(const td_api::File* file) {
  if (file == nullptr) return 0;
  return file->size != 0 ? file->size : file->expectedSize;
}

std::optional<double> FileView::progressOf(const td_api::File* file) {
  const std::int64_t size = totalSizeOf(file);
  // This also covers a null file, whose total is 0, so `file` can be dereferenced after the first
  // test. No value makes the ring spin instead of fill.
  if (size < 1 || file->local == nullptr) return std::nullopt;
  // The total may be an estimate, so the bytes can pass it: 250 of 1000 gives 0.25, 1200 of 1000
  // is held at 1.
  return std::clamp(static_cast<double>(file->local->downloadedSize) / static_cast<double>(size), 0.0, 1.0);
}

// A running download comes before a running upload, and a file doing neither shows its total
// alone.
QString FileView::sizeLineOf(const td_api::File* file) {
  if (stateOf(file) == State::Downloading) {
    const std::int64_t done = file->local != nullptr ? file->local->downloadedSize : 0;
    return formatFileSize(done) + QStringLiteral(" / ") + formatFileSize(totalSizeOf(file));
  }
  // A file of the user's on its way out: the share sent so far.
  if (file != nullptr && file->remote != nullptr && file->remote->isUploadingActive && !file->remote->isUploadingCompleted) {
    return formatFileSize(file->remote->uploadedSize) + QStringLiteral(" / ") + formatFileSize(totalSizeOf(file));
  }
  return formatFileSize(totalSizeOf(file));
}

FileView::FileView(FileViewInputs inputs, double maxWidth, const Strings& strings, const Theme& theme)
    : inputs_(std::move(inputs)) {
  title_ = inputs_.fileName.isEmpty() ? strings.t(u"file") : inputs_.fileName;
  const double disc = 2 * kDiscRadius;
  // What the disc and gap leave for the text, at least 1 so that the name can still be laid out in
  // a very narrow bubble.
  const double room = std::max(1.0, maxWidth - disc - kTextGap);
  const NameLines name = layOutName(title_, theme.font(kFileNameSize, 600), room);
  const QFontMetricsF small(theme.font(kSizeTextSize));
  // The widest size line a download shows, so the row keeps its width while it runs.
  const std::int64_t total = totalSizeOf(inputs_.file.get());
  const double sizeWidth =
      small.horizontalAdvance(formatFileSize(total) + QStringLiteral(" / ") + formatFileSize(total));
  const double text = std::max(name.widest, sizeWidth);
  const double height = std::max(disc, name.height + kFileLineGap + small.height());
  // Rounded up with one unit to spare, so that paint, which subtracts disc and gap again, doesn't
  // elide a text that was measured to fit. The disc sets the least height.
  size_ = QSizeF(std::min(maxWidth, std::ceil(disc + kTextGap + text + 1)), std::ceil(kRowPadY + height + kRowPadY));
}

// The host may know a newer record than the message carried, so both paint and tap ask here;
// without a host the original serves. The id passed, 0 without a message, is the same owner that
// tap gives addToDownloadsAndOpen for its follows check, so the two must stay alike.
std::shared_ptr<const td_api::File> FileView::file(MediaHost* host) const {
  if (host == nullptr) return inputs_.file;
  return host->file(inputs_.file, false, inputs_.message != nullptr ? inputs_.message->id : 0);
}

std::pair<QColor, QColor> FileView::discColours(bool outgoing, const Theme& theme) {
  // The primary disc all but vanishes on the dark theme's outgoing bubble (the accent darkened):
  // there it takes the bubble's text colour, with the icon and ring in the bubble's own.
  const ChatColors& colours = chatColors(theme);
  // The measured contrast decides, not whether the theme is dark, and only outgoing rows are
  // tested. The pair is the fill first, then the colour for what is drawn on it.
  if (outgoing && contrastRatio(theme.scheme.primary, colours.outgoingBubble) < kDiscContrast) {
    return {colours.outgoingText, colours.outgoingBubble};
  }
  return {theme.scheme.primary, theme.scheme.onPrimary};
}

void FileView::paintDownloadRing(QPainter& p, const QRectF& disc, const QColor& colour, const td_api::File* file,
                                 MediaHost* host) {
  QPen pen(colour, kRingWidth);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Inside the disc, so the ring stays on the disc's colour.
  const double inset = kRingWidth / 2 + 2;
  // Half the pen's width lies outside the path it follows, so that half is part of the inset.
  const QRectF ring = disc.adjusted(inset, inset, -inset, -inset);
  if (const auto done = progressOf(file)) {
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 90 * 16 starts
    // at the top and a negative span runs clockwise. A share of 0.25 spans -1440, from twelve to
    // three o'clock.
    p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(*done * 360 * 16)));
  } else {
    // The share of the current turn, from 0 up to but not including 1, taken from the clock and
    // not from a counter, so the speed doesn't depend on the frame rate. At 0.25 the arc starts at
    // three o'clock.
    const double turn = std::fmod(static_cast<double>(spinClock().elapsed()), kSpinTurnMs) / kSpinTurnMs;
    p.drawArc(ring, static_cast<int>(std::lround((90 - turn * 360) * 16)), -static_cast<int>(kSpinArc * 360 * 16));
    // The ring turns while it is painted.
    if (host != nullptr) host->requestFrame();
  }
}

// Turns a failed read into null, on which tap gives up; `row` only names the caller in the log.
std::shared_ptr<TelegramAccount> FileView::accountOf(MediaHost& host, const char* row) {
  try {
    return host.container().read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string(row) + ": no account: " + e.what());
    return nullptr;
  }
}

void FileView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  // Read once per paint, so that the icon, the ring and the size line all describe the same
  // moment.
  const std::shared_ptr<const td_api::File> now = file(host);
  const State state = stateOf(now.get());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double disc = 2 * kDiscRadius;
  const QRectF inner = box.adjusted(0, kRowPadY, 0, -kRowPadY);
  // The disc keeps to the top of the row, so it doesn't move down when a name of two lines makes
  // the row taller.
  const QRectF discBox(inner.left(), inner.top(), disc, disc);
  const auto [fill, onDisc] = discColours(inputs_.message != nullptr && inputs_.message->isOutgoing, theme);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(discBox);
  const QRectF iconBox(discBox.center().x() - kFileDiscIcon / 2, discBox.center().y() - kFileDiscIcon / 2,
                       kFileDiscIcon, kFileDiscIcon);
  // The icon tells what a tap will do and has to match the switch in tap: the file's own glyph
  // opens it, the cross cancels, the arrow fetches.
  if (state == State::Complete) {
    p.setFont(iconFont(kFileDiscIcon));
    p.setPen(onDisc);
    p.drawText(iconBox, Qt::AlignCenter, iconText(inputs_.glyph));
  } else {
    paintIcon(p, state == State::Downloading ? Icon::Close : Icon::Download, iconBox, onDisc);
  }
  if (state == State::Downloading) paintDownloadRing(p, discBox, onDisc, now.get(), host);
  const double left = discBox.right() + kTextGap;
  const double room = std::max(1.0, box.right() - left);
  const QFont nameFont = theme.font(kFileNameSize, 600);
  // Broken again for the box actually given, which need not have the width the constructor
  // measured with.
  const NameLines name = layOutName(title_, nameFont, room);
  const QFont sizeFont = theme.font(kSizeTextSize);
  const QFontMetricsF small(sizeFont);
  const double textHeight = name.height + kFileLineGap + small.height();
  // Shorter text is centred against the disc, so 10 less than the disc starts 5 down; taller text
  // starts at the top and runs past it.
  double y = inner.top() + std::max(0.0, (disc - textHeight) / 2);
  const ChatColors& colours = chatColors(theme);
  const bool outgoing = inputs_.message != nullptr && inputs_.message->isOutgoing;
  p.setFont(nameFont);
  p.setPen(outgoing ? colours.outgoingText : colours.incomingText);
  // The same height layOutName multiplied by the number of lines, so after the loop y has moved by
  // exactly name.height.
  const double line = QFontMetricsF(nameFont).height();
  // The lines shaped once for every bubble, not at every paint.
  ShapedLineCache& lines = ShapedLineCache::forUiThread();
  for (const QString& text : name.lines) {
    lines.drawLine(p, nameFont, QRectF(left, y, room, line), Qt::AlignLeft | Qt::AlignVCenter, text);
    y += line;
  }
  y += kFileLineGap;
  p.setFont(sizeFont);
  p.setPen(theme.hint);
  // Only this line is elided here; layOutName has already cut the name.
  lines.drawLine(p, sizeFont, QRectF(left, y, room, small.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 lines.elidedText(sizeFont, sizeLineOf(now.get()), room));
  p.restore();
}

// Returns true on every path, also when there is no file or no account and nothing happens.
bool FileView::tap(QPointF, const QRectF&, MediaHost& host, QWidget* context) const {
  const std::shared_ptr<const td_api::File> now = file(&host);
  if (now == nullptr) return true;
  std::shared_ptr<TelegramAccount> account = accountOf(host, "file row");
  if (account == nullptr) return true;
  // Judged by the record at the moment of the tap, which may be newer than the one last painted.
  switch (stateOf(now.get())) {
    case State::Complete:
      spawn(openLocalFile(context, QString::fromStdString(now->local->path), inputs_.mimeType), "open a file");
      break;
    case State::Downloading:
      account->cancelDownload(fileIdOf(now->id));
      break;
    // Covers a file never fetched as well as one whose download has stopped; both start the fetch.
    case State::Idle:
      // Hands over copies and guarded pointers, never `this`, since the view may be replaced while
      // the file loads.
      spawn(addToDownloadsAndOpen(QPointer<QWidget>(context), QPointer<MediaHost>(&host),
                                  inputs_.message != nullptr ? inputs_.message->id : 0, std::move(account),
                                  inputs_.message, now->id, inputs_.mimeType),
            "fetch a file");
      break;
  }
  return true;
}

}  // namespace norvel
