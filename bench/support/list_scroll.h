#pragma once

#include "bench/support/frame_times.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringList>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace norvel::bench {

// The resident size of this process in MB, 0 when it cannot be read.
inline double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

// The machine's load average over 1, 5 and 15 minutes, printed beside figures taken on a
// shared machine.
inline std::string loadAverage() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (!file) return "unknown";
  double one = 0, five = 0, fifteen = 0;
  const int read = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(file);
  if (read != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// How a timed frame of a scrolling benchmark paints. `Once`: as a program's frame, the one paint
// that the frame's events (the scroll, what arrived) ask for, delivered with those events.
// `Twice`: that paint and then a forced repaint of the whole list, as most of the benchmarks'
// frames still do on both sides of their ratios (their absolute times count two paints).
enum class FramePaint { Twice, Once };

// The baseline of the scrolling benchmarks: `frames` frames of a bare QListView over `texts`
// with Qt's own delegate at `size`, scrolled `step` px a frame from the end to the top and back.
inline FrameTimes bareListScroll(const QStringList& texts, QSize size, int frames, int step,
                                 FramePaint paint = FramePaint::Twice) {
  FrameTimes times;
  QStringListModel model(texts);
  QListView bare;
  bare.setModel(&model);
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.setWordWrap(true);
  bare.resize(size);
  bare.show();
  QCoreApplication::processEvents();
  QScrollBar* bar = bare.verticalScrollBar();
  int direction = -1;
  bar->setValue(bar->maximum());
  for (int i = 0; i < frames; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (bar->value() <= 0) direction = 1;
    if (bar->value() >= bar->maximum()) direction = -1;
    bar->setValue(bar->value() + direction * step);
    QCoreApplication::processEvents();
    if (paint == FramePaint::Twice) bare.viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return times;
}

// A pass from the top of `list` to its end, `step` px a frame, one repaint per frame timed;
// `between` (when given) runs untimed after each frame, the answers a frame asked for, say.
inline FrameTimes scrollToEnd(QAbstractItemView* list, int step, const std::function<void()>& between = {}) {
  FrameTimes times;
  QScrollBar* bar = list->verticalScrollBar();
  bar->setValue(0);
  QCoreApplication::processEvents();
  for (;;) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + step));
    list->viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    if (between) between();
    if (bar->value() >= bar->maximum()) break;
  }
  return times;
}

}  // namespace norvel::bench
