/*
 * Shows one topic of a direct-messages chat as a list of preview boxes with a reply field below
 * it. Load fetches a page into messages_, the model's build function turns that page into rows,
 * and the rebuilt signal updates the body and the scroll position. Measuring, painting and hit
 * testing go through the same textsOf and layoutOf pair, so the three agree on where a button is.
 * The send, goToDate and act coroutines may resume after the page has closed, so they check
 * isStillShown before they touch the widget again. New messages reach the list through the
 * account's message events, which start another load.
 */
#include "app/features/chat/direct_topic_chat_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/direct_topics_screen.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

using namespace td_api;

namespace {

constexpr double kDirectTopicChatPad = 10;
constexpr double kRadius = 14;
constexpr double kDirectTopicChatGap = 6;
constexpr double kButtonHeight = 30;
constexpr double kButtonSpacing = 4;
constexpr double kDirectTopicChatSide = 12;
constexpr double kMaxWidthShare = 0.78;

// Where each part of a message box goes, for a row of `width`.
struct BoxLayout {
  // The rectangles are in the row's own coordinate system once layoutOf returns; while it runs,
  // the parts are still relative to the box.
  QRectF box;
  QRectF text;
  QRectF header;
  std::vector<std::pair<QString, QRectF>> buttons;  // action key, place
  QRectF time;
  // The whole row's height, which includes the gaps above and below the box.
  double height = 0;
};

// The strings of one box, made before any geometry so that layoutOf depends on nothing but text,
// side, row and theme.
struct BoxTexts {
  QString text;
  QString header;
  std::vector<std::pair<QString, QString>> buttons;  // action key, label
  QString time;
};

// A message without suggested post info gives an empty header and no buttons, which is how
// layoutOf and paintRow recognise a plain message. With the info the header is never empty,
// because suggestedPostHeader always puts its separators in. The first string of each button is
// the action that act compares against, so the two must stay in step.
BoxTexts textsOf(const Message& message, TelegramAccount& account, const Strings& strings) {
  BoxTexts out;
  out.text = messagePreview(message, TelegramAccountLookup(account), strings);
  out.time = formatTime(message.date, strings.languageCode());
  if (const SuggestedPostInfo* info = message.suggestedPostInfo.get()) {
    out.header = suggestedPostHeader(*info, strings);
    if (info->canBeApproved) out.buttons.emplace_back(QStringLiteral("accept"), strings.t(u"accept"));
    if (info->canBeDeclined) out.buttons.emplace_back(QStringLiteral("decline"), strings.t(u"decline"));
    // A counter-offer depends on the state alone, not on the approve and decline flags, so a
    // pending post may show this button by itself.
    if (td_api::is<SuggestedPostStatePending>(info->state.get())) {
      out.buttons.emplace_back(QStringLiteral("offer"), strings.t(u"suggested_post_offer"));
    }
  }
  return out;
}

QFont textFont(const Theme& theme) { return theme.font(15); }
QFont headerFont(const Theme& theme) { return theme.font(12, 600); }
QFont buttonFont(const Theme& theme) { return theme.font(13, 600); }
QFont timeFont(const Theme& theme) { return theme.font(11); }

// Stacks text, header, buttons and time from the top with y as the running offset, then fixes the
// box's width and side and moves the parts into it. The height depends on the row's width but not
// on its position or height, so measureRow can pass a row of height 0 and still get the height
// that painting needs. It must be given the same width in both cases, or the text wraps
// differently from what was measured.
BoxLayout layoutOf(const BoxTexts& texts, bool outgoing, const QRectF& row, const Theme& theme) {
  BoxLayout out;
  const double maxBox = std::floor(row.width() * kMaxWidthShare);
  // In a row 400 wide the box may take 312, which leaves 292 for content after 10 of padding on
  // each side. The floor of 40 keeps the wrapping width positive in a very narrow row.
  const double inner = std::max(40.0, maxBox - 2 * kDirectTopicChatPad);
  const QFontMetricsF textMetrics(textFont(theme));
  const QRectF text = textMetrics.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap, texts.text);
  // The widest part so far; each later part can only raise it, and the box shrinks to it when the
  // content is narrow.
  double width = text.width();
  double y = kDirectTopicChatPad;
  out.text = QRectF(0, y, text.width(), text.height());
  y += text.height();
  if (!texts.header.isEmpty()) {
    const QRectF header =
        QFontMetricsF(headerFont(theme)).boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap, texts.header);
    y += kDirectTopicChatGap;
    out.header = QRectF(0, y, header.width(), header.height());
    width = std::max(width, header.width());
    y += header.height();
    // The buttons flow in rows under the header, wrapping at the box's width.
    const QFontMetricsF buttonMetrics(buttonFont(theme));
    double x = 0;
    double rowTop = y + kButtonSpacing;
    for (const auto& [key, label] : texts.buttons) {
      const double w = std::min(inner, buttonMetrics.horizontalAdvance(label) + 20);
      // The x > 0 test keeps a button that fills the whole line on its own row instead of pushing
      // it down forever. With 292 to fill and buttons of 100, 110 and 120, the second starts at
      // 104 and ends at 214; the third would end at 338, so it starts a new row 34 lower.
      if (x > 0 && x + w > inner) {
        x = 0;
        rowTop += kButtonHeight + kButtonSpacing;
      }
      out.buttons.emplace_back(key, QRectF(x, rowTop, w, kButtonHeight));
      x += w + kButtonSpacing;
      // x already includes the gap after this button, which must not widen the box.
      width = std::max(width, x - kButtonSpacing);
    }
    if (!texts.buttons.empty()) y = rowTop + kButtonHeight;
  }
  const double timeWidth = QFontMetricsF(timeFont(theme)).horizontalAdvance(texts.time);
  width = std::max(width, timeWidth);
  y += 2;
  out.time = QRectF(0, y, timeWidth, 14);
  y += 14 + kDirectTopicChatPad;
  const double boxWidth = std::min(maxBox, width + 2 * kDirectTopicChatPad);
  // Outgoing boxes are measured back from the right edge and the others start at the left, with
  // the same margin of 12.
  const double left = outgoing ? row.right() - kDirectTopicChatSide - boxWidth : row.left() + kDirectTopicChatSide;
  out.box = QRectF(left, row.top() + 3, boxWidth, y);
  // Inside the box, everything is aligned to its end.
  const double end = out.box.right() - kDirectTopicChatPad;
  const auto place = [&](QRectF r) { return QRectF(end - r.width(), out.box.top() + r.top(), r.width(), r.height()); };
  // Text and header get the full inner width of the final box rather than their measured width, so
  // a short header under a long text starts at the same left edge.
  out.text = QRectF(out.box.left() + kDirectTopicChatPad, out.box.top() + out.text.top(),
                    boxWidth - 2 * kDirectTopicChatPad, out.text.height());
  if (!out.header.isNull()) {
    out.header = QRectF(out.box.left() + kDirectTopicChatPad, out.box.top() + out.header.top(),
                        boxWidth - 2 * kDirectTopicChatPad, out.header.height());
  }
  for (auto& [key, r] : out.buttons) r.translate(out.box.left() + kDirectTopicChatPad, out.box.top());
  out.time = place(out.time);
  // The box starts 3 below the row's top and is y high, so the extra 6 leaves 3 free below it as
  // well. Two neighbouring boxes are therefore 6 apart.
  out.height = y + 6;
  return out;
}

}  // namespace

