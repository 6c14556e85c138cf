#include "app/keep_on_screen.h"

#include <QScreen>
#include <QStyle>
#include <QEvent>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace orvanta {

QRect fitted_geometry(QPoint placed, QSize wanted, QSize minimum, QSize decoration, QRect area) {
    const QSize room = (area.size() - decoration).expandedTo(QSize(0, 0));
    const QSize size = wanted.boundedTo(room).expandedTo(minimum);
    const QSize frame = size + decoration;
    const QPoint top_left(std::max(area.left(), std::min(placed.x(), area.right() - frame.width() + 1)),
                          std::max(area.top(), std::min(placed.y(), area.bottom() - frame.height() + 1)));
    return {top_left, size};
}

void keep_on_screen(QWidget& window, QWidget* giving_way) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    QSize decoration = window.frameGeometry().size() - window.size();
    // The frame is not known until the window manager has put one round the
    // window (X11 tells it later): a title bar is reckoned with meanwhile.
    if (decoration.height() <= 0) decoration = QSize(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const int short_by = window.minimumSizeHint().height() + decoration.height() - area.height();
    if (giving_way != nullptr && short_by > 0) {
        const int most_given = giving_way->fontMetrics().lineSpacing() * 7;
        giving_way->setMinimumHeight(giving_way->minimumHeight() - std::min(short_by, most_given));
        window.layout()->activate();
    }
    const QRect fitted = fitted_geometry(window.frameGeometry().topLeft(), window.size(),
                                         window.minimumSizeHint().expandedTo(window.minimumSize()), decoration, area);
    if (fitted.size() != window.size()) window.resize(fitted.size());
    if (fitted.topLeft() != window.frameGeometry().topLeft()) window.move(fitted.topLeft());
}

namespace {

class FitWhenActivated : public QObject {
public:
    FitWhenActivated(QWidget& window, QWidget* giving_way) : QObject(&window), giving_way_(giving_way) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            keep_on_screen(*static_cast<QWidget*>(watched), giving_way_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* giving_way_;
};

}  // namespace

void keep_on_screen_once_placed(QWidget& window, QWidget* giving_way) {
    keep_on_screen(window, giving_way);
    new FitWhenActivated(window, giving_way);
}

}  // namespace orvanta
