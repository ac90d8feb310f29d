/*
 * Runs the administrator's lists: queues of advertisements and shops split into segments, and a
 * searchable, paged list of customers. A queue fetches the records of its selected segment, lends
 * them to reusable cards, and fetches again after a decision goes through instead of editing its
 * records. Loads carry the value of generation_ they started with, and an answer whose number is
 * no longer current is dropped. Coroutines hold their widget in a QPointer and check
 * isStillShown() after a wait before touching it again. A queue subclass must call build() in its
 * constructor, because the list, stack and state view do not exist before that.
 */
#include "app/features/server_admin/admin_lists.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/chat/pull_to_refresh.h"
#include "app/features/server_admin/card_list.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace norvel {

namespace {

namespace glyph {
constexpr Icon hourglass = Icon::Hourglass, play = Icon::Play, shopFront = Icon::ShopFront;
}  // namespace glyph

constexpr int kReasonMax = 256;
// Checked against the trimmed text on submit, while kReasonMax limits the raw text as it is typed,
// so surrounding spaces count towards the maximum but not the minimum.
constexpr int kReasonMin = 3;

// The empty picture with "admin_no_pending", in the window's language once it is in one.
QWidget* nothingPending(Icon icon) {
  auto* empty = new EmptyState(icon, QString());
  empty->setObjectName(QStringLiteral("empty"));
  // The picture is created with an empty title because it has no window yet to take a language
  // from; the callback looks the title up and fills it in.
  followTexts(empty, [empty] {
    if (auto* title = empty->findChild<QLabel*>(QStringLiteral("title")))
      title->setText(stringsOf(empty).t(u"admin_no_pending"));
  });
  return empty;
}

// The state a queue's load shows in: the list, the empty picture, the failure or the ring.
QString shownOf(const ServerStateView* state, const QStackedLayout* stack, const QWidget* empty) {
  switch (state->shown()) {
    case ServerStateView::Shown::Loading:
      return QStringLiteral("loading");
    case ServerStateView::Shown::Failure:
      return QStringLiteral("failure");
    case ServerStateView::Shown::Content:
      break;
  }
  // The stack is consulted only in the Content state: while loading or after a failure its current
  // page is still the one the last successful load chose.
  return stack->currentWidget() == empty ? QStringLiteral("empty") : QStringLiteral("list");
}

// The field of the reject dialog, with its counter under it.
class ReasonField final : public QWidget {
 public:
  explicit ReasonField(const Strings& strings) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    edit_ = new QLineEdit;
    edit_->setObjectName(QStringLiteral("reason"));
    edit_->setMaxLength(kReasonMax);
    edit_->setPlaceholderText(strings.t(u"admin_reject_reason"));
    edit_->setMinimumWidth(280);
    edit_->setMinimumHeight(46);
    setLook(edit_, Look::DialogField);
    counter_ = new Label;
    counter_->setObjectName(QStringLiteral("counter"));
    counter_->setAlignment(Qt::AlignRight);
    setInk(counter_, Ink::Hint);
    column->addWidget(edit_);
    column->addWidget(counter_);
    QObject::connect(edit_, &QLineEdit::textChanged, this, [this] { count(); });
    // textChanged fires only on a change, so this first call is what puts "0/256" under the
    // untouched field.
    count();
  }
  QLineEdit* edit() const { return edit_; }

 private:
  // Counts the untrimmed text, the same length setMaxLength() limits, so the counter reaches
  // 256/256 exactly when the field stops taking characters.
  void count() { counter_->setText(QStringLiteral("%1/%2").arg(edit_->text().size()).arg(kReasonMax)); }
  QLineEdit* edit_;
  QLabel* counter_;
};

}  // namespace

