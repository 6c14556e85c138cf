#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/file_copy_app.h"
#include "app/keep_on_screen.h"
#include "app/paced_announcements.h"
#include "app/progress_dialog.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/qt_printing.h"

namespace orvanta {
namespace {

using testing::FakeDialogs;

// What a screen reader's bridge is told: every accessibility event, in turn.
// The toolkit sends events only while a screen reader runs, which it does
// not here; tell() hands an event on as the toolkit then would.
class HeardEvents {
public:
    struct Heard {
        QObject* object;
        QAccessible::Event type;
        QVariant value;
    };

    HeardEvents() {
        heard_ = this;
        earlier_ = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            heard_->events.push_back({event->object(), event->type(),
                                      event->type() == QAccessible::ValueChanged
                                          ? static_cast<QAccessibleValueChangeEvent*>(event)->value()
                                          : QVariant()});
        });
    }
    ~HeardEvents() {
        QAccessible::installUpdateHandler(earlier_);
        heard_ = nullptr;
    }

    static void tell(QAccessibleEvent* event) {
        const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
        QAccessible::installUpdateHandler(handler);
        handler(event);
    }

    std::vector<Heard> of(const QObject* object, QAccessible::Event type) const {
        std::vector<Heard> found;
        for (const Heard& event : events) {
            if (event.object == object && event.type == type) found.push_back(event);
        }
        return found;
    }

    std::vector<Heard> events;

private:
    static inline HeardEvents* heard_ = nullptr;
    QAccessible::UpdateHandler earlier_;
};

QString accessible(QWidget* widget, QAccessible::Text text) {
    return QAccessible::queryAccessibleInterface(widget)->text(text);
}

class ScreenReader : public ::testing::Test {
protected:
    ScreenReader() : app(&root, dialogs, nullptr) {}

    QWidget root;
    FakeDialogs dialogs;
    FileCopyApp app;
};

// The entries are heard as the choice they belong to, with their unit; the
// two folder buttons read alike and are told apart by their section.
TEST_F(ScreenReader, EveryControlHasANameAndTheLookAlikesADescription) {
    const struct {
        QWidget* control;
        QString name;
        QString description;
    } cases[] = {
        {app.entry_percent, QStringLiteral("割合で指定する（％）："), QStringLiteral("％ に縮小")},
        {app.entry_pixel, QStringLiteral("長辺の最大ピクセル数を指定する："), QStringLiteral("px（アスペクト比維持）")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accessible(c.control, QAccessible::Name), c.name);
        EXPECT_EQ(accessible(c.control, QAccessible::Description), c.description);
    }
    std::vector<QString> folder_buttons;
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        EXPECT_FALSE(accessible(button, QAccessible::Name).isEmpty());
        if (button->text() == QStringLiteral("フォルダーを選択...")) {
            folder_buttons.push_back(accessible(button, QAccessible::Description));
        }
    }
    EXPECT_EQ(folder_buttons, (std::vector<QString>{QStringLiteral("1. コピー元のフォルダーを選択（配下のサブフォルダーも自動検索）"),
                                                     QStringLiteral("3. コピー先のフォルダーを選択")}));
    for (QLineEdit* entry : root.findChildren<QLineEdit*>()) {
        EXPECT_FALSE(accessible(entry, QAccessible::Name).isEmpty());
    }
}

// Tab and Shift+Tab leave the names field; no tab is typed into a name.
TEST_F(ScreenReader, TabLeavesTheNames) {
    root.show();
    QApplication::setActiveWindow(&root);
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        app.file_text->setFocus();
        ASSERT_TRUE(app.file_text->hasFocus());
        QTest::keyClicks(app.file_text, QStringLiteral("a.jpg"));
        QTest::keyClick(app.file_text, modifiers == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        EXPECT_FALSE(app.file_text->hasFocus());
    }
    EXPECT_EQ(app.file_text->toPlainText(), QStringLiteral("a.jpga.jpg"));
}

// The progress bar is heard as what it measures, its value against the
// names of the run (which a screen reader speaks as a percentage).
TEST_F(ScreenReader, TheProgressBarHasANameAndSaysHowFarTheRunIs) {
    ProgressDialog dialog(&root, 80, [] {});
    dialog.progress_step(37, "IMG_0037.JPG");
    EXPECT_EQ(accessible(dialog.progress_bar, QAccessible::Name), QStringLiteral("ファイルをコピー・処理中..."));
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(dialog.progress_bar)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 37);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 80);
}

