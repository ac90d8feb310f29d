/*
 * Builds the pages that create a basic group or a channel and carries out the Telegram requests
 * behind them. A submission runs through create(): the virtual checks() comes first, then steps(),
 * which hands copies of the form's values to groupSteps or channelSteps, and at the end finish()
 * opens the chat. Those step coroutines hold no widget and record each finished request in a
 * shared NewChatProgress. A later submission reads that record and skips what is done, so a failed
 * photo or link does not lead to a second chat. Since the page can go away during a wait, page
 * code tests isStillShown after its awaits before it touches members again.
 */
#include "app/features/contacts/new_chat_forms.h"

#include "app/core/async/task_helpers.h"
#include "app/core/network_links.h"
#include "app/features/home/open_chat.h"
#include "app/features/profile/public_link_checks.h"
#include "app/routes/contacts.h"
#include "app/routes/home.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace norvel {

namespace {

constexpr int kPickerRadius = 34;
// Width in pixels to which a picked picture is decoded for the preview; the height follows from
// the proportions.
constexpr int kPictureWidth = 100;
// Pictures claiming more pixels than this are refused before they are decoded.
constexpr qint64 kMaxPicturePixels = 64LL * 1000 * 1000;
constexpr int kNewChatFormsFabSize = 56;
constexpr int kNewChatFormsFabMargin = 16;
constexpr int kSide = 16;
constexpr int kMaxFormWidth = 640;

// The round chooser of the chat's photo: the primary colour with a white add-photo glyph, or
// the picked picture filling the circle. A click asks for a picture.
class PhotoPicker final : public QAbstractButton {
 public:
  explicit PhotoPicker(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("photo_picker"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(2 * kPickerRadius, 2 * kPickerRadius);
  }
  void setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
  }
  bool hasPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, width(), height());
    QPainterPath clip;
    clip.addEllipse(circle);
    if (picture_.isNull()) {
      p.fillPath(clip, isDown() ? theme.scheme.primary.darker(115) : theme.scheme.primary);
      const double glyph = 28;
      paintIcon(p, Icon::AddPhoto,
                QRectF(circle.center().x() - glyph / 2, circle.center().y() - glyph / 2, glyph, glyph), theme.onAccent);
      return;
    }
    p.setClipPath(clip);
    // Cover the circle: the shorter side fills it, the longer one is cut evenly.
    const QSizeF size = QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    // A 100x50 preview in the 68 px circle scales to 136x68, so the target starts at x = 34 - 68 =
    // -34 and the clip cuts 34 px from each side.
    const QRectF target(circle.center().x() - size.width() / 2, circle.center().y() - size.height() / 2, size.width(),
                        size.height());
    p.drawImage(target, picture_);
  }

 private:
  QImage picture_;
};

// The floating tick button; while the form's requests run it shows a small turning arc
// instead and takes no clicks.
class SubmitButton final : public QAbstractButton {
 public:
  explicit SubmitButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("submit"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kNewChatFormsFabSize, kNewChatFormsFabSize);
    timer_.setInterval(16);
    // Sixty ticks of 16 ms bring the angle back to its start, so one turn takes roughly a second.
    // Wrapping at 360 keeps the value bounded however long the requests take.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 6) % 360;
      update();
    });
  }
  // The timer runs only while busy, so an idle button causes no repaints. The angle is kept
  // between runs, and the next arc starts where the last one stopped.
  void setBusy(bool busy) {
    busy_ = busy;
    if (busy) {
      timer_.start();
    } else {
      timer_.stop();
    }
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
  }
  bool isBusy() const { return busy_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A theme may leave the button's own colours unset; an invalid colour falls back to the
    // scheme's primary and its ink.
    const QColor fill = theme.fab.background.isValid() ? theme.fab.background : theme.scheme.primary;
    const QColor ink = theme.fab.foreground.isValid() ? theme.fab.foreground : theme.onAccent;
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() && !busy_ ? fill.darker(110) : fill);
    p.drawEllipse(QRectF(0, 0, width(), height()));
    const QPointF c = QRectF(rect()).center();
    if (busy_) {
      paintBusyArc(p, QRectF(c.x() - 11, c.y() - 11, 22, 22), ink, 2.5, angle_);
      return;
    }
    paintIcon(p, Icon::Check, QRectF(c.x() - 13, c.y() - 13, 26, 26), ink);
  }
  // Limits mouse clicks to the drawn disc: a corner of the 56 px square is about 39.6 px from the
  // centre, beyond the radius of 28, and does not count. Submissions that don't come through the
  // mouse skip this test, so create() also keeps its own guard against a second run.
  bool hitButton(const QPoint& pos) const override {
    return !busy_ && QLineF(QRectF(rect()).center(), pos).length() <= width() / 2.0;
  }

 private:
  QTimer timer_;
  int angle_ = 0;
  bool busy_ = false;
};

