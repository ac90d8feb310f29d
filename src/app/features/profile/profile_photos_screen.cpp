/*
 * Pages through one user's profile photos with state that is derived rather than patched: load()
 * fills photos_, an optional that stays unset while loading, and showPage() works out from photos_
 * and index_ which controls and which PhotoPage are visible. The buttons, arrow keys and fling go
 * through setIndex(), which keeps index_ in range. remove() unsets photos_ and runs load() again.
 * Both coroutines check after an await that the widget is still shown before they touch its
 * members again.
 */
#include "app/features/profile/profile_photos_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/theme.h"
#include "app/features/profile/profile_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace norvel {

namespace {

// load() asks once, from offset 0, so photos beyond this count are not reached.
constexpr std::int32_t kPhotoLimit = 100;
constexpr int kBarHeight = 56;
constexpr double kFlingSpeed = 600;

}  // namespace

std::shared_ptr<const td_api::PhotoSize> largestPhotoSize(const td_api::ChatPhoto& photo) {
  std::shared_ptr<const td_api::PhotoSize> best;
  // Starts below zero so that a size with area 0 still beats having none.
  std::int64_t bestArea = -1;
  for (const auto& size : photo.sizes) {
    // Sizes without a file are skipped, so callers may read photo of a non-null result without a
    // check.
    if (!size || !size->photo) continue;
    // Widened before the multiplication, which would otherwise be done in 32 bits and could
    // overflow.
    const std::int64_t area = std::int64_t{size->width} * size->height;
    // Strictly greater keeps the earlier of equals: 160x640 followed by 320x320, both 102400,
    // leaves the first in place.
    if (area > bestArea) {
      best = size;
      bestArea = area;
    }
  }
  return best;
}

ProfilePhotosScreen::ProfilePhotosScreen(ProviderContainer& container, UserId userId, ChatId chatId, QWidget* parent)
    : QWidget(parent), container_(container), userId_(userId), chatId_(chatId) {
  setObjectName(QStringLiteral("norvel.profilePhotos"));
  setFocusPolicy(Qt::StrongFocus);
  try {
    account_ = container_.read(accountProvider);
  } catch (const std::exception&) {
    account_ = nullptr;  // signed out: the page shows no photos
  }
  spinner_ = viewerSpinner(this);
  back_ = new ViewerButton(Icon::Back, this);
  back_->setObjectName(QStringLiteral("back"));
  delete_ = new ViewerButton(Icon::Delete, this);
  delete_->setObjectName(QStringLiteral("delete"));
  report_ = new ViewerButton(Icon::Warning, this);
  report_->setObjectName(QStringLiteral("report"));
  previous_ = new ViewerButton(Icon::Back, this);
  previous_->setObjectName(QStringLiteral("previous"));
  next_ = new ViewerButton(Icon::ChevronRight, this);
  next_->setObjectName(QStringLiteral("next"));
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    back_->setAccessibleName(strings.t(u"close"));
    delete_->setToolTip(plainToolTip(strings.t(u"delete")));
    report_->setToolTip(plainToolTip(strings.t(u"report")));
  });
  connect(back_, &QToolButton::clicked, this, [this] { Navigator::close(this); });
  connect(delete_, &QToolButton::clicked, this, [this] { spawn(remove(), "delete profile photo"); });
  connect(report_, &QToolButton::clicked, this, [this] { spawn(report(), "report profile photo"); });
  connect(previous_, &QToolButton::clicked, this, [this] { setIndex(index_ - 1); });
  connect(next_, &QToolButton::clicked, this, [this] { setIndex(index_ + 1); });
  // Runs before the load starts: with photos_ still unset it shows the spinner and hides delete,
  // report and the side buttons.
  showPage();
  spawn(load(), "profile photos");
}

// Counts from one: index_ 0 of 7 photos reads "1 / 7". Empty while loading and when there are no
// photos.
QString ProfilePhotosScreen::title() const {
  if (!photos_ || photos_->empty()) return {};
  return QString::number(index_ + 1) + QStringLiteral(" / ") + QString::number(photos_->size());
}

