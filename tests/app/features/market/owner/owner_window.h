#pragma once

#include "app/features/market/owner_destinations.h"
#include "app/widgets/destinations.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "business_window.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <optional>
#include <vector>

namespace norvel::testing {

// The business test window with the owner's pages registered, the owner's side of the loopback
// catalogue seeded, and the gallery played by queues of picked files.
struct OwnerWindow : BusinessWindow {
  static BusinessWindowOptions ownerOptions(BusinessWindowOptions options) {
    options.moreDestinations = [](DestinationTable& table) { addOwnerShopDestinations(table); };
    return options;
  }

  explicit OwnerWindow(BusinessWindowOptions options = {}) : BusinessWindow(ownerOptions(std::move(options))) {
    server.seedOwnerShop();
    scope->services().pickImage = [this](int, int) -> QCoro::Task<std::optional<QString>> {
      ++picksAsked;
      if (pickedImages.empty()) co_return std::nullopt;
      std::optional<QString> next = pickedImages.front();
      pickedImages.pop_front();
      co_return next;
    };
    scope->services().handoff.pickPictures = [this](int limit) -> QCoro::Task<std::optional<QStringList>> {
      ++picksAsked;
      pictureLimits.push_back(limit);
      co_return nextPicked();
    };
    scope->services().handoff.pickVideo = [this](QStringList types) -> QCoro::Task<std::optional<QString>> {
      ++picksAsked;
      videoTypes.push_back(types);
      const std::optional<QStringList> next = nextPicked();
      if (!next || next->isEmpty()) co_return std::nullopt;
      co_return next->front();
    };
  }

  std::optional<QStringList> nextPicked() {
    if (pickedMedia.empty()) return std::nullopt;
    QStringList next = pickedMedia.front();
    pickedMedia.pop_front();
    return next;
  }

  // A PNG picture of `size` in the temporary folder.
  QString picture(const QString& name, QSize size = QSize(120, 80), QColor colour = QColor(0xF5A623)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = files.filePath(name);
    image.save(path, "PNG");
    return path;
  }
  // A file of `bytes` under `name`, whatever its name says it is.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return path;
  }
  // A small PNG whose header says 9000 × 9000 pixels: more than a picture may have.
  QString hugePicture(const QString& name) { return file(name, hugePng()); }
  static QByteArray hugePng() {
    return QByteArray(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x23\x28\x00\x00\x23\x28\x08\x02\x00"
        "\x00\x00\xe2\xb7\xe5\xed\x00\x00\x00\x08\x49\x44\x41\x54\x78\x9c\x03\x00\x00\x00\x00\x01\x48\x06\x89\xd2\x00"
        "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        65);
  }
  // A short MP4 header: enough for the content check to call it a video.
  QString video(const QString& name) {
    QByteArray bytes(
        "\x00\x00\x00\x18"
        "ftypmp42\x00\x00\x00\x00"
        "mp42isom",
        24);
    bytes.append(QByteArray(2048, '\0'));
    return file(name, bytes);
  }

  // The newest toast: one shown while another is on screen takes its place once that one has
  // left, which takes the snack bar's exit time.
  QString toast() {
    td.clock.advance(SnackBarHost::kExitTime + std::chrono::milliseconds(10));
    settle();
    return snacks->currentText();
  }
  // The movement sheet (or any page) on top, as the type it is.
  template <typename T>
  T* topAs() const {
    if (auto* top = dynamic_cast<T*>(navigator->top())) return top;
    return childOf<T>(navigator->top());
  }

  // One of the user's shops as the server has it now, products included.
  Shop ownShop(const QString& id = QStringLiteral("shop-mine")) {
    std::optional<Shop> shop;
    spawn(
        [](std::shared_ptr<VelqApi> api, QString id, std::optional<Shop>* out) -> QCoro::Task<void> {
          auto loading = api->myShop(id);
          *out = co_await loading;
        }(api, id, &shop),
        "my shop");
    EXPECT_TRUE(waitFor([&] { return shop.has_value(); }));
    return shop.value_or(Shop{});
  }

  int uploads() const { return static_cast<int>(requests("POST", QStringLiteral("/v1/media")).size()); }

  QTemporaryDir files;
  std::deque<std::optional<QString>> pickedImages;
  // What the photo and the video pickers give, in turn: the files of one pick each.
  std::deque<QStringList> pickedMedia;
  int picksAsked = 0;
  // What each photo pick was limited to, and the types each video pick offered.
  std::vector<int> pictureLimits;
  std::vector<QStringList> videoTypes;
};

}  // namespace norvel::testing
