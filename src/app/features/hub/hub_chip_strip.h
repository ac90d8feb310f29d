#pragma once

class QHBoxLayout;
class QScrollArea;
class QWidget;

namespace norvel {

// A row of chips 48 high that scrolls sideways, on a clear background, 12 from the sides and 8
// between chips; a mouse wheel over it turns it sideways. Chips go into `*row`, which the
// caller ends with a stretch.
QScrollArea* chipStrip(QWidget* parent, QHBoxLayout** row);

}  // namespace norvel