QString ProfilePhotosScreen::showing() const {
  if (!photos_) return QStringLiteral("loading");
  return photos_->empty() ? QStringLiteral("empty") : QStringLiteral("photo");
}

void ProfilePhotosScreen::setIndex(int index) {
  if (!photos_ || photos_->empty()) return;
  // Out-of-range requests stop at the ends: with 5 photos, 7 becomes 4 and -1 becomes 0, so
  // callers can pass index_ ± 1 unchecked. The early return above for an empty list keeps the
  // upper bound from falling below the lower.
  const int clamped = std::clamp(index, 0, static_cast<int>(photos_->size()) - 1);
  // The same index is skipped only while a page exists; a photo without a usable file has none and
  // goes through showPage() again.
  if (clamped == index_ && page_ != nullptr) return;
  index_ = clamped;
  showPage();
}

void ProfilePhotosScreen::showPage() {
  const bool listed = photos_ && !photos_->empty();
  // Without an account this is false, yet report stays hidden too, because load() then yields an
  // empty list and listed is false.
  const bool mine = account_ && userId_ == account_->myId();
  spinner_->setVisible(!photos_);
  delete_->setVisible(listed && mine);
  report_->setVisible(listed && !mine);
  previous_->setVisible(listed && index_ > 0);
  next_->setVisible(listed && index_ + 1 < static_cast<int>(photos_->size()));
  std::shared_ptr<const td_api::File> file;
  std::shared_ptr<const td_api::Minithumbnail> minithumbnail;
  if (listed) {
    const auto& photo = photos_->at(static_cast<std::size_t>(index_));
    if (const auto size = largestPhotoSize(*photo)) file = size->photo;
    minithumbnail = photo->minithumbnail;
  }
  // The page is kept when the file is the same, so showing the same photo again does not rebuild
  // it.
  if (page_ != nullptr && (!file || page_->file()->id != file->id)) {
    page_->deleteLater();
    // deleteLater() waits for the event loop, so the old page is hidden now to keep it from lying
    // over the new state.
    page_->hide();
    page_ = nullptr;
  }
  if (page_ == nullptr && file) {
    page_ = new PhotoPage(container_, file, minithumbnail, this);
    page_->show();
  }
  // Must follow the creation of the page, which has no geometry yet and, as the newest child, lies
  // above the buttons until place() raises them.
  place();
  update();
}

void ProfilePhotosScreen::place() {
  if (page_ != nullptr) page_->setGeometry(0, kBarHeight, width(), std::max(0, height() - kBarHeight));
  spinner_->setGeometry(QRect(QPoint(0, 0), QSize(48, 48)).translated(width() / 2 - 24, height() / 2 - 24));
  const QSize button(40, 40);
  back_->setGeometry(QRect(QPoint(8, 8), button));
  // Delete and report share this spot; showPage() shows at most one of them.
  delete_->setGeometry(QRect(QPoint(width() - 48, 8), button));
  report_->setGeometry(QRect(QPoint(width() - 48, 8), button));
  previous_->setGeometry(QRect(QPoint(8, height() / 2 - 20), button));
  next_->setGeometry(QRect(QPoint(width() - 48, height() / 2 - 20), button));
  for (QWidget* control : {back_, delete_, report_, previous_, next_}) control->raise();
}

void ProfilePhotosScreen::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.fillRect(rect(), theme.mediaViewer.page);
  p.fillRect(QRect(0, 0, width(), kBarHeight), theme.mediaViewer.bar);
  p.setPen(theme.mediaViewer.ink);
  p.setFont(theme.font(theme.typography.titleMedium));
  // Leaves 64 pixels free on either side for the corner buttons, which end 48 pixels from the
  // edge.
  p.drawText(QRect(64, 0, std::max(0, width() - 128), kBarHeight), Qt::AlignLeft | Qt::AlignVCenter, title());
  if (photos_ && photos_->empty()) {
    p.setPen(withOpacity(theme.mediaViewer.ink, 0.7));
    p.setFont(theme.font(theme.typography.bodyLarge));
    p.drawText(rect().adjusted(24, kBarHeight, -24, 0), Qt::AlignCenter | Qt::TextWordWrap,
               stringsOf(this).t(u"nothing_here"));
  }
}

