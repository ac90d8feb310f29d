/*
 * Measures, paints and hit-tests the rows of a chat's message list. measureRow, paintRow and
 * targetAt take their geometry from layoutOf and the cached bubble, so a row's size, its picture
 * and what a press finds agree. Bubbles and sizes are kept under keys made from what they show;
 * provider listeners raise a row's version (changed) or the shared generation (changedAll), which
 * turns old keys stale. Rows away from the viewport first get an estimated height, which nextTurn
 * replaces slice by slice. Rows leaving the model release their state in dropRows, then their
 * media in dropMedia.
 */
#include "app/features/chat/chat_message_delegate.h"

#include "app/core/async/debug_log.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/phone_numbers.h"
#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/video_note_view.h"
#include "app/features/messages/video_thumb.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/history/message_archive.h"
#include "app/state/link_policy.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QDateTime>
#include <QGuiApplication>
#include <QTextLayout>
#include <QTime>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <optional>

namespace norvel {

namespace {

// layoutOf and the paint code both read these measures, so a change here moves a row's size and
// its drawing together. A message's own bubble brings its geometry from MessageBubble and does not
// follow the bubble values here.
constexpr double kSideInset = 10;
constexpr double kBubblePadX = 11;
constexpr double kBubblePadY = 6;
constexpr double kBubbleRadius = 14;
constexpr double kBubbleMaxWidth = 520;
constexpr double kBubbleShare = 0.78;  // of the row's width, in narrow windows
constexpr double kTimeGap = 10;
constexpr double kPillPadX = 10;
constexpr double kPillPadY = 4;
constexpr double kPillMaxWidth = 420;
constexpr double kDayMargin = 8;
constexpr double kStripHeight = 28;
constexpr double kStripMargin = 6;
// Used twice: as the loading row's height in measureRow and to centre its ring in paintRow.
constexpr double kLoadingHeight = 44;
constexpr double kGroupGap = 6;  // above the first message of a group
constexpr double kRowGap = 2;
constexpr double kBodySize = 15;
constexpr double kSenderSize = 14;
constexpr double kTimeSize = 12;
constexpr double kPillSize = 13.5;
constexpr double kPillOpacity = 0.22;
// On the dark background a shade of black would not show: the pill lightens it instead.
constexpr double kDarkPillOpacity = 0.12;
constexpr double kButtonPadX = 14;
constexpr double kButtonPadY = 6;
constexpr double kButtonGap = 8;
constexpr double kBadgeRadius = 16;

// What a wrapped text took up: the widest line lets a box shrink to its text, and the last line's
// width tells whether something still fits beside it.
struct Wrapped {
  double height = 0;
  double lastLine = 0;
  double widest = 0;
};

// Lays `layout` out in lines of `width`.
Wrapped wrap(QTextLayout& layout, double width) {
  Wrapped out;
  QTextOption option;
  // Breaks between words where it can, else inside one, so a long link without spaces stays within
  // the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width comes first: the line's height and natural width, read below, result from it.
    line.setLineWidth(width);
    // Lines are stacked by the height so far; drawing uses this position later.
    line.setPosition(QPointF(0, out.height));
    out.height += line.height();
    out.lastLine = line.naturalTextWidth();
    out.widest = std::max(out.widest, out.lastLine);
  }
  layout.endLayout();
  return out;
}

// A centred pill of wrapped white text within a row of `width`.
QRectF pillOf(QTextLayout& layout, double width, double top) {
  // A row of 400 leaves min(420, 380) - 20 = 360 for the text. In a very narrow row the text still
  // gets 40, even if the pill then reaches past the row's sides.
  const double room = std::min(kPillMaxWidth, width - 2 * kSideInset) - 2 * kPillPadX;
  const Wrapped text = wrap(layout, std::max(40.0, room));
  // Fitted to the widest line, so a short text gets a small pill and not one of the full room.
  const double w = std::ceil(text.widest) + 2 * kPillPadX;
  const double h = std::ceil(text.height) + 2 * kPillPadY;
  return QRectF((width - w) / 2, top, w, h);
}

// The alpha comes from the opacity: 255 × 0.22 rounds to 56 for the black shade, 255 × 0.12 to 31
// for the white one on a dark background.
QColor pillColor(const Theme& theme) {
  if (theme.isDark()) return QColor(255, 255, 255, static_cast<int>(std::lround(255 * kDarkPillOpacity)));
  return QColor(0, 0, 0, static_cast<int>(std::lround(255 * kPillOpacity)));
}

// `layout` must have been wrapped by pillOf and `box` be the one it returned: the text starts
// kPillPadY below the box's top, as pillOf counted it.
void drawPill(QPainter& p, const QTextLayout& layout, const QRectF& box, const Theme& theme) {
  p.setPen(Qt::NoPen);
  p.setBrush(pillColor(theme));
  // A pill 20 high gets a radius of 10, fully round ends; from a height of 24 on the radius stays
  // 12.
  const double radius = std::min(12.0, box.height() / 2);
  p.drawRoundedRect(box, radius, radius);
  p.setPen(Qt::white);
  // Each line centred on its own.
  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    const double x = box.center().x() - line.naturalTextWidth() / 2 - line.x();
    line.draw(&p, QPointF(x, box.top() + kPillPadY));
  }
}

// `font` has to be the one layoutOf measured the labels with (kPillSize, weight 600), else the
// text would not match the box.
void drawButton(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const Theme& theme) {
  p.setPen(Qt::NoPen);
  p.setBrush(pillColor(theme));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(Qt::white);
  p.setFont(font);
  p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

// The words of one row, read once so that layoutOf and paintRow work from the same strings. An
// empty string means that part is absent; an empty `decline` stands for both buttons being absent.
struct ChatMessageDelegate::Texts {
  QString day;
  QString body;
  QString sender;
  QString time;
  QString decline;
  QString accept;
  bool outgoing = false;
};

// Where a row's parts lie, counted from the row's own top left corner. A rectangle left empty
// contains no point, so hit tests need no extra check for missing parts.
struct ChatMessageDelegate::Layout {
  QRectF day;    // empty: no day pill
  // Points into the shared day pill store, which can be emptied by a later dayPillOf call; use it
  // before laying out another row.
  const QTextLayout* dayText = nullptr;  // the day pill's text, laid out (kept for the thread)
  QRectF strip;  // empty: no unread strip
  // The y below the day pill and the unread strip. A bubble and its keyboard count from here, so
  // their rectangles are moved down by it before use.
  double messageTop = 0;
  QRectF pill;  // a service line's pill
  QRectF decline;
  QRectF accept;
  QRectF bubble;
  double senderHeight = 0;
  double timeWidth = 0;
  double contentWidth = 0;
  bool timeInline = true;
  // For a message row just the height above the bubble; measureRow adds the bubble and the
  // keyboard.
  double height = 0;
};

ChatMessageDelegate::ChatMessageDelegate(ProviderContainer& container, TelegramAccount& account,
                                         const ChatMessageModel& model, QObject* parent)
    : PaintedDelegate(parent),
      container_(container),
      account_(account),
      model_(model),
      media_(new MediaHost(container, this)) {
  // A relayout request covers all rows, a changed size just the row of that message, and a plain
  // repaint leaves the sizes alone.
  QObject::connect(media_, &MediaHost::relayoutNeeded, this, [this] { changedAll(); });
  QObject::connect(media_, &MediaHost::sizeChanged, this, [this](std::int64_t messageId) { changed(messageId); });
  // `view_` is the widget last painted on, set by paintRow; before the first paint the cast gives
  // null and nothing is done.
  QObject::connect(media_, &MediaHost::repaintNeeded, this, [this] {
    if (auto* list = qobject_cast<QAbstractItemView*>(view_.data())) list->viewport()->update();
  });
  // An animation's frame repaints its own row only.
  QObject::connect(media_, &MediaHost::frameReady, this, [this](std::int64_t owner) {
    auto* list = qobject_cast<QAbstractItemView*>(view_.data());
    const int row = model_.rowOfMessage(owner);
    if (list == nullptr || row < 0) return;
    list->viewport()->update(list->visualRect(model_.index(row)));
  });
  // The spinner timer runs just while some button waits for its answer. The viewport is updated on
  // each change, so a key that is no longer busy loses its spinner at once.
  presses_.setOnChanged([this] {
    if (presses_.anyBusy()) {
      if (!spinner_.isActive()) spinner_.start();
    } else {
      spinner_.stop();
    }
    if (auto* list = qobject_cast<QAbstractItemView*>(view_.data())) list->viewport()->update();
  });
  // What is kept for a row goes with it: the rows that leave, one run at a time.
  QObject::connect(&model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                   [this](const QModelIndex&, int first, int last) { dropRows(first, last); });
  // Runs when the rows are gone, because dropMedia keeps the media of what is left in the model;
  // dropRows needs the earlier signal, while the leaving rows can still be read.
  QObject::connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] { dropMedia(); });
  // With one shot and no interval the slice runs once when control is back in the event loop, so
  // many armTurn calls during one layout lead to a single nextTurn.
  turn_.setSingleShot(true);
  turn_.setInterval(0);
  QObject::connect(&turn_, &QTimer::timeout, this, [this] { nextTurn(); });
  // Twenty repaints a second; paintRow takes the spinner's angle from the time of day, so a late
  // tick does not slow the turning.
  spinner_.setInterval(50);
  QObject::connect(&spinner_, &QTimer::timeout, this, [this] {
    if (auto* list = qobject_cast<QAbstractItemView*>(view_.data())) list->viewport()->update();
  });
  // What every bubble reads: a change lays every row out again.
  revealed_ = container_.listen(revealedRiskyProvider, [this](const auto&, const auto&) { changedAll(); });
  // Listening may throw; the list then works without these updates, and readOr supplies default
  // values where the settings or the policy are read.
  try {
    settings_ = container_.listen(settingsProvider, [this](const AppSettings& before, const AppSettings& after) {
      // Other settings can change without a new layout of the rows.
      if (before.bubbleRadius != after.bubbleRadius) changedAll();
    });
  } catch (const std::exception& e) {
    debugLog(std::string("chat list: settings unavailable: ") + e.what());
  }
  try {
    policy_ = container_.listen(linkPolicyProvider, [this](const auto&, const auto&) { changedAll(); });
  } catch (const std::exception& e) {
    debugLog(std::string("chat list: link policy unavailable: ") + e.what());
  }
}

ChatMessageDelegate::~ChatMessageDelegate() = default;

