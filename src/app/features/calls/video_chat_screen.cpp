/*
 * Shows a running group call and turns clicks into requests on its session. The session is the
 * only source of state: its changes arrive in onChange(), which gathers them into one refresh()
 * per event loop turn, and refresh() sets the header, the participant rows and the buttons from
 * it. Clicks start coroutines that may wait on a dialog or a request; after a dialog they check
 * that the screen is still shown before they use it again. The screen closes itself when the
 * session ends or the user leaves, and closeOwnRoute() lets only the first of these through.
 */
#include "app/features/calls/video_chat_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/calls/call_buttons.h"
#include "app/features/calls/call_colors.h"
#include "app/features/calls/conference_calls.h"
#include "app/features/calls/video_chat_menu.h"
#include "app/features/calls/video_chat_participant_delegate.h"
#include "app/features/calls/video_chat_participant_model.h"
#include "app/l10n/strings.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/session_scope.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

using namespace td_api;

constexpr int kVideoChatEdge = 8;
constexpr int kHeaderHeight = 56;
constexpr int kVideoChatControlsBottom = 24;
constexpr int kVolumeMin = 1;
constexpr int kVolumeMax = 20000;
// The levels are hundredths of a percent, as volumeLabel() shows: 10000 reads 100% and 20000 reads
// 200%.
constexpr int kVolumeDefault = 10000;
constexpr int kVolumeSteps = 40;

// The title and the line under it, painted over the dark page.
class HeaderTexts final : public QWidget {
 public:
  explicit HeaderTexts(QWidget* parent) : QWidget(parent) {
    // Clicks on the texts pass through to the screen beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(kHeaderHeight);
  }
  void setTexts(const QString& title, const QString& subtitle) {
    // refresh() calls this on each pass, so equal texts return early and cost no repaint.
    if (title == title_ && subtitle == subtitle_) return;
    title_ = title;
    subtitle_ = subtitle;
    setAccessibleName(title_);
    update();
  }
  QSize sizeHint() const override { return {120, kHeaderHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    const CallColors colors = CallColors::of(theme);
    QPainter p(this);
    const QFont titleFont = theme.font(18, QFont::DemiBold);
    const QFont subtitleFont = theme.font(13);
    p.setFont(titleFont);
    p.setPen(colors.ink);
    const QRect titleBox(0, 8, width(), 24);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(title_, Qt::ElideRight, width()));
    p.setFont(subtitleFont);
    p.setPen(colors.inkMuted);
    // QRect::bottom() is the last pixel inside the box, here 31, so 1 is added to start the second
    // line at 32. It ends at 52, within the header's 56 px.
    p.drawText(QRect(0, titleBox.bottom() + 1, width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(subtitleFont).elidedText(subtitle_, Qt::ElideRight, width()));
  }

 private:
  QString title_;
  QString subtitle_;
};

// The title bar's back arrow: white over the dark page.
class BackButton final : public QAbstractButton {
 public:
  explicit BackButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // The arrow can be reached with Tab, but a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CallColors colors = CallColors::of(themeOf(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors.buttonIdle);
      p.drawEllipse(QRectF(rect()));
    }
    // The inset of 8 px on each side leaves a 24 px glyph in the 40 px button.
    paintCallGlyph(p, CallGlyph::Back, QRectF(rect()).adjusted(8, 8, -8, -8), colors.ink);
  }
  // paintEvent() draws the circle from underMouse(), so the pointer entering or leaving has to ask
  // for a repaint.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }
};

// An empty, named box without margins; the two made in the constructor are handed to
// VideoChatMenu.
QWidget* slotBox(const char* name, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QString::fromLatin1(name));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return box;
}

bool isUserSender(const MessageSender* sender) { return td_api::is<MessageSenderUser>(sender); }

// The slider position of a volume level: its nearest step.
int nearestStep(int value) {
  // The step is 19999 / 40 = 499.975, kept as a fraction so that the error does not add up over
  // the steps. A value of 10600 is 21.2 steps above the minimum, rounds to 21 and gives 1 + 10499
  // = 10500.
  const double step = static_cast<double>(kVolumeMax - kVolumeMin) / kVolumeSteps;
  return kVolumeMin + static_cast<int>(std::lround(std::round((value - kVolumeMin) / step) * step));
}

QString volumeLabel(int value) { return QString::number(std::lround(value / 100.0)) + u'%'; }

}  // namespace

// Returns null when there are no session services or when their calls object is of another type,
// so callers must test it. The pointer does not keep the services alive.
calls::CallService* callServiceOf(ProviderContainer& container) {
  const std::shared_ptr<SessionServices> services = container.read(sessionServicesProvider);
  return services ? dynamic_cast<calls::CallService*>(services->calls.get()) : nullptr;
}

