// The places list with 2,000 places, offscreen at 420x800.
//
// Ordering: the places sorted by their distance (stable, places without one last), 50 rounds,
// against 2,000 bare integers sorted the same way. Printed: the median of each and the ratio;
// the bound is 5 ms.
//
// Scrolling: one pass from the top to the end, 24 px a frame, one repaint per frame timed,
// against a bare QListView of the places' names. Printed: frames per second, p50 and p99 of
// each and the ratio; the bound is 60 frames a second.
#include "app/core/async/clock.h"
#include "app/features/hub/places_screen.h"
#include "app/state/holder_container.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;

constexpr int kPlaces = 2000;
constexpr int kRounds = 50;

const char* const kCategories[] = {"taxi", "pharmacy", "hotel", "doctor", "car_service", "bank", "travel", "food"};

std::vector<Place> makePlaces() {
  QRandomGenerator random(7);
  std::vector<Place> places;
  for (int i = 0; i < kPlaces; ++i) {
    Place place;
    place.category = QString::fromLatin1(kCategories[i % 8]);
    place.region = QStringLiteral("Toshkent");
    place.district = QStringLiteral("Chilonzor");
    place.name = QStringLiteral("Place %1 of the catalogue").arg(i);
    place.subcategory = i % 3 ? QStringLiteral("Dorixona") : QString();
    place.address = i % 4 ? QStringLiteral("Navoiy ko'chasi %1").arg(i) : QString();
    place.phones = {QStringLiteral("+998 71 200 00 00")};
    place.is24h = i % 5 == 0;
    place.verified = i % 7 == 0;
    if (i % 10) place.distanceM = random.bounded(30000);
    places.push_back(place);
  }
  return places;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::vector<Place> places = makePlaces();

  std::vector<double> sortMs, baseMs;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Place> copy = places;
    QElapsedTimer timer;
    timer.start();
    std::stable_sort(copy.begin(), copy.end(), [](const Place& a, const Place& b) {
      if (a.distanceM.has_value() != b.distanceM.has_value()) return a.distanceM.has_value();
      return a.distanceM.value_or(0) < b.distanceM.value_or(0);
    });
    sortMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    std::vector<std::int64_t> bare;
    for (const Place& p : places) bare.push_back(p.distanceM.value_or(1 << 30));
    timer.restart();
    std::stable_sort(bare.begin(), bare.end());
    baseMs.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  const double sorted = median(sortMs), base = median(baseMs);
  std::printf(
      "places_bench: sort %d places by distance: median %.3f ms (bound 5 ms: %s); bare integers %.3f ms; ratio %.1f\n",
      kPlaces, sorted, sorted < 5 ? "met" : "MISSED", base, base > 0 ? sorted / base : 0);

  ProviderContainer container;
  SystemClock clock;
  bench::BenchWindow window(container, clock);
  auto* list = new QListView;
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  auto* model = new PlacesListModel(list);
  auto* delegate = new PlaceCardDelegate(list);
  model->show(1, places, false);
  list->setModel(model);
  list->setItemDelegate(delegate);
  window.show(list, QSize(420, 800));
  QCoreApplication::processEvents();
  const bench::FrameTimes cards = bench::scrollToEnd(list, 24);
  QStringList names;
  for (const Place& p : places) names.append(p.name);
  const bench::FrameTimes bareFrames = bench::bareListScroll(names, QSize(420, 800), int(cards.ms.size()), 24);
  std::printf(
      "places_bench: scroll %d cards: %zu frames, %.0f fps (bound 60: %s), p50 %.2f ms, p99 %.2f ms; "
      "bare list %.0f fps, p50 %.2f ms; ratio of means %.1f; load %s\n",
      kPlaces, cards.ms.size(), cards.fps(), cards.fps() >= 60 ? "met" : "MISSED", cards.percentile(0.5),
      cards.percentile(0.99), bareFrames.fps(), bareFrames.percentile(0.5),
      bareFrames.mean() > 0 ? cards.mean() / bareFrames.mean() : 0, bench::loadAverage().c_str());
  return 0;
}
