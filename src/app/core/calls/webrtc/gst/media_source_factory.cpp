#include "app/core/calls/webrtc/gst/media_source_factory.h"

#include <gst/gst.h>

#include <vector>

namespace norvel::webrtc {

namespace {

// The cameras the device monitor sees right now, in its order.
std::vector<GstDevice*> listCameras() {
  std::vector<GstDevice*> cameras;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* item = devices; item; item = item->next) cameras.push_back(GST_DEVICE(item->data));
  g_list_free(devices);  // the devices' references move into the vector
  gst_object_unref(monitor);
  return cameras;
}

void releaseDevices(std::vector<GstDevice*>& devices) {
  for (GstDevice* device : devices) gst_object_unref(device);
  devices.clear();
}

}  // namespace

GstElement* DeviceSourceFactory::createMicrophone() { return gst_element_factory_make("autoaudiosrc", nullptr); }

int DeviceSourceFactory::cameraCount() {
  auto cameras = listCameras();
  const int count = static_cast<int>(cameras.size());
  releaseDevices(cameras);
  return count;
}

GstElement* DeviceSourceFactory::createCamera(int index) {
  auto cameras = listCameras();
  GstElement* element = nullptr;
  if (index >= 0 && index < static_cast<int>(cameras.size())) {
    element = gst_device_create_element(cameras[static_cast<std::size_t>(index)], nullptr);
  }
  releaseDevices(cameras);
  return element;
}

int DeviceSourceFactory::cameraFacing(FacingMode mode) {
  // Desktop cameras rarely say where they face; the first one is taken to face the user.
  return mode == FacingMode::Environment && cameraCount() > 1 ? 1 : 0;
}

GstElement* DeviceSourceFactory::createAudioOutput() { return gst_element_factory_make("autoaudiosink", nullptr); }

GstElement* TestSourceFactory::createMicrophone() {
  GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
  if (!source) return nullptr;
  g_object_set(source, "is-live", TRUE, "freq", toneHz_, "volume", 0.5, nullptr);
  return source;
}

GstElement* TestSourceFactory::createCamera(int index) {
  if (index < 0 || index >= cameras_) return nullptr;
  GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
  if (!source) return nullptr;
  // Pattern 18 ("ball") moves, so every frame differs; the second camera shows smpte bars.
  g_object_set(source, "is-live", TRUE, nullptr);
  gst_util_set_object_arg(G_OBJECT(source), "pattern", index == 0 ? "ball" : "smpte");
  return source;
}

GstElement* TestSourceFactory::createAudioOutput() {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (!sink) return nullptr;
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  return sink;
}

}  // namespace norvel::webrtc
