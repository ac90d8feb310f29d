#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

class QLabel;
class QProgressBar;
class QRectF;

namespace norvel {

class MediaHost;
class ProfileListView;
class ProfileLoadState;
class SharedMessageModel;

// One tab of a chat's shared media: "media", "files", "links", "voice" or "music".
struct SharedTabKey {
  ChatId chatId;
  QString tab;
  friend auto operator<=>(const SharedTabKey& a, const SharedTabKey& b) {
    if (a.chatId != b.chatId) return a.chatId <=> b.chatId;
    return a.tab.compare(b.tab) <=> 0;
  }
  friend bool operator==(const SharedTabKey&, const SharedTabKey&) = default;
  friend std::ostream& operator<<(std::ostream& out, const SharedTabKey& key) {
    return out << key.chatId.value() << '/' << key.tab.toStdString();
  }
};

// The tab keys in the order shown.
const QStringList& sharedTabKeys();
// The search filter of a tab; photos and videos for any key that is not one of the others.
std::shared_ptr<const td_api::SearchMessagesFilter> mediaFilter(const QString& tab);

// How many messages of the chat match the tab, as the network counts them (GetChatMessageCount,
// not the local count). Released when nobody watches it.
extern const Family<SharedTabKey, AsyncProvider<std::int64_t>> sharedCountProvider;
// The first 60 messages of the tab, newest first (one SearchChatMessages; no further pages).
extern const Family<SharedTabKey, AsyncProvider<std::vector<std::shared_ptr<const td_api::Message>>>>
    sharedMediaProvider;

// What a cell of the media grid shows.
enum class MediaCellKind {
  Empty,     // neither a photo nor a video, or a photo without sizes
  Photo,     // the photo's 320-px size over its minithumbnail
  Video,     // the video's still thumbnail over its minithumbnail, a play mark
  VideoBox,  // a video without a still thumbnail (none, or an MPEG-4 one): a translucent box, a play mark
};
MediaCellKind mediaCellKind(const td_api::Message& message);
// Paints the cell of `message` filling `box` (square); pictures come from `host`, which
// downloads and decodes them off the UI thread and asks for a repaint when they are ready.
void paintMediaCell(QPainter& painter, const QRectF& box, const td_api::Message& message, MediaHost& host,
                    const Theme& theme, double dpr);
// What a tap on a cell opens: the photo viewer on the 2560-px size, or the video's file in the
// system's player. Nothing for an empty cell.
void openMediaCell(QWidget* context, const td_api::Message& message);
// The text a row of the links tab shows: the text of a text message, else the caption of the
// media kinds that have one, else the empty text.
std::shared_ptr<const td_api::FormattedText> sharedLinkText(const td_api::Message& message);

// The shared media of a chat under its profile: a chip per tab with the network's count (none
// while it loads, after a failure or when it is 0), and the first 60 messages of the chosen
// tab: a grid of square cells (at most 160 wide, 2-px gaps) for "media", the text with its
// entities for "links", the message's media view at 300 px for the rest. The counts of all tabs
// are fetched as soon as it is shown, the messages of the chosen tab only. It never scrolls:
// the profile page around it does. Starts on "media" each time it is made. UI thread.
class SharedMediaSection final : public QWidget {
 public:
  static constexpr int kMaxCell = 160;
  static constexpr int kGap = 2;
  static constexpr double kRowMediaWidth = 300;

  SharedMediaSection(ProviderContainer& container, const QWidget* context, ChatId chatId, QWidget* parent = nullptr);
  ~SharedMediaSection() override;

  QString selectedTab() const { return selected_; }
  void selectTab(const QString& tab);
  // Shows the tabs and the list's texts again in the window's language.
  void rereadTexts();
  // The chips' labels in order, as shown now.
  QStringList chipLabels() const;
  // What the content shows: "loading", "error", "empty", "grid" or "list".
  QString showing() const;
  // The text shown for an error or an empty tab.
  QString messageText() const;
  ProfileListView* grid() const { return grid_; }
  ProfileListView* list() const { return list_; }
  MediaHost* host() const { return host_; }
  // The messages shown now.
  std::vector<std::shared_ptr<const td_api::Message>> shownMessages() const;

 private:
  ProviderContainer& container_;
  ChatId chatId_;
  QString selected_ = QStringLiteral("media");
  std::vector<QWidget*> chips_;
  ProfileLoadState* state_ = nullptr;
  ProfileListView* grid_ = nullptr;
  ProfileListView* list_ = nullptr;
  SharedMessageModel* gridModel_ = nullptr;
  SharedMessageModel* listModel_ = nullptr;
  MediaHost* host_ = nullptr;
  class ViewWatch* watch_ = nullptr;
};

}  // namespace norvel