// One line of text, cut with an ellipsis when it does not fit.
class ElidedLabel final : public QWidget {
 public:
  ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // The width hint is ignored so that a long name cannot widen the page; the layout hands out
    // the width and paintEvent cuts the text to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(text);
  }
  QString text() const { return text_; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
            static_cast<int>(std::ceil(metrics.height()))};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(themeOf(this).text);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
};

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new Label(text, parent);
  label->setFont(themeOf(parent).font(themeOf(parent).typography.bodySmall));
  setInk(label, Ink::Accent);
  return label;
}

// The picture at `path` decoded small, or a null image when the file is no picture.
QImage decodePicture(const QString& path) {
  // The size is asked for first and the pixels are read last, so an oversized picture is turned
  // away before its memory is allocated. A format that cannot report its size is refused too,
  // because neither the limit nor the scaled height could be worked out.
  QImageReader reader(path);
  // Applies the orientation stored in the file. The turn comes after scaling, so a 4000x3000 photo
  // stored on its side is read as 100x75 and returned as 75x100; the picker's cover drawing copes
  // with both shapes.
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  // Multiplied in 64 bits: 60000 x 60000 is 3.6 billion, which would overflow an int and could
  // slip under the limit.
  if (static_cast<qint64>(size.width()) * size.height() > kMaxPicturePixels) return {};
  // 4000x3000 gives 75. A very flat picture such as 10000x10 rounds to 0, which would be an empty
  // size, hence the floor of 1.
  const int height = std::max(1, static_cast<int>(std::lround(double(size.height()) * kPictureWidth / size.width())));
  reader.setScaledSize(QSize(kPictureWidth, height));
  // A file with a readable header but broken contents yields a null image here, which the caller
  // treats like the refusals above.
  return reader.read();
}

// Refers to the picked file itself by its path, so the chat gets the original picture and not the
// small preview shown in the picker.
std::shared_ptr<const td_api::InputChatPhoto> staticPhoto(const QString& path) {
  return std::make_shared<td_api::InputChatPhotoStatic>(std::make_shared<td_api::InputFileLocal>(path.toStdString()));
}

// Sends SetChatPhoto for `photo` unless the chat has that picture already.
QCoro::Task<void> setPhotoStep(std::shared_ptr<TelegramAccount> account, std::shared_ptr<NewChatProgress> progress,
                               std::optional<QString> photo) {
  // Nothing to do without a picked photo or before the chat exists. The comparison is by path:
  // picking another file after a failure makes the two differ, and the new one is sent.
  if (!photo || !progress->chatId || progress->photoSet == photo) co_return;
  auto setting = account->send(td_api::SetChatPhoto(*progress->chatId, staticPhoto(*photo)));
  co_await setting;
  // Written only after the request succeeded. When the await throws, photoSet keeps its old value
  // and the next submission sends the photo again.
  progress->photoSet = photo;
}

// The group's requests from where the last submission stopped.
QCoro::Task<std::int64_t> groupSteps(std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<NewChatProgress> progress, std::vector<std::int64_t> userIds,
                                     std::string title, std::optional<QString> photo) {
  // All parameters are held by value in the coroutine, so it can run on after the page is
  // destroyed. The user list and the title matter only in this branch; once a chat id is recorded,
  // later submissions ignore them.
  if (!progress->chatId) {
    auto creating = account->send(td_api::CreateNewBasicGroupChat(userIds, title));
    const auto created = co_await creating;
    // Recorded before the photo is tried, so that an exception from the photo step still leaves
    // the id behind for the retry.
    progress->chatId = created->chatId;
  }
  auto photographing = setPhotoStep(account, progress, photo);
  co_await photographing;
  co_return *progress->chatId;
}

