#pragma once

#include "app/core/file_guard.h"
#include "app/l10n/strings.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QPainter;
class QWidget;

// The type of one painted view of a message's media and what it is built with, apart from the
// dispatch by content kind (message_media.h), so that each kind's view and the bubble name it
// without the dispatcher.
namespace norvel {

class MediaHost;
class MediaView;
struct MediaContext;

// The maker of the view of one content kind that a feature above the messages draws: made for
// the message in `maxWidth`; null leaves the kind's preview line.
using ContentViewMaker =
    std::function<std::unique_ptr<MediaView>(const std::shared_ptr<const td_api::Message>& message, double maxWidth,
                                             const MediaContext& context, const Theme& theme)>;

// The program's makers of those views, one by the TDLib type id of the content
// (contentViewsProvider, message_media.h). Filled once when the program is composed, then only
// read; UI thread.
class ContentViews {
 public:
  // Registers the maker of `contentKind`. Throws std::logic_error when the kind has one.
  ContentViews& add(std::int32_t contentKind, ContentViewMaker make);
  // The maker of `contentKind`; null when none is registered.
  const ContentViewMaker* find(std::int32_t contentKind) const;

 private:
  std::map<std::int32_t, ContentViewMaker> makers_;
};

// What the media views of a message are built with besides the message: the texts of the
// interface language, the user's file guard and who the user is (the guard ignores the user's
// own messages), and which destinations the program registered (a view offers an entry only
// when the screen behind it exists; none without the check).
struct MediaContext {
  Strings strings;
  FileGuardSettings fileGuard;
  std::int64_t myId = 0;
  // The list's media state, for the views that measure by it (a music row shows its seek bar
  // while the player holds its file); none outside a list.
  const MediaHost* host = nullptr;
  // The width of the list the bubble is in; 0: unknown.
  double screenWidth = 0;
  std::function<bool(const QString& name)> hasDestination = {};
  // The views of the kinds that features above this layer draw (contentViewsProvider); none:
  // those kinds show their preview line.
  std::shared_ptr<const ContentViews> contentViews = {};

  bool offers(const QString& name) const { return hasDestination && hasDestination(name); }
};

// One painted view of a message's media inside a bubble: its size is fixed when it is built
// for a width; painting and taps go through the list's MediaHost, which keeps what must
// outlive a rebuild (file states, pictures, lifted spoilers). Plain value, no widget; UI thread.
class MediaView {
 public:
  virtual ~MediaView() = default;

  QSizeF size() const { return size_; }
  // Paints the view into `box` (its size, placed by the bubble). `host` may be null (a bubble
  // painted outside a list): pictures then show their placeholders.
  virtual void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const = 0;
  // A tap at `at` (in the coordinates `box` is in). True when the view took it: the row's own
  // tap must not run then (a blocked file takes every tap and does nothing with it).
  virtual bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const;
  // A long press or a right click at `at`: true when the view took it, so the message's menu
  // does not open.
  virtual bool hold(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const;

 protected:
  QSizeF size_;
};

}  // namespace norvel