namespace {

// The inline keyboard under a bubble: its gap above and below, its margin to the row's sides and
// the width a short message's keyboard is widened to.
constexpr double kKeyboardTop = 2;
constexpr double kKeyboardBottom = 4;
constexpr double kKeyboardSide = 8;
constexpr double kKeyboardWidth = 360;

// Null for a message that is no reply, and for a reply to something other than a message, such as
// a story.
const td_api::MessageReplyToMessage* replyOf(const td_api::Message& message) {
  return td_api::as<td_api::MessageReplyToMessage>(message.replyTo.get());
}

// An empty title for a chat the account does not hold; both the entry and the pointer in it are
// checked.
QString chatTitleOf(TelegramAccount& account, std::int64_t chatId) {
  const auto* chat = account.chats.find(chatId);
  return chat != nullptr && *chat != nullptr ? QString::fromStdString((*chat)->title) : QString();
}

// The name of a forward's or a reply's origin.
QString originName(TelegramAccount& account, const TelegramAccountLookup& lookup, const td_api::MessageOrigin* origin) {
  // The type id decides the cast, so each static_cast matches the real object. A hidden user
  // brings the name along, the others are looked up; a missing or unknown origin gives an empty
  // name.
  if (origin == nullptr) return {};
  switch (origin->getId()) {
    case td_api::MessageOriginUser::ID:
      return lookup.userName(static_cast<const td_api::MessageOriginUser*>(origin)->senderUserId);
    case td_api::MessageOriginChat::ID:
      return chatTitleOf(account, static_cast<const td_api::MessageOriginChat*>(origin)->senderChatId);
    case td_api::MessageOriginChannel::ID:
      return chatTitleOf(account, static_cast<const td_api::MessageOriginChannel*>(origin)->chatId);
    case td_api::MessageOriginHiddenUser::ID:
      return QString::fromStdString(static_cast<const td_api::MessageOriginHiddenUser*>(origin)->senderName);
    default:
      return {};
  }
}

// Reads a provider and gives `fallback` when the read throws, so one unavailable provider costs a
// row a detail and not its whole drawing.
template <typename P>
auto readOr(ProviderContainer& container, const P& provider, typename P::Value fallback) -> typename P::Value {
  try {
    return container.read(provider);
  } catch (const std::exception&) {
    return fallback;
  }
}

// The arguments are taken by value: tap and doubleTap start this with spawn and return, and
// references to their locals would dangle after the first wait.
QCoro::Task<void> toggleReactionOf(QPointer<QWidget> view, std::shared_ptr<TelegramAccount> account,
                                   ChatHistory::MessagePtr message, std::string emoji) {
  // A result of its own: guard's answer for an action without one is not usable here.
  auto done = guard(view.data(), [&]() -> QCoro::Task<bool> {
    co_await ChatActions::toggleReaction(*account, message, emoji);
    co_return true;
  });
  co_await done;
}

// What of a message its row's height depends on, hashed: every field, but of its interaction
// info only what the bubble shows of it (the reactions, the comments, and on a channel's post
// the view count as written), so a view count's rise keeps a group message's height.
std::uint64_t heightHashOf(const td_api::Message& message) {
  const std::shared_ptr<const td_api::MessageInteractionInfo>& info = message.interactionInfo;
  std::uint64_t hash = 0;
  if (info == nullptr) {
    hash = message.hashCode();
  } else {
    td_api::Message rest = message;  // shares its parts with `message`
    // The info is cleared in the copy alone, so counts that the bubble does not show leave the
    // hash unchanged.
    rest.interactionInfo = nullptr;
    hash = rest.hashCode();
  }
  // The exclusive or followed by a product makes the order of the parts count, so equal values in
  // different places give different results.
  const auto mix = [&hash](std::uint64_t v) { hash = (hash ^ v) * 0x100000001B3ull; };
  mix(info != nullptr && info->reactions != nullptr ? info->reactions->hashCode() : 1);
  mix(info != nullptr && info->replyInfo != nullptr ? info->replyInfo->hashCode() : 2);
  // Outside channels the count is taken as 0: a group message going from 10 to 11 views mixes 3
  // both times and keeps its size. A channel post changes its hash when the formatted count reads
  // differently.
  const std::int64_t views = info != nullptr && message.isChannelPost ? info->viewCount : 0;
  mix(views > 0 ? qHash(formatCount(views)) : 3);
  return hash;
}

}  // namespace

// The version rises before the signal, because the view asks for the size in answer to it and
// sizeKey must give a new key by then. The const_cast is there because const paths and listeners
// end here while signals are not const.
void ChatMessageDelegate::changed(std::int64_t messageId) const {
  ++versions_[messageId];
  const int row = model_.rowOf(messageId);
  auto* self = const_cast<ChatMessageDelegate*>(this);
  if (row >= 0) Q_EMIT self->sizeHintChanged(model_.index(row));
}

// The generation is part of each message row's key, so one announcement for row 0 is enough: when
// the view asks the rows for their sizes again, the old keys no longer match.
void ChatMessageDelegate::changedAll() const {
  ++generation_;
  auto* self = const_cast<ChatMessageDelegate*>(this);
  if (model_.rowCount() > 0) Q_EMIT self->sizeHintChanged(model_.index(0));
}

// Subscribes to what a message's bubble shows but the message does not hold: its translation, the
// message it replies to and its effect. Each is listened to once and kept in a map until the row
// leaves. Called from bubbleFor alone, so rows that have no bubble yet start no look-ups.
void ChatMessageDelegate::follow(const MessageRow& row) const {
  const td_api::Message& m = *row.message;
  const MessageKey key{m.chatId, m.id};
  auto* self = const_cast<ChatMessageDelegate*>(this);
  if (!translations_.contains(key)) {
    translations_.emplace(key, self->container_.listen(translationProvider(key),
                                                       [this, id = m.id](const auto&, const auto&) { changed(id); }));
  }
  if (replyOf(m) != nullptr && !replies_.contains(key)) {
    replies_.emplace(key, self->container_.listen(replyTargetProvider(key),
                                                  [this, id = m.id](const auto&, const auto&) { changed(id); }));
  }
  // Effects are kept by effect id and shared by the messages that carry them, so a loaded effect
  // refreshes all rows and not a single one.
  if (m.effectId != 0 && !effects_.contains(m.effectId)) {
    effects_.emplace(m.effectId, self->container_.listen(messageEffectProvider(m.effectId),
                                                         [this](const auto&, const auto&) { changedAll(); }));
  }
}

// Collects what a bubble needs into one value. What is read here also has to reach the bubble's
// key, directly or through a version or generation, or a cached bubble would go on showing the old
// state.
BubbleInputs ChatMessageDelegate::inputsOf(const MessageRow& row, const Strings& strings, double width,
                                           const Theme& theme) const {
  const td_api::Message& m = *row.message;
  BubbleInputs in;
  in.message = row.message;
  // An unknown chat leaves `in.chat` null; the row then counts as not being in Saved Messages.
  if (const auto* chat = account_.chats.find(m.chatId)) in.chat = *chat;
  in.album.assign(row.album.begin(), row.album.end());
  in.showSender = row.showSender;
  in.isLastInGroup = row.lastInGroup;
  in.isSavedMessages = in.chat != nullptr && account_.isSavedMessages(*in.chat);
  const MessageKey key{m.chatId, m.id};
  in.hasTranslation = readOr(container_, translationProvider(key), std::nullopt).has_value();
  in.revealed = readOr(container_, revealedRiskyProvider, {}).contains(key.text());
  if (const MessageArchive* archive = messageArchiveOf(account_)) {
    in.marks.isDeleted = archive->isDeleted(ChatId(m.chatId), MessageId(m.id));
    in.marks.hasEditHistory = !archive->versionsOf(ChatId(m.chatId), MessageId(m.id)).empty();
  }
  in.footer.time = formatTime(m.date, strings.languageCode());
  in.footer.edited = strings.t(u"edited");
  in.footer.deletedLabel = strings.t(u"deleted_label");
  if (m.effectId != 0) {
    // While the effect loads, or if that failed, the footer goes without its emoji; the listener
    // set in follow asks for a new layout when the look-up changes.
    const auto effect = readOr(container_, messageEffectProvider(m.effectId), AsyncValue<MessageEffectPtr>::loading());
    if (effect.hasValue() && effect.value() != nullptr)
      in.footer.effectEmoji = QString::fromStdString(effect.value()->emoji);
  }
  in.screenWidth = width;
  in.bubbleRadius = readOr(container_, settingsProvider, AppSettings{}).bubbleRadius;
  in.textScale = theme.textScale;
  in.fontFamily = theme.fontFamily;
  in.policy = readOr(container_, linkPolicyProvider, LinkPolicy{});
  in.fileGuard = readOr(container_, settingsProvider, AppSettings{}).fileGuard;
  in.myId = account_.myId().value();
  in.media = media_;
  ProviderContainer* container = &container_;
  // Captures the container's address, so the container has to outlive the bubbles that keep this
  // function.
  in.hasDestination = [container](const QString& name) { return hasRoute(*container, name); };
  in.contentViews = readOr(container_, contentViewsProvider, std::shared_ptr<const ContentViews>());
  return in;
}