// ---- dialogs --------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> askRejectReason(const QWidget* context) {
  // Asks for a reason in a dialog and returns it trimmed. Cancel closes the dialog without a
  // value, and callers take an empty result as "do nothing".
  const Strings strings = stringsOf(context);
  auto* field = new ReasonField(strings);
  auto* card = new DialogCard(context, strings.t(u"admin_reject"), {}, field);
  card->setObjectName(QStringLiteral("reject_reason_dialog"));
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); })->setObjectName(QStringLiteral("cancel"));
  QLineEdit* edit = field->edit();
  auto submit = [card, edit] {
    const QString reason = edit->text().trimmed();
    // A reason that is too short leaves the dialog open with no result: "  ab " trims to 2
    // characters and is held back, "abc" passes.
    if (reason.size() >= kReasonMin) Navigator::close(card, reason);
  };
  QPushButton* reject = card->addButton(strings.t(u"admin_reject"), submit, true);
  reject->setObjectName(QStringLiteral("reject"));
  // Return in the field runs the same submit as the button, so the length check cannot be bypassed
  // from the keyboard.
  QObject::connect(edit, &QLineEdit::returnPressed, card, submit);
  // The dialog is only shown further down, so focus is set from the event loop once that has
  // happened. With the field as the timer's context, nothing runs if it is destroyed first.
  QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
  auto asking = showDialog<QString>(context, card);
  co_return co_await asking;
}

ReceiptView::ReceiptView(QImage picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
  setObjectName(QStringLiteral("receipt_view"));
  setCursor(Qt::OpenHandCursor);
  setMinimumSize(200, 200);
}

QSize ReceiptView::sizeHint() const { return QSize(460, 620); }

// The scale at which the whole picture just fits, which zoom_ then multiplies. A 920 by 620
// picture in a 460 by 620 view gives min(0.5, 1) = 0.5. A null picture has no size to divide by
// and gets 1.
double ReceiptView::fitScale() const {
  if (picture_.isNull()) return 1;
  return std::min(width() / static_cast<double>(picture_.width()), height() / static_cast<double>(picture_.height()));
}

// Multiplies the zoom around a point given in widget coordinates. Zoom 1 means fitted, so the
// picture can never become smaller than its fit.
void ReceiptView::zoomBy(double factor, QPointF at) {
  const double before = zoom_;
  zoom_ = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
  // The point under the pointer stays under it.
  const QPointF centre(width() / 2.0, height() / 2.0);
  // pan_ is the offset of the picture's centre from the view's centre. With pan 0, the pointer 100
  // right of centre and the zoom going from 1 to 1.25, the pan becomes -100 * 1.25 + 100 = -25;
  // the point that was 100 out is now at 125 - 25 = 100. Using the clamped zoom_ makes the ratio 1
  // at a limit, so nothing drifts there.
  pan_ = (pan_ - (at - centre)) * (zoom_ / before) + (at - centre);
  clampPan();
  update();
}

// Keeps the picture from being dragged off its view. The spare is half of what overhangs: a
// picture drawn 800 wide in a 460 wide view may move 170 either way. Along a side that fits, the
// spare is 0 and the picture is centred again.
void ReceiptView::clampPan() {
  const double scale = fitScale() * zoom_;
  const double spareX = std::max(0.0, (picture_.width() * scale - width()) / 2);
  const double spareY = std::max(0.0, (picture_.height() * scale - height()) / 2);
  pan_.setX(std::clamp(pan_.x(), -spareX, spareX));
  pan_.setY(std::clamp(pan_.y(), -spareY, spareY));
}

void ReceiptView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 20, 20);
  p.setClipPath(clip);
  // Black fills whatever the fitted picture leaves free, inside the rounded clip set above.
  p.fillRect(rect(), Qt::black);
  const double scale = fitScale() * zoom_;
  const QSizeF size(picture_.width() * scale, picture_.height() * scale);
  // Centres the scaled picture and then shifts it by the pan. At 800 wide in a 460 wide view with
  // the largest pan, 230 - 400 + 170 = 0, so its left edge meets the view's edge.
  const QPointF topLeft(width() / 2.0 - size.width() / 2 + pan_.x(), height() / 2.0 - size.height() / 2 + pan_.y());
  p.drawImage(QRectF(topLeft, size), picture_);
}

