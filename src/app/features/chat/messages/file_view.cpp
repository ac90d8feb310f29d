/*
 * Shows a document as a row in a message: a disc with the download state, the name in up to two
 * lines and a size line. The constructor starts from the message's file, prefers the account's
 * cached copy and then follows the file's state through setFile. What state() derives from file_
 * decides the icon, the ring, the size line and what a tap does, so these agree. size and paint
 * share layOutName and the same fonts, which keeps the measured row and the drawn one alike. A
 * timer asks for repaints while a download of unknown size runs.
 */
#include "app/features/chat/messages/file_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/l10n/strings.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace norvel {
namespace {

constexpr double kRowPadY = 4;
constexpr double kTextGap = 10;
constexpr double kLineGap = 2;
constexpr double kNameSize = 15;
constexpr double kSizeTextSize = 13;
constexpr double kDiscIcon = 24;
constexpr int kNameLines = 2;
// About 60 frames a second.
constexpr int kSpinFrameMs = 16;
constexpr double kSpinArc = 0.25;     // of the circle, while the size is unknown
constexpr double kSpinTurnMs = 1000;  // one turn

template <typename T>
const T* as(const td_api::TdObject* object) {
  return object != nullptr && object->getId() == T::ID ? static_cast<const T*>(object) : nullptr;
}

// The name laid out in at most two lines of `width`, the last one cut with an ellipsis.
struct NameLines {
  QStringList lines;
  double height = 0;
  double widest = 0;
};

// Breaks inside a word when it has to, since file names often have no spaces. widest is measured
// on the texts as drawn, after the cut.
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
    // The width decides where the line breaks, so it has to be set before textLength is read.
    line.setLineWidth(width);
    const bool last = i == kNameLines - 1;
    // The last line takes the whole rest of the name (-1), not just what fits, as otherwise
    // elidedText would see a text that fits and add no ellipsis.
    QString text = name.mid(line.textStart(), last ? -1 : line.textLength());
    if (last) text = metrics.elidedText(text, Qt::ElideRight, width);
    out.widest = std::max(out.widest, metrics.horizontalAdvance(text));
    out.lines << text;
  }
  layout.endLayout();
  // Keeps at least one line, so the height is never zero.
  if (out.lines.isEmpty()) out.lines << QString();
  out.height = metrics.height() * out.lines.size();
  return out;
}

// One clock for all rows, so their arcs turn in step; the angle comes from the time passed, and a
// late frame does not slow the turn.
QElapsedTimer& spinClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock;
}

// Takes copies and no pointer to the FileView, which may be gone before the download ends. alive
// expires with the view and context turns null with its widget.
QCoro::Task<void> fetchAndOpen(QPointer<QWidget> context, std::weak_ptr<bool> alive,
                               std::shared_ptr<TelegramAccount> account, std::shared_ptr<const td_api::Message> message,
                               std::int64_t fileId, QString mimeType) {
  if (message != nullptr) {
    try {
      auto adding = MediaActions::addToDownloads(*account, message, fileId);
      co_await adding;
    } catch (const std::exception& e) {
      // The downloads list is a convenience; the file is fetched all the same.
      debugLog(std::string("add to downloads failed: ") + e.what());
    }
  }
  auto download = account->downloadFile(fileId, FileView::kOpenPriority);
  const std::optional<std::string> path = co_await download;
  // A view that has gone or been hidden stops just the opening; the download itself has already
  // finished by then.
  if (!path || path->empty() || alive.expired() || context.isNull() || !context->isVisible()) co_return;
  auto opening = openLocalFile(context.data(), QString::fromStdString(*path), mimeType);
  co_await opening;
}

}  // namespace

// Nullopt unless the message is a document with a file at every level, so a result always holds a
// non-null file.
std::optional<FileViewInputs> FileViewInputs::of(const std::shared_ptr<const td_api::Message>& message) {
  if (message == nullptr) return std::nullopt;
  const auto* content = as<td_api::MessageDocument>(message->content.get());
  if (content == nullptr || content->document == nullptr || content->document->document == nullptr) return std::nullopt;
  FileViewInputs in;
  in.message = message;
  in.file = content->document->document;
  in.fileName = QString::fromStdString(content->document->fileName);
  in.mimeType = QString::fromStdString(content->document->mimeType);
  return in;
}

