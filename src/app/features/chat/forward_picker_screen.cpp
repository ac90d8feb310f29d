/*
 * Lists the chats of the account's main list on a page and closes that page with the user's
 * choice. Rows flow from ChatListModel through the filtering proxy into the list view, and the
 * delegate paints them, reading the ticks straight from the screen. A click arrives at clickChat,
 * which closes the page with the chat's id in single choice and otherwise changes chosen_. That
 * list and the switch flags are the state that updateOptions copies into the bottom bar and that
 * request turns into the result. So a change to any of them has to be followed by updateOptions.
 */
#include "app/features/chat/forward_picker_screen.h"

#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/home/chat_list_model.h"
#include "app/routes/chat.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <unordered_map>

namespace norvel {

namespace {

constexpr double kForwardPickerInset = 16;
constexpr double kForwardPickerGap = 12;
constexpr double kCheckSize = 20;

// Turns a failed read into null so that the page can still be built. The proxy then accepts no row
// and the delegate paints none, so the code further on needs no signed-out state of its own.
std::shared_ptr<TelegramAccount> accountOr(ProviderContainer& container) {
  try {
    return container.read(accountProvider);
  } catch (...) {
    return nullptr;  // signed out under the page: it lists nothing
  }
}

// The chat of a picker row, through the proxy.
const ChatRow* rowOf(const ChatListModel& model, const QSortFilterProxyModel& proxy, const QModelIndex& index) {
  // The view's row numbers are the proxy's, not the model's: when the filter keeps source rows 0
  // and 2, proxy row 1 is source row 2. The pointer handed back refers to the model's own row, so
  // use it at once and don't keep it across a rebuild.
  const QModelIndex source = proxy.mapToSource(index);
  if (!source.isValid() || source.row() >= model.rowCount()) return nullptr;
  return &model.rowAt(source.row());
}

}  // namespace

// The chats of the main list the account may send to whose shown title holds the filter. The
// case-folded titles are kept by chat and remade only when the chat object changes, so a key
// press folds no title twice.
class ForwardPickerScreen::Filter final : public QSortFilterProxyModel {
 public:
  Filter(const ChatListModel& model, QWidget* view) : QSortFilterProxyModel(view), model_(model), view_(view) {}

  // Doesn't filter again by itself, so the account has to be set before the source model is
  // attached, as the constructor does.
  void setAccount(std::shared_ptr<TelegramAccount> account) { account_ = std::move(account); }
  void setNeedle(const QString& needle) {
    // Compared after folding and before the rows are filtered again, so changing "Ann" to "ann"
    // costs no pass over the list.
    const QString folded = needle.toCaseFolded();
    if (folded == needle_) return;
    needle_ = folded;
    invalidateRowsFilter();
  }
  void textsChanged() {
    // A title can depend on the interface language while the chat object stays the same, so the
    // pointer check in filterAcceptsRow would not notice the change. Dropping the entries makes
    // the next pass build them anew.
    titles_.clear();
    invalidateRowsFilter();
  }
  void setAccepts(std::function<bool(const td_api::Chat&)> accepts) {
    // The predicate's answer is not kept with the titles, so replacing it needs a new pass over
    // the rows but leaves the folded titles valid.
    accepts_ = std::move(accepts);
    invalidateRowsFilter();
  }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override {
    if (!account_ || sourceRow < 0 || sourceRow >= model_.rowCount()) return false;
    const ChatRow& row = model_.rowAt(sourceRow);
    if (row.chat == nullptr) return false;
    // A chat seen for the first time gets an entry whose chat is null. The row's chat is known not
    // to be null here, so the comparison below fails and the entry is filled before it is read.
    auto& title = titles_[row.id.value()];
    if (title.chat != row.chat) {
      title.chat = row.chat;
      // Kept together with the title, so the right to send is also asked again when the chat
      // object changes or the texts do, not on each key press.
      title.canSend = account_->canSendMessages(*row.chat);
      title.folded = chatTitle(*row.chat, TelegramAccountLookup(*account_), stringsOf(view_)).toCaseFolded();
    }
    if (!title.canSend || (accepts_ && !accepts_(*row.chat))) return false;
    // Matches anywhere in the title, not just at its start: "nn" finds "Anna".
    return needle_.isEmpty() || title.folded.contains(needle_);
  }