// Works out the bubble's words, with the fallbacks for what is not loaded yet. It runs after
// follow, so a look-up that ends later finds a listener and the bubble is built again.
BubbleTexts ChatMessageDelegate::bubbleTextsOf(const MessageRow& row, const BubbleInputs& in,
                                               const Strings& strings) const {
  const td_api::Message& m = *row.message;
  const TelegramAccountLookup lookup(account_);
  BubbleTexts texts;
  const auto* type = in.chat ? td_api::as<td_api::ChatTypeSupergroup>(in.chat->type.get()) : nullptr;
  // In a channel the name is the post's signature, empty for an unsigned post; elsewhere it is the
  // sender's name.
  if (type != nullptr && type->isChannel) {
    texts.senderName = m.authorSignature ? QString::fromStdString(*m.authorSignature) : QString();
  } else {
    texts.senderName = lookup.senderName(m.senderId.get());
  }
  if (m.forwardInfo) {
    texts.forwardedFrom = strings.t(u"forwarded_from");
    texts.forwardName = originName(account_, lookup, m.forwardInfo->origin.get());
  }
  if (const auto* reply = replyOf(m)) {
    const auto target =
        readOr(container_, replyTargetProvider(MessageKey{m.chatId, m.id}), AsyncValue<RepliedMessage>::loading());
    // Null while the look-up runs and also when it found no message; the text below tells the two
    // apart with isLoading.
    const RepliedMessage loaded = target.hasValue() ? target.value() : nullptr;
    texts.replyName =
        loaded ? lookup.senderName(loaded->senderId.get()) : originName(account_, lookup, reply->origin.get());
    // The first that exists wins: the quoted part, the loaded message's preview, then the content
    // carried by the reply itself. With none of these the header shows "…" during the look-up and
    // the deleted-message text after it.
    if (reply->quote && reply->quote->text && !reply->quote->text->text.empty()) {
      texts.replyText = QString::fromStdString(reply->quote->text->text);
    } else if (loaded) {
      texts.replyText = messagePreview(*loaded, lookup, strings);
    } else if (!reply->content) {
      texts.replyText = target.isLoading() ? QStringLiteral("…") : strings.t(u"deleted_message");
    } else {
      texts.replyText = contentPreview(reply->content.get(), strings).value_or(strings.t(u"message"));
    }
    // Line breaks become spaces, which keeps a text of several lines from adding lines to the
    // reply header.
    texts.replyText.replace(QLatin1Char('\n'), QLatin1Char(' '));
  }
  texts.instantView = strings.t(u"instant_view");
  if (m.interactionInfo != nullptr && m.interactionInfo->replyInfo != nullptr) {
    texts.comments = commentsBarTexts(account_, *m.interactionInfo->replyInfo, strings);
  }
  if (in.isSavedMessages) texts.phoneButtons = phoneButtonsOf(row, in, strings);
  texts.riskLabel = strings.t(u"link_dangerous_label");
  texts.hiddenNote = strings.t(u"link_hidden_message");
  texts.showMessage = strings.t(u"link_show_message");
  texts.factCheckTitle = strings.t(u"fact_check");
  texts.strings = strings;
  if (in.hasTranslation) {
    const auto translation = readOr(container_, translationProvider(MessageKey{m.chatId, m.id}), std::nullopt);
    if (translation) texts.translation = linkified(translation->toStdString());
  }
  return texts;
}

// Finds the phone numbers in a message's text and gives a button for each whose user is known. Row
// to numbers and number to rows are both recorded: the first serves the retries and the clean-up,
// the second tells which rows to lay out again when a look-up ends.
std::vector<PhoneChatButton> ChatMessageDelegate::phoneButtonsOf(const MessageRow& row, const BubbleInputs& in,
                                                                 const Strings& strings) const {
  std::vector<PhoneChatButton> buttons;
  const BubbleLayout layout(in);
  if (!layout.has(BubbleSection::PhoneButtons)) return buttons;
  const QStringList numbers = phoneNumbersIn(QString::fromStdString(layout.text()->text));
  rowPhones_[row.id] = numbers;
  auto* self = const_cast<ChatMessageDelegate*>(this);
  for (const QString& number : numbers) {
    phoneRows_[number].insert(row.id);
    // One listener per number, however many rows contain it. If listening throws, the number is
    // passed over for this build and tried again at the next.
    if (!phones_.contains(number)) {
      try {
        phones_.emplace(number,
                        self->container_.listen(phoneUserProvider(number), [this, number](const auto&, const auto&) {
                          const auto rows = phoneRows_.find(number);
                          if (rows == phoneRows_.end()) return;
                          for (const std::int64_t id : rows->second) changed(id);
                        }));
      } catch (const std::exception& e) {
        debugLog(std::string("phone lookup unavailable: ") + e.what());
        continue;
      }
    }
    const auto lookup = readOr(container_, phoneUserProvider(number), AsyncValue<PhoneLookup>::loading());
    // A number still being looked up, or without a user, gets no button; the listener has the row
    // laid out again if that changes.
    if (!lookup.hasValue() || !lookup.value().userId) continue;
    const std::int64_t userId = *lookup.value().userId;
    buttons.push_back({userId, phoneButtonLabel(strings, QString::fromStdString(account_.userName(UserId(userId))))});
  }
  return buttons;
}

// Called from paintRow, so look-ups are repeated just for rows that are being drawn.
// phoneLookupDue decides from the last result and the time; a due number is invalidated, which
// lets the container look it up anew.
void ChatMessageDelegate::retryPhoneLookups(const MessageRow& row) const {
  const auto found = rowPhones_.find(row.id);
  if (found == rowPhones_.end()) return;
  const Clock::TimePoint now = account_.clock().now();
  for (const QString& number : found->second) {
    const auto lookup = readOr(container_, phoneUserProvider(number), AsyncValue<PhoneLookup>::loading());
    if (phoneLookupDue(lookup, now)) container_.invalidate(phoneUserProvider(number));
  }
}

// The row's version fills the upper 32 bits and the generation the lower ones: version 2 with
// generation 5 gives 0x0000000200000005. A row that has not changed yet counts as version 0.
std::uint64_t ChatMessageDelegate::stateKey(const MessageRow& row) const {
  const auto version = versions_.find(row.id);
  return (static_cast<std::uint64_t>(version != versions_.end() ? version->second : 0) << 32) | generation_;
}

// Gives the bubble of a message row from the cache, building it when something it was made from
// has changed; null for service, sponsored and loading rows. The pointer belongs to the cache and
// may die when a bubble of another row is asked for, so use it before that.
const MessageBubble* ChatMessageDelegate::bubbleFor(const MessageRow& row, int width, const QWidget* view,
                                                    const Theme& theme) const {
  if (row.kind != MessageRow::Kind::Message || !row.message || row.service) return nullptr;
  const Strings strings = stringsOf(view);
  if (strings.languageCode() != language_) {
    // The footer's words change their width with the language.
    if (!language_.isEmpty()) ++generation_;
    language_ = strings.languageCode();
  }
  follow(row);
  // The key starts from the message object's address: an update puts a new object in the row,
  // which gives a new key without comparing contents.
  std::uint64_t key = reinterpret_cast<std::uintptr_t>(row.message.get());
  const auto mix = [&key](std::uint64_t v) { key = (key ^ v) * 0x100000001B3ull; };
  mix(stateKey(row));
  mix(static_cast<std::uint64_t>(width));
  mix(reinterpret_cast<std::uintptr_t>(theme.chatColors.get()));
  mix(std::hash<double>{}(theme.textScale));
  mix(qHash(theme.fontFamily));
  mix(::qHash(theme.scheme.primary.rgba()));
  // The low two bits hold the flags and the album's size sits above them: sender shown, last in
  // its group and an album of 3 give 1 + 2 + 12 = 15.
  mix((row.showSender ? 1u : 0u) | (row.lastInGroup ? 2u : 0u) | (row.album.size() << 2));
  if (const auto spoilers = spoilers_.find(row.id); spoilers != spoilers_.end())
    mix(spoilers->second.indexes.size() << 8);
  // The cache holds the rows around the viewport: past its bound it keeps those around the named
  // rows (painted next), and a long measuring pass with no rows named starts it over.
  if (bubbles_.size() > kMaxBubbles && !bubbles_.contains(row.id)) {
    // With rows 500 to 520 named, the bubbles of rows 400 to 620 stay; those of rows no longer in
    // the model go as well.
    constexpr std::int64_t kAround = 100;
    std::erase_if(bubbles_, [&](const auto& entry) {
      const std::int64_t at = model_.rowOf(entry.first);
      return at < 0 || at < std::int64_t{exactFirst_} - kAround || at > std::int64_t{exactLast_} + kAround;
    });
    // Reached when too many rows lie within the range itself. Asking for a row that already has an
    // entry skips this whole block, so repeated calls for one row do not empty the cache between
    // them.
    if (bubbles_.size() > kMaxBubbles) bubbles_.clear();
  }
  // Two widths per row: a list whose scroll bar comes and goes lays its rows out at both.
  auto& slots = bubbles_[row.id];
  for (const CachedBubble& slot : slots) {
    if (slot.bubble != nullptr && slot.key == key) return slot.bubble.get();
  }
  // The newest first: the older one (or the empty one) makes room.
  std::swap(slots[0], slots[1]);
  // After the swap the slot to overwrite is the first: with A and B kept, a bubble C is built over
  // B and leaves C and A.
  CachedBubble& cached = slots[0];
  const BubbleInputs in = inputsOf(row, strings, width, theme);
  std::set<int> spoilers;
  if (const auto found = spoilers_.find(row.id); found != spoilers_.end()) {
    // Spoilers revealed in a text that was edited since are hidden again.
    const BubbleLayout layout(in);
    const auto& now = layout.text();
    const auto& then = found->second.text;
    // Text and entities both have to match, because the revealed spoilers are remembered by index
    // and an edit could put another text under the same index.
    if (now != nullptr && then != nullptr && now->text == then->text && sameEntities(now->entities, then->entities)) {
      spoilers = found->second.indexes;
    } else {
      spoilers_.erase(found);
    }
  }
  cached.bubble =
      std::make_unique<MessageBubble>(in, bubbleTextsOf(row, in, strings), theme, width, std::move(spoilers));
  cached.key = key;
  // The slot may still hold the keyboard of its earlier bubble, which must not stay for a message
  // without one.
  cached.keyboard.reset();
  cached.keyboardBox = QRectF();
  if (cached.bubble->layout().hasKeyboard()) {
    if (const auto* markup = td_api::as<td_api::ReplyMarkupInlineKeyboard>(row.message->replyMarkup.get())) {
      const QRectF frame = cached.bubble->frame();
      // As wide as the bubble; a short message's bubble is widened to a usable keyboard, within
      // the row.
      const double room = std::max(0.0, double(width) - 2 * kKeyboardSide);
      // In a row of 400 the room is 384: a bubble of 120 gets a keyboard of 360, a bubble of 370
      // one of 370. In a row of 300 the keyboard stops at the room, 284.
      const double keyboardWidth = std::min(room, std::max(frame.width(), std::min(room, kKeyboardWidth)));
      cached.keyboard = std::make_unique<InlineKeyboardView>(*markup, keyboardWidth, theme);
      // The side is read from where the frame lies: a bubble in the right half lines its keyboard
      // up with its right edge, else with its left.
      const bool outgoing = frame.center().x() > width / 2.0;
      double left = outgoing ? frame.right() - keyboardWidth : frame.left();
      // The inner max keeps the upper bound from falling below the lower one in a very narrow row,
      // which std::clamp does not allow.
      left = std::clamp(left, kKeyboardSide, std::max(kKeyboardSide, width - kKeyboardSide - keyboardWidth));
      // Counted from the bubble's top like the frame, so callers add the row's messageTop before
      // drawing or hit-testing.
      cached.keyboardBox =
          QRectF(left, cached.bubble->height() + kKeyboardTop, keyboardWidth, cached.keyboard->size().height());
    }
  }
  ++bubblesBuilt_;
  return cached.bubble.get();
}

