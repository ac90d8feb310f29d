/*
 * Shows one photo full screen, hands videos to the system's player and saves media to the gallery.
 * The screen holds a photo page that watches fileProvider and passes each state of the file to
 * follow(), which swaps preview and zoomable picture and then tells the screen to show or hide its
 * save and share buttons. Mouse events that reach the screen feed DragSpeed, whose speed at
 * release decides whether the viewer closes. Work that waits runs in coroutines that hold the
 * calling view as a guarded pointer and check it again before they show a toast or open a file.
 */
#include "app/features/media/photo_viewer.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/file_guard.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/gallery_saver.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/page_transition.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/td_image.h"
#include "app/widgets/view_watch.h"
#include "app/widgets/zoomable_image_view.h"
#include "tdlib_ex/td_api.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace norvel {

namespace {

// Wants the flag and a path together, because callers pass local->path straight on to the player,
// the picture view or the share action.
bool completeFile(const td_api::File* file) {
  return file != nullptr && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
}

// The bar over the picture: black at 38 %, the picture shows through.
class ViewerBar final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), themeOf(this).mediaViewer.bar); }
};

// Failed leaves the switch for the shared return, so a value outside the enumerators also ends as
// "save_failed".
const char* saveResultKey(SaveResult result) {
  switch (result) {
    case SaveResult::Saved:
      return "saved_to_gallery";
    case SaveResult::Denied:
      return "gallery_permission";
    case SaveResult::Failed:
      break;
  }
  return "save_failed";
}

// A plain coroutine: the view is only a guarded pointer, checked after every wait.
QCoro::Task<void> handOffToPlayer(QPointer<QWidget> view, std::shared_ptr<const td_api::File> file) {
  if (!isStillShown(view)) co_return;
  showToast(view, stringsOf(view).t(u"downloading"));
  std::optional<std::string> path;
  if (completeFile(file.get())) {
    path = file->local->path;
  } else {
    AppScope* scope = AppScope::of(view);
    if (scope == nullptr) co_return;
    // The coroutine holds its own reference to the account, so the object outlives the wait for
    // the download.
    const std::shared_ptr<TelegramAccount> account = scope->container().read(accountProvider);
    auto download = account->downloadFile(fileIdOf(file->id), 32);
    path = co_await download;
  }
  // A download without a path ends here silently, after the "downloading" toast. The view is
  // checked again because it may have gone during the wait.
  if (!path || path->empty() || !isStillShown(view)) co_return;
  auto opening = openLocalFile(view, QString::fromStdString(*path));
  co_await opening;
}

}  // namespace

// One pass over sizes in whatever order they come; null entries are skipped and equal widths keep
// the earlier one. With target 800 and widths 320, 1280, 800 the best goes 320, then 1280 (wide
// enough), then 800 (still enough, and narrower). With 90 and 320 nothing reaches 800, so the
// wider 320 wins.
std::shared_ptr<const td_api::PhotoSize> bestPhotoSize(const td_api::Photo& photo, std::int64_t target) {
  std::shared_ptr<const td_api::PhotoSize> best;
  for (const auto& size : photo.sizes) {
    if (!size || !size->photo) continue;
    // The narrowest that is wide enough, else the widest.
    const bool wideEnough = size->width >= target;
    if (!best) {
      best = size;
    } else if (wideEnough && (best->width < target || size->width < best->width)) {
      best = size;
    } else if (!wideEnough && best->width < target && size->width > best->width) {
      best = size;
    }
  }
  return best;
}

void openPhotoViewer(QWidget* context, std::shared_ptr<const td_api::File> file,
                     std::shared_ptr<const td_api::Minithumbnail> minithumbnail) {
  AppScope* scope = AppScope::of(context);
  // The null check on the file matters beyond this function: PhotoPage reads the id of its file in
  // the constructor without testing it.
  if (scope == nullptr || scope->rootNavigator() == nullptr || !file) return;
  auto* page = new PhotoViewerScreen(scope->container(), std::move(file), std::move(minithumbnail));
  spawn(scope->rootNavigator()->push(page), "photo viewer");
}