 private:
  struct Title {
    // Compared with the row's chat to tell whether the entry is current, never read through.
    const td_api::Chat* chat = nullptr;
    bool canSend = false;
    QString folded;
  };
  const ChatListModel& model_;
  QWidget* view_;
  std::shared_ptr<TelegramAccount> account_;
  std::function<bool(const td_api::Chat&)> accepts_;
  QString needle_;
  // Mutable because filterAcceptsRow is const in Qt's interface but fills the entries as it goes.
  mutable std::unordered_map<std::int64_t, Title> titles_;
};

// A picker row: the avatar (photo when on disk, else its minithumbnail, else the initials) with
// the online dot, the title and subtitle, and in forward mode the check box at the end.
class ForwardPickerScreen::RowDelegate final : public PaintedDelegate {
 public:
  RowDelegate(const ForwardPickerScreen& screen, QObject* parent)
      : PaintedDelegate(parent), screen_(screen), pictures_(new AvatarPictures(128, this)) {
    // A picture may become ready after its row was painted without it. The handler repaints the
    // whole viewport, so it needs no record of which rows wait for which picture.
    QObject::connect(pictures_, &AvatarPictures::ready, this, [this] {
      if (screen_.list_ != nullptr) screen_.list_->viewport()->update();
    });
  }

 protected:
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme&) const override {
    return {width, kRowHeight};
  }

  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const ChatRow* row = rowOf(*screen_.model_, *screen_.proxy_, index);
    TelegramAccount* account = screen_.account_.get();
    if (row == nullptr || row->chat == nullptr || account == nullptr) return;
    const td_api::Chat& chat = *row->chat;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRowBackground(&p, option, theme);
    const QRectF r = option.rect;
    const Strings strings = stringsOf(option.widget);
    const TelegramAccountLookup lookup(*account);

    // Centred in the row's height: (60 - 44) / 2 leaves 8 pixels above and below the avatar.
    const QRectF avatarBox(r.left() + kForwardPickerInset, r.top() + (r.height() - kAvatarSize) / 2, kAvatarSize,
                           kAvatarSize);
    const auto person = account->privateUser(chat);
    const bool saved = account->isSavedMessages(chat);
    const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    // Saved messages skip the photo on purpose: a null picture leads to the branch below, where
    // the bookmark icon is set.
    const QPixmap picture = saved ? QPixmap() : pictureOf(chat, *account, dpr);
    if (!picture.isNull()) {
      p.drawPixmap(avatarBox.topLeft(), picture);
    } else {
      Avatar::Data data;
      data.name = QString::fromStdString(chat.title);
      // A private chat takes its seed from the user rather than from the chat; other chats have
      // just their own id to offer.
      data.seed = person ? person->id : chat.id;
      data.size = kAvatarSize;
      if (saved) data.icon = AvatarIcon::Bookmark;
      paintAvatarBase(p, avatarBox, data, theme.font(theme.typography.bodyMedium), theme.textScale);
    }
    // Bots, saved messages and chats that are not with one person get no dot, whatever their
    // status says.
    if (person && !saved && person->type && !isBot(*person) && userIsOnline(person.get(), option.widget)) {
      const QRectF dot(avatarBox.right() - 12, avatarBox.bottom() - 12, 12, 12);
      p.setPen(QPen(theme.page, 2));
      p.setBrush(chatColorsOf(option.widget).online);
      p.drawEllipse(dot);
    }