void ReceiptView::wheelEvent(QWheelEvent* event) {
  // The two factors are reciprocal (1.25 * 0.8 = 1), so a step in and a step out return to the
  // same zoom unless a limit cut one of them.
  zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8, event->position());
  event->accept();
}

void ReceiptView::mousePressEvent(QMouseEvent* event) { dragFrom_ = event->position(); }

// Adds only the movement since the previous event, then makes this position the new start.
// Movement past the edge is cut off by clampPan() and not stored, so dragging back moves the
// picture at once.
void ReceiptView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_) return;
  pan_ += event->position() - *dragFrom_;
  dragFrom_ = event->position();
  clampPan();
  update();
}

// Loads the receipt first and opens the viewer only once the bytes decode as an image. The load
// function is taken by value so that it lives in the coroutine for as long as the request runs.
QCoro::Task<void> showReceipt(QWidget* context, std::function<QCoro::Task<QByteArray>()> load) {
  QPointer<QWidget> view(context);
  auto loading = apiGuard(context, load);
  const std::optional<QByteArray> bytes = co_await loading;
  // No bytes means the guarded call gave no result, and a context that is gone has nowhere to show
  // one; both end quietly here.
  if (!bytes || !isStillShown(view)) co_return;
  QImage picture;
  if (!picture.loadFromData(*bytes)) {
    showToast(view, stringsOf(view).t(u"err_GENERIC"));
    co_return;
  }
  auto* receipt = new ReceiptView(std::move(picture));
  Navigator* root = rootNavigatorOf(view);
  if (root == nullptr) {
    // The viewer has no parent until it is pushed, so without a navigator it has to be deleted
    // here or it would leak.
    delete receipt;
    co_return;
  }
  OverlayOptions options;
  options.placement = OverlayOptions::Placement::Custom;
  options.customRect = [](QSize size) {
    // Leaves at least 16 free at each side and 24 above and below, up to 560 by 760. A 1000 by 700
    // window gives a 560 by 652 box at (220, 24).
    const QSize box(std::min(size.width() - 32, 560), std::min(size.height() - 48, 760));
    return QRect(QPoint((size.width() - box.width()) / 2, (size.height() - box.height()) / 2), box);
  };
  auto shown = root->pushModal<bool>(receipt, options);
  co_await shown;
}

// ---- ModerationQueue ------------------------------------------------------------------------

template <typename Record>
ModerationQueue<Record>::ModerationQueue(std::shared_ptr<VelqApi> api, std::vector<SegmentRow::Segment> segments,
                                         QWidget* parent)
    : QWidget(parent), api_(std::move(api)) {
  // Only the segment row is made here. The rest waits for build(), because loading ends in the
  // subclass's fetch(), which cannot be reached while this base constructor runs.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(8);
  // The chosen index is ignored because reloadAndWait() reads the selection from the row itself.
  segments_ = new SegmentRow(std::move(segments), [this](int) { reload(); });
  segments_->setObjectName(QStringLiteral("segments"));
  auto* segmentBox = new QHBoxLayout;
  segmentBox->setContentsMargins(12, 0, 12, 0);
  segmentBox->addWidget(segments_);
  column->addLayout(segmentBox);
}

// Completes the queue with the subclass's card factory and binder and starts the first load. Call
// it once, from the subclass's constructor body; the cast below relies on the column layout set by
// the base constructor.
template <typename Record>
void ModerationQueue<Record>::build(std::function<QWidget*()> make, std::function<void(QWidget*, const Record&)> bind) {
  auto* content = new QWidget;
  stack_ = new QStackedLayout(content);
  list_ = new CardList(std::move(make), [this, bind = std::move(bind)](QWidget* card, int index) {
    // The list knows only indexes, so the record is looked up at bind time. An index beyond
    // records_ is skipped and the card keeps its content.
    if (index < static_cast<int>(records_.size())) bind(card, records_[static_cast<std::size_t>(index)]);
  });
  list_->setObjectName(QStringLiteral("cards"));
  stack_->addWidget(list_);
  empty_ = nothingPending(Icon::Archive);
  stack_->addWidget(empty_);
  // The pull gets the task itself, not reload(), so it can wait until the load has ended.
  pull_ = new PullToRefresh(list_, [this] { return reloadAndWait(); });
  state_ = new ServerStateView(content, [this] { reload(); });
  static_cast<QVBoxLayout*>(layout())->addWidget(state_, 1);
  state_->showLoading();
  reload();
}