// Starts from the words for a free and pending post and replaces them when the price or the state
// has one of the tested types. A price that is neither Stars nor grams therefore reads as free.
QString suggestedPostHeader(const SuggestedPostInfo& info, const Strings& strings) {
  QString price = strings.t(u"free");
  if (const auto* stars = td_api::as<SuggestedPostPriceStar>(info.price.get())) {
    price = QStringLiteral("⭐ ") + QString::number(stars->starCount);
  } else if (const auto* gram = td_api::as<SuggestedPostPriceGram>(info.price.get())) {
    // The amount is held in hundredths, so 150 is shown as 1.50, with two decimals in every case.
    price =
        strings.t(u"suggested_post_grams",
                  {{QStringLiteral("n"), QString::number(static_cast<double>(gram->gramCentCount) / 100.0, 'f', 2)}});
  }
  QString state = strings.t(u"suggested_post_pending");
  if (td_api::is<SuggestedPostStateApproved>(info.state.get())) {
    state = strings.t(u"suggested_post_approved");
  } else if (td_api::is<SuggestedPostStateDeclined>(info.state.get())) {
    state = strings.t(u"suggested_post_declined");
  }
  const QString dot = QStringLiteral(" · ");
  return strings.t(u"suggested_post") + dot + price + dot + state;
}

