#pragma once

#include "app/core/async/clock.h"
#include "app/core/ids.h"
#include "app/features/home/tile_content.h"
#include "app/state/holder_container.h"
#include "app/widgets/avatar.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QPointer>

class QAbstractItemView;
class QTextLayout;

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace norvel {

class AlbumThumbnails;
class AvatarPictures;
class ChatListModel;
class ProviderContainer;
class TelegramAccount;
struct ChatRow;

// Paints the rows of a ChatListModel, 66 px each: what tileContent() gives for the chat (the
// avatar with its story ring, the kind icon, title, marks, tick and time on the top line, and
// the chat action, draft or last message with its thumbnails and counters below); the archive
// row as an archive circle with the first archived titles and the number of archived chats
// with unread messages. Everything is read from the account's caches and the theme at paint
// time, so only the visible rows cost anything. Each text is laid out as its own run (its own
// direction, cut with an ellipsis) and kept per (text, font, room), so a repaint lays out
// nothing new. Avatar pictures are decoded off the UI thread (AvatarPictures) and kept in a cache
// of at most kAvatarCacheSize pictures: a row shows the minithumbnail or the initials until its
// photo is in, then repaints; a photo not yet on disk is downloaded once and the row repaints
// when it arrives. A row's avatar and thumbnails decode only if the row is still in sight
// kPictureAfter after it first painted without them, so rows that a stream of updates carries
// through the window faster than a frame decode nothing. Owned by its view; UI thread.
class ChatTileDelegate final : public PaintedDelegate {
 public:
  static constexpr int kRowHeight = 66;
  static constexpr int kAvatarSize = 48;
  static constexpr int kAvatarCacheSize = 256;
  static constexpr int kTextRunCacheSize = 2048;
  static constexpr Clock::Duration kPictureAfter{16};

  ChatTileDelegate(ProviderContainer& container, const ChatListModel* model, QObject* parent = nullptr);
  ~ChatTileDelegate() override;

  int cachedAvatars() const;
  const AvatarPictures& avatarPictures() const { return *pictures_; }
  // The view whose rows repaint when a photo arrives.
  void setView(QAbstractItemView* view) { view_ = view; }
  // Repaints the row of `chatId` when it is in sight.
  void repaintChat(ChatId chatId) const;
  // Whether the row of `chatId` is in sight.
  bool isShown(ChatId chatId) const;
  // The row of `chatId` is held down (0: none): it shows the press highlight.
  void setPressed(ChatId chatId);
  ChatId pressed() const { return pressedChat_; }
  // The avatar's box in a row's rectangle.
  static QRectF avatarRect(const QRect& rowRect);
  static QColor inkOf(TileInk ink, const Theme& theme);
  // A counter's label on the fill of `ink`: white while it reads at kBadgeContrast, else (the
  // mention, reaction and poll badges) the theme's matching "on" colour.
  static QColor badgeLabelOf(TileInk ink, const Theme& theme);
  static constexpr double kBadgeContrast = 3.0;

  AlbumThumbnails& albums() const { return *albums_; }
  int cachedTextRuns() const { return runs_.count(); }
  // Badges and story rings drawn once and kept as pictures, per look.
  int cachedBadges() const { return badges_.count(); }
  int cachedRings() const { return rings_.count(); }
  static constexpr int kBadgeCacheSize = 256;
  static constexpr int kDiscCacheSize = 64;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  void paintChat(QPainter& painter, const QStyleOptionViewItem& option, const ChatRow& row, TelegramAccount& account,
                 const Theme& theme) const;
  void paintArchive(QPainter& painter, const QStyleOptionViewItem& option, const ChatRow& row, TelegramAccount& account,
                    const Theme& theme) const;
  // The chat's round picture at `size`: its photo when on disk, else its minithumbnail, else
  // null (the caller paints the initials).
  QPixmap avatarOf(const td_api::Chat& chat, TelegramAccount& account, int size, double dpr) const;
  void requestDownload(FileId fileId, ChatId chatId, TelegramAccount& account) const;
  // The row of `chatId` when it is in sight, else -1.
  int shownRowOf(ChatId chatId) const;
  // Repaints the row of the chat whose picture `key` came in.
  void pictureReady(const QString& key);
  // Asks for the picture `key` of the row of `chatId`: `source` makes what starts its decode,
  // which runs kPictureAfter later if the row is still in sight then.
  void wantPicture(const QString& key, ChatId chatId, const std::function<std::function<void()>()>& source) const;
  // Starts the decodes of the pictures asked for whose rows are still in sight.
  void startWantedPictures() const;
  std::shared_ptr<const td_api::ChatList> listOfRows() const;
  // The first frame of the custom emoji `emojiId` at 17 px, or null while it loads.
  QPixmap emojiStatusOf(std::int64_t emojiId, ChatId chatId, TelegramAccount& account, double dpr) const;

  struct TextRun {
    std::shared_ptr<QTextLayout> layout;
    double width = 0;
    double ascent = 0;
    double height = 0;
  };
  // A font of the rows with its cache key and the number that stands for that key in the run
  // cache (equal fonts, equal numbers), made once per look.
  struct RunFont {
    QFont font;
    QString key;
    int id = 0;
  };
  // What a text run is kept under: the font's number, the room in whole pixels, the text.
  struct RunKey {
    int font = 0;
    int width = 0;
    QString text;
    bool operator==(const RunKey&) const = default;
    friend size_t qHash(const RunKey& key, size_t seed = 0) { return qHashMulti(seed, key.font, key.width, key.text); }
  };
  // What a counter pill is kept under: its label, colours, font number and pixel ratio.
  struct BadgeKey {
    QString label;
    QRgb fill = 0;
    QRgb ink = 0;
    int font = 0;
    int dpr = 0;  // in 1/64
    bool operator==(const BadgeKey&) const = default;
    friend size_t qHash(const BadgeKey& key, size_t seed = 0) {
      return qHashMulti(seed, key.label, key.fill, key.ink, key.font, key.dpr);
    }
  };
  // What a glyph picture is kept under: the icon, its box and offset within a pixel, colour and
  // pixel ratio (lengths in 1/64 px).
  struct GlyphKey {
    int icon = 0;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    QRgb colour = 0;
    int dpr = 0;
    bool operator==(const GlyphKey&) const = default;
    friend size_t qHash(const GlyphKey& key, size_t seed = 0) {
      return qHashMulti(seed, key.icon, key.width, key.height, key.x, key.y, key.colour, key.dpr);
    }
  };
  // Gives `font` its key and number.
  void nameFont(RunFont& font) const;
  // The fonts and line heights of a chat row in the theme's font and text scale.
  struct RowFonts {
    QString family;
    double scale = 0;
    RunFont title;
    RunFont time;
    RunFont line;
    RunFont badge;
    RunFont avatar;  // the initials' base font
    TextStyle avatarStyle;
    std::vector<std::pair<double, RunFont>> initials;  // the initials' font per avatar size
    double topHeight = 0;
    double bottomHeight = 0;
  };
  const RowFonts& rowFonts(const Theme& theme) const;
  // `text` laid out on one line in `font`, cut with an ellipsis to `room`.
  const TextRun& runOf(const QString& text, const RunFont& font, double room) const;
  // Draws the run at `x`, centred in the band from `top` of `height`; returns its width.
  double drawRun(QPainter& p, const QString& text, const RunFont& font, double x, double top, double height,
                 double room, const QColor& colour) const;
  // paintIcon's glyph, drawn once per (icon, box size and its offset within a pixel, colour,
  // pixel ratio) and kept as a picture.
  void paintGlyph(QPainter& p, Icon icon, const QRectF& box, const QColor& colour, double dpr) const;
  // A counter pill of at least 22 x 22 with `label` centred in `ink`, ending at `right`;
  // returns its width. Drawn once per (label, colours, font, pixel ratio).
  double paintBadge(QPainter& p, double right, double top, const QString& label, const QColor& fill, const QColor& ink,
                    const Theme& theme, double dpr) const;
  // The story ring around the avatar box (gradient while unseen, the divider colour when seen),
  // with the page-coloured gap inside it; drawn once per look.
  void paintRing(QPainter& p, const QRectF& avatarBox, TileRing ring, const Theme& theme, double dpr) const;
  // The initials or icon avatar of a chat without a picture: the circle of its colours, drawn
  // once per (colours, size, pixel ratio) and kept, with the initials as a kept text run on it.
  void paintInitials(QPainter& p, const QRectF& box, const Avatar::Data& data, const Theme& theme, double dpr) const;
  // The initials' font in an avatar `size` wide, made once per look.
  const RunFont& initialsFont(const Theme& theme, double size) const;
  struct Badge {
    QPixmap picture;
    double width = 0;
  };
  struct EmojiWatch {
    std::shared_ptr<ProviderContainer::Subscription> watch;
  };

  ProviderContainer& container_;
  const ChatListModel* model_;
  QPointer<QAbstractItemView> view_;
  // Mutable: filled while painting, which Qt's interface makes const.
  AvatarPictures* pictures_;
  mutable std::unordered_map<QString, ChatId> waiting_;  // picture key -> chat
  // Pictures asked for and not decoding yet, by key: the row's chat and what starts the decode.
  struct WantedPicture {
    ChatId chat;
    std::function<void()> start;
  };
  Clock& clock_;
  mutable std::unordered_map<QString, WantedPicture> wanted_;
  mutable Clock::TimerHandle wantedTimer_;
  AlbumThumbnails* albums_;
  mutable QCache<RunKey, TextRun> runs_;
  mutable QHash<QString, int> fontIds_;  // font key -> its number in runs_
  mutable QCache<BadgeKey, Badge> badges_;
  mutable QCache<QString, QPixmap> rings_;
  mutable QCache<GlyphKey, QPixmap> glyphs_;
  mutable RowFonts fonts_;
  // The avatar circles of chats without a picture, by palette, size and pixel ratio (discKey).
  mutable QCache<quint64, QPixmap> discs_;
  mutable ChatTimeTexts times_;
  mutable QCache<ChatId, QPixmap> lastThumbnail_;  // by chat: stands in while a new one decodes
  mutable std::unordered_set<FileId> downloads_;
  mutable std::unordered_map<std::int64_t, EmojiWatch> emoji_;
  mutable QString listKey_;
  mutable std::shared_ptr<const td_api::ChatList> list_;
  ChatId pressedChat_;
};

}  // namespace norvel