// The channel's requests from where the last submission stopped.
QCoro::Task<std::int64_t> channelSteps(std::shared_ptr<TelegramAccount> account,
                                       std::shared_ptr<NewChatProgress> progress, std::string title,
                                       std::string description, std::optional<QString> photo, QString link) {
  if (!progress->chatId) {
    auto creating = account->send(td_api::CreateNewSupergroupChat(title, description));
    const auto chat = co_await creating;
    progress->chatId = chat->id;
    // The username request needs the supergroup's id, which is not the chat id. If the chat came
    // back with another type, supergroupId stays 0 and the link step below is skipped.
    if (const auto* type = td_api::as<td_api::ChatTypeSupergroup>(chat->type.get())) {
      progress->supergroupId = type->supergroupId;
    }
  }
  auto photographing = setPhotoStep(account, progress, photo);
  co_await photographing;
  // The link comes last because it needs the existing channel. If it is refused, the next
  // submission finds chatId and photoSet filled in and sends only this request, with whatever link
  // the field holds by then.
  if (!link.isEmpty() && progress->supergroupId != 0 && progress->linkSet != link) {
    auto linking = account->send(td_api::SetSupergroupUsername(progress->supergroupId, link.toStdString()));
    co_await linking;
    progress->linkSet = link;
  }
  co_return *progress->chatId;
}

}  // namespace

// ---- NewChatForm ----

NewChatForm::NewChatForm(ProviderContainer& container, const QString& titleKey, const QString& nameKey,
                         const QWidget* context)
    : QWidget(nullptr), container_(container) {
  const QWidget* parent = context;
  const Strings strings = stringsOf(parent);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The title stays empty here; retranslate() fills it together with the other texts.
  auto* bar = new AppBar(QString(), this);
  bar->setObjectName(QStringLiteral("app_bar"));
  outer->addWidget(bar);
  titleKey_ = titleKey;
  nameKey_ = nameKey;

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget(scroll);
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(0, 0, 0, 0);
  // On a wide window the fields keep a readable width, in the middle.
  auto* body = new QWidget(page);
  body->setObjectName(QStringLiteral("form_body"));
  body->setMaximumWidth(kMaxFormWidth);
  // The 1:100:1 stretch gives the body nearly the whole width until it reaches its maximum of 640;
  // in a page 1000 wide, 180 is then left on each side.
  centre->addStretch(1);
  centre->addWidget(body, 100);
  centre->addStretch(1);
  column_ = new QVBoxLayout(body);
  // The bottom margin of 56 + 2 * 16 = 88 lets the last row scroll clear of the button floating
  // over the page.
  column_->setContentsMargins(0, 16, 0, kNewChatFormsFabSize + 2 * kNewChatFormsFabMargin);
  column_->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(kSide, 0, kSide, 0);
  top->setSpacing(16);
  auto* picker = new PhotoPicker(body);
  picker_ = picker;
  QObject::connect(picker, &QAbstractButton::clicked, this, [this] { spawn(pickPhoto(), "photo picker"); });
  top->addWidget(picker, 0, Qt::AlignVCenter);
  auto* nameColumn = new QVBoxLayout;
  nameColumn->setSpacing(4);
  nameCaption_ = caption(QString(), body);
  name_ = new QLineEdit(body);
  name_->setObjectName(QStringLiteral("name"));
  name_->setMinimumHeight(themeOf(parent).controlHeight);
  name_->setFont(themeOf(parent).font(themeOf(parent).typography.bodyLarge));
  setLook(name_, Look::CardField);
  nameColumn->addWidget(nameCaption_);
  nameColumn->addWidget(name_);
  top->addLayout(nameColumn, 1);
  column_->addLayout(top);
  // Derived constructors append here for fields with side margins, and to column_ for rows that
  // span the full width.
  fields_ = new QVBoxLayout;
  fields_->setContentsMargins(kSide, 0, kSide, 0);
  fields_->setSpacing(8);
  column_->addLayout(fields_);
  // Set only once the page has its layout, because QScrollArea does not show a widget whose layout
  // is added afterwards. Rows that derived constructors add later join this same layout.
  scroll->setWidget(page);
  outer->addWidget(scroll, 1);

  // A child of the form and in no layout, so that it floats above the scrolling fields;
  // resizeEvent puts it in its corner.
  auto* fab = new SubmitButton(this);
  fab_ = fab;
  QObject::connect(fab, &QAbstractButton::clicked, this, [this] { spawn(create(), "new chat"); });
  fab->raise();
  bar_ = bar;
  // Must come last: it dereferences bar_, nameCaption_, name_ and fab_, which are all set by now.
  retranslate(strings);
}

