/*
 * Turns one message's content into the view that draws it, and holds the helpers around that:
 * verdicts on files, sizes, spoilers, amounts, error texts, album rows and opening a gallery or
 * player. The MessageMedia constructor asks for a verdict first; a refused file gets a blocked
 * card, and other content goes through a switch that builds a view by content kind. Size is taken
 * from that view once, and painting, taps and holds are then passed on to it. A few kinds get
 * their views from makers registered in ContentViews and fall back to a one-line preview. When
 * content is missing or incomplete no view is built, and the forwarding methods then do nothing or
 * return false.
 */
#include "app/features/messages/message_media.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/money_formatters.h"
#include "app/features/messages/audio_view.h"
#include "app/features/messages/blocked_file_view.h"
#include "app/features/messages/checklist_view.h"
#include "app/features/messages/contact_view.h"
#include "app/features/messages/file_view.h"
#include "app/features/messages/invoice_view.h"
#include "app/features/messages/location_view.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/photo_view.h"
#include "app/features/messages/poll_view.h"
#include "app/features/messages/sticker_view.h"
#include "app/features/messages/video_note_view.h"
#include "app/features/messages/video_thumb.h"
#include "app/features/messages/voice_note_view.h"
#include "app/routes/chat.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/shaped_line_cache.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace norvel {

namespace {

constexpr double kInterimSize = 14;
constexpr double kEmojiSize = 56;

// A content this class has no view of: its one-line preview in the hint colour,
// or, in a bare column (a sticker, a video note), that line in the middle of a faint box.
class InterimLine final : public MediaView {
 public:
  // A non-empty `box` fixes the size, and the text is fitted to it only when painted. Otherwise
  // the size comes from measuring the line, so `maxWidth` matters only in that second case.
  InterimLine(QString text, double maxWidth, const Theme& theme, QSizeF box) : text_(std::move(text)), box_(box) {
    if (!box.isEmpty()) {
      size_ = box;
      return;
    }
    // Measured and drawn from the lines kept for every bubble: a preview begins with an emoji,
    // whose picture each shaping decodes again.
    const QFont font = theme.font(kInterimSize);
    // Measures `text_`, since the parameter was moved from above. The advance is rounded up and
    // one pixel added so that the line is not elided in its own box; a longer preview stops at
    // `maxWidth` and is elided when painted.
    size_ = QSizeF(std::min(maxWidth, std::ceil(ShapedLineCache::forUiThread().advance(font, text_)) + 1),
                   std::ceil(QFontMetricsF(font).height()));
  }

  void paint(QPainter& p, const QRectF& box, MediaHost*, const Theme& theme) const override {
    p.save();
    const QFont font = theme.font(kInterimSize);
    if (!box_.isEmpty()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.hint, 0.18));
      p.drawRoundedRect(box, 12, 12);
    }
    p.setFont(font);
    p.setPen(theme.hint);
    // In the faint box the text keeps 8 units clear on either side, and the width left after that
    // is the one the line is elided to.
    const QRectF line = box_.isEmpty() ? box : box.adjusted(8, 0, -8, 0);
    ShapedLineCache& lines = ShapedLineCache::forUiThread();
    lines.drawLine(p, font, line, (box_.isEmpty() ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                   lines.elidedText(font, text_, line.width()));
    p.restore();
  }

 private:
  QString text_;
  QSizeF box_;
};

// A dice or an animated emoji without its sticker: the emoji itself, large.
class EmojiText final : public MediaView {
 public:
  // Measures with the same font size that paint uses, so the two must change together.
  EmojiText(QString emoji, const Theme& theme) : emoji_(std::move(emoji)) {
    const QFontMetricsF metrics(theme.font(kEmojiSize));
    // The width is at least the line height, so a narrow or empty string still takes a square
    // rather than a sliver.
    size_ =
        QSizeF(std::ceil(std::max(metrics.horizontalAdvance(emoji_), metrics.height())), std::ceil(metrics.height()));
  }

  void paint(QPainter& p, const QRectF& box, MediaHost*, const Theme& theme) const override {
    p.save();
    p.setFont(theme.font(kEmojiSize));
    p.setPen(theme.scheme.onSurface);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, emoji_);
    p.restore();
  }

 private:
  QString emoji_;
};