    // The end edge of the text, moved further left when there is a check box. In a row 400 wide
    // starting at 0 it is 384 in single choice; in forward mode the box starts at 364 and the text
    // ends at 352. The text starts at 16 + 44 + 12 = 72 either way.
    double right = r.right() - kForwardPickerInset;
    if (screen_.forwardMode_) {
      const bool ticked = std::find(screen_.chosen_.begin(), screen_.chosen_.end(), chat.id) != screen_.chosen_.end();
      const QRectF box(right - kCheckSize, r.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
      if (ticked) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.checkbox.fillSelected);
        p.drawRoundedRect(box, theme.checkbox.radius, theme.checkbox.radius);
        paintIcon(p, Icon::Check, box.adjusted(2, 2, -2, -2), theme.scheme.onPrimary);
      } else {
        p.setPen(QPen(theme.scheme.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 pixel line is centred on its path, so the path is drawn in by 1 to keep the
        // outline inside the same 20 pixel box a ticked row fills; the corner radius shrinks with
        // it.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), theme.checkbox.radius - 1, theme.checkbox.radius - 1);
      }
      right = box.left() - kForwardPickerGap;
    }
    const double left = avatarBox.right() + kForwardPickerGap;
    const QFont titleFont = theme.font(15, 600);
    const QFont subFont = theme.font(14);
    const QString subtitle = oneLine(chatSubtitle(chat, lookup, strings, account->clock()));
    p.setFont(titleFont);
    p.setPen(theme.text);
    // Without a subtitle the title stands in the middle of the row.
    const QRectF titleBox(left, subtitle.isEmpty() ? r.top() + (r.height() - 21) / 2 : r.top() + 9, right - left, 21);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(oneLine(chatTitle(chat, lookup, strings)), Qt::ElideRight,
                                                   titleBox.width()));
    p.setFont(subFont);
    p.setPen(theme.hint);
    // With a subtitle, the title covers 9 to 30 and the subtitle 31 to 51 of the row's 60 pixels,
    // which leaves 9 free at both ends. A change to kRowHeight needs these numbers changed too.
    const QRectF subBox(left, r.top() + 31, right - left, 20);
    p.drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(subFont).elidedText(subtitle, Qt::ElideRight, subBox.width()));
    p.restore();
  }

 private:
  // The row has one line for each text, so "a\nb" is painted as "a b" instead of spilling over a
  // second line.
  static QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
  }

  // Tries the downloaded photo, then the minithumbnail. A null pixmap tells paintRow to draw the
  // plain avatar instead.
  QPixmap pictureOf(const td_api::Chat& chat, TelegramAccount& account, double dpr) const {
    if (!chat.photo) return {};
    std::shared_ptr<const td_api::File> file = chat.photo->small;
    if (file) {
      // The account's record of the file, when there is one, replaces the one inside the chat, and
      // its local state decides whether the photo can be read from disk.
      if (auto cached = account.files.value(file->id)) file = cached;
    }
    // Size and pixel ratio belong to the key because a picture scaled for one screen doesn't fit
    // another: file 7 at ratio 2 is kept as "a:7:44:2".
    const QString scale = QStringLiteral(":%1:%2").arg(kAvatarSize).arg(dpr);
    if (file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
      const QPixmap photo = pictures_->file(QStringLiteral("a:%1").arg(file->id) + scale,
                                            QString::fromStdString(file->local->path), kAvatarSize, dpr);
      if (!photo.isNull()) return photo;
    }
    if (!chat.photo->minithumbnail) return {};
    // The file id is in the key beside the chat id, so a chat that gets a new photo doesn't keep
    // showing the old thumbnail. It is 0 when the photo has no small file.
    return pictures_->minithumbnail(QStringLiteral("m:%1:%2").arg(chat.id).arg(file ? file->id : 0) + scale,
                                    QByteArray::fromStdString(chat.photo->minithumbnail->data), kAvatarSize, dpr);
  }

  const ForwardPickerScreen& screen_;
  AvatarPictures* pictures_;
};