// file_ is filled from inputs_, as the parameter has been moved from by then; inputs_ therefore
// has to be declared before file_ in the class.
FileView::FileView(ProviderContainer& container, std::shared_ptr<TelegramAccount> account, FileViewInputs inputs,
                   std::function<void()> onRepaint)
    : container_(container),
      account_(std::move(account)),
      inputs_(std::move(inputs)),
      onRepaint_(std::move(onRepaint)),
      file_(inputs_.file) {
  if (file_ == nullptr) return;
  if (account_ != nullptr) {
    // The message carries the file as it was when the message arrived, while the cache may hold a
    // later state.
    if (const auto* cached = account_->files.find(file_->id); cached != nullptr && *cached != nullptr) file_ = *cached;
  }
  try {
    const auto& provider = fileStateProvider(file_->id);
    // The callback captures this, so the subscription kept in watch_ must not outlive the view,
    // and the view must stay at its address.
    watch_ = container_.listen(provider, [this](const auto&, const AsyncValue<std::shared_ptr<const td_api::File>>& now) {
      if (now.hasValue() && now.value() != nullptr) {
        setFile(now.value());
        if (onRepaint_) onRepaint_();
      }
    });
    // Read after listening, so a change between the two steps is not lost; setting the same state
    // twice does no harm.
    const auto value = container_.read(provider);
    if (value.hasValue() && value.value() != nullptr) setFile(value.value());
  } catch (const std::exception& e) {
    debugLog(std::string("file row: file state unavailable: ") + e.what());
  }
  // Needed even when setFile was not called: the first file may already be downloading.
  updateSpin();
}

FileView::~FileView() = default;

void FileView::setFile(std::shared_ptr<const td_api::File> file) {
  // Updates for another file are dropped, and null never replaces a known file.
  if (file == nullptr || file_ == nullptr || file->id != file_->id) return;
  file_ = std::move(file);
  updateSpin();
}

// Brings the timer in line with spinning() and may be called at any time. The timer is made on
// first need and stops once the size is known or the download ends; from then on repaints come
// from file updates.
void FileView::updateSpin() {
  if (!spinning()) {
    if (spin_) spin_->stop();
    return;
  }
  if (!spin_) {
    spin_ = std::make_unique<QTimer>();
    spin_->setInterval(kSpinFrameMs);
    QObject::connect(spin_.get(), &QTimer::timeout, spin_.get(), [this] {
      if (onRepaint_) onRepaint_();
    });
  }
  // Starting a running timer would begin its interval anew, so updates coming faster than 16 ms
  // could hold back the frames.
  if (!spin_->isActive()) spin_->start();
}

FileView::State FileView::state() const {
  if (file_ == nullptr || file_->local == nullptr) return State::Idle;
  // A finished download without a path does not count as complete, because tap opens that path.
  if (file_->local->isDownloadingCompleted && !file_->local->path.empty()) return State::Complete;
  if (file_->local->isDownloadingActive) return State::Downloading;
  return State::Idle;
}

std::int64_t FileView::totalSize() const {
  if (file_ == nullptr) return 0;
  // A size of 0 means not known yet; expectedSize stands in and may be 0 too.
  return file_->size != 0 ? file_->size : file_->expectedSize;
}

std::optional<double> FileView::progress() const {
  const std::int64_t size = totalSize();
  // Also covers a null file_, whose total size is 0, so the test of the size has to come first.
  // Nullopt is what makes the row spin.
  if (size < 1 || file_->local == nullptr) return std::nullopt;
  // 512000 of 2048000 bytes gives 0.25. The clamp matters when the total is an estimate that the
  // download exceeds.
  return std::clamp(static_cast<double>(file_->local->downloadedSize) / static_cast<double>(size), 0.0, 1.0);
}

bool FileView::spinning() const { return state() == State::Downloading && !progress(); }

QString FileView::title(const Strings& strings) const {
  return inputs_.fileName.isEmpty() ? strings.t(u"file") : inputs_.fileName;
}

QString FileView::sizeLine() const {
  if (state() == State::Downloading) {
    const std::int64_t done = file_->local != nullptr ? file_->local->downloadedSize : 0;
    return formatFileSize(done) + QStringLiteral(" / ") + formatFileSize(totalSize());
  }
  return formatFileSize(totalSize());
}