// The page's messages oldest first (the newest at the bottom).
struct TopicMessageRow {
  // Equality covers the message pointer and not the message's content, so a freshly fetched copy
  // of the same message makes an unequal row, as does a change of the highlight.
  std::int64_t id = 0;
  DirectTopicChatScreen::MessagePtr message;
  bool highlighted = false;
  bool operator==(const TopicMessageRow&) const = default;
};

class DirectTopicChatScreen::MessageModel final : public BuiltRowModel<TopicMessageRow> {
 public:
  using BuiltRowModel::BuiltRowModel;
};

// Draws the boxes and handles clicks on their buttons, which are painted shapes and not widgets.
// It reads the model and the account through the screen, which owns it by way of the list view.
class DirectTopicChatScreen::MessageDelegate final : public PaintedDelegate {
 public:
  MessageDelegate(DirectTopicChatScreen& screen, QObject* parent) : PaintedDelegate(parent), screen_(screen) {}

  // The message box's row is measured again when its content changes.
  std::uint64_t sizeKey(const QModelIndex& index) const override {
    if (index.row() < 0 || index.row() >= screen_.model_->rowCount()) return 0;
    // The address stands for the content: a reload that brings another message object gives
    // another key. The highlight is left out because it changes colours but no sizes.
    return reinterpret_cast<std::uintptr_t>(screen_.model_->rowAt(index.row()).message.get());
  }

 protected:
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    const TopicMessageRow* row = rowOf(index);
    if (row == nullptr || !screen_.account_) return {width, 0};
    const BoxTexts texts = textsOf(*row->message, *screen_.account_, stringsOf(option.widget));
    // Rounded up, since a truncated height would cut into the space the layout asked for.
    return {width, static_cast<int>(
                       std::ceil(layoutOf(texts, row->message->isOutgoing, QRectF(0, 0, width, 0), theme).height))};
  }

  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const TopicMessageRow* row = rowOf(index);
    if (row == nullptr || !screen_.account_) return;
    const Message& message = *row->message;
    const BoxTexts texts = textsOf(message, *screen_.account_, stringsOf(option.widget));
    // Built again on every paint from the row's real rectangle, so nothing about the placement has
    // to be stored or kept up to date.
    const BoxLayout layout = layoutOf(texts, message.isOutgoing, option.rect, theme);
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = theme.scheme;
    QColor fill = message.isOutgoing ? scheme.primaryContainer : scheme.surfaceContainerHighest;
    QColor ink = message.isOutgoing ? scheme.onPrimaryContainer : scheme.onSurface;
    // The highlight replaces both colours together and wins over the outgoing colours, so the ink
    // always belongs to the fill behind it.
    if (row->highlighted) {
      fill = scheme.tertiaryContainer;
      ink = scheme.onTertiaryContainer;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(layout.box, kRadius, kRadius);
    p.setPen(ink);
    p.setFont(textFont(theme));
    p.drawText(layout.text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, texts.text);
    if (!texts.header.isEmpty()) {
      p.setFont(headerFont(theme));
      p.drawText(layout.header, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, texts.header);
      p.setFont(buttonFont(theme));
      // The layout adds one rectangle for each button text in the same order, which lets one index
      // serve both lists.
      for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        const QRectF& r = layout.buttons[i].second;
        QColor soft = ink;
        soft.setAlphaF(0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(soft);
        p.drawRoundedRect(r, kButtonHeight / 2, kButtonHeight / 2);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter,
                   QFontMetricsF(buttonFont(theme)).elidedText(texts.buttons[i].second, Qt::ElideRight, r.width() - 8));
      }
    }
    QColor hint = ink;
    hint.setAlphaF(0.65);
    p.setPen(hint);
    p.setFont(timeFont(theme));
    p.drawText(layout.time, Qt::AlignRight | Qt::AlignVCenter, texts.time);
    p.restore();
  }

  // Rebuilds the layout with the inputs paintRow uses and looks for the button under the pointer.
  // A release inside a button starts the action and is consumed; a release elsewhere in the row
  // returns false and is left to the view.
  bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const TopicMessageRow* row = rowOf(index);
    if (row == nullptr || !screen_.account_) return false;
    const BoxTexts texts = textsOf(*row->message, *screen_.account_, stringsOf(option.widget));
    const BoxLayout layout = layoutOf(texts, row->message->isOutgoing, option.rect, themeOf(option.widget));
    const QPointF at = static_cast<QMouseEvent*>(event)->position();
    for (const auto& [key, r] : layout.buttons) {
      if (!r.contains(at)) continue;
      const std::int64_t id = row->id;
      QPointer<DirectTopicChatScreen> screen(&screen_);
      spawn(screen_.act(id, key), "suggested post");
      return true;
    }
    return false;
  }

 private:
  // The row index is checked against the model's present count, so an index that is out of range
  // gives null and the callers do nothing.
  const TopicMessageRow* rowOf(const QModelIndex& index) const {
    if (index.row() < 0 || index.row() >= screen_.model_->rowCount()) return nullptr;
    return &screen_.model_->rowAt(index.row());
  }

  DirectTopicChatScreen& screen_;
};