// Gives the cache slot instead of the bare bubble, for callers that also need the keyboard. The
// slot is found by the bubble's address, since a row can have two.
const ChatMessageDelegate::CachedBubble* ChatMessageDelegate::cachedFor(const MessageRow& row, int width,
                                                                        const QWidget* view,
                                                                        const Theme& theme) const {
  const MessageBubble* bubble = bubbleFor(row, width, view, theme);
  if (bubble == nullptr) return nullptr;
  const auto found = bubbles_.find(row.id);
  if (found == bubbles_.end()) return nullptr;
  for (const CachedBubble& slot : found->second) {
    if (slot.bubble.get() == bubble) return &slot;
  }
  return nullptr;
}

// The box is worked out only when `where` is given, as it needs a layout of the row. The keyboard
// belongs to the cached bubble and goes with it.
const InlineKeyboardView* ChatMessageDelegate::keyboardOf(const QModelIndex& index, int width, const QWidget* view,
                                                          QRectF* where) const {
  if (!index.isValid() || index.row() >= model_.rowCount()) return nullptr;
  const MessageRow& row = model_.rowAt(index.row());
  const CachedBubble* cached = cachedFor(row, width, view, themeOf(view));
  if (cached == nullptr || cached->keyboard == nullptr) return nullptr;
  if (where != nullptr) {
    QTextLayout body;
    const Layout layout = layoutOf(row, textsOf(row, view), width, themeOf(view), body);
    *where = cached->keyboardBox.translated(0, layout.messageTop);
  }
  return cached->keyboard.get();
}

// One sponsored bubble is kept for the whole list, built again when its key changes. The
// generation is part of the key, so a changed link policy reaches it through changedAll.
const SponsoredBubble* ChatMessageDelegate::sponsoredFor(const MessageRow& row, int width, const QWidget* view,
                                                         const Theme& theme) const {
  if (row.kind != MessageRow::Kind::Sponsored || !row.sponsored) return nullptr;
  const Strings strings = stringsOf(view);
  std::uint64_t key = reinterpret_cast<std::uintptr_t>(row.sponsored.get());
  const auto mix = [&key](std::uint64_t v) { key = (key ^ v) * 0x100000001B3ull; };
  mix(static_cast<std::uint64_t>(width));
  mix(generation_);
  mix(reinterpret_cast<std::uintptr_t>(theme.chatColors.get()));
  mix(std::hash<double>{}(theme.textScale));
  mix(qHash(theme.fontFamily));
  mix(::qHash(theme.scheme.primary.rgba()));
  mix(qHash(strings.languageCode()));
  if (sponsored_.bubble == nullptr || sponsored_.key != key) {
    sponsored_.bubble = std::make_unique<SponsoredBubble>(row.sponsored, sponsoredTexts(*row.sponsored, strings), theme,
                                                          width, readOr(container_, linkPolicyProvider, LinkPolicy{}));
    sponsored_.key = key;
  }
  return sponsored_.bubble.get();
}

const SponsoredBubble* ChatMessageDelegate::sponsoredOf(const QModelIndex& index, int width,
                                                        const QWidget* view) const {
  if (!index.isValid() || index.row() >= model_.rowCount()) return nullptr;
  return sponsoredFor(model_.rowAt(index.row()), width, view, themeOf(view));
}

bool ChatMessageDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event != nullptr && event->type() == QEvent::ToolTip && index.isValid() && index.row() < model_.rowCount()) {
    if (const SponsoredBubble* bubble = sponsoredOf(index, option.rect.width(), view)) {
      const QString tip = bubble->toolTipAt(QPointF(event->pos() - option.rect.topLeft()));
      if (!tip.isEmpty()) {
        QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
        return true;
      }
      // Over a spot of the sponsored bubble without a tip the one still on screen is hidden, and
      // the event counts as handled so the base class shows none of its own.
      QToolTip::hideText();
      return true;
    }
  }
  return PaintedDelegate::helpEvent(event, view, option, index);
}

const MessageBubble* ChatMessageDelegate::bubbleOf(const QModelIndex& index, int width, const QWidget* view) const {
  if (!index.isValid()) return nullptr;
  return bubbleFor(model_.rowAt(index.row()), width, view, themeOf(view));
}

// Describes the video that could play in place of this row's picture, or gives nothing: for
// albums, service lines, media that is neither a video thumb nor a video note, and a thumb without
// a path to play.
std::optional<LivePreviewHost::Candidate> ChatMessageDelegate::livePreviewAt(const QModelIndex& index,
                                                                             const QRect& rect,
                                                                             const QWidget* view) const {
  if (!index.isValid() || index.row() >= model_.rowCount()) return std::nullopt;
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind != MessageRow::Kind::Message || !row.message || row.service || !row.album.empty()) return std::nullopt;
  const Theme& theme = themeOf(view);
  const MessageBubble* bubble = bubbleFor(row, rect.width(), view, theme);
  if (bubble == nullptr) return std::nullopt;
  const auto* media = dynamic_cast<const MessageMedia*>(bubble->media());
  const auto* thumb = media != nullptr ? dynamic_cast<const VideoThumb*>(media->view()) : nullptr;
  if (const auto* note = media != nullptr ? dynamic_cast<const VideoNoteView*>(media->view()) : nullptr) {
    // layoutOf wants a text layout to work in; here just its messageTop is used.
    QTextLayout body;
    const Layout layout = layoutOf(row, textsOf(row, view), rect.width(), theme, body);
    return note->liveCandidate(bubble->mediaRect().translated(0, layout.messageTop), media_, view);
  }
  if (thumb == nullptr) return std::nullopt;
  const QString path = thumb->livePath(media_);
  if (path.isEmpty()) return std::nullopt;
  QTextLayout body;
  const Layout layout = layoutOf(row, textsOf(row, view), rect.width(), theme, body);
  const QPointF top(0, layout.messageTop);
  LivePreviewHost::Candidate candidate;
  candidate.box = bubble->mediaRect().translated(top);
  candidate.path = path;
  // The shape is wanted relative to the box: with the media at (20, 10) and a messageTop of 30 the
  // box starts at (20, 40), and moving the shape by (-20, -10) puts its corner at the origin.
  candidate.shape = bubble->mediaShape().translated(top - candidate.box.topLeft());
  // Bubbles are rebuilt at will: the painters keep a view of their own.
  auto shared = std::make_shared<VideoThumb>(thumb->inputs());
  // The painters may be called after the host or the view is gone, so they hold guarded pointers
  // and skip what needs the view when it is null.
  QPointer<MediaHost> host(media_);
  candidate.placeholder = [shared, host](QPainter& p, const QRectF& box) { shared->paintPoster(p, box, host.data()); };
  candidate.overlay = [shared, view = QPointer<const QWidget>(view)](QPainter& p, const QRectF& box) {
    if (view) shared->paintLiveLabel(p, box, themeOf(view.data()));
  };
  return candidate;
}

// For an ordinary message this gives the day alone, as the bubble reads its own words through
// bubbleTextsOf; a service line also gets its text and, for a content request, the labels of its
// two buttons.
ChatMessageDelegate::Texts ChatMessageDelegate::textsOf(const MessageRow& row, const QWidget* view) const {
  Texts texts;
  const Strings strings = stringsOf(view);
  const TelegramAccountLookup lookup(account_);
  if (row.kind == MessageRow::Kind::Sponsored && row.sponsored) {
    texts.sender = strings.t(u"sponsored");
    const std::optional<QString> content = contentPreview(row.sponsored->content.get(), strings);
    texts.body = content ? *content : QString::fromStdString(row.sponsored->title);
    return texts;
  }
  if (!row.message) return texts;
  const td_api::Message& m = *row.message;
  if (row.dayHeader) texts.day = dayHeaderOf(m.date, strings);
  // A message's own texts are its bubble's.
  if (!row.service) return texts;
  if (row.service) {
    // A service message without a text of its own falls back to the general preview.
    texts.body = serviceMessageText(m, lookup, strings).value_or(messagePreview(m, lookup, strings));
    if (row.tap == MessageRow::Tap::ContentRequest) {
      texts.decline = strings.t(u"decline");
      texts.accept = strings.t(u"accept");
    }
    return texts;
  }
  // An album reads as its captioned member, else its newest.
  const td_api::Message* shown = &m;
  for (const auto& member : row.album) {
    if (!messageText(*member).isEmpty()) shown = member.get();
  }
  texts.body = messagePreview(*shown, lookup, strings);
  texts.outgoing = m.isOutgoing;
  if (showSenderNames_ && row.showSender && !m.isOutgoing) texts.sender = lookup.senderName(m.senderId.get());
  texts.time = formatTime(m.date, strings.languageCode());
  return texts;
}

// A wrapped day text together with the box pillOf gave for it. They belong together: the box is
// centred for one row width, which is why the width is part of the store's key.
struct ChatMessageDelegate::DayPill {
  QTextLayout layout;
  QRectF box;
};

namespace {

// The UI thread's day pills by font, width and text. Emptied before the application's fonts go
// (its post routines run first) and when the font database changes, as the shaped lines are.
struct DayPills {
  std::map<QString, std::unique_ptr<ChatMessageDelegate::DayPill>> pills;
  // Counts the pills laid out since the start; emptying the store does not reset it.
  std::uint64_t laidOut = 0;
};

void clearDayPills();

DayPills& dayPills() {
  static DayPills kept;
  // Remembers the application object the clean-up was set up for, so it is set up once for each; a
  // later application in the same process starts with an empty store and its own hooks.
  static QPointer<QCoreApplication> followed;
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && followed != app) {
    followed = app;
    kept.pills.clear();
    qAddPostRoutine(clearDayPills);
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [] { kept.pills.clear(); });
    }
  }
  return kept;
}

void clearDayPills() { dayPills().pills.clear(); }

}  // namespace

std::uint64_t ChatMessageDelegate::dayPillsLaidOut() { return dayPills().laidOut; }

// Rows that show the same day at the same width and font share one pill. The reference is good
// until the store is next emptied, which a call for a new pill can do.
const ChatMessageDelegate::DayPill& ChatMessageDelegate::dayPillOf(const QString& text, double width,
                                                                   const Theme& theme) {
  const QFont font = theme.font(kPillSize, 500);
  const QString key = font.key() + u'|' + QString::number(width) + u'|' + text;
  DayPills& kept = dayPills();
  if (const auto found = kept.pills.find(key); found != kept.pills.end()) return *found->second;
  // The chats opened lately show a handful of days each, at one or two widths; a row holds its
  // pill only while it is measured or painted.
  constexpr std::size_t kKeptPills = 256;
  // A full store is emptied as a whole; the pills still shown are laid out again when next asked
  // for.
  if (kept.pills.size() >= kKeptPills) kept.pills.clear();
  auto pill = std::make_unique<DayPill>();
  pill->layout.setText(text);
  pill->layout.setFont(font);
  pill->box = pillOf(pill->layout, width, kDayMargin);
  ++kept.laidOut;
  return *kept.pills.emplace(key, std::move(pill)).first->second;
}