void openVideoPlayer(QWidget* context, std::shared_ptr<const td_api::File> file, bool /*loop*/) {
  if (!file) return;
  spawn(handOffToPlayer(context, std::move(file)), "video hand-off");
}

QCoro::Task<void> saveMediaToGallery(QWidget* context, std::shared_ptr<const td_api::File> file, bool asVideo) {
  QPointer<QWidget> view(context);
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) co_return;
  // Starts as Failed so that an exception, which is only logged below, still reaches the toast as
  // "save_failed".
  SaveResult result = SaveResult::Failed;
  try {
    const std::shared_ptr<TelegramAccount> account = scope->container().read(accountProvider);
    auto saving = saveToGallery(account, std::move(file), asVideo, gallerySaverOf(context));
    result = co_await saving;
  } catch (const std::exception& e) {
    debugLog(std::string("save to gallery failed: ") + e.what());
  }
  if (!isStillShown(view)) co_return;
  showToast(view, stringsOf(view).t(QString::fromLatin1(saveResultKey(result))));
}

QCoro::Task<void> saveMessageMedia(QWidget* context, std::shared_ptr<const td_api::Message> message) {
  QPointer<QWidget> view(context);
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr || !message || !message->content) co_return;
  const std::shared_ptr<TelegramAccount> account = scope->container().read(accountProvider);
  const FileGuardSettings guard = scope->container().read(settingsProvider).fileGuard;
  // A true result means blocked. The guard runs before the test of the content kind, so a blocked
  // document also gets the toast, while one that is not blocked ends silently below.
  if (checkMessage(guard, *message, account->myId().value())) {
    if (isStillShown(view)) showToast(view, stringsOf(view).t(u"file_blocked"));
    co_return;
  }
  // Only pictures and videos belong in the gallery; documents and audio are opened, not saved.
  const std::int32_t kind = message->content->getId();
  if (kind != td_api::MessagePhoto::ID && kind != td_api::MessageVideo::ID && kind != td_api::MessageAnimation::ID &&
      kind != td_api::MessageVideoNote::ID) {
    co_return;
  }
  std::shared_ptr<const td_api::File> file = MediaActions::mediaFileOf(*message);
  if (!file) co_return;
  // The last argument is asVideo: false for a photo, true for the three other kinds let through
  // above, so animations and video notes are saved as videos.
  auto saving = saveMediaToGallery(view, std::move(file), kind != td_api::MessagePhoto::ID);
  co_await saving;
}

// ---- the controls ------------------------------------------------------------------------

ViewerButton::ViewerButton(Icon glyph, QWidget* parent) : QToolButton(parent), glyph_(glyph) {
  setFixedSize(40, 40);
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  // Strong focus takes both Tab and clicks, which is why focusInEvent has to sort the reasons
  // before it shows the ring.
  setFocusPolicy(Qt::StrongFocus);
}

void ViewerButton::setGlyph(Icon glyph) {
  glyph_ = glyph;
  update();
}

void ViewerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = themeOf(this).mediaViewer.ink;
  // The disc goes down before the glyph so the icon stays on top. A press wins over hover and
  // focus: 0.2 opacity instead of 0.12.
  if (underMouse() || focusShown_ || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, isDown() ? 0.2 : 0.12));
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
  }
  const QPointF c = QRectF(rect()).center();
  // The glyphs fill their em square: a font of the box's height draws one box-sized icon, 24 in
  // the 40-pixel button of a bar.
  const double g = std::min(width(), height()) * 0.6;
  p.setFont(iconFont(g));
  p.setPen(ink);
  p.drawText(QRectF(c.x() - g / 2, c.y() - g / 2, g, g), Qt::AlignCenter, iconText(glyph_));
}

// The ring shows where the keyboard focus is, not where a page put it.
void ViewerButton::focusInEvent(QFocusEvent* event) {
  QToolButton::focusInEvent(event);
  focusShown_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                event->reason() == Qt::ShortcutFocusReason;
  update();
}