// Builds the bar, the list and the reply row, then subscribes to new messages and starts the first
// load. The sender's name is read here once from the topic that was handed in. Without an account
// the avatar gets empty data and the name stays unset.
DirectTopicChatScreen::DirectTopicChatScreen(ProviderContainer& container, std::int64_t chatId,
                                             std::shared_ptr<const DirectMessagesChatTopic> topic, QWidget* parent)
    : QWidget(parent),
      container_(container),
      chatId_(chatId),
      topic_(std::move(topic)),
      account_(topicPageAccount(container)) {
  setObjectName(QStringLiteral("direct_topic_%1").arg(topic_->id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new ChatBar(this);
  QHBoxLayout* barRow = bar->row();
  auto* back = new BackButton(bar);
  connect(back, &QToolButton::clicked, this,
          [this] { catchAll("topic chat back", [this] { Navigator::close(this); }); });
  barRow->addWidget(back);
  avatar_ = new Avatar(container_,
                       account_ ? topicSenderAvatarData(*account_, topic_->senderId.get(), 38) : Avatar::Data{}, bar);
  barRow->addWidget(avatar_);
  bar->addAvatarGap();
  name_ = new ChatTitleView(bar);
  name_->setObjectName(QStringLiteral("sender_name"));
  if (account_) name_->setTexts(QString::fromStdString(account_->senderName(topic_->senderId.get())), QString(), false);
  barRow->addWidget(name_, 1);
  bar->setTitleView(name_);
  calendar_ = new QToolButton(bar);
  calendar_->setObjectName(QStringLiteral("go_to_date"));
  calendar_->setAutoRaise(true);
  calendar_->setIconSize(QSize(24, 24));
  calendar_->setFixedSize(40, 40);
  connect(calendar_, &QToolButton::clicked, this, [this] { spawn(goToDate(), "topic go to date"); });
  barRow->addWidget(calendar_);
  column->addWidget(bar);

  const TopicPageBody body = makeTopicPageBody(this, QStringLiteral("topic_messages"));
  body_ = body;
  Clock& clock = *container_.read(clockProvider);
  model_ = new MessageModel(
      [this] {
        std::vector<TopicMessageRow> rows;
        if (messages_) {
          // The page is held newest first, so walking it backwards puts the oldest message in row
          // 0 and the newest at the bottom.
          for (auto it = messages_->rbegin(); it != messages_->rend(); ++it) {
            if (*it) rows.push_back({(*it)->id, *it, highlightId_ == (*it)->id});
          }
        }
        return rows;
      },
      clock, this);
  view_ = body.list;
  delegate_ = new MessageDelegate(*this, view_);
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  view_->setMouseTracking(false);
  view_->setResizeMode(QListView::Adjust);
  column->addWidget(body.box, 1);
  // Scrolling has to wait for this signal, because only then does the model hold the new rows.
  // Without a highlight the list goes to the newest message; with one, the found message is
  // centred, and if it is not among the rows the scroll position is left as it is.
  connect(model_, &ListModelBase::rebuilt, this, [this] {
    updateBody();
    if (highlightId_) {
      const int row = model_->rowOf(*highlightId_);
      if (row >= 0) view_->scrollTo(model_->index(row), QAbstractItemView::PositionAtCenter);
    } else {
      view_->scrollToBottom();
    }
  });

  auto* reply = new QWidget(this);
  reply->setObjectName(QStringLiteral("reply_row"));
  auto* replyRow = new QHBoxLayout(reply);
  replyRow->setContentsMargins(12, 8, 8, 8);
  replyRow->setSpacing(8);
  field_ = new QPlainTextEdit(reply);
  field_->setObjectName(QStringLiteral("reply_field"));
  field_->setTabChangesFocus(true);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setLook(field_, Look::CardField);
  field_->installEventFilter(this);
  replyRow->addWidget(field_, 1);
  // Each change of the text fits the height again, including the clear after a successful send.
  connect(field_->document(), &QTextDocument::contentsChanged, this, [this] { fitField(); });
  sendButton_ = new QToolButton(reply);
  sendButton_->setObjectName(QStringLiteral("send"));
  sendButton_->setAutoRaise(true);
  sendButton_->setIconSize(QSize(26, 26));
  sendButton_->setFixedSize(44, 44);
  connect(sendButton_, &QToolButton::clicked, this, [this] { spawn(send(), "topic send"); });
  replyRow->addWidget(sendButton_, 0, Qt::AlignBottom);
  column->addWidget(reply);

  // The callback touches the buttons, the field, the body, the list and the delegate, so it is
  // registered once all of them exist.
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    const Theme& theme = themeOf(this);
    calendar_->setToolTip(plainToolTip(strings.t(u"go_to_date")));
    calendar_->setIcon(QIcon(glyphPixmap(MessageGlyph::CalendarMonth, onAppBar(theme), 24)));
    sendButton_->setIcon(QIcon(glyphPixmap(topic_glyph::Send, theme.scheme.primary, 26)));
    sendButton_->setToolTip(plainToolTip(strings.t(u"send")));
    field_->setPlaceholderText(strings.t(u"message"));
    body_.empty->setText(strings.t(u"nothing_here"));
    // Row heights follow from the theme's fonts and the translated texts, while the size key only
    // reflects the message. A change of theme or language must therefore drop the remembered sizes
    // before the list is laid out again.
    delegate_->forgetAll();
    view_->doItemsLayout();
  });
  if (account_) {
    // The event stream belongs to the account, not to this topic, so messages of other chats and
    // topics are filtered out before a reload is started. The reload uses the default arguments
    // and so asks for the newest page.
    events_ = account_->messageEvents().listen(this, [this](const TelegramAccount::UpdatePtr& update) {
      const auto* created = td_api::as<UpdateNewMessage>(update.get());
      if (created == nullptr || !created->message || created->message->chatId != chatId_ || !inTopic(*created->message))
        return;
      spawn(load(), "topic reload");
    });
  }
  // Nothing is loaded yet at this point, so this puts the body into its loading state before the
  // first request is sent.
  updateBody();
  fitField();
  spawn(load(), "topic first load");
}

