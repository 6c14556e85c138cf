#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace orvanta {

// Where a window opens and how large: as wanted where that fits the
// screen's free area (the work area above a task bar), otherwise the
// largest that fits, never below its minimum while that fits; moved up and
// to the left as far as it takes for the whole of it to lie in the area,
// never past the area's top left. decoration is what the system's frame
// adds to the window (a title bar, borders). Sizes are the window's own,
// without the frame; the position is the frame's.
QRect fitted_geometry(QPoint placed, QSize wanted, QSize minimum, QSize decoration, QRect area);

// Fits a shown window to its screen's free area so. A window that a scaled
// screen or larger text has made tall can otherwise open with its buttons
// below the task bar or the screen's edge. Where even its minimum is
// taller than the area, the control that gives way (the names field, ten
// lines high at least) takes less height, up to seven of its lines less.
void keep_on_screen(QWidget& window, QWidget* giving_way = nullptr);

// The same, now and once more as the window is first activated: a window
// manager that places a new window its own way (at the pointer, say) has
// framed and placed it by then.
void keep_on_screen_once_placed(QWidget& window, QWidget* giving_way = nullptr);

}  // namespace orvanta