// The content kinds that are put to the file guard. For any other kind, such as a photo or a voice
// note, mediaVerdict answers nullopt without calling checkMessage.
bool blockableKind(std::int32_t id) {
  return id == td_api::MessageVideo::ID || id == td_api::MessageDocument::ID || id == td_api::MessageAudio::ID ||
         id == td_api::MessageAnimation::ID;
}

}  // namespace

MessageMedia::~MessageMedia() = default;

// `maxWidth` bounds the views that take it; the sticker, animated emoji and plain emoji views are
// built without it. After construction `kind_`, `view_` and `size_` are not recomputed here, so a
// changed message, width or theme needs a new object.
MessageMedia::MessageMedia(std::shared_ptr<const td_api::Message> message, double maxWidth, const MediaContext& context,
                           const Theme& theme)
    : message_(std::move(message)) {
  const td_api::MessageContent* content = message_ != nullptr ? message_->content.get() : nullptr;
  if (content == nullptr) return;
  // Must come before the switch: a refused message returns with only the blocked card, so the view
  // that would show or open its file is never built.
  verdict_ = mediaVerdict(*message_, context.fileGuard, context.myId);
  if (verdict_) {
    kind_ = Kind::Blocked;
    view_ = std::make_unique<BlockedFileView>(mediaFileName(content), *verdict_, maxWidth, context.strings, theme);
    size_ = view_->size();
    return;
  }
  // Gives the content its one-line preview as a view. When contentPreview has no text for it,
  // `view_` stays null and `kind_` is left as it was.
  const auto interim = [&](QSizeF box = {}) {
    const std::optional<QString> preview = contentPreview(content, context.strings);
    if (!preview) return;
    kind_ = Kind::Interim;
    view_ = std::make_unique<InterimLine>(*preview, maxWidth, theme, box);
  };
  switch (content->getId()) {
    case td_api::MessagePhoto::ID: {
      const auto* photo = static_cast<const td_api::MessagePhoto*>(content);
      // This and the similar null checks below leave the switch before `kind_` is set, so `kind_`
      // and `view_` change together or not at all.
      if (photo->photo == nullptr) break;
      kind_ = Kind::Photo;
      view_ = std::make_unique<PhotoView>(message_, photo->photo, maxWidth, hasMediaSpoiler(*message_));
      break;
    }
    // A dice is drawn as its plain emoji; only the animated emoji case below looks for a sticker.
    case td_api::MessageDice::ID:
      kind_ = Kind::Emoji;
      view_ = std::make_unique<EmojiText>(
          QString::fromStdString(static_cast<const td_api::MessageDice*>(content)->emoji), theme);
      break;
    case td_api::MessageAnimatedEmoji::ID: {
      const auto* emoji = static_cast<const td_api::MessageAnimatedEmoji*>(content);
      // Both levels can be null, the animated emoji and the sticker inside it. Either one missing
      // falls back to the emoji as large text, so this kind gets a view in both branches.
      if (emoji->animatedEmoji != nullptr && emoji->animatedEmoji->sticker != nullptr) {
        kind_ = Kind::Other;
        view_ = std::make_unique<AnimatedEmojiView>(message_, emoji->animatedEmoji->sticker);
      } else {
        kind_ = Kind::Emoji;
        view_ = std::make_unique<EmojiText>(QString::fromStdString(emoji->emoji), theme);
      }
      break;
    }
    case td_api::MessageSticker::ID: {
      const auto* sticker = static_cast<const td_api::MessageSticker*>(content);
      if (sticker->sticker == nullptr) break;
      kind_ = Kind::Other;
      view_ = std::make_unique<StickerView>(message_->id, sticker->sticker, 160, true, true);
      break;
    }
    case td_api::MessageVideoNote::ID: {
      const auto* round = static_cast<const td_api::MessageVideoNote*>(content);
      if (round->videoNote == nullptr) break;
      kind_ = Kind::Other;
      view_ = std::make_unique<VideoNoteView>(message_, round->videoNote, round->isViewed, maxWidth, context);
      break;
    }
    case td_api::MessageVideo::ID:
    case td_api::MessageAnimation::ID:
      // The inputs are optional: when they can't be made from the message there is no view. The
      // file case below works the same way.
      if (auto in = VideoThumbInputs::of(message_, maxWidth)) {
        kind_ = Kind::Other;
        view_ = std::make_unique<VideoThumb>(std::move(*in));
      }
      break;
    case td_api::MessageDocument::ID:
      if (auto in = FileViewInputs::of(message_)) {
        kind_ = Kind::Other;
        view_ = std::make_unique<FileView>(std::move(*in), maxWidth, context.strings, theme);
      }
      break;
    // Same view as a plain location, but with the venue's title and address, where the location
    // case passes nullopt for both.
    case td_api::MessageVenue::ID: {
      const auto& venue = static_cast<const td_api::MessageVenue*>(content)->venue;
      if (venue == nullptr || venue->location == nullptr) break;
      kind_ = Kind::Other;
      view_ = std::make_unique<LocationView>(
          venue->location->latitude, venue->location->longitude, QString::fromStdString(venue->title),
          QString::fromStdString(venue->address), message_->isOutgoing, context.strings, maxWidth, theme);
      break;
    }
    case td_api::MessageLocation::ID: {
      const auto& location = static_cast<const td_api::MessageLocation*>(content)->location;
      if (location == nullptr) break;
      kind_ = Kind::Other;
      view_ = std::make_unique<LocationView>(location->latitude, location->longitude, std::nullopt, std::nullopt,
                                             message_->isOutgoing, context.strings, maxWidth, theme);
      break;
    }
    case td_api::MessageLiveLocation::ID: {
      const auto* live = static_cast<const td_api::MessageLiveLocation*>(content);
      // A live location wraps the point in a second object, so both pointers are checked before
      // the coordinates are read.
      if (live->location == nullptr || live->location->location == nullptr) break;
      kind_ = Kind::Other;
      view_ = std::make_unique<LiveLocationView>(message_, live->location->location->latitude,
                                                 live->location->location->longitude, live->expiresIn, context.strings,
                                                 maxWidth, theme);
      break;
    }
    case td_api::MessageContact::ID: {
      const auto& contact = static_cast<const td_api::MessageContact*>(content)->contact;
      if (contact == nullptr) break;
      kind_ = Kind::Other;
      view_ = std::make_unique<ContactView>(contact, message_->isOutgoing, maxWidth, theme);
      break;
    }
    case td_api::MessageCall::ID: {
      const auto* call = static_cast<const td_api::MessageCall*>(content);
      kind_ = Kind::Other;
      view_ = std::make_unique<CallView>(call->isVideo, call->duration, message_->isOutgoing, context.strings, maxWidth,
                                         theme);
      break;
    }
    case td_api::MessagePoll::ID: {
      const auto* poll = static_cast<const td_api::MessagePoll*>(content);
      if (poll->poll == nullptr) break;
      kind_ = Kind::Other;
      view_ = std::make_unique<PollView>(message_, poll->poll, poll->canAddOption, maxWidth, context, theme);
      break;
    }
    case td_api::MessageChecklist::ID: {
      const auto* checklist = static_cast<const td_api::MessageChecklist*>(content);
      if (checklist->list == nullptr) break;
      kind_ = Kind::Other;
      view_ = std::make_unique<ChecklistView>(message_, checklist->list, maxWidth, context, theme);
      break;
    }
    case td_api::MessageInvoice::ID:
      kind_ = Kind::Other;
      view_ = std::make_unique<InvoiceView>(message_, maxWidth, context, theme);
      break;
    case td_api::MessageVoiceNote::ID:
      if (const auto& note = static_cast<const td_api::MessageVoiceNote*>(content)->voiceNote) {
        kind_ = Kind::Other;
        view_ = std::make_unique<VoiceNoteView>(message_, note, maxWidth, context.strings, theme);
      }
      break;
    case td_api::MessageAudio::ID:
      if (const auto& audio = static_cast<const td_api::MessageAudio*>(content)->audio) {
        kind_ = Kind::Other;
        view_ = std::make_unique<AudioView>(message_, audio, maxWidth, context, theme);
      }
      break;
    case td_api::MessageRichMessage::ID:
    case td_api::MessageGroupCall::ID:
    case td_api::MessageGiveaway::ID:
    case td_api::MessageUpgradedGiftPurchaseOffer::ID: {
      // Four things lead to the preview line: no registry in the context, no maker for this kind,
      // an empty maker, or a maker that returns null. `kind_` is set only once it is known which
      // of the two was built.
      const ContentViewMaker* make = context.contentViews ? context.contentViews->find(content->getId()) : nullptr;
      if (make != nullptr && *make) view_ = (*make)(message_, maxWidth, context, theme);
      if (view_ != nullptr) {
        kind_ = Kind::Other;
      } else {
        interim();
      }
      break;
    }
    default:
      break;
  }
  // The blocked branch has already set its size and returned. Without a view `size_` is not
  // touched here.
  if (view_ != nullptr) size_ = view_->size();
}

