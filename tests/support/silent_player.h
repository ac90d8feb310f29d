#pragma once

#include "app/state/session/playback.h"

#include <cstdint>
#include <optional>

namespace norvel::test {

// A player that plays nothing, at a fixed position: the views only follow what Playback says
// is current.
class SilentPlayer final : public AudioPlayer {
 public:
  explicit SilentPlayer(std::int64_t positionMs = 0, std::optional<std::int64_t> durationMs = std::nullopt)
      : positionMs_(positionMs), durationMs_(durationMs) {}

  QCoro::Task<void> load(QString) override { co_return; }
  void play() override {}
  QCoro::Task<void> pause() override { co_return; }
  void seek(std::int64_t) override {}
  QCoro::Task<void> stop() override { co_return; }
  void setSpeed(double) override {}
  bool playing() const override { return false; }
  Processing processing() const override { return Processing::Ready; }
  std::int64_t positionMs() const override { return positionMs_; }
  std::optional<std::int64_t> durationMs() const override { return durationMs_; }

 private:
  std::int64_t positionMs_;
  std::optional<std::int64_t> durationMs_;
};

}  // namespace norvel::test