QString videoChatTitle(const calls::GroupCallSession& session, const Strings& strings) {
  const auto& call = session.groupCall();
  // The call's own title wins. Without one, a session with chat id 0 is named as a conference
  // call, and any other takes the title of its cached chat or, failing that, the general text.
  if (call && !call->title.empty()) return QString::fromStdString(call->title);
  if (session.chatId() == 0) return strings.t(u"conference_call");
  if (const auto chat = session.account().chats.value(session.chatId())) return QString::fromStdString(chat->title);
  return strings.t(u"video_chat");
}

QCoro::Task<std::optional<int>> pickVolume(QWidget* context, std::int64_t level) {
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  // A level of 0 opens at the default of 100%. Any other is clamped while still 64 bits wide, so
  // that the narrowing to int cannot overflow: 50000 opens at 20000.
  const int start =
      level == 0 ? kVolumeDefault : static_cast<int>(std::clamp<std::int64_t>(level, kVolumeMin, kVolumeMax));
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* slider = new QSlider(Qt::Horizontal, content);
  slider->setObjectName(QStringLiteral("volume_slider"));
  slider->setRange(kVolumeMin, kVolumeMax);
  // The integer step is 499, a little under the true one, and the snapping below makes up the
  // difference: a key press takes 10500 to 10999, which snaps to 11000.
  const int step = (kVolumeMax - kVolumeMin) / kVolumeSteps;
  slider->setSingleStep(step);
  slider->setPageStep(step);
  // Set before valueChanged is connected, so a level between two steps, such as 12345, is not
  // snapped and is saved as it is if the slider is not touched.
  slider->setValue(start);
  row->addWidget(slider, 1);
  auto* label = new Label(volumeLabel(start), content);
  label->setObjectName(QStringLiteral("volume_label"));
  label->setFont(theme.font(theme.typography.bodyMedium));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // As wide as the widest label, so the slider does not jump while it moves.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(volumeLabel(kVolumeMax)));
  setInk(label, Ink::Text);
  row->addWidget(label);
  // A drag or a key lands on one of the steps; the level it opened at stays until then.
  QObject::connect(slider, &QSlider::valueChanged, label, [slider, label](int value) {
    const int snapped = nearestStep(value);
    if (snapped != value && value != kVolumeMin && value != kVolumeMax) {
      // This emits valueChanged again, and the nested call sets the label. It stops there because
      // a step's nearest step is itself.
      slider->setValue(snapped);
      return;
    }
    label->setText(volumeLabel(value));
  });
  auto* card = new DialogCard(context, strings.t(u"video_chat_volume"), {}, content);
  // Cancel closes the card without a value, and participantMenu() then sends nothing; Save passes
  // on the slider's value at the moment of the click.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); })->setObjectName(QStringLiteral("cancel"));
  QPushButton* save = card->addButton(strings.t(u"save"), [card, slider] { Navigator::close(card, slider->value()); });
  save->setObjectName(QStringLiteral("save"));
  save->setDefault(true);
  auto shown = showDialog<int>(context, card);
  // The widgets and the theme reference are not used after this wait, during which the card may go
  // away.
  co_return co_await shown;
}

