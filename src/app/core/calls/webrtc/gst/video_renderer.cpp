/*
 * Turns a stream's first video track into QImages for the UI. setStream hangs a branch of queue,
 * videoconvert and appsink on the track's tee; onSample copies each frame out of GStreamer memory
 * and posts it through the relay to takeFrame, which stores it and signals frameChanged. Every
 * setStream call raises a generation number that the frame callback carries along, so late frames
 * of an earlier stream can be told apart.
 */
#include "app/core/calls/webrtc/gst/video_renderer.h"

#include "app/core/calls/webrtc/gst/engine_internals.h"
#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/media_stream.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace norvel::webrtc {

namespace detail {

namespace {

// What a frame callback needs; freed by the appsink with its callbacks.
struct SinkContext {
  std::shared_ptr<UiRelay> relay;
  std::function<void(QImage)> deliver;
};

GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
  auto* context = static_cast<SinkContext*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoFrame frame;
  if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
      gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                 GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // The QImage above only borrows the mapped buffer, so the deep copy has to come before the
    // unmap.
    QImage copy = image.copy();
    gst_video_frame_unmap(&frame);
    context->relay->post([deliver = context->deliver, copy = std::move(copy)] { deliver(copy); });
  }
  gst_sample_unref(sample);
  // A frame that can't be mapped is skipped and still answered with OK, because an error here
  // would stop the stream.
  return GST_FLOW_OK;
}

void freeContext(gpointer data) { delete static_cast<SinkContext*>(data); }

}  // namespace

GstElement* makeFrameSink(const std::shared_ptr<UiRelay>& relay, std::function<void(QImage)> deliver) {
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!sink) return nullptr;
  // The layout of QImage::Format_RGB32 (0xffRRGGBB words), which Qt draws without converting.
  GstCaps* caps =
      gst_caps_from_string(G_BYTE_ORDER == G_LITTLE_ENDIAN ? "video/x-raw,format=BGRx" : "video/x-raw,format=xRGB");
  // With sync off, frames are handed over on arrival, not at their timestamps; with async off, a
  // state change doesn't wait for a first frame.
  g_object_set(sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "async", FALSE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SinkContext{relay, std::move(deliver)}, freeContext);
  return sink;
}

}  // namespace detail

}  // namespace norvel::webrtc

namespace norvel::webrtc::gst {

VideoRenderer::VideoRenderer(MediaEngine* engine, QObject* parent)
    : webrtc::VideoRenderer(parent), engine_(engine), relay_(std::make_shared<detail::UiRelay>(this)) {}

VideoRenderer::~VideoRenderer() {
  relay_->detach();
  detach();
}

void VideoRenderer::setStream(const std::shared_ptr<MediaStream>& stream) {
  detach();
  // The first call makes this 1 and the next 2, so a frame still queued with 1 is then refused by
  // takeFrame.
  ++generation_;
  stream_ = stream;
  frame_ = QImage();
  Q_EMIT frameChanged();
  if (!stream || !engine_) return;
  const auto videos = stream->videoTracks();
  if (videos.empty() || videos.front()->stopped()) return;
  const auto& core = coreOf(*videos.front());

  GstElement* queue = detail::makeElement("queue");
  // Zero lifts the byte and time limits, leaving one buffer; when full, the leaky queue drops the
  // old frame instead of blocking the tee.
  g_object_set(queue, "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
  gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");
  QPointer<VideoRenderer> self(this);
  GstElement* sink = detail::makeFrameSink(relay_, [self, generation = generation_](QImage image) {
    if (self) self->takeFrame(std::move(image), generation);
  });
  if (!sink) throw WebRtcError("media element missing: appsink");
  branch_ = std::make_unique<detail::Branch>(
      detail::attachBranch(engine_->pipeline(), core->tee, {queue, detail::makeElement("videoconvert"), sink}));
}

void VideoRenderer::detach() {
  // The pipeline is reached through the engine, so once that is gone only the branch record is
  // dropped.
  if (branch_ && engine_) detail::releaseBranch(engine_->pipeline(), *branch_);
  branch_.reset();
}

void VideoRenderer::takeFrame(QImage frame, unsigned generation) {
  // A frame of a stream shown before the last setStream is stale.
  if (generation != generation_) return;
  frame_ = std::move(frame);
  ++framesShown_;
  Q_EMIT frameChanged();
}

}  // namespace norvel::webrtc::gst

#include "moc_video_renderer.cpp"
