#include "app/core/recording/gst/video_note_recorder.h"

#include "../media_format.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/recording/recording_files.h"
#include "app/core/video_note_crop.h"
#include "support/await_task.h"
#include "support/button_mouse.h"
#include "support/refusing_camera.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace norvel {
namespace {

// The recorder over GStreamer.
using VideoNoteRecorder = gst::VideoNoteRecorder;

using testing::spinUntil;

// The mean brightness (0..255) of every picture of the file, in order, decoded back.
std::vector<double> brightnessOfPictures(const QString& path) {
  std::vector<double> means;
  const std::string description = "filesrc location=\"" + path.toStdString() +
                                  "\" ! qtdemux ! h264parse ! openh264dec ! videoconvert ! "
                                  "video/x-raw,format=GRAY8 ! appsink name=out sync=false";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error) g_error_free(error);
  if (!pipeline) return means;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstVideoInfo info;
    GstVideoFrame frame;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
      const auto* data = static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
      const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
      double sum = 0;
      for (int y = 0; y < GST_VIDEO_FRAME_HEIGHT(&frame); ++y) {
        for (int x = 0; x < GST_VIDEO_FRAME_WIDTH(&frame); ++x) sum += data[y * stride + x];
      }
      means.push_back(sum / (GST_VIDEO_FRAME_WIDTH(&frame) * GST_VIDEO_FRAME_HEIGHT(&frame)));
      gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return means;
}

struct Note {
  QTemporaryDir root;
  QString path = *newRecordingFile(root.filePath(QStringLiteral("recordings")), QStringLiteral(".mp4"));
  std::shared_ptr<webrtc::MediaSourceFactory> sources;
  VideoNoteRecorder recorder;

  explicit Note(std::shared_ptr<webrtc::MediaSourceFactory> factory = std::make_shared<webrtc::TestSourceFactory>())
      : sources(factory), recorder(factory) {}
  bool framesAtLeast(int n) {
    const int until = recorder.framesShown() + n;
    return spinUntil([&] { return recorder.framesShown() >= until; });
  }
};

// The camera's 4:3 picture is cut to its centre square, not squeezed, and goes out as H.264 in
// 480 x 480 with the microphone as mono AAC at 48 kHz.
TEST(VideoNoteRecorder, TheNoteIsTheCameraCentreSquareInH264WithAac) {
  Note note;
  // The second test camera shows the seven colour bars across its 640 px.
  ASSERT_FALSE(test::awaitTask(note.recorder.start(note.path, 1)));
  ASSERT_TRUE(note.framesAtLeast(10));
  const QImage frame = note.recorder.frame();
  ASSERT_EQ(frame.size(), QSize(480, 480));
  // Cut: the first bar (grey) keeps its last 11 px at the left edge, the second (yellow, no
  // blue) follows; squeezed, the grey bar would be 68 px wide.
  EXPECT_GT(qBlue(frame.pixel(4, 100)), 150);
  EXPECT_LT(qBlue(frame.pixel(30, 100)), 60);
  EXPECT_GT(qRed(frame.pixel(30, 100)), 150);

  const auto stopped = test::awaitTask(note.recorder.stop());
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, note.path);
  EXPECT_FALSE(note.recorder.running());
  const test::MediaFormat format = test::discoverFormat(note.path);
  EXPECT_EQ(format.video, "video/x-h264");
  EXPECT_EQ(format.width, 480);
  EXPECT_EQ(format.height, 480);
  EXPECT_EQ(format.audio, "audio/mpeg/4");
  EXPECT_EQ(format.profile, "lc");
  EXPECT_GT(format.seconds, 0.2) << "the index was written: the length is known";
  EXPECT_EQ(format.rate, 48000);
  EXPECT_EQ(format.channels, 1);
}

// A switch mid-recording carries the file on with the other camera: the dark moving ball of
// the first, then the bright bars of the second, in one file.
TEST(VideoNoteRecorder, ASwitchChangesThePictureAndTheRecordingGoesOn) {
  Note note;
  const auto first = note.recorder.firstCamera();
  ASSERT_EQ(first, 0);
  ASSERT_FALSE(test::awaitTask(note.recorder.start(note.path, *first)));
  EXPECT_TRUE(note.recorder.facesUser());
  ASSERT_TRUE(note.framesAtLeast(15));
  const auto other = note.recorder.otherCamera();
  ASSERT_EQ(other, 1);
  EXPECT_FALSE(note.recorder.switchTo(*other));
  EXPECT_FALSE(note.recorder.facesUser());
  EXPECT_EQ(note.recorder.otherCamera(), 0);
  ASSERT_TRUE(note.framesAtLeast(15));
  EXPECT_TRUE(note.recorder.running());
  ASSERT_TRUE(test::awaitTask(note.recorder.stop()));

  const std::vector<double> pictures = brightnessOfPictures(note.path);
  ASSERT_GE(pictures.size(), 20u);
  EXPECT_LT(pictures.front(), 40) << "the ball on black";
  EXPECT_GT(pictures.back(), 90) << "the colour bars";
  // One change-over: once bright, it stays bright.
  const auto bright = std::find_if(pictures.begin(), pictures.end(), [](double mean) { return mean > 90; });
  ASSERT_NE(bright, pictures.end());
  EXPECT_GE(std::distance(pictures.begin(), bright), 10);
  EXPECT_TRUE(std::all_of(bright, pictures.end(), [](double mean) { return mean > 90; }));
}