NewChatForm::~NewChatForm() = default;

void NewChatForm::retranslate(const Strings& strings) {
  bar_->setTitle(strings.t(titleKey_));
  nameCaption_->setText(strings.t(nameKey_));
  name_->setAccessibleName(strings.t(nameKey_));
  fab_->setToolTip(plainToolTip(strings.t(titleKey_)));
  fab_->setAccessibleName(strings.t(titleKey_));
}

// fab_ is declared as a plain QWidget because SubmitButton is known only inside this source file.
// The cast holds as long as the constructor puts nothing else there.
QAbstractButton* NewChatForm::submitButton() const { return static_cast<QAbstractButton*>(fab_); }

// The default lets every submission through; the group form relies on it.
QCoro::Task<bool> NewChatForm::checks(std::shared_ptr<TelegramAccount>) { co_return true; }

// The title is sent only with the request that creates the chat, so an edit made after that would
// be dropped without a word. This can run after several submissions, and repeating it changes
// nothing.
void NewChatForm::chatCreated() { name_->setReadOnly(true); }

void NewChatForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // In a form of 400x800 the button's top left corner lands at (328, 728).
  fab_->move(width() - kNewChatFormsFabSize - kNewChatFormsFabMargin,
             height() - kNewChatFormsFabSize - kNewChatFormsFabMargin);
  fab_->raise();
}

void NewChatForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first showing moves the focus; returning to the page later leaves it where the user
  // had it.
  if (focused_) return;
  focused_ = true;
  // Focused once the page is on screen: a field of a hidden page cannot take the focus.
  QTimer::singleShot(0, name_, [field = QPointer<QLineEdit>(name_)] {
    if (field) field->setFocus(Qt::OtherFocusReason);
  });
}

// Locks the button and the picker for as long as the requests run. The checks before them are
// covered by running_ alone, so the spinner does not appear yet during those.
void NewChatForm::setBusy(bool busy) {
  busy_ = busy;
  static_cast<SubmitButton*>(fab_)->setBusy(busy);
  picker_->setEnabled(!busy);
}

QCoro::Task<void> NewChatForm::create() {
  if (running_) co_return;
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) co_return;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container_.read(accountProvider);
  } catch (const std::exception&) {
    co_return;  // signed out meanwhile: the form is on its way out
  }
  // Becomes null when the page is destroyed. After each co_await below, the isStillShown test has
  // to come before any use of a member.
  QPointer<QWidget> self(this);
  // Set before the first suspension, so a second click or Return during the checks ends at the top
  // of this function.
  running_ = true;
  auto checking = checks(account);
  const bool passed = co_await checking;
  if (!isStillShown(self)) co_return;
  if (!passed) {
    running_ = false;
    // No message is given here: a failing checks() is expected to have told the user itself, as
    // the channel's link check does with its toast.
    co_return;
  }
  setBusy(true);
  const std::shared_ptr<NewChatProgress> progress = progress_;
  // A local copy fixes the photo for this submission: a picture chooser that was already open can
  // still replace photoPath_ while the requests run.
  const std::optional<QString> photo = photoPath_;
  // The lambda refers to locals of this coroutine; they stay alive because create() waits for the
  // task before it leaves the scope.
  auto stepping = guard(this, [&] { return steps(account, progress, name, photo); });
  std::optional<std::int64_t> chatId;
  std::exception_ptr failure;  // not TDLib's: guard passes it on, after the form is usable again
  try {
    chatId = co_await stepping;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isStillShown(self)) co_return;
  // Both flags are cleared before the failure is rethrown or the chat opened, so the form can be
  // submitted again whatever the outcome.
  running_ = false;
  setBusy(false);
  // Looks at the recorded progress and not at the result: with the chat created and the photo
  // failed, chatId is empty here, yet the name must be frozen.
  if (progress->chatId) chatCreated();
  if (failure) std::rethrow_exception(failure);
  // With no id the form simply stays open, and the next click resumes from progress_.
  if (chatId) finish(*chatId);
}