QString ChatMessageDelegate::dayHeaderOf(std::int64_t date, const Strings& strings) const {
  // "Today", "yesterday" and the year shown hold until the local day ends.
  const std::int64_t nowMs = account_.clock().wallMs();
  // Keyed by the message's exact time, so two messages of one day have an entry each.
  const DayKey key{date, strings.languageCode()};
  if (const auto found = dayHeaders_.find(key);
      found != dayHeaders_.end() && nowMs >= found->second.fromMs && nowMs < found->second.untilMs) {
    // An entry holds from the start of the day it was made on up to, not including, the next: a
    // "today" made at 23:50 is worked out anew at 00:00, and also if the clock is set back to an
    // earlier day.
    return found->second.text;
  }
  constexpr std::size_t kKeptHeaders = 256;
  if (dayHeaders_.size() >= kKeptHeaders) dayHeaders_.clear();
  // The bounds come from startOfDay and not from adding 24 hours, so they also fit days on which
  // the clocks change.
  const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
  DayHeader header{formatDayHeader(date, strings, account_.clock()), today.startOfDay().toMSecsSinceEpoch(),
                   today.addDays(1).startOfDay().toMSecsSinceEpoch()};
  // Replaces an outdated entry for the same key, where a plain insert would keep the old text.
  return dayHeaders_.insert_or_assign(key, std::move(header)).first->second.text;
}

// Stacks the parts of a row from top to bottom, with `y` as the end of what is placed so far. A
// service line's text is left wrapped in `body`, and paintRow draws from that same object, so it
// has to be passed on unchanged.
ChatMessageDelegate::Layout ChatMessageDelegate::layoutOf(const MessageRow& row, const Texts& texts, double width,
                                                          const Theme& theme, QTextLayout& body) const {
  Layout out;
  double y = 0;
  if (!texts.day.isEmpty()) {
    const DayPill& pill = dayPillOf(texts.day, width, theme);
    out.dayText = &pill.layout;
    out.day = pill.box;
    // A pill 24 high runs from 8 to 32 and puts `y` at 36; with an unread strip, that one runs
    // from 42 to 70 and the message starts at 76.
    y = out.day.bottom() + kDayMargin / 2;
  }
  if (row.unreadStrip) {
    out.strip = QRectF(0, y + kStripMargin, width, kStripHeight);
    y = out.strip.bottom() + kStripMargin;
  }
  out.messageTop = y;
  // A message's bubble lays itself out; the caller adds its height.
  if (row.kind == MessageRow::Kind::Message && !row.service) {
    out.height = y;
    return out;
  }
  if (row.service) {
    body.setText(texts.body);
    body.setFont(theme.font(kPillSize, 500));
    out.pill = pillOf(body, width, y + kGroupGap);
    y = out.pill.bottom();
    if (!texts.decline.isEmpty()) {
      const QFontMetricsF metrics(theme.font(kPillSize, 600));
      const double h = metrics.height() + 2 * kButtonPadY;
      const double wd = metrics.horizontalAdvance(texts.decline) + 2 * kButtonPadX;
      const double wa = metrics.horizontalAdvance(texts.accept) + 2 * kButtonPadX;
      // Centres the pair as one block: in a row of 400 with buttons of 90 and 80, the first starts
      // at (400 - 90 - 8 - 80) / 2 = 111 and the second ends at 289, 111 from the right side.
      const double left = (width - wd - kButtonGap - wa) / 2;
      out.decline = QRectF(left, y + kButtonGap, wd, h);
      out.accept = QRectF(left + wd + kButtonGap, y + kButtonGap, wa, h);
      y = out.accept.bottom();
    }
    // Rounded up to whole pixels, so the row is not shorter than its contents.
    out.height = std::ceil(y + kGroupGap);
    return out;
  }
  const double maxBubble = std::min(kBubbleMaxWidth, width * kBubbleShare);
  const double inner = std::max(60.0, maxBubble - 2 * kBubblePadX);
  const QFont senderFont = theme.font(kSenderSize, 600);
  const QFontMetricsF timeMetrics(theme.font(kTimeSize));
  out.senderHeight = texts.sender.isEmpty() ? 0 : QFontMetricsF(senderFont).height() + 2;
  body.setText(texts.body);
  body.setFont(theme.font(kBodySize));
  const Wrapped text = wrap(body, inner);
  out.timeWidth = timeMetrics.horizontalAdvance(texts.time);
  out.timeInline = texts.time.isEmpty() || text.lastLine + kTimeGap + out.timeWidth <= inner;
  double content = std::max(text.widest, QFontMetricsF(senderFont).horizontalAdvance(texts.sender));
  content = std::max(content, out.timeInline ? text.lastLine + kTimeGap + out.timeWidth : out.timeWidth);
  out.contentWidth = std::min(std::ceil(content), inner);
  const double height = out.senderHeight + text.height + (out.timeInline ? 0 : timeMetrics.height());
  const double bubbleWidth = out.contentWidth + 2 * kBubblePadX;
  y += row.showSender ? kGroupGap : kRowGap;
  const double x = texts.outgoing ? width - kSideInset - bubbleWidth : kSideInset;
  out.bubble = QRectF(x, y, bubbleWidth, height + 2 * kBubblePadY);
  out.height = std::ceil(out.bubble.bottom() + kRowGap);
  return out;
}

// Does one piece of the preparation for painting rows per call and tells whether more is left, so
// the caller can spread the cost. From the start four calls return true and the fifth, which does
// the last piece, returns false, as do the calls after it.
bool ChatMessageDelegate::prepareNext(const Theme& theme, const Strings& strings) {
  // The texts rows read whatever they show, and those of their media and headers: reading one
  // reads the part of the texts that holds every key of its first letter.
  static constexpr const char16_t* kRowTexts[] = {
      u"accept",          u"ad_about_title",  u"checklist_progress", u"comments_leave", u"conference_call",
      u"decline",         u"deleted_message", u"edited",             u"fact_check",     u"file",
      u"forwarded_from",  u"instant_view",    u"link_show_message",  u"location",       u"message",
      u"ok",              u"pay",             u"poll_closed",        u"sponsored",      u"send_message",
      u"test_invoice",    u"unread_messages", u"voice_call",         u"votes_one",
  };
  // A font loads in one go (its look-up alone takes a few milliseconds): one to a step.
  enum Step : std::uint8_t { BubbleFonts, PillFont, StripFont, Texts, MoreTexts, Done };
  // Static, so lists share the progress: what one has prepared is not prepared again for the next.
  // Another font, text scale or language starts over.
  static QString preparedFor;
  static Step next = BubbleFonts;
  const QString key = theme.fontFamily + QLatin1Char('/') + QString::number(theme.textScale) + QLatin1Char('/') +
                      strings.languageCode();
  if (preparedFor != key) {
    preparedFor = key;
    next = BubbleFonts;
  }
  // Paints a small pill into a picture that is thrown away; the gain is that the font of this
  // weight is loaded by then.
  const auto drawPillIn = [&theme](int weight) {
    QImage scratch(240, 120, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter p(&scratch);
    // Digits only, as the bubbles' are: the fonts, not any language's glyphs.
    QTextLayout pill(QStringLiteral("00 11"), theme.font(kPillSize, weight));
    drawPill(p, pill, pillOf(pill, scratch.width(), 0), theme);
  };
  switch (next) {
    case BubbleFonts:
      prepareBubbleFonts(theme);
      break;
    case PillFont:
      drawPillIn(500);
      break;
    case StripFont:
      drawPillIn(600);
      break;
    case Texts:
    case MoreTexts: {
      // Half the texts a step: each part read is parsed then.
      const std::size_t half = std::size(kRowTexts) / 2;
      // The 24 keys split into 0 to 11 and 12 to 23; with an odd count the second step would take
      // the extra one.
      const std::size_t from = next == Texts ? 0 : half;
      const std::size_t to = next == Texts ? half : std::size(kRowTexts);
      for (std::size_t i = from; i < to; ++i) (void)strings.t(kRowTexts[i]);
      break;
    }
    case Done:
      return false;
  }
  next = static_cast<Step>(next + 1);
  return next != Done;
}

// Gives the row's digest of what its height depends on, worked out again just when the message
// object or the album has changed. The row must have a message. `key` is left alone here, so
// sizeKey can still compare against the key it handed out before.
ChatMessageDelegate::Content& ChatMessageDelegate::contentOf(const MessageRow& row) const {
  Content& content = contents_[row.id];
  if (content.message == row.message && content.album == row.album) return content;
  std::uint64_t digest = 0xCBF29CE484222325ull;
  const auto mix = [&digest](std::uint64_t v) { digest = (digest ^ v) * 0x100000001B3ull; };
  mix(heightHashOf(*row.message));
  // Album members count in their order; a missing one adds 0.
  for (const auto& member : row.album) mix(member != nullptr ? heightHashOf(*member) : 0);
  // What the bubble reads of the shared state, as it is for this object: a change while the row
  // is loaded raises its version instead.
  const td_api::Message& m = *row.message;
  const MessageKey key{m.chatId, m.id};
  if (!row.service) {
    const auto translation = readOr(container_, translationProvider(key), std::nullopt);
    // The added 1 sets a translation apart from none, unless its hash wraps around to 0.
    mix(translation ? qHash(*translation) + 1 : 0);
    mix(readOr(container_, revealedRiskyProvider, {}).contains(key.text()) ? 1 : 2);
    if (const MessageArchive* archive = messageArchiveOf(account_)) {
      mix(archive->isDeleted(ChatId(m.chatId), MessageId(m.id)) ? 3 : 4);
      mix(archive->versionsOf(ChatId(m.chatId), MessageId(m.id)).size());
    }
    // Not the look-ups of the reply header or the effect, which would ask TDLib before the row is
    // built: the header's height is the same whatever its look-up gives, and a loaded effect
    // changes every key (changedAll).
  }
  content.message = row.message;
  content.album = row.album;
  content.digest = digest;
  return content;
}

std::uint64_t ChatMessageDelegate::keyOf(const MessageRow& row) const {
  return keyOf(row, row.message ? &contentOf(row) : nullptr);
}

// Builds the key under which the row's size is kept. `content` has to be given for a row with a
// message and may be null for the others.
std::uint64_t ChatMessageDelegate::keyOf(const MessageRow& row, const Content* content) const {
  // What the row shows and the flags that add to its height: an edited message or a neighbour
  // that moved a pill measures again.
  const std::uint64_t flags = (row.dayHeader ? 1u : 0u) | (row.unreadStrip ? 2u : 0u) | (row.showSender ? 4u : 0u) |
                              (row.kind == MessageRow::Kind::Loading ? 8u : 0u) | (row.album.size() << 4);
  if (row.message) {
    // The flags share one number: a day header, a shown sender and an album of 3 give 1 + 4 + 48 =
    // 53.
    std::uint64_t key = (content->digest * 0x9E3779B97F4A7C15ull) ^ flags;
    if (row.kind == MessageRow::Kind::Message && !row.service) {
      // The version and generation count for bubbles but not for service lines, so changedAll
      // leaves the sizes kept for service lines usable.
      key = (key ^ (row.lastInGroup ? 0x8000u : 0u) ^ stateKey(row)) * 0x100000001B3ull;
    }
    return key;
  }
  // The sponsored and the loading row are keyed by their object.
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(row.sponsored.get()));
  // A loading row without a sponsored object has 0 here and is told apart by its flag 8.
  return (bits * 0x9E3779B97F4A7C15ull) ^ flags;
}