template <typename Record>
QString ModerationQueue<Record>::shown() const {
  return shownOf(state_, stack_, empty_);
}

template <typename Record>
void ModerationQueue<Record>::reload() {
  spawn(reloadAndWait(), "moderation queue load");
}

// Raising generation_ here makes any load still running outdated, and the segment is read at the
// same moment, so number and segment belong together.
template <typename Record>
QCoro::Task<void> ModerationQueue<Record>::reloadAndWait() {
  auto loading = load(++generation_, segments_->selected());
  co_await loading;
}

// Fetches one segment and shows the outcome. A failure is kept and handled after the checks below,
// so an outdated load can neither replace the records nor show its error.
template <typename Record>
QCoro::Task<void> ModerationQueue<Record>::load(int generation, int segment) {
  // Taken before the first wait, since the queue may be destroyed while the request runs.
  QPointer<QWidget> self(this);
  std::exception_ptr failure;
  std::vector<Record> records;
  try {
    auto fetching = fetch(segment);
    records = co_await fetching;
  } catch (const std::exception& e) {
    // An answer of the wrong shape fails the load like any other failure.
    if (dynamic_cast<const ApiException*>(&e) == nullptr)
      debugLog(std::string("moderation queue load failed: ") + e.what());
    failure = std::current_exception();
  }
  // A newer load (another segment, a pull) decides what is shown.
  if (!isStillShown(self) || generation != generation_) co_return;
  // Counts just the loads that decided what is shown; superseded ones have already returned.
  ++loadsFinished_;
  if (failure) {
    // records_ and the list are left untouched, so a failed load does not discard what was fetched
    // before.
    state_->showFailure(failure);
    co_return;
  }
  // Must come before list_->reset(), because the cards bind by reading records_.
  records_ = std::move(records);
  loadedOnce_ = true;
  list_->reset(static_cast<int>(records_.size()));
  stack_->setCurrentWidget(records_.empty() ? empty_ : static_cast<QWidget*>(list_));
  state_->showContent();
}

// Runs one moderation call, then says so with the text of doneKey and reloads. When the guarded
// call gives no result there is neither a message nor a reload, and the queue stays as it was.
template <typename Record>
QCoro::Task<void> ModerationQueue<Record>::act(std::function<QCoro::Task<void>()> call, const char16_t* doneKey) {
  QPointer<QWidget> self(this);
  auto acting = apiGuard(this, call);
  const auto done = co_await acting;
  if (!done || !isStillShown(self)) co_return;
  showToast(this, stringsOf(this).t(doneKey));
  reload();
}

// The template's bodies live in this source file, so each record type needs its own instantiation
// here; a queue of another type would fail to link without one.
template class ModerationQueue<Ad>;
template class ModerationQueue<Shop>;

// ---- AdsQueue -------------------------------------------------------------------------------

AdsQueue::AdsQueue(std::shared_ptr<VelqApi> api, QWidget* parent)
    : ModerationQueue<Ad>(std::move(api), {{u"admin_pending", glyph::hourglass}, {u"admin_active", glyph::play}},
                          parent) {
  setObjectName(QStringLiteral("ads_queue"));
  AdCard::Actions actions;
  actions.receipt = [this](const Ad& ad) {
    // The id and the API pointer are copied for the request, because the ad is a reference into a
    // card that can be bound to another record while the request runs.
    const QString id = ad.id;
    const std::shared_ptr<VelqApi> api = api_;
    spawn(showReceipt(this, [api, id] { return api->adminReceipt(id); }), "ad receipt");
  };
  actions.decide = [this](const Ad& ad, bool approve) { spawn(decide(ad, approve), "ad moderation"); };
  // The actions are captured by value, since the list may make cards long after this constructor's
  // local is gone.
  build([actions] { return new AdCard(actions); },
        [this](QWidget* card, const Ad& ad) { static_cast<AdCard*>(card)->bind(ad, running()); });
}