void ViewerButton::focusOutEvent(QFocusEvent* event) {
  QToolButton::focusOutEvent(event);
  focusShown_ = false;
  update();
}

BusySpinner* viewerSpinner(QWidget* parent) {
  auto* spinner = new BusySpinner(
      {.ring = 36, .stroke = 3, .colour = [](const QWidget* w) { return themeOf(w).mediaViewer.ink; }}, parent);
  spinner->setFixedSize(44, 44);
  spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  return spinner;
}

// Starts a drag afresh: the samples of an earlier one are dropped, and the first sample gets 0 ms
// to match the clock restarted just before.
void DragSpeed::press(QPointF at) {
  dragging_ = true;
  origin_ = at;
  clock_.start();
  samples_.assign(1, Sample{at, 0});
}

void DragSpeed::move(QPointF at) {
  // Moves can arrive with no drag running, for instance while another button is held; without a
  // press there is no clock or first sample to measure against.
  if (!dragging_) return;
  samples_.push_back(Sample{at, clock_.elapsed()});
  trim();
}

// Divides the way between the oldest and newest kept samples by their time. With y 0 at 0 ms, 20
// at 50 ms, 100 at 120 ms and a release at 140 after 160 ms, trimming leaves the last two: 40 px
// in 0.04 s, so 1000 px/s. At least two samples stay, so a drag with few events is averaged over a
// longer time.
QPointF DragSpeed::release(QPointF at) {
  if (!dragging_) return {};
  dragging_ = false;
  samples_.push_back(Sample{at, clock_.elapsed()});
  trim();
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  // At least 1 ms, so a press and release within the same millisecond do not divide by zero.
  const double seconds = static_cast<double>(std::max<qint64>(last.ms - first.ms, 1)) / 1000.0;
  return (last.at - first.at) / seconds;
}

// The speed at release counts the last tenth of a second.
void DragSpeed::trim() {
  while (samples_.size() > 2 && samples_.back().ms - samples_.front().ms > 100) samples_.erase(samples_.begin());
}

// ---- the photo page ------------------------------------------------------------------------

PhotoPage::PhotoPage(ProviderContainer& container, std::shared_ptr<const td_api::File> file,
                     std::shared_ptr<const td_api::Minithumbnail> minithumbnail, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), minithumbnail_(std::move(minithumbnail)) {
  // The preview shows only the minithumbnail: the page follows the file itself, and once it is
  // complete the zoomable picture takes over, so a decode of the file here would go unseen.
  TdImage::Options options;
  options.download = false;
  options.minithumbnail = minithumbnail_;
  options.fit = ImageFit::Contain;
  // Preview and spinner have to exist before the watch below, whose callback reaches them through
  // follow(). The spinner comes second so that it stacks above the preview.
  preview_ = new TdImage(container, std::move(options), this);
  spinner_ = viewerSpinner(this);
  const auto id = static_cast<std::int32_t>(file_->id);
  const std::shared_ptr<const td_api::File> given = file_;
  new ViewWatch(this, container, [this, id, given](ViewWatch& w) {
    const auto live = w.watch(fileProvider(id));
    // Until the provider has a file, the one passed in stands in for it. It is captured on its own
    // because follow() replaces file_.
    follow(live.hasValue() && live.value() ? live.value() : given);
  });
  place();
}

bool PhotoPage::isComplete() const { return completeFile(file_.get()); }

// Takes one state of the file and makes the widgets match it. It can run many times in either
// state, so each branch sets everything it depends on.
void PhotoPage::follow(std::shared_ptr<const td_api::File> file) {
  file_ = std::move(file);
  if (!isComplete()) {
    // A file that went missing again (its copy deleted): back to the download display.
    if (picture_ != nullptr) {
      // The view is destroyed later, from the event loop, but the pointer is cleared now, so
      // place() skips it and the next completion builds a new one.
      picture_->deleteLater();
      picture_ = nullptr;
    }
    preview_->show();
    spinner_->show();
  } else {
    // Built on the first complete state and reused for later ones. It needs its own show(), since
    // Qt does not show a child added to a parent that is already visible.
    if (picture_ == nullptr) {
      picture_ = new ZoomableImageView(this);
      picture_->setPlaceholder(decodeMinithumbnail(minithumbnail_.get()));
      picture_->show();
    }
    picture_->setPath(QString::fromStdString(file_->local->path));
    preview_->hide();
    spinner_->hide();
  }
  place();
  // Runs last, so the listener finds file and picture already up to date. It may be unset, as it
  // is throughout the constructor.
  if (onChange_) onChange_();
}