// Gives the row's size key and settles its estimate on the way: once a row has to be measured, the
// size kept from the estimate is dropped, so the look-up that follows finds none and measures.
// Call it through this method and not keyOf when the key is handed out, as it also records it for
// the clean-up.
std::uint64_t ChatMessageDelegate::sizeKey(const QModelIndex& index) const {
  // Asked for every row at every layout: one look-up of the row's entry, and the key recorded
  // as handed out only when it is new for the row.
  const MessageRow& row = model_.rowAt(index.row());
  if (!row.message) {
    const std::uint64_t key = keyOf(row, nullptr);
    keyed_.insert(key);
    return key;
  }
  Content& content = contentOf(row);
  const std::uint64_t key = keyOf(row, &content);
  // A row's earlier key keeps its size (an edit back finds it) until rows next leave.
  if (content.key != key) {
    keyed_.insert(key);
    // A key of 0 means none was handed out yet. The old key waits in `earlierKeys_` until
    // dropMedia forgets it; if an edit leads back to it, the next line takes it out again.
    if (content.key != 0) earlierKeys_.insert(content.key);
    earlierKeys_.erase(key);
    content.key = key;
  }
  // No row holds an estimate (the state once the slices are done): nothing to settle.
  if (estimates_.empty() && estimatedRows_.empty()) return key;
  if (const auto estimate = estimates_.find(key); estimate != estimates_.end()) {
    if (mustMeasure(index.row(), row.id)) {
      // The estimate goes, so the size is measured now; the size measured at another width stays.
      const int width = estimate->second;
      // The entry's value is the width the estimate was made at, needed to forget just that size.
      estimates_.erase(estimate);
      const_cast<ChatMessageDelegate*>(this)->forgetAt(key, width);
    } else if (estimatedRows_.insert(row.id).second) {
      // Reached when the key already has an estimate but this row was not yet counted among the
      // waiting ones, for instance after an edit back to an earlier key.
      armTurn();
    }
  } else if (estimatedRows_.erase(row.id) > 0) {
    // Its size under this key is measured (kept, or measured now): no estimate is left.
    due_.erase(row.id);
  }
  return key;
}

// Releases what is kept for the rows first to last. It has to run before the model removes them,
// as their keys and message ids are read from the rows themselves.
void ChatMessageDelegate::dropRows(int first, int last) {
  for (int r = first; r <= last; ++r) {
    const MessageRow& row = model_.rowAt(r);
    // Sizes are kept for loaded rows only.
    const std::uint64_t key = keyOf(row);
    forget(key);
    estimates_.erase(key);
    keyed_.erase(key);
    const std::int64_t id = row.id;
    contents_.erase(id);
    estimatedRows_.erase(id);
    due_.erase(id);
    painted_.erase(id);
    bubbles_.erase(id);
    versions_.erase(id);
    spoilers_.erase(id);
    // The row is taken out of both phone maps; the listener of the number stays, so the same
    // number in a later row needs no new one.
    if (const auto phones = rowPhones_.find(id); phones != rowPhones_.end()) {
      for (const QString& number : phones->second) {
        if (const auto rows = phoneRows_.find(number); rows != phoneRows_.end()) rows->second.erase(id);
      }
      rowPhones_.erase(phones);
    }
    if (row.message) {
      const std::int64_t chat = row.message->chatId;
      // An album stands for several messages, so the listeners of each are dropped and not just
      // those of the first.
      for (const std::int64_t message : row.messageIds()) {
        translations_.erase(MessageKey{chat, message});
        replies_.erase(MessageKey{chat, message});
      }
    }
    // Left for dropMedia, which runs after the removal; without this flag it does nothing.
    dropMedia_ = true;
  }
}

// Ends a removal: forgets the sizes under keys that rows had before an edit, then lets the media
// host keep just the messages still loaded, album members included.
void ChatMessageDelegate::dropMedia() {
  if (!dropMedia_) return;
  dropMedia_ = false;
  // Sizes are kept for what the loaded rows show now.
  for (const std::uint64_t key : earlierKeys_) {
    forget(key);
    estimates_.erase(key);
    keyed_.erase(key);
  }
  earlierKeys_.clear();
  std::unordered_set<std::int64_t> messages;
  messages.reserve(static_cast<std::size_t>(model_.rowCount()) + 8);
  for (const MessageRow& row : model_.rows()) {
    if (row.message) messages.insert(row.message->id);
    for (const auto& member : row.album) {
      if (member) messages.insert(member->id);
    }
  }
  media_->keepOnly(messages);
}

// Does in one sweep over the loaded rows what dropRows and dropMedia do for a removal: state whose
// row id, key or message is no longer in the model is released.
void ChatMessageDelegate::keepRowsOnly() {
  std::unordered_set<std::int64_t> ids;
  ids.reserve(static_cast<std::size_t>(model_.rowCount()));
  for (int r = 0; r < model_.rowCount(); ++r) ids.insert(model_.rowAt(r).id);
  std::erase_if(contents_, [&](const auto& entry) { return !ids.contains(entry.first); });
  std::erase_if(estimatedRows_, [&](std::int64_t id) { return !ids.contains(id); });
  std::erase_if(due_, [&](std::int64_t id) { return !ids.contains(id); });
  // Sizes are kept for loaded rows only.
  std::unordered_set<std::uint64_t> before;
  // The old keys are moved aside first, because sizeKey adds to `keyed_` as the loop below refills
  // it. What is then in the old set alone belongs to no loaded row, and its size is forgotten.
  before.swap(keyed_);
  for (int r = 0; r < model_.rowCount(); ++r) keyed_.insert(sizeKey(model_.index(r)));
  for (const std::uint64_t key : before) {
    if (!keyed_.contains(key)) {
      forget(key);
      estimates_.erase(key);
    }
  }
  std::erase_if(painted_, [&](std::int64_t id) { return !ids.contains(id); });
  std::unordered_set<std::int64_t> messages;
  for (int r = 0; r < model_.rowCount(); ++r) {
    const MessageRow& row = model_.rowAt(r);
    if (row.message) messages.insert(row.message->id);
    for (const auto& member : row.album) {
      if (member) messages.insert(member->id);
    }
  }
  media_->keepOnly(messages);
  std::erase_if(bubbles_, [&](const auto& entry) { return !ids.contains(entry.first); });
  std::erase_if(versions_, [&](const auto& entry) { return !ids.contains(entry.first); });
  std::erase_if(spoilers_, [&](const auto& entry) { return !ids.contains(entry.first); });
  // A reply's look-up is dropped once no row watches it.
  std::erase_if(translations_, [&](const auto& entry) { return !ids.contains(entry.first.messageId); });
  std::erase_if(replies_, [&](const auto& entry) { return !ids.contains(entry.first.messageId); });
  // The lookups themselves stay (the container keeps them for the account): only the rows go.
  std::erase_if(rowPhones_, [&](const auto& entry) { return !ids.contains(entry.first); });
  for (auto& [number, rows] : phoneRows_) std::erase_if(rows, [&](std::int64_t id) { return !ids.contains(id); });
}

// Gives a row's size. The loading and the sponsored row have it at hand; a message or service row
// is measured in full when it is near the viewport or its turn has come, else it gets an estimate
// and waits.
QSize ChatMessageDelegate::measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                                      const Theme& theme) const {
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind == MessageRow::Kind::Loading) return QSize(width, static_cast<int>(kLoadingHeight));
  if (const SponsoredBubble* sponsored = sponsoredFor(row, width, option.widget, theme)) {
    return QSize(width, static_cast<int>(std::ceil(sponsored->height())));
  }
  if (!mustMeasure(index.row(), row.id)) {
    // Recorded with the key and the width, so sizeKey can later drop exactly this size and have
    // the row measured.
    estimates_.insert_or_assign(sizeKey(index), width);
    estimatedRows_.insert(row.id);
    armTurn();
    return QSize(width, estimateAt(width));
  }
  // The next turn measures the next slice of what is left.
  armTurn();
  estimatedRows_.erase(row.id);
  due_.erase(row.id);
  QTextLayout body;
  const Layout layout = layoutOf(row, textsOf(row, option.widget), width, theme, body);
  // The parts add up: 36 above the bubble, a bubble of 80.5 and a keyboard of 40 with its gaps of
  // 2 and 4 give 162.5, rounded up to 163.
  double height = layout.height;
  if (const CachedBubble* cached = cachedFor(row, width, option.widget, theme)) {
    height += cached->bubble->height();
    if (cached->keyboard != nullptr) height += kKeyboardTop + cached->keyboardBox.height() + kKeyboardBottom;
  }
  const int measured = static_cast<int>(std::ceil(height));
  // The average behind the estimates holds for one width; another width wraps texts differently,
  // so it starts over.
  if (width != estimateWidth_) {
    estimateWidth_ = width;
    measuredSum_ = 0;
    measuredCount_ = 0;
  }
  measuredSum_ += measured;
  ++measuredCount_;
  return QSize(width, measured);
}

// Names the rows that must have real sizes and tells whether one of them has just an estimate so
// far. It changes no size itself: the view has to ask again, and sizeKey then sees the new range.
bool ChatMessageDelegate::setExactRows(int first, int last) {
  exactFirst_ = first;
  exactLast_ = last;
  for (const std::int64_t id : estimatedRows_) {
    const int row = model_.rowOf(id);
    if (row >= first && row <= last) return true;
  }
  return false;
}