// Gives the name the room that is left beside the disc, as paint does; a different gap or font
// here would wrap it differently there.
QSizeF FileView::size(double maxWidth, const UiTheme& theme, const Strings& strings) const {
  const double disc = 2 * kDiscRadius;
  const double room = std::max(1.0, maxWidth - disc - kTextGap);
  const NameLines name = layOutName(title(strings), theme.font(kNameSize, 600), room);
  const QFontMetricsF small(theme.font(kSizeTextSize));
  // The widest size line a download shows, so the row does not change width while it runs.
  const double sizeWidth =
      small.horizontalAdvance(formatFileSize(totalSize()) + QStringLiteral(" / ") + formatFileSize(totalSize()));
  const double text = std::max(name.widest, sizeWidth);
  // Two name lines of 18 and a size line of 16 make 36 + 2 + 16 = 54, or the disc's height if that
  // is more; the padding then adds 8.
  const double height = std::max(disc, name.height + kLineGap + small.height());
  // The extra pixel keeps rounding from leaving paint less room than the name was measured for.
  return {std::min(maxWidth, std::ceil(disc + kTextGap + text + 1)), std::ceil(kRowPadY + height + kRowPadY)};
}

void FileView::paint(QPainter& p, const QRectF& box, const UiTheme& theme, const Strings& strings,
                     const QColor& ink) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double disc = 2 * kDiscRadius;
  const QRectF inner = box.adjusted(0, kRowPadY, 0, -kRowPadY);
  const QRectF discBox(inner.left(), inner.top() + std::max(0.0, (std::min(inner.height(), disc) - disc) / 2), disc, disc);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.scheme.primary);
  p.drawEllipse(discBox);
  const State now = state();
  const QColor onDisc = theme.scheme.onPrimary;
  const QRectF iconBox(discBox.center().x() - kDiscIcon / 2, discBox.center().y() - kDiscIcon / 2, kDiscIcon, kDiscIcon);
  if (now == State::Complete) {
    p.setFont(iconFont(kDiscIcon));
    p.setPen(onDisc);
    p.drawText(iconBox, Qt::AlignCenter, QString(QChar(inputs_.glyph)));
  } else {
    // The icon tells what a tap will do: cancel a running download or start one.
    paintIcon(p, now == State::Downloading ? Icon::Close : Icon::Download, iconBox, onDisc);
  }
  if (now == State::Downloading) {
    QPen pen(onDisc, kRingWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inside the disc, so the ring stays on the primary colour.
    const double inset = kRingWidth / 2 + 2;
    const QRectF ring = discBox.adjusted(inset, inset, -inset, -inset);
    if (const auto done = progress()) {
      // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16 is
      // the top and a negative span runs clockwise, so 0.25 gives -1440, a quarter circle.
      p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(*done * 360 * 16)));
    } else {
      // At 1250 ms the turn is 0.25, so the arc starts at 90 - 90 = 0 degrees, three o'clock, a
      // quarter turn clockwise from the top.
      const double turn = std::fmod(static_cast<double>(spinClock().elapsed()), kSpinTurnMs) / kSpinTurnMs;
      p.drawArc(ring, static_cast<int>(std::lround((90 - turn * 360) * 16)), -static_cast<int>(kSpinArc * 360 * 16));
    }
  }
  const double left = discBox.right() + kTextGap;
  const double room = std::max(1.0, box.right() - left);
  const QFont nameFont = theme.font(kNameSize, 600);
  const NameLines name = layOutName(title(strings), nameFont, room);
  const QFont sizeFont = theme.font(kSizeTextSize);
  const QFontMetricsF small(sizeFont);
  const double textHeight = name.height + kLineGap + small.height();
  // Centres a text column lower than the disc, so one 10 shorter starts 5 further down; a taller
  // one starts at the top.
  double y = inner.top() + std::max(0.0, (std::max(disc, textHeight) - textHeight) / 2);
  p.setFont(nameFont);
  p.setPen(ink);
  const double line = QFontMetricsF(nameFont).height();
  for (const QString& text : name.lines) {
    p.drawText(QRectF(left, y, room, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    y += line;
  }
  y += kLineGap;
  p.setFont(sizeFont);
  p.setPen(theme.hint);
  p.drawText(QRectF(left, y, room, small.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             small.elidedText(sizeLine(), Qt::ElideRight, room));
  p.restore();
}

// The action follows the state at the moment of the tap. Opening and fetching are spawned, so the
// call returns without waiting for them.
void FileView::tap(QWidget* context) {
  if (file_ == nullptr || account_ == nullptr) return;
  switch (state()) {
    case State::Complete:
      spawn(openLocalFile(context, QString::fromStdString(file_->local->path), inputs_.mimeType), "open a file");
      return;
    case State::Downloading:
      account_->cancelDownload(file_->id);
      return;
    case State::Idle:
      // Passes the message along so that the file is also added to the downloads list, and alive_
      // in place of this.
      spawn(fetchAndOpen(QPointer<QWidget>(context), alive_, account_, inputs_.message, file_->id, inputs_.mimeType),
            "fetch a file");
      return;
  }
}

}  // namespace norvel