void PhotoPage::place() {
  preview_->setGeometry(rect());
  if (picture_ != nullptr) picture_->setGeometry(rect());
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void PhotoPage::resizeEvent(QResizeEvent*) { place(); }

// ---- the viewer ---------------------------------------------------------------------------

PhotoViewerScreen::PhotoViewerScreen(ProviderContainer& container, std::shared_ptr<const td_api::File> file,
                                     std::shared_ptr<const td_api::Minithumbnail> minithumbnail, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("photoViewer"));
  setFocusPolicy(Qt::StrongFocus);
  page_ = new PhotoPage(container_, std::move(file), std::move(minithumbnail), this);

  bar_ = new ViewerBar(this);
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(4);
  back_ = new ViewerButton(Icon::Back, bar_);
  back_->setObjectName(QStringLiteral("back"));
  save_ = new ViewerButton(Icon::Download, bar_);
  save_->setObjectName(QStringLiteral("save"));
  share_ = new ViewerButton(Icon::Share, bar_);
  share_->setObjectName(QStringLiteral("share"));
  row->addWidget(back_);
  row->addStretch(1);
  row->addWidget(save_);
  row->addWidget(share_);
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    back_->setAccessibleName(strings.t(u"close"));
    save_->setToolTip(plainToolTip(strings.t(u"save_to_gallery")));
    save_->setAccessibleName(strings.t(u"save_to_gallery"));
    share_->setAccessibleName(strings.t(u"share"));
  });

  // The click handlers go through catchAll because an exception must not escape from a slot into
  // Qt's event loop.
  connect(back_, &QToolButton::clicked, this, [this] { catchAll("photo viewer back", [this] { close(); }); });
  connect(save_, &QToolButton::clicked, this, [this] {
    catchAll("photo viewer save", [this] { spawn(saveMediaToGallery(this, page_->file(), false), "save photo"); });
  });
  connect(share_, &QToolButton::clicked, this, [this] {
    catchAll("photo viewer share", [this] {
      // Tested again at the click, as the path is read through pointers that only a complete file
      // is known to have.
      if (isComplete()) shareFile(this, QString::fromStdString(page_->file()->local->path));
    });
  });
  const auto buttons = [this] {
    save_->setVisible(isComplete());
    share_->setVisible(isComplete());
  };
  // The page was built before it had a listener, so any state it took up until now went
  // unreported; the direct call sets the buttons for it.
  page_->setOnChange(buttons);
  buttons();
  place();
}

void PhotoViewerScreen::place() {
  page_->setGeometry(rect());
  // 56 is the 40 px button plus the layout's margins of 8 above and below.
  bar_->setGeometry(0, 0, width(), 56);
  bar_->raise();
}

void PhotoViewerScreen::close() { Navigator::close(this); }

void PhotoViewerScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), themeOf(this).mediaViewer.page); }

void PhotoViewerScreen::resizeEvent(QResizeEvent*) { place(); }

void PhotoViewerScreen::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  drag_.press(event->position());
}

void PhotoViewerScreen::mouseMoveEvent(QMouseEvent* event) { drag_.move(event->position()); }

void PhotoViewerScreen::mouseReleaseEvent(QMouseEvent* event) {
  if (!drag_.dragging()) return;
  const QPointF speed = drag_.release(event->position());
  // Up and down both count, but the vertical part must exceed the horizontal: (300, -900) closes,
  // (1000, 900) does not.
  if (std::abs(speed.y()) > kFlingSpeed && std::abs(speed.y()) > std::abs(speed.x())) close();
}

}  // namespace norvel