VideoChatScreen::VideoChatScreen(ProviderContainer& container, std::shared_ptr<calls::GroupCallSession> session,
                                 QWidget* parent)
    : QWidget(parent), container_(container), session_(std::move(session)) {
  setObjectName(QStringLiteral("video_chat_screen"));
  const Strings strings = stringsOf(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kVideoChatEdge, kVideoChatEdge, kVideoChatEdge, kVideoChatControlsBottom);
  column->setSpacing(4);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(4);
  auto* back = new BackButton(this);
  back->setObjectName(QStringLiteral("back"));
  connect(back, &QAbstractButton::clicked, this, [this] { Navigator::close(this); });
  back_ = back;
  bar->addWidget(back_, 0, Qt::AlignTop);
  auto* header = new HeaderTexts(this);
  header->setObjectName(QStringLiteral("header"));
  bar->addWidget(header, 1);
  // The boxes must exist before VideoChatMenu is made, as it takes them in its constructor.
  messagesSlot_ = slotBox("messages_slot", this);
  menuSlot_ = slotBox("menu_slot", this);
  bar->addWidget(messagesSlot_, 0, Qt::AlignTop);
  bar->addWidget(menuSlot_, 0, Qt::AlignTop);
  menu_ = new VideoChatMenu(this, session_, messagesSlot_, menuSlot_);
  column->addLayout(bar);

  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("participants"));
  list_->setFrameShape(QFrame::NoFrame);
  // The view then takes one row's size for all of them, which holds because the delegate's height
  // is a constant.
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows are drawn over the screen's own dark page, in either theme.
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  // The delegate keeps a reference to the model, so the model is made first and must outlive it.
  model_ = new VideoChatParticipantModel(this);
  list_->setModel(model_);
  delegate_ = new VideoChatParticipantDelegate(list_, *model_, container_.read(accountProvider));
  list_->setItemDelegate(delegate_);
  // The key is passed on instead of the row, because a row number can mean somebody else after the
  // next apply().
  connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) spawn(participantMenu(model_->keyAt(index.row())), "participant sheet");
  });
  column->addWidget(list_, 1);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(4);
  // The captions here, and the glyphs of the speaker and the microphone, last only until the
  // refresh() at the end of the constructor sets them from the session.
  speaker_ = new RoundButton(CallGlyph::SpeakerLoud, strings.t(u"call_speaker"), RoundButton::Fill::Plain, this,
                             RoundButton::circleOf(kSpeakerButton));
  speaker_->setObjectName(QStringLiteral("speaker"));
  mic_ = new RoundButton(CallGlyph::MicOff, strings.t(u"video_chat_unmute"), RoundButton::Fill::MicOff, this,
                         RoundButton::circleOf(kMicButton));
  mic_->setObjectName(QStringLiteral("microphone"));
  leave_ = new RoundButton(CallGlyph::HangUp, strings.t(u"video_chat_leave"), RoundButton::Fill::Decline, this,
                           RoundButton::circleOf(kLeaveButton));
  leave_->setObjectName(QStringLiteral("leave"));
  for (RoundButton* button : {speaker_, mic_, leave_}) {
    // Narrow windows share the width out, the microphone's longer captions taking the most; a
    // caption that still does not fit is cut, never the circle.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->setMinimumWidth(button->circle());
    controls->addWidget(button, button == mic_ ? 2 : 1, Qt::AlignBottom);
  }
  column->addLayout(controls);

  connect(speaker_, &QAbstractButton::clicked, this,
          [this] { spawn(guarded(this, session_->toggleSpeaker()), "video chat speaker"); });
  connect(mic_, &QAbstractButton::clicked, this, [this] { spawn(toggleMute(), "video chat microphone"); });
  connect(leave_, &QAbstractButton::clicked, this, [this] { spawn(leave(), "video chat leave"); });

  // Listening starts before the first refresh(), so no change can fall between the two.
  changes_ = session_->listen(this, [this] { onChange(); });
  refresh();
  // A session that ended before the screen was made closes it at once.
  if (session_->ended()) QTimer::singleShot(0, this, [this] { closeOwnRoute(); });
}

VideoChatScreen::~VideoChatScreen() = default;

// The end of the session is handled at once. Other changes only set the flag and start a timer,
// and while the flag is set further ones return early, so a hundred changes in one turn cause one
// refresh().
void VideoChatScreen::onChange() {
  if (session_->ended()) {
    closeOwnRoute();
    return;
  }
  if (refreshQueued_) return;
  refreshQueued_ = true;
  // Every change of a turn is shown once, at its end: a participant load brings hundreds.
  QTimer::singleShot(0, this, [this] {
    // refreshNow() or showEvent() may have refreshed since the timer was started; the flag is then
    // clear and there is nothing left to do.
    if (refreshQueued_) refresh();
  });
}

// Carries out a waiting refresh without waiting for the timer, and does nothing if none is queued.
void VideoChatScreen::refreshNow() {
  if (refreshQueued_) refresh();
}

void VideoChatScreen::closeOwnRoute() {
  // Leaving can reach this twice, once through the session's end in onChange() and once from
  // leave(). The flag keeps the second call from asking the navigator to close again.
  if (closed_) return;
  closed_ = true;
  Navigator::close(this);
}

QString VideoChatScreen::titleText() const { return videoChatTitle(*session_, stringsOf(this)); }

QString VideoChatScreen::subtitleText() const {
  const Strings strings = stringsOf(this);
  // The count is shown only after joining; until the call object is there it reads as 0
  // participants.
  if (!session_->joined()) return strings.t(u"call_connecting");
  const auto& call = session_->groupCall();
  QString line = strings.count(u"video_chat_participants", call ? call->participantCount : 0);
  if (call && call->recordDuration > 0) line += QStringLiteral(" · ") + strings.t(u"video_chat_recording");
  return line;
}