// The test cameras, counting their capture elements that are still alive.
class CountingCameras final : public webrtc::TestSourceFactory {
 public:
  GstElement* createCamera(int index) override {
    GstElement* camera = webrtc::TestSourceFactory::createCamera(index);
    if (!camera) return nullptr;
    ++*live_;
    g_object_weak_ref(G_OBJECT(camera), finalized, new std::shared_ptr<std::atomic<int>>(live_));
    return camera;
  }
  int live() const { return live_->load(); }

 private:
  // May run on a streaming thread, which can hold the last reference.
  static void finalized(gpointer data, GObject*) {
    auto* live = static_cast<std::shared_ptr<std::atomic<int>>*>(data);
    --**live;
    delete live;
  }

  std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

// The mean of the red, green and blue of every 8th pixel of every 8th row (0..255).
double meanBrightness(const QImage& image) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); y += 8) {
    for (int x = 0; x < image.width(); x += 8) {
      const QRgb pixel = image.pixel(x, y);
      sum += (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3.0;
      ++count;
    }
  }
  return count ? sum / count : 0;
}

// A switch before the note's first picture leaves the first camera nothing to show: it goes
// from the pipeline, and the note goes on with the other one alone.
TEST(VideoNoteRecorder, ASwitchBeforeTheFirstPictureClosesTheFirstCamera) {
  const auto cameras = std::make_shared<CountingCameras>();
  Note note(cameras);
  // start() opens camera 0 and waits for its picture, which comes through the event loop at the
  // earliest; the switch comes before it.
  auto starting = note.recorder.start(note.path, 0);
  ASSERT_TRUE(note.recorder.running());
  EXPECT_EQ(note.recorder.framesShown(), 0);
  EXPECT_FALSE(note.recorder.switchTo(1));
  EXPECT_EQ(note.recorder.camera(), 1);
  ASSERT_FALSE(test::awaitTask(std::move(starting)));
  ASSERT_TRUE(note.framesAtLeast(10));
  EXPECT_GT(meanBrightness(note.recorder.frame()), 90) << "the colour bars of camera 1";
  EXPECT_TRUE(spinUntil([&] { return cameras->live() == 1; })) << cameras->live();
  ASSERT_TRUE(test::awaitTask(note.recorder.stop()));
  EXPECT_TRUE(spinUntil([&] { return cameras->live() == 0; })) << cameras->live();
}

TEST(VideoNoteRecorder, CameraChoiceAndFailures) {
  {
    VideoNoteRecorder none(std::make_shared<webrtc::TestSourceFactory>(0));
    EXPECT_FALSE(none.firstCamera());
  }
  {
    // One camera: nothing to switch to.
    Note note(std::make_shared<webrtc::TestSourceFactory>(1));
    ASSERT_EQ(note.recorder.firstCamera(), 0);
    ASSERT_FALSE(test::awaitTask(note.recorder.start(note.path, 0)));
    EXPECT_FALSE(note.recorder.otherCamera());
    test::awaitTask(note.recorder.stop());
  }
  {
    Note note(std::make_shared<test::RefusingCameras>());
    const auto error = test::awaitTask(note.recorder.start(note.path, 0));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, QStringLiteral("CameraAccessDenied"));
    EXPECT_TRUE(error->refused());
    EXPECT_FALSE(note.recorder.running());
  }
  {
    Note note;
    const auto error = test::awaitTask(note.recorder.start(note.path, 5));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, QStringLiteral("CameraUnavailable"));
    EXPECT_FALSE(error->refused());
    EXPECT_FALSE(note.recorder.running());
  }
}

// Desktop cameras have no light: every request is answered so and counted.
TEST(VideoNoteRecorder, TheLightIsRefusedOnDesktopCameras) {
  VideoNoteRecorder recorder(std::make_shared<webrtc::TestSourceFactory>());
  const auto error = recorder.setTorch(true);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, QStringLiteral("TorchUnsupported"));
  EXPECT_EQ(recorder.torchRequests(), 1);
}

TEST(VideoNoteCrop, MakesNoCopyOnThisPlatform) {
  EXPECT_EQ(test::awaitTask(cropVideoNoteSquare(QStringLiteral("/tmp/x.mp4"))), std::nullopt);
}

}  // namespace
}  // namespace norvel