DirectTopicChatScreen::~DirectTopicChatScreen() = default;

void DirectTopicChatScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // The fit in the constructor ran while the field was hidden and could only count its frame. Now
  // the space around the viewport can be measured, so the height is worked out once more; shown_
  // limits this to the first show.
  fitField();
}

bool DirectTopicChatScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter sends, while Shift+Enter falls through to the field and breaks the line. Returning
    // true for the plain key keeps the field from also inserting a line break.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      spawn(send(), "topic send");
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DirectTopicChatScreen::fitField() {
  // One to five lines: the field grows with its text, then scrolls. What the frame and the
  // style's padding take comes on top of the lines.
  const QFontMetricsF metrics(field_->font());
  // The document of a QPlainTextEdit reports its height in lines, not pixels. An empty field
  // counts as 1 and a text of 7 lines is held at 5.
  const int lines = std::clamp(static_cast<int>(field_->document()->size().height()), 1, kMaxLines);
  // The height lost between the widget and its viewport is real only once the field is visible;
  // before that the frame on both sides stands in for it.
  const int chrome = field_->isVisible() ? field_->height() - field_->viewport()->height() : 2 * field_->frameWidth();
  const int text =
      static_cast<int>(std::ceil(lines * metrics.lineSpacing() + 2 * field_->document()->documentMargin()));
  const int height = text + std::max(chrome, 2 * field_->frameWidth());
  // Skipping an unchanged height avoids a needless relayout on every keystroke within a line.
  if (field_->height() != height) field_->setFixedHeight(height);
  // Only a text of more lines than shown scrolls.
  field_->setVerticalScrollBarPolicy(field_->document()->size().height() > kMaxLines ? Qt::ScrollBarAsNeeded
                                                                                     : Qt::ScrollBarAlwaysOff);
}