bool VideoChatScreen::raiseHandMode() const {
  const auto me = session_->me();
  // True only when the user is muted and may not undo it. While the user's own participant is
  // unknown this is false, and the button offers the plain unmute.
  return session_->muted() && me && !me->canUnmuteSelf;
}

void VideoChatScreen::refresh() {
  // Cleared first, so a change that arrives from here on queues a new refresh.
  refreshQueued_ = false;
  const Strings strings = stringsOf(this);
  // Found by type and object name, so the name must match the one set in the constructor.
  if (auto* header = widgetOfType<HeaderTexts>(this, QStringLiteral("header")))
    header->setTexts(titleText(), subtitleText());
  back_->setAccessibleName(strings.t(u"close"));
  speaker_->setLabel(strings.t(u"call_speaker"));
  leave_->setLabel(strings.t(u"video_chat_leave"));
  const bool joined = session_->joined();
  list_->setVisible(joined);
  // Until the session is joined the list is hidden and the model keeps the rows it had; the next
  // apply() brings them up to date by their differences.
  if (joined) model_->apply(session_->participants());
  speaker_->setGlyph(session_->speakerOn() ? CallGlyph::SpeakerLoud : CallGlyph::Handset);
  // Only the look of the button changes here: in all three states a click goes to the session's
  // toggleMute(). The raised hand is tested first because it is a special case of being muted.
  if (raiseHandMode()) {
    mic_->setGlyph(CallGlyph::RaisedHand);
    mic_->setLabel(strings.t(u"video_chat_raise_hand"));
    mic_->setFill(RoundButton::Fill::HandRaised);
  } else if (session_->muted()) {
    mic_->setGlyph(CallGlyph::MicOff);
    mic_->setLabel(strings.t(u"video_chat_unmute"));
    mic_->setFill(RoundButton::Fill::MicOff);
  } else {
    mic_->setGlyph(CallGlyph::Mic);
    mic_->setLabel(strings.t(u"video_chat_mute"));
    mic_->setFill(RoundButton::Fill::Accept);
  }
  // The microphone needs the connection; leaving never does.
  mic_->setEnabled(joined);
  speaker_->setEnabled(joined);
}

void VideoChatScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The texts follow the window the screen was pushed into.
  refresh();
}

void VideoChatScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The list is transparent and the header and the back arrow draw no background, so this fill is
  // what lies behind them all.
  p.fillRect(rect(), CallColors::of(themeOf(this)).groupPage);
}

QCoro::Task<void> VideoChatScreen::toggleMute() {
  // The copy keeps the session alive until the request is done, even if the screen goes away
  // meanwhile. The lambda can capture it by reference because locals stay in the coroutine's frame
  // across the wait.
  const std::shared_ptr<calls::GroupCallSession> session = session_;
  auto toggling = guard(this, [&] { return session->toggleMute(); });
  co_await toggling;
}

// The request is taken by value so that it lives in the coroutine's frame while it is being sent.
QCoro::Task<void> VideoChatScreen::run(std::shared_ptr<const TdFunction> request) {
  TelegramAccount& account = session_->account();
  auto sending = guard(this, [&] { return account.send<Ok>(*request); });
  co_await sending;
}

