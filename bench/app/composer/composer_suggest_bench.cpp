// The composer's suggestion step on 4,096-unit inputs: finding the typed command word and the
// typed part of a mention, per keystroke, against the two patterns run with
// QRegularExpression over the same texts (the baseline, same run). Three inputs: ordinary text
// with no "/" or "@", a text ending in "@ann" after a blank, and the worst case for commands,
// "/" followed by 4,095 word characters.
#include "app/features/composer/composer_text.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename F>
double timeIt(int runs, F&& step) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    step();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return median(std::move(times));
}

}  // namespace

int main() {
  QString plain;
  while (plain.size() < 4096) plain += QStringLiteral("salom dunyo, привет мир ");
  plain.truncate(4096);
  QString mention = plain.left(4096 - 5) + QStringLiteral(" @ann");
  QString command = QStringLiteral("/") + QString(4095, u'a');
  const QRegularExpression commandPattern(QStringLiteral("^/(\\w*)$"));
  const QRegularExpression mentionPattern(QStringLiteral("(?:^|\\s)@([A-Za-z0-9_]*)$"));
  constexpr int kRuns = 5'000;
  std::printf("%-24s %12s %12s %8s\n", "input (4,096 units)", "step ms", "regex ms", "ratio");
  for (const auto& [name, text] : {std::pair{"plain text", plain}, std::pair{"ending in @ann", mention},
                                   std::pair{"slash and a long word", command}}) {
    volatile bool sink = false;
    const double ours = timeIt(kRuns, [&] { sink = commandWord(text).has_value() || mentionQuery(text).has_value(); });
    const double baseline =
        timeIt(kRuns, [&] { sink = commandPattern.match(text).hasMatch() || mentionPattern.match(text).hasMatch(); });
    std::printf("%-24s %12.5f %12.5f %8.3f\n", name, ours, baseline, baseline > 0 ? ours / baseline : 0.0);
    (void)sink;
  }
  return 0;
}