// The topic id alone is compared; the caller checks the chat itself, as the message listener does.
bool DirectTopicChatScreen::inTopic(const Message& message) const {
  const auto* topic = td_api::as<MessageTopicDirectMessages>(message.topicId.get());
  return topic != nullptr && topic->directMessagesChatTopicId == topic_->id;
}

// The first argument says whether there are messages to show, the second whether the first answer
// is still awaited. Before it the pair is false and true, for an empty page false and false, and
// for a filled one true and false.
void DirectTopicChatScreen::updateBody() { body_.showState(messages_ && !messages_->empty(), !messages_); }

// Searches just the page held now, so an id that a later load has dropped gives null. The returned
// pointer keeps the message alive even if messages_ is replaced meanwhile.
DirectTopicChatScreen::MessagePtr DirectTopicChatScreen::messageOf(std::int64_t messageId) const {
  if (!messages_) return nullptr;
  for (const MessagePtr& message : *messages_) {
    if (message && message->id == messageId) return message;
  }
  return nullptr;
}

// Replaces the whole page and never appends. The default arguments ask for the newest messages;
// goToDate passes a message and a negative offset to get the page around it.
QCoro::Task<void> DirectTopicChatScreen::load(std::int64_t fromMessageId, std::int64_t offset) {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  // Each call takes the next number. If loads 1 and 2 overlap, the answer to 1 finds loadTicket_
  // at 2 and is dropped, in whichever order the two answers arrive.
  const std::uint64_t ticket = ++loadTicket_;
  const std::int64_t chatId = chatId_;
  const std::int64_t topicId = topic_->id;
  auto loading = guard(this, [&] {
    return account_->send(GetDirectMessagesChatTopicHistory(chatId, topicId, fromMessageId, offset, kLimit));
  });
  const auto page = co_await loading;
  // Only the load started last decides: an older answer describes an older page.
  if (!isStillShown(self) || ticket != loadTicket_) co_return;
  std::vector<MessagePtr> messages;
  if (page && *page) {
    for (const auto& message : (*page)->messages) {
      if (message) messages.push_back(message);
    }
  }
  // Setting the value, even to an empty page after a failed request, is what ends the loading
  // state. It must happen before the rebuild and updateBody, which both read it.
  messages_ = std::move(messages);
  model_->requestRebuild();
  updateBody();
}

// Sends the trimmed text into this topic; blank text sends nothing. The list is not changed here,
// since the message shows up through the new-message listener.
QCoro::Task<void> DirectTopicChatScreen::send() {
  QPointer<QWidget> self(this);
  const QString text = field_->toPlainText().trimmed();
  if (text.isEmpty() || !account_) co_return;
  auto topic = std::make_shared<MessageTopicDirectMessages>(topic_->id);
  const std::int64_t chatId = chatId_;
  auto sending = guard(this, [&] { return ChatActions::sendText(*account_, chatId, topic, text.toStdString()); });
  const auto sent = co_await sending;
  // The text stays until the message is on its way: a failed send loses nothing.
  if (!sent || !isStillShown(self)) co_return;
  // The user may have typed on while the message was being sent. If "hi" was sent and the field
  // now reads "hi there", the comparison fails and the text stays.
  if (field_->toPlainText().trimmed() == text) field_->clear();
}