QCoro::Task<void> VideoChatScreen::participantMenu(QString key) {
  // The key is looked up again because the participant may have left, and then no sheet opens. The
  // shared pointer taken below keeps the participant object valid while the sheet is open, even if
  // the model replaces or drops it, so `p` can still be read after the waits.
  QPointer<QWidget> self(this);
  const int row = model_->rowOf(key);
  if (row < 0) co_return;
  const VideoChatParticipantModel::ParticipantPtr participant = model_->at(row);
  const std::shared_ptr<calls::GroupCallSession> session = session_;
  const std::int64_t callId = session->id();
  const auto call = session->groupCall();
  const bool managed = call && call->canBeManaged;
  const bool owned = call && call->isOwned;
  const Strings strings = stringsOf(this);

  struct Entry {
    const char16_t* text;
    // The value serves both as the row's object name and as the result the sheet returns, so the
    // comparisons below must use the same texts.
    const char* value;
    bool shown;
    bool destructive = false;
  };
  const GroupCallParticipant& p = *participant;
  // What is offered depends on the participant as it was when the sheet opened. A hand can be
  // lowered by its owner or by somebody who manages the call. A ban needs all of these: a session
  // without a chat, a call the user owns, and another participant who is a user and not a chat.
  const std::vector<Entry> entries{
      {u"video_chat_mute_for_all", "mute_all", p.canBeMutedForAllUsers},
      {u"video_chat_allow_speak", "unmute_all", p.canBeUnmutedForAllUsers && !p.isCurrentUser},
      {u"video_chat_mute_for_me", "mute_me", p.canBeMutedForCurrentUser},
      {u"video_chat_unmute_for_me", "unmute_me", p.canBeUnmutedForCurrentUser},
      {u"video_chat_lower_hand", "lower_hand", p.isHandRaised && (managed || p.isCurrentUser)},
      {u"video_chat_volume", "volume", !p.isCurrentUser},
      {u"conference_ban", "ban",
       session->chatId() == 0 && owned && !p.isCurrentUser && isUserSender(p.participantId.get()), true},
  };
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("participant_sheet"));
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  auto* name = new Label(QString::fromStdString(session->account().senderName(p.participantId.get())), rows);
  name->setObjectName(QStringLiteral("participant_name"));
  name->setTextFormat(Qt::PlainText);
  name->setContentsMargins(16, 4, 16, 8);
  name->setFont(themeOf(this).font(16, QFont::Bold));
  setInk(name, Ink::Title);
  column->addWidget(name);
  for (const Entry& entry : entries) {
    if (!entry.shown) continue;
    auto* item = new SettingsRow(strings, entry.text, nullptr, SettingsRow::Trailing::None, rows);
    const QString value = QString::fromLatin1(entry.value);
    item->setObjectName(value);
    if (entry.destructive) item->setTitleTone(SettingsRow::Tone::Error);
    // Closing with the value is what ends the wait below; a sheet dismissed otherwise gives no
    // value.
    QObject::connect(item, &QAbstractButton::clicked, rows, [rows, value] { Navigator::close(rows, value); });
    column->addWidget(item);
  }
  auto showing = showBottomSheet<QString>(this, rows);
  const std::optional<QString> chosen = co_await showing;
  // The screen may have been closed while the sheet was open, so this test comes before `this` is
  // used again. The same holds after the volume dialog.
  if (!chosen || !isStillShown(self)) co_return;
  const auto sender = p.participantId;
  const auto mute = [&](bool muted) {
    return std::make_shared<ToggleGroupCallParticipantIsMuted>(callId, sender, muted);
  };
  std::shared_ptr<const TdFunction> request;
  // The entries for all and for the user alone build the same request, which carries only the
  // call, the participant and the muted flag.
  if (*chosen == u"mute_all" || *chosen == u"mute_me") request = mute(true);
  if (*chosen == u"unmute_all" || *chosen == u"unmute_me") request = mute(false);
  if (*chosen == u"lower_hand")
    request = std::make_shared<ToggleGroupCallParticipantIsHandRaised>(callId, sender, false);
  if (*chosen == u"volume") {
    // The dialog opens at the level the participant had when the sheet was shown.
    auto picking = pickVolume(this, p.volumeLevel);
    const std::optional<int> level = co_await picking;
    if (!level || !isStillShown(self)) co_return;
    request = std::make_shared<SetGroupCallParticipantVolumeLevel>(callId, sender, *level);
  }
  if (*chosen == u"ban") {
    // Banning needs a user id and has its own coroutine, so this branch ends here instead of
    // passing a request to run().
    const auto* user = td_api::as<MessageSenderUser>(sender.get());
    if (user == nullptr) co_return;
    auto banning = banFromConference(this, session, user->userId);
    co_await banning;
    co_return;
  }
  if (!request) co_return;
  auto running = run(request);
  co_await running;
}

QCoro::Task<void> VideoChatScreen::leave() {
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  const auto call = session_->groupCall();
  bool endForAll = false;
  // Only somebody who manages the call is asked whether to leave alone or to end it for all.
  // Dismissing the question keeps the user in the call; for others there is no question and
  // endForAll stays false.
  if (call && call->canBeManaged) {
    auto picking = pickOption<bool>(this, strings.t(u"video_chat_leave"),
                                    {{false, strings.t(u"video_chat_leave")}, {true, strings.t(u"video_chat_end_all")}},
                                    std::nullopt);
    const std::optional<bool> chosen = co_await picking;
    if (!chosen || !isStillShown(self)) co_return;
    endForAll = *chosen;
  }
  // Looked up after the question and not before, so that the plain pointer is not held while the
  // dialog is open. Without a service nothing is sent, but the screen still closes.
  calls::CallService* service = callServiceOf(container_);
  if (service != nullptr) {
    auto leaving = guard(this, [&] { return service->leaveVideoChat(endForAll); });
    co_await leaving;
  }
  // The session may have ended during the wait and onChange() closed the screen already; this
  // covers the case where it has not.
  if (isStillShown(self)) closeOwnRoute();
}

}  // namespace norvel
