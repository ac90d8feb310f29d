#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace norvel::testing {

// Renders `widget` offscreen at `size` (showing it, letting pending events and layouts run)
// and writes it to <dir>/<name>.png, where <dir> is $NORVEL_PNG_DIR or "png" below the
// working directory. Returns the image, for checks on its pixels.
QImage renderPng(QWidget* widget, QSize size, const QString& name);

// The file name of a picture of `what` on the screen `prefix`: "<prefix>_<what>_<language>_
// <light|dark>_<narrow|wide>", wide from 840 px on.
QString pictureName(const char* prefix, const char* what, const char* language, bool dark, QSize size);

// The pixels where two pictures differ by more than the rounding of anti-aliasing (2 of 255 in
// any channel); every pixel when their sizes differ.
int differingPixels(const QImage& a, const QImage& b);

// Lets queued calls, end-of-turn tasks and resumed coroutines run.
void spinEvents(int rounds = 10);

}  // namespace norvel::testing