void MessageMedia::paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const {
  if (view_ != nullptr) view_->paint(painter, box, host, theme);
}

// Without a view the answer is false, so the caller can treat the tap as one on the bubble itself;
// hold does the same.
bool MessageMedia::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  return view_ != nullptr && view_->tap(at, box, host, context);
}

bool MessageMedia::hold(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  return view_ != nullptr && view_->hold(at, box, host, context);
}

// Fits a picture to the full width first, enlarging small ones, and then limits the height to 380.
// At `maxWidth` 300, 800x600 gives 300x225, while 600x1200 would be 600 high and so becomes
// 190x380. Dimensions below 1 count as unknown and get a 4:3 box, here 300x225.
QSizeF fitMediaSize(double width, double height, double maxWidth) {
  if (width < 1 || height < 1) return {maxWidth, 0.75 * maxWidth};
  constexpr double kMaxHeight = 380;
  double w = maxWidth;
  double h = maxWidth * height / width;
  if (h > kMaxHeight) {
    h = kMaxHeight;
    w = width * kMaxHeight / height;
  }
  // The minimums win over the proportions: 100x2000 scales to 19x380 and is returned as 120x380.
  // They also win over `maxWidth` when that is below 120.
  return {std::max(w, 120.0), std::max(h, 80.0)};
}