QCoro::Task<void> NewChatForm::pickPhoto() {
  if (busy_) co_return;
  QPointer<QWidget> self(this);
  auto picking = pickGalleryImage(this);
  const std::optional<QString> path = co_await picking;
  // A cancelled choice gives no path and leaves the earlier photo in place.
  if (!isStillShown(self) || !path || path->isEmpty()) co_return;
  QImage picture = decodePicture(*path);
  if (picture.isNull()) {
    // Refused now rather than by SetChatPhoto once the chat exists.
    showToast(this, errorText(this, std::make_exception_ptr(std::runtime_error("not a picture"))));
    co_return;
  }
  // Path and preview change together, and only after decoding worked, so the circle shows the
  // picture that will be sent.
  photoPath_ = *path;
  static_cast<PhotoPicker*>(picker_)->setPicture(std::move(picture));
}

// The home page is fetched before popping and serves as the starting point for openChat, since
// this form is itself among the pages popped. Without a navigator nothing is popped and the window
// takes that role.
void NewChatForm::finish(std::int64_t chatId) {
  Navigator* navigator = Navigator::of(this);
  QWidget* first = navigator != nullptr ? navigator->home() : nullptr;
  if (navigator != nullptr) navigator->popToHome();
  openChat(first != nullptr ? first : window(), ChatId(chatId));
}

// ---- NewGroupScreen ----

NewGroupScreen::NewGroupScreen(ProviderContainer& container, std::vector<std::int64_t> userIds, const QWidget* context)
    : NewChatForm(container, QStringLiteral("new_group"), QStringLiteral("group_name"), context),
      userIds_(std::move(userIds)) {
  setObjectName(QStringLiteral("new_group"));
  const QWidget* parent = context;
  const Strings strings = stringsOf(parent);
  const Theme& theme = themeOf(parent);
  // Return in the name field submits like the tick button does, with the same guards in create().
  QObject::connect(nameField(), &QLineEdit::returnPressed, this, [this] { spawn(create(), "new group"); });
  // One more than the chosen users, for the account that creates the group and has no row below:
  // three chosen users give a count of 4, an empty list gives 1.
  auto* header = new SectionHeader(strings.count(u"members", static_cast<std::int64_t>(userIds_.size()) + 1));
  header->setObjectName(QStringLiteral("members_caption"));
  column()->addSpacing(8);
  column()->addWidget(header);
  // When the account cannot be read, the rows are still built, with empty names. Nothing is kept
  // from this lookup; create() reads the account anew for each submission.
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container.read(accountProvider);
  } catch (const std::exception&) {
  }
  for (const std::int64_t id : userIds_) {
    // Made without a parent; adding the row to the column hands it to the form's body, which then
    // owns it.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("member_%1").arg(id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kSide, 4, kSide, 4);
    line->setSpacing(14);
    line->addWidget(new UserAvatar(container, id, 40, true, row));
    auto* name = new ElidedLabel(account ? QString::fromStdString(account->userName(UserId(id))) : QString(), row);
    name->setObjectName(QStringLiteral("member_name"));
    name->setFont(theme.font(theme.typography.bodyLarge));
    line->addWidget(name, 1);
    column()->addWidget(row);
  }
  column()->addStretch(1);
}

QCoro::Task<std::int64_t> NewGroupScreen::steps(std::shared_ptr<TelegramAccount> account,
                                                std::shared_ptr<NewChatProgress> progress, QString name,
                                                std::optional<QString> photo) {
  // Not a coroutine itself: it copies userIds_ and the texts into the task's own parameters at
  // once, so the running requests never reach back into the page.
  return groupSteps(std::move(account), std::move(progress), userIds_, name.toStdString(), std::move(photo));
}

// ---- NewChannelScreen ----