void ProfilePhotosScreen::resizeEvent(QResizeEvent*) { place(); }

void ProfilePhotosScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left) {
    setIndex(index_ - 1);
  } else if (event->key() == Qt::Key_Right) {
    setIndex(index_ + 1);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void ProfilePhotosScreen::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  drag_.press(event->position());
}

void ProfilePhotosScreen::mouseMoveEvent(QMouseEvent* event) { drag_.move(event->position()); }

void ProfilePhotosScreen::mouseReleaseEvent(QMouseEvent* event) {
  if (!drag_.dragging()) return;
  const QPointF speed = drag_.release(event->position());
  // A fling turns the page only when it is fast enough and more sideways than vertical: (-900,
  // 200) goes to the next photo, (-900, -1000) does nothing.
  if (std::abs(speed.x()) > kFlingSpeed && std::abs(speed.x()) > std::abs(speed.y())) {
    setIndex(speed.x() < 0 ? index_ + 1 : index_ - 1);
  }
}

QCoro::Task<void> ProfilePhotosScreen::load() {
  QPointer<QWidget> self(this);
  std::vector<std::shared_ptr<const td_api::ChatPhoto>> photos;
  if (account_) {
    // The copy in the coroutine's frame keeps the account alive across the await, even if the
    // widget and its account_ go away.
    const std::shared_ptr<TelegramAccount> account = account_;
    const std::int64_t userId = userId_.value();
    auto asking = guard(this, [&] { return account->send(td_api::GetUserProfilePhotos(userId, 0, kPhotoLimit)); });
    const auto answer = co_await asking;
    if (answer && *answer) {
      for (const auto& photo : (*answer)->photos) {
        if (photo) photos.push_back(photo);
      }
    }
  }
  // The widget may be gone after the await, so no member is touched before this check.
  if (!isStillShown(self)) co_return;
  // Set even when the request failed or was not made: an empty list ends the loading state, an
  // unset one would leave the spinner running.
  photos_ = std::move(photos);
  // For an empty list the inner max turns -1 into 0, which keeps the clamp's bounds in order.
  index_ = std::clamp(index_, 0, std::max(0, static_cast<int>(photos_->size()) - 1));
  showPage();
}

QCoro::Task<void> ProfilePhotosScreen::remove() {
  if (!photos_ || photos_->empty() || !account_) co_return;
  QPointer<QWidget> self(this);
  // Taken before the confirmation opens, so the photo deleted is the one that was showing when
  // delete was pressed, whatever index_ is by then.
  const std::int64_t photoId = photos_->at(static_cast<std::size_t>(index_))->id;
  const std::shared_ptr<TelegramAccount> account = account_;
  auto asking =
      confirm(this, stringsOf(this).t(u"delete_photo"), {.message = {}, .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  auto deleting = guard(this, [&] { return account->send(td_api::DeleteProfilePhoto(photoId)); });
  co_await deleting;
  if (!isStillShown(self)) co_return;
  // Back to the first photo, and the list as TDLib holds it now, refused or not.
  index_ = 0;
  // Returns the screen to loading: showPage() then drops the page and hides delete, so the
  // outdated list cannot be acted on during the reload.
  photos_.reset();
  showPage();
  auto loading = load();
  co_await loading;
}

QCoro::Task<void> ProfilePhotosScreen::report() {
  if (!photos_ || photos_->empty() || !account_) co_return;
  // Reports the file that showPage() displays, since both pick it with largestPhotoSize(); a photo
  // without a usable size sends nothing.
  const auto size = largestPhotoSize(*photos_->at(static_cast<std::size_t>(index_)));
  if (!size) co_return;
  auto reporting = reportChatPhoto(this, account_, chatId_, fileIdOf(size->photo->id));
  co_await reporting;
}

}  // namespace norvel