std::optional<FileVerdict> mediaVerdict(const td_api::Message& message, const FileGuardSettings& settings,
                                        std::int64_t myId) {
  if (message.content == nullptr || !blockableKind(message.content->getId())) return std::nullopt;
  return checkMessage(settings, message, myId);
}

// For callers that hold only the container: it looks up the settings and the user's own id, then
// uses the overload above.
std::optional<FileVerdict> mediaVerdict(ProviderContainer& container, const td_api::Message& message) {
  try {
    const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
    if (account == nullptr) return std::nullopt;
    return mediaVerdict(message, container.read(settingsProvider).fileGuard, account->myId().value());
  } catch (const std::exception&) {
    // No account or settings: nothing is shown or opened that the guard could have refused.
    return std::nullopt;
  }
}

// Secret media counts as spoilered even when the sender set no spoiler. Content other than photos,
// videos and animations, null included, gives false.
bool hasMediaSpoiler(const td_api::Message& message) {
  const td_api::MessageContent* content = message.content.get();
  if (const auto* photo = td_api::as<td_api::MessagePhoto>(content)) return photo->hasSpoiler || photo->isSecret;
  if (const auto* video = td_api::as<td_api::MessageVideo>(content)) return video->hasSpoiler || video->isSecret;
  if (const auto* animation = td_api::as<td_api::MessageAnimation>(content))
    return animation->hasSpoiler || animation->isSecret;
  return false;
}

QString errorTextFromCode(const Strings& strings, const QString& code) {
  const QString text = strings.error(code);
  // A code that gets the same text as GENERIC has no wording of its own, so the code itself is
  // shown with blanks for underscores: "SOME_CODE" becomes "SOME CODE".
  if (text == strings.error(u"GENERIC")) return QString(code).replace(QLatin1Char('_'), QLatin1Char(' '));
  return text;
}

QString errorTextFromCode(QWidget* context, const QString& code) { return errorTextFromCode(stringsOf(context), code); }