// Asks for a day, finds the topic's message for it and loads the page around that message. A
// cancelled picker or a day with no message found leaves the page and the highlight as they were.
QCoro::Task<void> DirectTopicChatScreen::goToDate() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  const Strings strings = stringsOf(this);
  DatePickOptions options;
  options.title = strings.t(u"go_to_date");
  auto picking = pickDate(this, options);
  const std::optional<QDate> day = co_await picking;
  if (!day || !isStillShown(self)) co_return;
  // The day's last second, as every other jump to a date asks.
  const std::int64_t date = dayEnd(*day);
  const std::int64_t chatId = chatId_;
  const std::int64_t topicId = topic_->id;
  auto finding =
      guard(this, [&] { return account_->send(GetDirectMessagesChatTopicMessageByDate(chatId, topicId, date)); });
  const auto found = co_await finding;
  if (!found || !*found || !isStillShown(self)) co_return;
  // Set before the load, because the rebuild that follows it reads the highlight to colour the row
  // and to centre it.
  highlightId_ = (*found)->id;
  // The offset of -20 also asks for up to 20 newer messages, so the found one has context on both
  // sides.
  auto loading = load(*highlightId_, kAroundOffset);
  co_await loading;
}

// Runs one button's action and then reloads. The message is looked up by id again, so a click on a
// post that is no longer on the page, or that has no suggested post info, does nothing. Both
// parameters are taken by value because the coroutine outlives the click that started it.
QCoro::Task<void> DirectTopicChatScreen::act(std::int64_t messageId, QString action) {
  QPointer<QWidget> self(this);
  const MessagePtr message = messageOf(messageId);
  if (!message || !message->suggestedPostInfo || !account_) co_return;
  const std::int64_t chatId = message->chatId;
  const Strings strings = stringsOf(this);
  TelegramAccount& a = *account_;
  if (action == u"accept") {
    // A post without a date of its own is set for one minute from now: a clock of
    // 1,700,000,000,500 ms gives 1,700,000,060 s. For a post that has a date, 0 is passed and that
    // date stands.
    const std::int64_t sendDate =
        message->suggestedPostInfo->sendDate == 0 ? a.clock().wallMs() / 1000 + kApproveDelay : 0;
    auto approving = guard(this, [&] { return a.send(ApproveSuggestedPost(chatId, messageId, sendDate)); });
    co_await approving;
  } else if (action == u"decline") {
    auto prompting = promptText(this, strings.t(u"suggested_post_comment"), strings.t(u"decline"));
    const std::optional<QString> comment = co_await prompting;
    // Only a dismissed prompt stops here; an empty comment is a valid answer and declines the post
    // without a reason.
    if (!comment || !isStillShown(self)) co_return;
    const std::string text = comment->toStdString();
    auto declining = guard(this, [&] { return a.send(DeclineSuggestedPost(chatId, messageId, text)); });
    co_await declining;
  } else if (action == u"offer") {
    PromptOptions options;
    options.keyboard = KeyboardKind::Number;
    auto prompting = promptText(this, QStringLiteral("⭐"), strings.t(u"suggested_post_offer"), options);
    const std::optional<QString> answer = co_await prompting;
    bool whole = false;
    // A cancelled prompt becomes an empty string, which does not parse, so whole also covers
    // cancelling. An answer such as "2.5" fails in the same way and no offer is sent.
    const qlonglong stars = answer.value_or(QString()).toLongLong(&whole);
    if (!whole || !isStillShown(self)) co_return;
    std::shared_ptr<const SuggestedPostPrice> price;
    // Below 1 the price pointer stays null, so an answer of 0 makes an offer without a price.
    if (stars >= 1) price = std::make_shared<SuggestedPostPriceStar>(stars);
    auto changed = std::make_shared<MessageSendOptions>();
    changed->suggestedPostInfo = std::make_shared<InputSuggestedPostInfo>(price, 0);
    auto offering = guard(this, [&] { return a.send(AddOffer(chatId, messageId, changed)); });
    co_await offering;
  } else {
    co_return;
  }
  if (!isStillShown(self)) co_return;
  // The state and the buttons of the post come from its message, so the page is fetched again
  // instead of being patched here. The results of the requests above are not looked at, so the
  // reload does not depend on them.
  auto reloading = load();
  co_await reloading;
}

}  // namespace norvel