// Index 1 is the second segment given to the constructor. fetch() tests the same index, so
// reordering the segments means changing both.
bool AdsQueue::running() const { return segments()->selected() == 1; }

QCoro::Task<std::vector<Ad>> AdsQueue::fetch(int segment) {
  auto fetching = api_->adminAds(segment == 1 ? QStringLiteral("approved") : QStringLiteral("pending_review"));
  co_return co_await fetching;
}

// Takes the ad by value because its card can be reused while the dialog is open. Approval goes
// straight to the server; rejection asks for a reason first, and cancelling that ends it.
QCoro::Task<void> AdsQueue::decide(Ad ad, bool approve) {
  QPointer<QWidget> self(this);
  std::optional<QString> reason;
  if (!approve) {
    auto asking = askRejectReason(this);
    reason = co_await asking;
    if (!reason) co_return;
  }
  if (!isStillShown(self)) co_return;
  const std::shared_ptr<VelqApi> api = api_;
  const QString id = ad.id;
  // The reason is dereferenced only in the rejecting branch, where it was checked above; when
  // approving it is still empty.
  auto acting = approve ? act([api, id] { return api->adminApproveAd(id); }, u"admin_approved")
                        : act([api, id, r = *reason] { return api->adminRejectAd(id, r); }, u"admin_rejected");
  co_await acting;
}

// ---- AdminShopsQueue ------------------------------------------------------------------------

AdminShopsQueue::AdminShopsQueue(std::shared_ptr<VelqApi> api, QWidget* parent)
    : ModerationQueue<Shop>(std::move(api),
                            {{u"admin_pending", glyph::hourglass},
                             {u"admin_close_requests", glyph::shopFront},
                             {u"admin_active", admin_glyph::storefront}},
                            parent) {
  setObjectName(QStringLiteral("shops_queue"));
  build(
      [this] {
        return new ShopCard(
            [this](const Shop& shop, ShopCard::Action action) { spawn(onAction(shop, action), "shop moderation"); });
      },
      [this](QWidget* card, const Shop& shop) { static_cast<ShopCard*>(card)->bind(shop, tab()); });
}

// Maps the segment index to the card's tab. The order has to match the constructor's segments and
// the statuses in fetch(): 0 pending, 1 closing, 2 live.
ShopTab AdminShopsQueue::tab() const {
  switch (segments()->selected()) {
    case 1:
      return ShopTab::Closing;
    case 2:
      return ShopTab::Live;
    default:
      return ShopTab::Pending;
  }
}

QCoro::Task<std::vector<Shop>> AdminShopsQueue::fetch(int segment) {
  static const QString kStatuses[] = {QStringLiteral("pending"), QStringLiteral("close_requested"),
                                      QStringLiteral("approved")};
  // The clamp keeps the index inside the three statuses, so segment 2 asks for "approved" and
  // anything higher does too.
  auto fetching = api_->adminShops(kStatuses[std::clamp(segment, 0, 2)]);
  co_return co_await fetching;
}