bool ChatMessageDelegate::estimated(const QModelIndex& index) const {
  return index.isValid() && index.row() < model_.rowCount() && estimatedRows_.contains(model_.rowAt(index.row()).id);
}

// Tells whether the size last handed out for this row still fits what the row shows. False for
// rows without a message, with an estimate, or not asked for yet.
bool ChatMessageDelegate::keepsSize(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= model_.rowCount()) return false;
  const MessageRow& row = model_.rowAt(index.row());
  if (!row.message || estimatedRows_.contains(row.id)) return false;
  const auto content = contents_.find(row.id);
  if (content == contents_.end() || content->second.key == 0) return false;
  const std::uint64_t handedOut = content->second.key;
  return keyOf(row) == handedOut;
}

// True for the rows named by setExactRows and those nextTurn has picked for its slice.
bool ChatMessageDelegate::mustMeasure(int row, std::int64_t id) const {
  return (row >= exactFirst_ && row <= exactLast_) || due_.contains(id);
}

int ChatMessageDelegate::estimateAt(int width) const {
  // Before the first measure at this width: about a two-line message.
  constexpr double kFirstGuess = 64;
  // The average of the heights measured at this width: 300 over 4 rows gives 75. The first guess
  // serves until one exists.
  return static_cast<int>(width == estimateWidth_ && measuredCount_ > 0 ? measuredSum_ / measuredCount_ : kFirstGuess);
}

void ChatMessageDelegate::armTurn() const {
  if (!turn_.isActive()) turn_.start();
}

void ChatMessageDelegate::nextTurn() {
  // Before the first frame nothing is measured; paintRow starts the timer again once a row was
  // painted.
  if (estimatedRows_.empty() || !paintedAny_) return;
  // Nearest the named rows first: those the view reaches next.
  std::vector<std::pair<int, int>> rows;  // distance, row
  rows.reserve(estimatedRows_.size());
  for (auto it = estimatedRows_.begin(); it != estimatedRows_.end();) {
    const int row = model_.rowOf(*it);
    // An id without a row was left behind by a change of the model; it is dropped here, so it does
    // not take up a place in the slice.
    if (row < 0) {
      due_.erase(*it);
      it = estimatedRows_.erase(it);
      continue;
    }
    // With rows 10 to 20 named, row 7 has distance 3, row 25 has 5, and a row inside has 0.
    const int distance = row < exactFirst_ ? exactFirst_ - row : (row > exactLast_ ? row - exactLast_ : 0);
    rows.emplace_back(distance, row);
    ++it;
  }
  // Just the slice needs its order, so the rest stays unsorted; at equal distance the lower row
  // goes first.
  const std::size_t slice = std::min<std::size_t>(rows.size(), kFreshPerTurn);
  std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(slice), rows.end());
  // Being due makes mustMeasure true: when the view asks for sizes after the signal below, sizeKey
  // drops the estimate and measureRow measures the row and starts the timer for the next slice.
  for (std::size_t i = 0; i < slice; ++i) due_.insert(model_.rowAt(rows[i].second).id);
  // One announcement for the slice: the view lays every row out again for each.
  if (slice > 0) Q_EMIT sizeHintChanged(model_.index(rows.front().second));
  // The rows left wait for the turn the measures of this slice start.
}

ChatMessageDelegate::Hit ChatMessageDelegate::hitAt(const QModelIndex& index, const QRect& rect, QPoint at,
                                                    const QWidget* view) const {
  return targetAt(index, rect, at, view).hit;
}

// Finds what lies under `at`, which has to be in the same coordinates as `rect`, the row's
// rectangle. It goes through the same layout and cached bubble as the painting at that width, so a
// press matches what is seen.
ChatMessageDelegate::Target ChatMessageDelegate::targetAt(const QModelIndex& index, const QRect& rect, QPoint at,
                                                          const QWidget* view) const {
  Target target;
  if (!index.isValid() || !rect.contains(at)) return target;
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind == MessageRow::Kind::Loading) return target;
  const Theme& theme = themeOf(view);
  if (const SponsoredBubble* sponsored = sponsoredFor(row, rect.width(), view, theme)) {
    const SponsoredBubble::Hit hit = sponsored->hitAt(QPointF(at - rect.topLeft()));
    switch (hit.part) {
      case SponsoredBubble::Part::Info:
        target.hit = Hit::SponsoredInfo;
        break;
      case SponsoredBubble::Part::Report:
        target.hit = Hit::SponsoredReport;
        break;
      case SponsoredBubble::Part::Button:
        target.hit = Hit::SponsoredButton;
        break;
      case SponsoredBubble::Part::Span:
        target.hit = Hit::Span;
        target.span = *hit.span;
        break;
      case SponsoredBubble::Part::Bubble:
        target.hit = Hit::Bubble;
        break;
      case SponsoredBubble::Part::None:
        break;
    }
    return target;
  }
  QTextLayout body;
  const Layout layout = layoutOf(row, textsOf(row, view), rect.width(), theme, body);
  const QPointF inRow = at - rect.topLeft();
  if (!row.service) {
    // The day pill and the unread strip above the message are no target.
    if (inRow.y() < layout.messageTop) return target;
    // The starting value for the rest of the row, also beside the bubble; a more exact part
    // replaces it below.
    target.hit = Hit::Bubble;
    const CachedBubble* cached = cachedFor(row, rect.width(), view, theme);
    if (cached == nullptr) return target;
    if (cached->keyboard != nullptr) {
      const QRectF box = cached->keyboardBox.translated(0, layout.messageTop);
      // The keyboard lies below the bubble and is asked first; -1 stands for a point on no key and
      // lets the bubble's own test go on.
      const int key = box.contains(inRow) ? cached->keyboard->keyAt(inRow - box.topLeft()) : -1;
      if (key >= 0) {
        target.hit = Hit::KeyboardButton;
        target.key = key;
        return target;
      }
    }
    const MessageBubble* bubble = cached->bubble.get();
    const MessageBubble::Hit hit = bubble->hitAt(inRow - QPointF(0, layout.messageTop));
    switch (hit.kind) {
      case MessageBubble::Hit::Kind::ReplyHeader:
        target.hit = Hit::ReplyHeader;
        break;
      case MessageBubble::Hit::Kind::Reaction:
        target.hit = Hit::Reaction;
        target.reaction = bubble->reactions().at(static_cast<std::size_t>(hit.reaction));
        break;
      case MessageBubble::Hit::Kind::Span:
        target.hit = Hit::Span;
        target.span = *hit.span;
        break;
      case MessageBubble::Hit::Kind::Reveal:
        target.hit = Hit::Reveal;
        break;
      case MessageBubble::Hit::Kind::Media:
        target.hit = Hit::Media;
        break;
      case MessageBubble::Hit::Kind::LinkPreview:
        target.hit = Hit::LinkPreview;
        break;
      case MessageBubble::Hit::Kind::PhoneButton:
        target.hit = Hit::PhoneButton;
        target.button = hit.button;
        break;
      case MessageBubble::Hit::Kind::Comments:
        target.hit = Hit::Comments;
        break;
      default:
        break;
    }
    return target;
  }
  // A service line without buttons has empty rectangles here, which contain no point, so the test
  // falls through to the pill.
  if (layout.decline.contains(inRow)) {
    target.hit = Hit::Decline;
  } else if (layout.accept.contains(inRow)) {
    target.hit = Hit::Accept;
  } else if (layout.pill.contains(inRow)) {
    target.hit = Hit::ServiceLine;
  }
  return target;
}

// Acts on a press and tells whether it was used up. Once a target is recognised most branches
// return true even if the action could not start, so the press does not also count as one on the
// bubble.
bool ChatMessageDelegate::tap(const QModelIndex& index, const QRect& rect, QPoint at, QWidget* view) {
  const Target target = targetAt(index, rect, at, view);
  if (!index.isValid()) return false;
  const MessageRow& row = model_.rowAt(index.row());
  if (!row.message) return false;
  // A shared copy of the message for the actions below, which may go on after the row has been
  // given another object or has left.
  const ChatHistory::MessagePtr message = row.message;
  switch (target.hit) {
    case Hit::KeyboardButton: {
      const InlineKeyboardView* keyboard = keyboardOf(index, rect.width(), view);
      // The keyboard is fetched anew, so the key's index is checked against it before use.
      if (keyboard == nullptr || target.key < 0 || target.key >= int(keyboard->keys().size())) return true;
      std::shared_ptr<TelegramAccount> account;
      try {
        account = container_.read(accountProvider);
      } catch (const std::exception& e) {
        debugLog(std::string("inline button: no account: ") + e.what());
        return true;
      }
      presses_.press(view, std::move(account), message, target.key, keyboard->keys()[std::size_t(target.key)].button);
      return true;
    }
    case Hit::ReplyHeader:
      if (const auto* reply = replyOf(*message); reply != nullptr && jumpTo_) jumpTo_(reply->messageId);
      return true;
    case Hit::Reaction: {
      std::shared_ptr<TelegramAccount> account;
      try {
        account = container_.read(accountProvider);
      } catch (const std::exception& e) {
        debugLog(std::string("reaction: no account: ") + e.what());
        return true;
      }
      // Paid reactions go to a hook of their own; without one the press is used up and nothing is
      // sent. The others are toggled by their emoji.
      if (target.reaction->kind == ReactionChip::Kind::Paid) {
        const PaidReactionHook hook = container_.read(paidReactionProvider);
        if (hook) hook(view, std::move(account), message);
      } else {
        spawn(toggleReactionOf(view, std::move(account), message, target.reaction->emoji.toStdString()),
              "toggle a reaction");
      }
      return true;
    }
    case Hit::Span:
      if (target.span->kind == TextSpanKind::Spoiler) {
        const MessageBubble* bubble = bubbleFor(row, rect.width(), view, themeOf(view));
        // The text is remembered with the indexes, so bubbleFor can tell later whether they still
        // belong to the text shown.
        Revealed& revealed = spoilers_[row.id];
        if (bubble != nullptr) revealed.text = bubble->layout().text();
        // A spoiler already revealed causes no repaint. For a new one the number of revealed
        // spoilers changes the bubble's key, and the next paint builds the bubble with it open.
        if (revealed.indexes.insert(target.span->index).second) view->update();
      } else {
        activateTextSpan(view, container_, *target.span);
      }
      return true;
    case Hit::Reveal:
      // Just records the message as revealed; the listener set up in the constructor then lays the
      // rows out again.
      container_.notifier(revealedRiskyProvider).reveal(MessageKey{message->chatId, message->id}.text());
      return true;
    case Hit::LinkPreview: {
      const MessageBubble* bubble = bubbleFor(row, rect.width(), view, themeOf(view));
      if (bubble == nullptr || bubble->linkPreview() == nullptr) return false;
      spawn(openLinkPreview(view, container_, bubble->linkPreview()->preview()), "link preview");
      return true;
    }
    case Hit::PhoneButton:
    case Hit::Comments: {
      const MessageBubble* bubble = bubbleFor(row, rect.width(), view, themeOf(view));
      if (bubble == nullptr) return false;
      std::shared_ptr<TelegramAccount> account;
      try {
        account = container_.read(accountProvider);
      } catch (const std::exception& e) {
        debugLog(std::string("message bar: no account: ") + e.what());
        return true;
      }
      if (target.hit == Hit::Comments) {
        spawn(openComments(view, std::move(account), message), "open comments");
        return true;
      }
      const PhoneChatButtons* phones = bubble->phoneButtons();
      // A negative button number becomes a very large one in this type, so the single check below
      // covers both ends.
      const auto index = static_cast<std::size_t>(target.button);
      if (phones == nullptr || index >= phones->buttons().size()) return false;
      spawn(openPhoneChat(view, std::move(account), phones->buttons()[index].userId), "phone chat");
      return true;
    }
    case Hit::Media: {
      const MessageBubble* bubble = bubbleFor(row, rect.width(), view, themeOf(view));
      if (bubble == nullptr) return false;
      QTextLayout body;
      const Layout layout = layoutOf(row, textsOf(row, view), rect.width(), themeOf(view), body);
      // From view to row to bubble coordinates: the row's corner comes off first, then the space
      // above the bubble.
      const QPointF inRow = QPointF(at - rect.topLeft()) - QPointF(0, layout.messageTop);
      return bubble->tapMedia(inRow, *media_, view);
    }
    default:
      return false;
  }
}