// A run's line and bar change with every name; the screen reader hears each
// of them at most twice a second, the first change at once and the last
// state once the changes pause. Other controls' changes pass at once.
TEST(ScreenReaderDuringARun, HearsTheLineAndTheBarAtAPace) {
    QWidget root;
    HeardEvents heard;
    auto* line = new QLabel(&root);
    auto* bar = new QProgressBar(&root);
    auto* other = new QLabel(&root);
    bar->setRange(0, 2000);
    PacedAnnouncements pacing(500, &root);
    pacing.watch(line);
    pacing.watch(bar);

    QElapsedTimer stepping;
    stepping.start();
    for (int idx = 1; idx <= 2000; ++idx) {
        line->setText(QStringLiteral("処理中 (%1 / 2000)").arg(idx));
        QAccessibleEvent named(line, QAccessible::NameChanged);
        HeardEvents::tell(&named);
        bar->setValue(idx);
        QAccessibleValueChangeEvent valued(bar, idx);
        HeardEvents::tell(&valued);
        QCoreApplication::processEvents();
    }
    const qint64 stepped_ms = stepping.elapsed();
    const size_t at_most = 1 + static_cast<size_t>(stepped_ms / 500) + 1;
    const size_t lines = heard.of(line, QAccessible::NameChanged).size();
    const auto values = heard.of(bar, QAccessible::ValueChanged);
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, at_most) << "in " << stepped_ms << " ms";
    ASSERT_GE(values.size(), 1u);
    EXPECT_LE(values.size(), at_most) << "in " << stepped_ms << " ms";
    EXPECT_EQ(values.front().value.toInt(), 1);

    QTest::qWait(700);
    const auto last_values = heard.of(bar, QAccessible::ValueChanged);
    EXPECT_EQ(last_values.size(), values.size() + 1);
    EXPECT_EQ(last_values.back().value.toInt(), 2000);
    EXPECT_EQ(heard.of(line, QAccessible::NameChanged).size(), lines + 1);

    // After a quiet spell a change is heard at once; another control's always is.
    QTest::qWait(600);
    heard.events.clear();
    QAccessibleEvent renamed(line, QAccessible::NameChanged);
    HeardEvents::tell(&renamed);
    for (int i = 0; i < 3; ++i) {
        QAccessibleEvent other_named(other, QAccessible::NameChanged);
        HeardEvents::tell(&other_named);
    }
    EXPECT_EQ(heard.of(line, QAccessible::NameChanged).size(), 1u);
    EXPECT_EQ(heard.of(other, QAccessible::NameChanged).size(), 3u);
}

// A run's dialog may still live when the next run's begins (an exception
// before its end): each paces its own controls, and the events reach the
// screen reader however the two go.
TEST(ScreenReaderDuringARun, EachDialogPacesItsOwnWhateverOrderTheyGoIn) {
    QWidget root;
    HeardEvents heard;
    auto* old_line = new QLabel(&root);
    auto* line = new QLabel(&root);
    auto earlier = std::make_unique<PacedAnnouncements>(500, &root);
    earlier->watch(old_line);
    auto later = std::make_unique<PacedAnnouncements>(500, &root);
    later->watch(line);
    earlier.reset();
    const auto tell_three = [](QObject* control) {
        for (int i = 0; i < 3; ++i) {
            QAccessibleEvent named(control, QAccessible::NameChanged);
            HeardEvents::tell(&named);
        }
    };
    tell_three(line);
    EXPECT_EQ(heard.of(line, QAccessible::NameChanged).size(), 1u);
    tell_three(old_line);
    EXPECT_EQ(heard.of(old_line, QAccessible::NameChanged).size(), 3u);
    later.reset();
    heard.events.clear();
    tell_three(line);
    EXPECT_EQ(heard.of(line, QAccessible::NameChanged).size(), 3u);
}

// At twice the text size every text is whole: each control at least as
// large as its text asks, and inside its window.
TEST(LargeText, EveryTextIsWholeAtTwiceTheSize) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 2);
    QApplication::setFont(large);
    {
        QWidget root;
        FakeDialogs dialogs;
        FileCopyApp app(&root, dialogs, nullptr);
        app.enable_resize_var = true;
        root.show();
        ProgressDialog dialog(&root, 10000, [] {});
        dialog.show_scanning();
        QWidget* const windows[] = {&root, &dialog};
        for (QWidget* window : windows) {
            for (QWidget* control : window->findChildren<QWidget*>()) {
                const bool has_text = qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control) ||
                                      qobject_cast<QGroupBox*>(control) || qobject_cast<QLineEdit*>(control);
                if (!has_text || !control->isVisible()) continue;
                SCOPED_TRACE(control->metaObject()->className() + std::string(" ") +
                             accessible(control, QAccessible::Name).toStdString());
                const QSize asked = qobject_cast<QLineEdit*>(control) || qobject_cast<QGroupBox*>(control)
                                        ? control->minimumSizeHint()
                                        : control->sizeHint();
                EXPECT_GE(control->width(), asked.width());
                EXPECT_GE(control->height(), asked.height());
                const QRect placed(control->mapTo(window, QPoint(0, 0)), control->size());
                EXPECT_TRUE(window->rect().contains(placed)) << "outside its window";
            }
        }
        EXPECT_GE(dialog.lbl_title->font().pointSizeF(), large.pointSizeF());
    }
    QApplication::setFont(normal);
}

// A window that larger text made tall, placed where its bottom or its right
// would leave the screen, is moved onto it; one that fits stays put.
TEST(LargeText, AWindowPlacedPartlyOffTheScreenIsMovedOntoIt) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    const QRect area = window.screen()->availableGeometry();
    const QSize frame = window.frameGeometry().size();
    const QPoint last_fitting = area.bottomRight() - QPoint(frame.width() - 1, frame.height() - 1);
    const struct {
        QPoint placed;
        QPoint kept;
    } cases[] = {
        {area.topLeft() + QPoint(10, 20), area.topLeft() + QPoint(10, 20)},
        {area.bottomRight() - QPoint(100, 50), last_fitting},
        {QPoint(area.left() + 10, area.bottom() - 20), QPoint(area.left() + 10, last_fitting.y())},
    };
    for (const auto& c : cases) {
        window.move(c.placed);
        keep_on_screen(window);
        EXPECT_EQ(window.frameGeometry().topLeft(), c.kept);
        EXPECT_TRUE(area.contains(window.frameGeometry()));
    }
}

}  // namespace
}  // namespace orvanta
