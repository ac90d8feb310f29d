#pragma once

class QWidget;

namespace norvel {

struct Theme;

// How a newly pushed page appears: at once when the theme's transitions are off, else faded in
// over 300 ms. The animation belongs to the page and ends with it.
void runPageTransition(QWidget* page, const Theme& theme);

// Whether `page` is still appearing.
bool pageTransitionRunning(const QWidget* page);

}  // namespace norvel
