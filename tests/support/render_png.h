#pragma once

#include <QImage>
#include <QRect>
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

// The pixels of `image` (inside `area` when it is given) in the warm colours of the colour
// emoji faces and hearts: red well above blue and at least 150. Black, grey and the themes'
// blues have none; a black outline of an emoji has none either.
int warmPixels(const QImage& image, const QRect& area = {});

// Lets queued calls, end-of-turn tasks and resumed coroutines run.
void spinEvents(int rounds = 10);

}  // namespace norvel::testing
