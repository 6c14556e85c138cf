// The window opens whole on the screen's free area, at the size asked
// where that fits and the largest that fits otherwise, every control in
// view; run on the offscreen platform's own screen and, by ctest, on
// screens of laptops and desktops at the scales people set.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <gtest/gtest.h>

#include "app/file_copy_app.h"
#include "app/keep_on_screen.h"
#include "app/progress_dialog.h"
#include "tests/support/fake_dialogs.h"

namespace orvanta {
namespace {

TEST(WindowFit, TheSizeAskedWhereItFitsTheLargestThatFitsOtherwise) {
    const QSize wanted(670, 730);
    const QSize minimum(520, 530);
    const QSize title(0, 30);
    const struct {
        const char* what;
        QRect area;
        QPoint placed;
        QRect fitted;
    } cases[] = {
        {"1920 x 1080 at 100 %", {0, 0, 1920, 1040}, {100, 80}, {100, 80, 670, 730}},
        {"placed past the right and the bottom", {0, 0, 1920, 1040}, {1500, 600}, {1250, 280, 670, 730}},
        {"1366 x 768 at 100 %", {0, 0, 1366, 728}, {40, 40}, {40, 0, 670, 698}},
        {"1920 x 1080 at 150 %", {0, 0, 1280, 693}, {0, 0}, {0, 0, 670, 663}},
        {"a task bar on the left", {48, 0, 1872, 1080}, {0, 0}, {48, 0, 670, 730}},
        {"smaller than the minimum", {0, 0, 1280, 500}, {10, 10}, {10, 0, 670, 530}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitted_geometry(c.placed, wanted, minimum, title, c.area), c.fitted);
    }
}

// Every control that shows lies whole inside the window, and the window,
// its frame reckoned with, inside the screen's free area.
void expect_whole(QWidget& window) {
    const QRect area = window.screen()->availableGeometry();
    const int title = window.frameGeometry().height() > window.height()
                          ? window.frameGeometry().height() - window.height()
                          : window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect frame(window.frameGeometry().topLeft(), window.size() + QSize(0, title));
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " on " << area.width() << "x" << area.height();
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window) || control->isWindow()) continue;
        const QRect placed(control->mapTo(&window, QPoint(0, 0)), control->size());
        EXPECT_TRUE(window.rect().contains(placed)) << control->metaObject()->className() << " outside its window";
        EXPECT_FALSE(placed.isEmpty()) << control->metaObject()->className();
    }
}

TEST(WindowFit, TheWindowAndTheProgressDialogOpenWholeOnTheirScreen) {
    QWidget root;
    testing::FakeDialogs dialogs;
    FileCopyApp app(&root, dialogs, nullptr);
    root.show();
    keep_on_screen(root, app.file_text);
    const QRect area = root.screen()->availableGeometry();
    SCOPED_TRACE(::testing::Message() << "free area " << area.width() << " x " << area.height() << " at "
                                      << root.screen()->devicePixelRatio() << ", "
                                      << root.screen()->logicalDotsPerInch() << " dpi");
    expect_whole(root);
    // As asked where that fits.
    if (area.width() >= 670 + 20 && area.height() >= 730 + 60) {
        EXPECT_EQ(root.size(), QSize(670, 730));
    }
    // The names field still shows at least three names.
    EXPECT_GE(app.file_text->height(), app.file_text->fontMetrics().lineSpacing() * 3);

    ProgressDialog dialog(&root, 10000, [] {});
    dialog.show_scanning();
    expect_whole(dialog);
}

}  // namespace
}  // namespace orvanta
