/*
 * Lets a test ask what a recorded file really contains, by running GstDiscoverer on it and copying
 * the answer into a plain struct. discoverFormat() blocks until the discoverer answers, and
 * GStreamer must already be initialised. Whatever could not be read keeps its default, so a broken
 * file shows up as empty strings and zeros in the caller's expectations.
 */
#pragma once

// What GstDiscoverer reads from a recorded file: the first video and audio streams' own caps
// (a decoder's view may differ: some decode mono AAC to stereo) and the length, which is known
// only once the muxer wrote the file's index.

#include <QFile>
#include <QString>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <string>

namespace norvel::test {

struct MediaFormat {
  // Empty when the file has no video stream.
  std::string video;  // "video/x-h264"
  int width = 0;
  int height = 0;
  std::string audio;  // "audio/mpeg/4"
  // Taken from the audio caps only.
  std::string profile;
  int rate = 0;
  int channels = 0;
  double seconds = 0;
};

// Adds the MPEG version because the bare name is ambiguous: MP3 and AAC are both "audio/mpeg", and
// mpegversion 4 makes it "audio/mpeg/4". Caps without that field keep the plain name.
inline std::string structureName(const GstStructure* s) {
  std::string name = gst_structure_get_name(s);
  int version = 0;
  if (gst_structure_get_int(s, "mpegversion", &version)) name += "/" + std::to_string(version);
  return name;
}

inline MediaFormat discoverFormat(const QString& path) {
  MediaFormat format;
  GError* error = nullptr;
  GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
  if (!discoverer) return format;
  // Held in a variable so that the pointer passed below stays valid during the call.
  const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
  if (error) g_error_free(error);
  if (info) {
    // Nanoseconds are cast before the division to keep the fraction: 1500000000 gives 1.5, not 1.
    format.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
    GList* videos = gst_discoverer_info_get_video_streams(info);
    if (videos) {
      GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(videos->data));
      // The structure belongs to the caps, so everything needed is copied out before they are
      // released.
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      format.video = structureName(s);
      gst_structure_get_int(s, "width", &format.width);
      gst_structure_get_int(s, "height", &format.height);
      gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(videos);
    GList* audios = gst_discoverer_info_get_audio_streams(info);
    if (audios) {
      GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audios->data));
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      format.audio = structureName(s);
      gst_structure_get_int(s, "rate", &format.rate);
      gst_structure_get_int(s, "channels", &format.channels);
      // A missing profile comes back as null, which must not be assigned to a std::string.
      if (const char* profile = gst_structure_get_string(s, "profile")) format.profile = profile;
      gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(audios);
    gst_discoverer_info_unref(info);
  }
  g_object_unref(discoverer);
  return format;
}

}  // namespace norvel::test