NewChannelScreen::NewChannelScreen(ProviderContainer& container, const QWidget* context)
    : NewChatForm(container, QStringLiteral("new_channel"), QStringLiteral("channel_name"), context) {
  const QWidget* parent = context;
  setObjectName(QStringLiteral("new_channel"));
  const Strings strings = stringsOf(parent);
  const Theme& theme = themeOf(parent);
  // The name field's parent is the body inside the scroll area; the fields added here must be
  // children of the same widget.
  QWidget* body = nameField()->parentWidget();

  fields()->addSpacing(8);
  fields()->addWidget(caption(strings.t(u"description"), body));
  description_ = new QPlainTextEdit(body);
  description_->setObjectName(QStringLiteral("description"));
  description_->setAccessibleName(strings.t(u"description"));
  description_->setFont(theme.font(theme.typography.bodyLarge));
  // Tab moves on to the link field instead of inserting a tab character into the description.
  description_->setTabChangesFocus(true);
  setLook(description_, Look::CardField);
  QObject::connect(description_, &QPlainTextEdit::textChanged, this, [this] { fitDescription(); });
  fields()->addWidget(description_);
  // No textChanged has been emitted yet, so this call gives the empty field its starting height of
  // two lines.
  fitDescription();

  fields()->addSpacing(8);
  fields()->addWidget(caption(strings.t(u"public_link"), body));
  link_ = new QLineEdit(body);
  link_->setObjectName(QStringLiteral("public_link"));
  link_->setAccessibleName(strings.t(u"public_link"));
  link_->setMinimumHeight(theme.controlHeight);
  link_->setFont(theme.font(theme.typography.bodyLarge));
  setLook(link_, Look::CardField);
  // The fixed prefix sits inside the field, in the field's own font and centred the same way,
  // so both share one baseline; the text starts after it.
  prefix_ = new Label(publicLinkPrefix(), link_);
  prefix_->setObjectName(QStringLiteral("public_link_prefix"));
  prefix_->setFont(link_->font());
  prefix_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A click on the prefix reaches the line edit beneath it and places the cursor there.
  prefix_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setInk(prefix_, Ink::Hint);
  fields()->addWidget(link_);
  auto* hint = new Label(strings.t(u"public_link_hint"), body);
  hint->setObjectName(QStringLiteral("public_link_hint"));
  hint->setWordWrap(true);
  hint->setFont(theme.font(theme.typography.bodySmall));
  setInk(hint, Ink::Hint);
  fields()->addWidget(hint);
  column()->addStretch(1);
  // Installed at the end because the filter calls placePrefix, which needs both link_ and prefix_.
  // The first Show or Resize then positions the prefix.
  link_->installEventFilter(this);
}

// Only watches: the event is passed on to the base class, so the field still handles it as usual.
bool NewChannelScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == link_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::FontChange)) {
    placePrefix();
  }
  return NewChatForm::eventFilter(watched, event);
}

void NewChannelScreen::placePrefix() {
  // Where the field's own text would start: its frame and the style's padding.
  const QMargins before = link_->textMargins();
  link_->setTextMargins(0, before.top(), before.right(), before.bottom());
  QStyleOptionFrame option;
  option.initFrom(link_);
  option.rect = link_->rect();
  // A frameless field gets a line width of 0, otherwise the prefix would start too far in.
  option.lineWidth = link_->hasFrame() ? link_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, link_) : 0;
  const QRect contents = link_->style()->subElementRect(QStyle::SE_LineEditContents, &option, link_);
  // Rounded up, so a width of 57.3 becomes 58 and the last character is not clipped.
  const int width = static_cast<int>(std::ceil(QFontMetricsF(link_->font()).horizontalAdvance(prefix_->text())));
  // QLineEdit draws its text 2 px in from the contents rectangle (its horizontal margin).
  prefix_->setGeometry(contents.left() + 2, contents.top(), width, contents.height());
  // The left margin is replaced by the prefix width, not added to, so repeated calls give the same
  // result. With contents starting at 8 and a width of 58, the prefix covers 10 to 68 and the
  // typed text begins at 8 + 58 + 2 = 68.
  link_->setTextMargins(width, before.top(), before.right(), before.bottom());
}