// Carries out a card's button. The shop is a copy, as its card may show another one before a
// dialog or request ends. Approve and Keep act at once, while Reject and Close first wait for an
// answer and do nothing if it is withheld.
QCoro::Task<void> AdminShopsQueue::onAction(Shop shop, ShopCard::Action action) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<VelqApi> api = api_;
  const QString id = shop.id;
  switch (action) {
    case ShopCard::Action::Receipt: {
      auto showing = showReceipt(this, [api, id] { return api->adminShopReceipt(id); });
      co_await showing;
      co_return;
    }
    case ShopCard::Action::Approve: {
      auto acting = act([api, id] { return api->adminApproveShop(id); }, u"admin_approved");
      co_await acting;
      co_return;
    }
    case ShopCard::Action::Keep: {
      auto acting = act([api, id] { return api->adminKeepShop(id); }, u"admin_kept");
      co_await acting;
      co_return;
    }
    case ShopCard::Action::Reject: {
      auto asking = askRejectReason(this);
      const std::optional<QString> reason = co_await asking;
      if (!reason || !isStillShown(self)) co_return;
      auto acting = act([api, id, r = *reason] { return api->adminRejectShop(id, r); }, u"admin_rejected");
      co_await acting;
      co_return;
    }
    case ShopCard::Action::Close: {
      const Strings strings = stringsOf(this);
      auto asking =
          confirm(this, strings.t(u"admin_close"),
                  ConfirmOptions{.message = shop.name, .confirmLabel = strings.t(u"admin_close"), .destructive = true});
      const bool confirmed = co_await asking;
      // The dialog may have stayed open while the queue was left, so both the answer and the queue
      // are checked before the shop is closed.
      if (!confirmed || !isStillShown(self)) co_return;
      auto acting = act([api, id] { return api->adminCloseShop(id); }, u"admin_closed");
      co_await acting;
      co_return;
    }
  }
}

// ---- AdminUsersList -------------------------------------------------------------------------

