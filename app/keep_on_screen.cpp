#include "app/keep_on_screen.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace orvanta {

void keep_on_screen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QPoint placed(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)),
                        std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
    if (placed != frame.topLeft()) window.move(placed);
}

}  // namespace orvanta
