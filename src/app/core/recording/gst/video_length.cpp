#include "app/core/recording/gst/video_length.h"

#include "app/core/recording/gst/recording_bus.h"

#include <QFile>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

namespace norvel::gst {

namespace {

// A local file is read at once; the limit only stops a file that never answers (a pipe, a
// stalled network mount) from holding the caller.
constexpr GstClockTime kDiscoverTimeout = 5 * GST_SECOND;

}  // namespace

std::int64_t videoLengthMs(const QString& path) {
  if (path.isEmpty() || !recording_detail::gstreamerReady()) return -1;
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), &error);
  g_clear_error(&error);
  if (uri == nullptr) return -1;
  GstDiscoverer* discoverer = gst_discoverer_new(kDiscoverTimeout, &error);
  g_clear_error(&error);
  std::int64_t length = -1;
  if (discoverer != nullptr) {
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_clear_error(&error);
    if (info != nullptr) {
      // Missing decoders do not hide the container's length; any other result means the file
      // was not read through.
      const GstDiscovererResult result = gst_discoverer_info_get_result(info);
      const GstClockTime duration = gst_discoverer_info_get_duration(info);
      if ((result == GST_DISCOVERER_OK || result == GST_DISCOVERER_MISSING_PLUGINS) &&
          GST_CLOCK_TIME_IS_VALID(duration) && duration > 0) {
        length = static_cast<std::int64_t>(duration / GST_MSECOND);
      }
      gst_discoverer_info_unref(info);
    }
    g_object_unref(discoverer);
  }
  g_free(uri);
  return length;
}

}  // namespace norvel::gst