void NewChannelScreen::fitDescription() {
  // Two to four lines high, growing with the text; beyond four it scrolls.
  const QFontMetrics metrics(description_->font());
  // A QPlainTextEdit's document reports its height in lines, wrapped ones included, and not in
  // pixels. That is why it can be clamped as a line count: 1 becomes 2, 3 stays 3, 9 becomes 4.
  const int wanted = static_cast<int>(description_->document()->size().height());
  const int lines = std::clamp(wanted, 2, 4);
  // The scroll bar only once the text needs more than the four lines.
  description_->setVerticalScrollBarPolicy(wanted > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const int chrome =
      static_cast<int>(2 * description_->document()->documentMargin()) + 2 * description_->frameWidth() + 8;
  const int height = lines * metrics.lineSpacing() + chrome;
  // With a line spacing of 20 and a chrome of 18, two lines give 58 and four give 98. Most
  // keystrokes leave the number of lines alone, and the comparison spares them a new layout.
  if (description_->height() != height) description_->setFixedHeight(height);
}

QCoro::Task<bool> NewChannelScreen::checks(std::shared_ptr<TelegramAccount> account) {
  const QString link = link_->text().trimmed();
  // An empty link is allowed, and one the channel already has needs no second look; both pass
  // without a request.
  if (link.isEmpty() || progress().linkSet == link) co_return true;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  // 0 stands for a channel that does not exist yet; on a retry the check is made for the chat
  // already created.
  const std::int64_t chatId = progress().chatId.value_or(0);
  auto slot = ensurePublicChatSlot(this, *account);
  const bool free = co_await slot;
  // The slot for a public chat is settled before the name is examined, and without one the
  // submission ends here. The account reference passed to these tasks stays valid because this
  // coroutine holds its own shared pointer.
  if (!free || !isStillShown(self)) co_return false;
  auto checking = usernameProblem(*account, ChatId(chatId), link, strings);
  const std::optional<QString> problem = co_await checking;
  if (!isStillShown(self)) co_return false;
  if (problem) {
    showToast(this, *problem);
    co_return false;
  }
  co_return true;
}

// Like the title, the description travels only with the creating request. The link stays editable
// on purpose of the retry: after a refusal the user can type another, or clear it, and then
// checks() passes, channelSteps skips the link and the new channel opens.
void NewChannelScreen::chatCreated() {
  NewChatForm::chatCreated();
  description_->setReadOnly(true);
}

QCoro::Task<std::int64_t> NewChannelScreen::steps(std::shared_ptr<TelegramAccount> account,
                                                  std::shared_ptr<NewChatProgress> progress, QString name,
                                                  std::optional<QString> photo) {
  // The link is trimmed just as in checks(), so the text sent is the text that was checked and
  // compares equal to linkSet.
  return channelSteps(std::move(account), std::move(progress), name.toStdString(),
                      description_->toPlainText().trimmed().toStdString(), std::move(photo), link_->text().trimmed());
}

// ---- Destinations ----

QWidget* makeNewChatFormsPage(ProviderContainer& container, const QWidget* from) {
  const Strings strings = stringsOf(from);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("new_message"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AppBar(strings.t(u"new_message"), page));
  // The key is both the text key of the row and its object name.
  const auto entry = [&](const QString& key, Icon glyph, std::function<QWidget*(const QWidget*)> make) {
    auto* row = new SettingsRow(strings, key, nullptr, SettingsRow::Trailing::None, page);
    row->setObjectName(key);
    row->setLeading(glyph, SettingsRow::Tone::Primary);
    // page and make are captured by value because entry's arguments are gone by the time the row
    // is pressed. The navigator is looked up at that moment too, since the page is not inside one
    // while it is being built.
    row->setHandler([page, make] {
      Navigator* navigator = Navigator::of(page);
      if (navigator != nullptr) spawn(navigator->push(make(page)), "new chat form");
    });
    column->addWidget(row);
  };
  // No contacts were chosen on this path, so the group form starts with an empty member list. The
  // container is captured by reference and has to outlive the page.
  entry(QStringLiteral("new_group"), Icon::Group,
        [&container](const QWidget* from) { return new NewGroupScreen(container, {}, from); });
  entry(QStringLiteral("new_channel"), Icon::Campaign,
        [&container](const QWidget* from) { return new NewChannelScreen(container, from); });
  column->addStretch(1);
  return page;
}


// The group's route carries the chosen users, so it needs a factory of its own to pass them on;
// the channel form takes nothing from its route and uses the general one.
void addNewChatDestinations(DestinationTable& table) {
  table.add<routes::contacts::NewGroupForm>([](const RouteRequest<routes::contacts::NewGroupForm>& request) -> QWidget* {
    return new NewGroupScreen(request.container, request.route.userIds, request.from);
  });
  table.add<routes::contacts::NewChannel>(screenPage<NewChannelScreen>());
}

}  // namespace norvel