// A long press counts on a bubble's media alone; elsewhere it returns false, which leaves the
// press to the caller.
bool ChatMessageDelegate::hold(const QModelIndex& index, const QRect& rect, QPoint at, QWidget* view) {
  if (!index.isValid()) return false;
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind != MessageRow::Kind::Message || !row.message || row.service) return false;
  if (targetAt(index, rect, at, view).hit != Hit::Media) return false;
  const MessageBubble* bubble = bubbleFor(row, rect.width(), view, themeOf(view));
  if (bubble == nullptr) return false;
  QTextLayout body;
  const Layout layout = layoutOf(row, textsOf(row, view), rect.width(), themeOf(view), body);
  const QPointF inRow = QPointF(at - rect.topLeft()) - QPointF(0, layout.messageTop);
  return bubble->holdMedia(inRow, *media_, view);
}

void ChatMessageDelegate::doubleTap(const QModelIndex& index, QWidget* view) {
  if (!index.isValid()) return;
  const MessageRow& row = model_.rowAt(index.row());
  if (row.kind != MessageRow::Kind::Message || !row.message || row.service) return;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container_.read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("quick reaction: no account: ") + e.what());
    return;
  }
  const QString emoji = readOr(container_, settingsProvider, AppSettings{}).quickReaction;
  // An empty quick reaction in the settings means a double tap does nothing.
  if (emoji.isEmpty()) return;
  spawn(toggleReactionOf(view, std::move(account), row.message, emoji.toStdString()), "quick reaction");
}

// Paints one row in a fixed order: day pill and strip, then the service line or the bubble, with
// the swipe badge drawn before the bubble it belongs to. It also notes the view and the first
// paint, which the timers and listeners depend on.
void ChatMessageDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const Theme& theme) const {
  const MessageRow& row = model_.rowAt(index.row());
  view_ = const_cast<QWidget*>(option.widget);
  // insert tells whether the id is new, so the callback runs once per loaded row; dropRows removes
  // the id, and a row that is loaded again is reported again.
  if (row.kind != MessageRow::Kind::Loading && painted_.insert(row.id).second && onFirstPaint_) onFirstPaint_(row);
  if (!paintedAny_) {
    // The slices wait for the first frame, which they would otherwise add to.
    paintedAny_ = true;
    if (!estimatedRows_.empty()) armTurn();
  }
  retryPhoneLookups(row);
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double width = option.rect.width();
  // From here on the row's corner is the origin, so the rectangles of layoutOf are drawn as they
  // are.
  p.translate(option.rect.topLeft());
  if (row.kind == MessageRow::Kind::Loading) {
    // A still ring: the row is short-lived and repaints with the page that replaces it.
    QPen pen(theme.accent, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(width / 2 - 10, kLoadingHeight / 2 - 10, 20, 20);
    // Qt counts angles in sixteenths of a degree: this starts at the top and goes 270 degrees
    // clockwise.
    p.drawArc(ring, 90 * 16, -270 * 16);
    p.restore();
    return;
  }
  if (const SponsoredBubble* sponsored = sponsoredFor(row, rowWidth(option), option.widget, theme)) {
    sponsored->paint(p, QPointF(), theme);
    p.restore();
    return;
  }
  const Texts texts = textsOf(row, option.widget);
  QTextLayout body;
  const Layout layout = layoutOf(row, texts, width, theme, body);
  if (row.highlighted) {
    // Starts at messageTop, which leaves the day pill and the unread strip out of the highlight.
    p.fillRect(QRectF(0, layout.messageTop, width, option.rect.height() - layout.messageTop),
               withOpacity(theme.accent, 0.18));
  }
  if (!layout.day.isEmpty() && layout.dayText != nullptr) drawPill(p, *layout.dayText, layout.day, theme);
  if (!layout.strip.isEmpty()) {
    p.fillRect(layout.strip, withOpacity(theme.scheme.surface, 0.85));
    p.setPen(theme.scheme.primary);
    p.setFont(theme.font(kPillSize, 500));
    p.drawText(layout.strip, Qt::AlignCenter, stringsOf(option.widget).t(u"unread_messages"));
  }
  if (row.service) {
    // `body` still holds the lines layoutOf wrapped for the pill.
    drawPill(p, body, layout.pill, theme);
    if (!layout.decline.isEmpty()) {
      const QFont font = theme.font(kPillSize, 600);
      drawButton(p, layout.decline, texts.decline, font, theme);
      drawButton(p, layout.accept, texts.accept, font, theme);
    }
    p.restore();
    return;
  }
  // At the width the row was measured at; the bubble and its keyboard found once.
  const CachedBubble* cached = cachedFor(row, rowWidth(option), option.widget, theme);
  const MessageBubble* messageBubble = cached != nullptr ? cached->bubble.get() : nullptr;
  const QRectF bubbleBox =
      messageBubble != nullptr ? messageBubble->frame().translated(0, layout.messageTop) : layout.bubble;
  // The row being swiped: the bubble follows the finger, the reply badge grows in behind it.
  const auto* view = qobject_cast<const MessageListView*>(option.widget);
  // Zero for other rows and for a widget that is no MessageListView, which skips the badge and the
  // shift.
  const double swipe = view != nullptr && view->swipedRow() == row.id ? view->swipeOffset() : 0;
  if (swipe > 0) {
    // Goes from 0 to 1 at the arming distance and stays there: halfway the badge has opacity 0.5
    // and a scale of 0.75.
    const double progress = std::min(swipe / MessageListView::kSwipeArmAt, 1.0);
    // 28 pixels in from the row's right side, level with the middle of the bubble.
    const QPointF centre(width - 12 - kBadgeRadius, bubbleBox.center().y());
    p.save();
    p.setOpacity(progress);
    p.translate(centre);
    p.scale(0.5 + 0.5 * progress, 0.5 + 0.5 * progress);
    p.setPen(Qt::NoPen);
    p.setBrush(view->swipeArmed() ? theme.scheme.primary : pillColor(theme));
    p.drawEllipse(QPointF(0, 0), kBadgeRadius, kBadgeRadius);
    paintIcon(p, Icon::Reply, QRectF(-10, -10, 20, 20), Qt::white);
    p.restore();
    // Shifted after the badge's own state was restored, so the bubble moves while the badge and
    // the highlight stay in place; the last restore takes the shift back.
    p.translate(-swipe, 0);
  }
  if (messageBubble != nullptr) {
    const std::shared_ptr<const td_api::Chat> chat = account_.chats.value(row.message->chatId);
    messageBubble->paint(p, QPointF(0, layout.messageTop), chat.get(), theme, media_);
    if (cached->keyboard != nullptr) {
      const std::set<int> busy = presses_.busyKeys(row.message->chatId, row.message->id);
      // One turn a second: at 250 ms into a second this is 0.25. The timer started by the first
      // busy key repaints the view so the spinner moves on.
      const double turn = busy.empty() ? 0 : double(QTime::currentTime().msecsSinceStartOfDay() % 1000) / 1000.0;
      cached->keyboard->paint(p, cached->keyboardBox.translated(0, layout.messageTop).topLeft(), theme, busy, turn);
    }
    p.restore();
    return;
  }
  const ChatColors& colors = chatColors(theme);
  const QRectF& bubble = layout.bubble;
  p.setPen(Qt::NoPen);
  p.setBrush(texts.outgoing ? colors.outgoingBubble : colors.incomingBubble);
  p.drawRoundedRect(bubble, kBubbleRadius, kBubbleRadius);
  const QColor ink = texts.outgoing ? colors.outgoingText : colors.incomingText;
  const QColor meta = texts.outgoing ? colors.outgoingMeta : colors.incomingMeta;
  double ty = bubble.top() + kBubblePadY;
  if (!texts.sender.isEmpty()) {
    const QFont senderFont = theme.font(kSenderSize, 600);
    p.setFont(senderFont);
    p.setPen(row.kind == MessageRow::Kind::Sponsored ? meta : theme.accent);
    const QRectF line(bubble.left() + kBubblePadX, ty, layout.contentWidth, layout.senderHeight);
    p.drawText(line, Qt::AlignLeft | Qt::AlignTop,
               QFontMetricsF(senderFont).elidedText(texts.sender, Qt::ElideRight, layout.contentWidth));
    ty += layout.senderHeight;
  }
  p.setPen(ink);
  body.draw(&p, QPointF(bubble.left() + kBubblePadX, ty));
  if (!texts.time.isEmpty()) {
    const QFont timeFont = theme.font(kTimeSize);
    const double h = QFontMetricsF(timeFont).height();
    p.setFont(timeFont);
    p.setPen(meta);
    const QRectF timeBox(bubble.right() - kBubblePadX - layout.timeWidth, bubble.bottom() - kBubblePadY - h,
                         layout.timeWidth, h);
    p.drawText(timeBox, Qt::AlignRight | Qt::AlignBottom, texts.time);
  }
  p.restore();
}

}  // namespace norvel