// Builds the page from top to bottom: the bar with the filter field, the list, then the options.
// Qt parents own the widgets, the model and the proxy. forwardedText_ never changes after this,
// which lets request tell an edited text from the original.
ForwardPickerScreen::ForwardPickerScreen(ProviderContainer& container, bool forwardMode, bool hasCaption,
                                         std::optional<QString> forwardedText, QWidget* parent)
    : QWidget(parent),
      container_(container),
      account_(accountOr(container)),
      forwardMode_(forwardMode),
      hasCaption_(hasCaption),
      forwardedText_(std::move(forwardedText)) {
  setObjectName(QStringLiteral("forward_picker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new AppBar(QString(), this);
  bar->titleLabel()->hide();
  filter_ = new QLineEdit(bar);
  filter_->setObjectName(QStringLiteral("forward_filter"));
  filter_->setClearButtonEnabled(true);
  filter_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bar->addAction(filter_);
  column->addWidget(bar);

  Clock* clock = container_.read(clockProvider);
  model_ = new ChatListModel(container_, *clock, QStringLiteral("main"), false, this);
  proxy_ = new Filter(*model_, this);
  // Goes before setSourceModel, since the proxy rejects each row while it has no account and
  // setAccount starts no new pass.
  proxy_->setAccount(account_);
  proxy_->setSourceModel(model_);
  proxy_->setDynamicSortFilter(true);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("forward_rows"));
  delegate_ = new RowDelegate(*this, list_);
  list_->setModel(proxy_);
  list_->setItemDelegate(delegate_);
  // Holds because measureRow gives each row kRowHeight. With rows of differing heights the list
  // would place them wrongly.
  list_->setUniformItemSizes(true);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The ticks live in chosen_ and not in the view's selection, so they outlast a filter text that
  // hides their rows.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  list_->setAutoFillBackground(false);
  list_->viewport()->setAutoFillBackground(false);
  list_->verticalScrollBar()->setSingleStep(kRowHeight / 2);
  column->addWidget(list_, 1);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    catchAll("forward picker row", [this, index] {
      const ChatRow* row = rowOf(*model_, *proxy_, index);
      // The id is passed by value, because clickChat rebuilds the model and the row pointer may
      // not be valid after that.
      if (row != nullptr) clickChat(row->id.value());
    });
  });
  connect(filter_, &QLineEdit::textChanged, this,
          [this](const QString& text) { catchAll("forward filter", [this, text] { setFilter(text); }); });

  options_ = new QWidget(this);
  options_->setObjectName(QStringLiteral("forward_options"));
  auto* options = new QVBoxLayout(options_);
  options->setContentsMargins(0, 4, 0, 12);
  options->setSpacing(0);
  hideSender_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Switch, options_);
  hideSender_->setObjectName(QStringLiteral("forward_hide_sender"));
  hideSender_->setHandler([this] {
    // The flag is the truth and the switch merely shows it: updateOptions writes it back to the
    // row.
    hideSenderOn_ = !hideSenderOn_;
    updateOptions();
  });
  options->addWidget(hideSender_);
  hideCaption_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Switch, options_);
  hideCaption_->setObjectName(QStringLiteral("forward_hide_caption"));
  hideCaption_->setHandler([this] {
    hideCaptionOn_ = !hideCaptionOn_;
    updateOptions();
  });
  options->addWidget(hideCaption_);
  // The field sits in a widget of its own so that hiding this one also takes away the margins
  // around it.
  auto* textRow = new QWidget(options_);
  auto* textColumn = new QVBoxLayout(textRow);
  textColumn->setContentsMargins(16, 4, 16, 8);
  text_ = new QTextEdit(textRow);
  text_->setObjectName(QStringLiteral("forward_text"));
  // The result is read with toPlainText, so pasted formatting would be shown here and then lost.
  text_->setAcceptRichText(false);
  text_->setPlainText(forwardedText_.value_or(QString()));
  text_->setTabChangesFocus(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setLineWrapMode(QTextEdit::WidgetWidth);
  setLook(text_, Look::CardField);
  textColumn->addWidget(text_);
  options->addWidget(textRow);
  // Every new layout of the text (an edit, a new width) fits the field again.
  connect(text_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitText(); });
  send_ = new QPushButton(options_);
  send_->setObjectName(QStringLiteral("forward_send"));
  send_->setFixedHeight(kSendHeight);
  send_->setIconSize(QSize(20, 20));
  auto* sendRow = new QHBoxLayout;
  sendRow->setContentsMargins(16, 4, 16, 0);
  sendRow->addWidget(send_);
  options->addLayout(sendRow);
  connect(send_, &QPushButton::clicked, this, [this] { catchAll("forward send", [this] { send(); }); });
  column->addWidget(options_);

  // Registered once the field, the switches, the button and the proxy exist, because the callback
  // uses them all.
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    filter_->setPlaceholderText(strings.t(u"forward_to"));
    hideSender_->setTitle(strings.t(u"forward_hide_sender"));
    hideCaption_->setTitle(strings.t(u"forward_hide_caption"));
    text_->setPlaceholderText(strings.t(u"forward_edit_text"));
    text_->setToolTip(plainToolTip(strings.t(u"forward_edit_text")));
    send_->setIcon(icon(Icon::Send, themeOf(this).onAccent, 20));
    proxy_->textsChanged();
    updateOptions();
  });
  updateOptions();
  fitText();
}

ForwardPickerScreen::~ForwardPickerScreen() = default;

void ForwardPickerScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page gets a show event each time it comes back into view. Focus is taken on the first one
  // alone, so a return doesn't pull it away from where the user left it.
  if (focused_) return;
  focused_ = true;
  // Waits for the event loop so that the field is focused after showing is done. With the field as
  // context, the call is dropped if the field is gone by then.
  QTimer::singleShot(0, filter_, [field = filter_] { field->setFocus(Qt::OtherFocusReason); });
}

std::vector<std::int64_t> ForwardPickerScreen::shownChats() const {
  // Rebuilds before reading, so the ids match the model's current rows and not an earlier state.
  model_->rebuildNow();
  std::vector<std::int64_t> out;
  for (int i = 0; i < proxy_->rowCount(); ++i) {
    if (const ChatRow* row = rowOf(*model_, *proxy_, proxy_->index(i, 0))) out.push_back(row->id.value());
  }
  return out;
}

// Outer spaces don't count: " ann " finds "Ann", and a field with nothing but spaces shows the
// whole list.
void ForwardPickerScreen::setFilter(const QString& text) { proxy_->setNeedle(text.trimmed()); }