// `amount` is in the currency's smallest units. With two digits, 1234 in USD gives "12.34 USD" and
// -5 gives "-0.05 USD"; a currency without decimals is printed as it is, followed by its code.
QString formatInvoiceAmount(std::int64_t amount, const QString& currency) {
  if (currency == QLatin1String("XTR")) return QString::number(amount) + QStringLiteral(" \u2B50");
  const int digits = currencyExponent(currency);
  if (digits <= 0) return QString::number(amount) + QLatin1Char(' ') + currency;
  // Whole units and the rest in integers: a double would round large amounts.
  std::int64_t unit = 1;
  // Ten to the power of `digits`, which fits the 64-bit integer up to 18 digits.
  for (int i = 0; i < digits; ++i) unit *= 10;
  const bool negative = amount < 0;
  // The sign is kept apart because a whole part of 0 would lose it. Negating after the cast to
  // unsigned is defined even for the smallest 64-bit value, whose positive counterpart does not
  // fit the signed type.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
  const std::uint64_t whole = magnitude / static_cast<std::uint64_t>(unit);
  const std::uint64_t rest = magnitude % static_cast<std::uint64_t>(unit);
  // The rest is padded with zeros to `digits` places, so 1205 reads 12.05 and not 12.5. The
  // currency goes in last, so a percent sign in it can't be taken for a placeholder.
  return QStringLiteral("%1%2.%3 %4")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(whole)
      .arg(rest, digits, 10, QLatin1Char('0'))
      .arg(currency);
}

ContentViews& ContentViews::add(std::int32_t contentKind, ContentViewMaker make) {
  // try_emplace leaves an existing maker in place, so a second registration throws instead of
  // silently replacing the first. Returning the registry lets calls be chained.
  if (!makers_.try_emplace(contentKind, std::move(make)).second) {
    throw std::logic_error("the view of content " + std::to_string(contentKind) + " registered twice");
  }
  return *this;
}

// Null when the kind has no maker. The pointer leads into the registry's own map, so it must not
// be used after the registry is gone.
const ContentViewMaker* ContentViews::find(std::int32_t contentKind) const {
  const auto it = makers_.find(contentKind);
  return it == makers_.end() ? nullptr : &it->second;
}

// This default registry is empty, so with it the kinds that depend on makers show their preview
// line.
const Provider<std::shared_ptr<const ContentViews>> contentViewsProvider("contentViewsProvider", [](Ref&) {
  return std::make_shared<const ContentViews>();
});

void openMediaGallery(QWidget* context, const std::shared_ptr<const td_api::Message>& message) {
  if (message == nullptr || message->content == nullptr) return;
  AppScope* scope = AppScope::of(context);
  // The verdict is asked for again here, from the current settings, so a refused file is not
  // opened whichever caller gets this far. Messages without a media file stop here too.
  if (scope == nullptr || !MediaActions::mediaFileOf(*message) || mediaVerdict(scope->container(), *message)) return;
  const td_api::MessageContent* content = message->content.get();
  // Only these three kinds are opened by this function; for any other kind with a file, such as a
  // document, it does nothing.
  const bool paged = td_api::as<td_api::MessagePhoto>(content) || td_api::as<td_api::MessageVideo>(content) ||
                     td_api::as<td_api::MessageAnimation>(content);
  // The chat's gallery where one is registered; a single photo's viewer otherwise.
  if (paged && hasRoute<routes::chat::MediaGallery>(scope->container())) {
    spawn(open(context, routes::chat::MediaGallery{{message}}), "media gallery");
    return;
  }
  if (const auto* photo = td_api::as<td_api::MessagePhoto>(content)) {
    if (photo->photo == nullptr) return;
    // Asks for a photo size suited to 2560 and passes the small inline thumbnail along with it.
    // With no usable size nothing opens.
    const auto size = bestPhotoSize(*photo->photo, 2560);
    if (size) openPhotoViewer(context, size->photo, photo->photo->minithumbnail);
  } else if (const auto* video = td_api::as<td_api::MessageVideo>(content)) {
    if (video->video) openVideoPlayer(context, video->video->video);
  } else if (const auto* animation = td_api::as<td_api::MessageAnimation>(content)) {
    if (animation->animation) openVideoPlayer(context, animation->animation->animation, true);
  }
}

// Returns how many items go in each row, top to bottom, adding up to `count`. Up to four items
// have fixed rows; from five on, rows of three are filled first.
std::vector<int> albumRows(int count) {
  if (count <= 0) return {};
  if (count <= 2) return {count};
  if (count == 3) return {1, 2};
  if (count == 4) return {2, 2};
  std::vector<int> rows;
  int left = count;
  while (left > 0) {
    // Taking two when four are left avoids ending on a single item: 7 gives 3, 2, 2 rather than 3,
    // 3, 1, and 10 gives 3, 3, 2, 2.
    const int take = left == 4 ? 2 : std::min(3, left);
    rows.push_back(take);
    left -= take;
  }
  return rows;
}

}  // namespace norvel