AdminUsersList::AdminUsersList(std::shared_ptr<VelqApi> api, Clock& clock, QWidget* parent)
    : QWidget(parent), api_(std::move(api)), clock_(clock) {
  setObjectName(QStringLiteral("users_list"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(6);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("search"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(44);
  setLook(search_, Look::CardField);
  auto* top = new QVBoxLayout;
  top->setContentsMargins(12, 0, 12, 0);
  top->setSpacing(6);
  top->addWidget(search_);
  totalLine_ = new Label;
  totalLine_->setObjectName(QStringLiteral("total"));
  totalLine_->setContentsMargins(4, 0, 4, 0);
  setInk(totalLine_, Ink::Hint);
  top->addWidget(totalLine_);
  column->addLayout(top);
  stack_ = new QStackedLayout;
  list_ = new CardList([] { return new UserTile; },
                       [this](QWidget* card, int index) {
                         if (index < static_cast<int>(customers_.size()))
                           static_cast<UserTile*>(card)->bind(customers_[static_cast<std::size_t>(index)]);
                       });
  list_->setObjectName(QStringLiteral("users"));
  // Scrolling is what asks for further pages; maybeLoadMore() decides whether one is due.
  list_->setOnScroll([this] { maybeLoadMore(); });
  stack_->addWidget(list_);
  empty_ = nothingPending(Icon::Group);
  stack_->addWidget(empty_);
  auto* ringBox = new QWidget;
  auto* ringColumn = new QVBoxLayout(ringBox);
  spinner_ = new BusySpinner;
  spinner_->setObjectName(QStringLiteral("loading"));
  spinner_->setMinimumSize(48, 48);
  ringColumn->addStretch(1);
  ringColumn->addWidget(spinner_, 0, Qt::AlignCenter);
  ringColumn->addStretch(1);
  stack_->addWidget(ringBox);
  column->addLayout(stack_, 1);
  pull_ = new PullToRefresh(list_, [this]() -> QCoro::Task<void> {
    // Starts a first page as load(true) would, but awaits run() so that the pull lasts as long as
    // the request. It skips showState(), so the page on screen stays until the answer is in.
    ++generation_;
    loading_ = true;
    auto running = run(generation_, true, 0, query_);
    co_await running;
  });
  QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { search(text); });
  followTexts(this, [this] { retext(); });
  load(true);
}

QString AdminUsersList::shown() const {
  if (stack_->currentWidget() == list_) return QStringLiteral("list");
  if (stack_->currentWidget() == empty_) return QStringLiteral("empty");
  return QStringLiteral("loading");
}

// Waits for a pause in typing: each change drops the pending timer and starts a new one, so only
// the last text is searched. Until it fires query_ keeps the old text, and further pages still
// match the customers already listed.
void AdminUsersList::search(const QString& text) {
  searchTimer_.reset();
  searchTimer_ = clock_.singleShot(std::chrono::milliseconds(kSearchDelayMs), this, [this, text] {
    searchTimer_.reset();
    query_ = text.trimmed();
    load(true);
  });
}

// Starts a first page (reset) or the next one. The next page's offset is the number of customers
// held, so with 50 loaded it asks from 50.
void AdminUsersList::load(bool reset) {
  // A first page supersedes whatever runs; a next page waits for the running load.
  if (!reset && (loading_ || exhausted_)) return;
  if (reset) {
    ++generation_;
    exhausted_ = false;
  }
  // Set before showState(), which reads it to choose between the ring and the empty picture.
  loading_ = true;
  showState();
  const std::int64_t offset = reset ? 0 : static_cast<std::int64_t>(customers_.size());
  spawn(run(generation_, reset, offset, query_), "server users load");
}

// Fetches one page and applies it. The offset and query are copies from the start of the load, so
// typing meanwhile does not change the request.
QCoro::Task<void> AdminUsersList::run(int generation, bool reset, std::int64_t offset, QString query) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<VelqApi> api = api_;
  std::optional<AdminUsersPage> page;
  bool undecodable = false;
  try {
    auto loading = apiGuard(this, [api, offset, query] { return api->adminUsers(offset, query); });
    page = co_await loading;
  } catch (const std::exception& e) {
    // An answer of the wrong shape: the list stays as it was, and the next scroll may try again.
    debugLog(std::string("server users load failed: ") + e.what());
    undecodable = true;
  }
  // An outdated load returns without clearing loading_, because the flag now belongs to the newer
  // load, which is still running.
  if (!isStillShown(self) || generation != generation_) co_return;
  loading_ = false;
  if (undecodable) showToast(this, stringsOf(this).t(u"err_GENERIC"));
  if (page) {
    if (reset) {
      customers_ = page->users;
      list_->reset(static_cast<int>(customers_.size()));
      if (!page->users.empty()) list_->scrollToIndex(0);
    } else {
      // The customers are added before the list hears of them, because its cards read customers_
      // by index when they bind.
      customers_.insert(customers_.end(), page->users.begin(), page->users.end());
      list_->append(static_cast<int>(page->users.size()));
    }
    total_ = page->total;
    // An empty page ends the paging even if the total promises more; otherwise the same offset
    // would be asked for again and again.
    exhausted_ = page->users.empty();
    retext();
  }
  showState();
  maybeLoadMore();
}

// Loads the next page when less than kLoadAhead is left below the visible part. It stops once the
// count reaches the server's total: with 120 of 120 held, nothing is requested.
void AdminUsersList::maybeLoadMore() {
  if (loading_ || exhausted_ || customers_.empty()) return;
  if (static_cast<std::int64_t>(customers_.size()) >= total_) return;
  if (list_->extentBelow() >= kLoadAhead) return;
  load(false);
}

// Customers already held come first, so a new search or refresh keeps the old list on screen until
// its answer arrives. The ring appears only when there is nothing to show yet.
void AdminUsersList::showState() {
  if (!customers_.empty())
    stack_->setCurrentWidget(list_);
  else if (loading_)
    stack_->setCurrentWidget(spinner_->parentWidget());
  else
    stack_->setCurrentWidget(empty_);
}

// Sets the texts and the icon for the current language and theme. It also runs after each applied
// page, since the line above the list contains total_.
void AdminUsersList::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  // The action is added once and later only gets a new icon; adding one on every call would line
  // up several icons in the field.
  if (searchIcon_ == nullptr) searchIcon_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
  searchIcon_->setIcon(icon(Icon::Search, theme.hint, 20));
  search_->setPlaceholderText(strings.t(u"admin_search_users"));
  totalLine_->setText(strings.t(u"admin_users_total", {{QStringLiteral("n"), QString::number(total_)}}));
}

}  // namespace norvel