void ForwardPickerScreen::setAccepts(std::function<bool(const td_api::Chat&)> accepts) {
  proxy_->setAccepts(std::move(accepts));
}

// Removes the chat if it is ticked, else puts it last. Unticking 1 in {1, 2, 3} and ticking it
// again gives {2, 3, 1}. It doesn't check that a row shows the chat; clickChat does that first.
void ForwardPickerScreen::toggle(std::int64_t chatId) {
  const auto at = std::find(chosen_.begin(), chosen_.end(), chatId);
  if (at != chosen_.end()) {
    chosen_.erase(at);
  } else {
    chosen_.push_back(chatId);
  }
  // The model knows nothing of ticks and so reports no change; without this the check box would
  // keep its old look.
  list_->viewport()->update();
  updateOptions();
}

bool ForwardPickerScreen::clickChat(std::int64_t chatId) {
  const std::vector<std::int64_t> shown = shownChats();
  if (std::find(shown.begin(), shown.end(), chatId) == shown.end()) return false;
  if (forwardMode_) {
    toggle(chatId);
  } else {
    // Closed with an std::int64_t, the type pickOneChat hands on to its caller.
    Navigator::close(this, chatId);
  }
  return true;
}

void ForwardPickerScreen::updateOptions() {
  const bool shown = forwardMode_ && !chosen_.empty();
  hideSender_->setOn(hideSenderOn_);
  hideCaption_->setOn(hideCaptionOn_);
  hideCaption_->setVisible(hasCaption_);
  // Asks whether there is a text, not whether it holds anything, so a forwarded text that is empty
  // still gets the field.
  const bool editing = hideSenderOn_ && forwardedText_.has_value();
  // isVisibleTo looks at the row's own state even while the whole bar is hidden, so this is true
  // just when the row goes from hidden to shown.
  if (editing && !text_->parentWidget()->isVisibleTo(options_)) {
    // Measured once it is laid out at its width.
    QTimer::singleShot(0, text_, [this] { fitText(); });
  }
  text_->parentWidget()->setVisible(editing);
  send_->setText(stringsOf(this).t(u"forward_send", {{QStringLiteral("n"), QString::number(chosen_.size())}}));
  options_->setVisible(shown);
}

void ForwardPickerScreen::fitText() {
  // One to five lines: the field grows with its text, then scrolls. What the frame and the
  // style's padding take comes on top of the text.
  QTextDocument* document = text_->document();
  const QFontMetricsF metrics(text_->font());
  const double margins = 2 * document->documentMargin();
  // With a line spacing of 18 and a document margin of 4, the limits are 26 and 98: three lines
  // need 62 and get it, ten lines stop at 98 and scroll.
  const double text = std::clamp(document->size().height(), metrics.lineSpacing() + margins,
                                 kMaxTextLines * metrics.lineSpacing() + margins);
  // The real difference between field and viewport can be measured only once the field is on
  // screen. Before that the frame's width on both sides stands in, and it also serves as the lower
  // bound below.
  const int chrome = text_->isVisible() ? text_->height() - text_->viewport()->height() : 2 * text_->frameWidth();
  const int height = static_cast<int>(std::ceil(text)) + std::max(chrome, 2 * text_->frameWidth());
  // A new height can lay the text out again and so lead back here through documentSizeChanged.
  // Setting it only when it differs ends that circle.
  if (text_->height() != height) text_->setFixedHeight(height);
}

ForwardRequest ForwardPickerScreen::request() const {
  ForwardRequest out;
  out.chatIds = chosen_;
  out.hideSender = hideSenderOn_;
  out.hideCaption = hideCaptionOn_;
  const QString edited = text_->toPlainText().trimmed();
  // Both texts are compared trimmed, so for "Hello" the edit "Hello " counts as no change,
  // "Hello!" is sent in its place, and an emptied field gives no replacement. Edits kept in the
  // hidden field are left out while the sender is shown.
  if (hideSenderOn_ && forwardedText_ && !edited.isEmpty() && edited != forwardedText_->trimmed()) {
    out.replacementText = edited;
  }
  return out;
}

void ForwardPickerScreen::send() {
  // send is public and can be called while the button is hidden, so it checks for itself that
  // there is a target.
  if (!forwardMode_ || chosen_.empty()) return;
  Navigator::close(this, request());
}

QCoro::Task<std::optional<std::int64_t>> pickOneChat(QWidget* from) {
  // A QCoro task starts running at the call, so `from` is used before the first wait and not after
  // it.
  auto picking = open(from, routes::chat::PickChat{});
  co_return co_await picking;
}

}  // namespace norvel
