#pragma once

class QWidget;

namespace orvanta {

// Moves a shown window up and to the left as far as it takes for the whole
// of it to lie in its screen's free area, never past that area's top left.
// A window that larger text has made tall can otherwise open where the
// system cascades it, its buttons below the task bar or the screen's edge.
void keep_on_screen(QWidget& window);

}  // namespace orvanta
