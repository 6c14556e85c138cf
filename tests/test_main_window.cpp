/*
 * Drives the main window through its own widgets and reads the outcome from the app's variables,
 * from the recorded dialogs and from files in temporary folders. The fixture builds the app on a
 * bare QWidget with FakeDialogs in place of real boxes, so a folder choice is answered from a
 * prepared list and a message is stored instead of shown. Its app has a null third argument and
 * therefore no image facility, which is why a run with the reduction on ends in an error box.
 * Tests set folders and names first, start the run, then look at the messages.
 */
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/file_copy_app.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/qt_printing.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::FakeDialogs;
using testing::TempDir;

// A fresh window for each test. Members are built in the order they are declared and destroyed in
// reverse, so root and dialogs, which app is given on construction, must stay above it.
class MainWindow : public ::testing::Test {
protected:
    MainWindow() : app(&root, dialogs, nullptr) {}

    // Looks a control up by its exact caption and gives null when none has it, so rewording a
    // caption in the window means changing it here too.
    template <typename T>
    T* control_with_text(const QString& text) {
        for (T* widget : root.findChildren<T*>()) {
            if (widget->text() == text) return widget;
        }
        return nullptr;
    }
    // Both folder buttons carry the same caption; the tests rely on the source button coming first
    // and the destination button second.
    QList<QPushButton*> folder_buttons() {
        QList<QPushButton*> buttons;
        for (QPushButton* button : root.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("フォルダーを選択...")) buttons.push_back(button);
        }
        return buttons;
    }
    QGroupBox* group(int number) {
        for (QGroupBox* box : root.findChildren<QGroupBox*>()) {
            // The full stop belongs to the match, so that 1 would not also find a group numbered
            // 10.
            if (box->title().startsWith(QString::number(number) + QStringLiteral("."))) return box;
        }
        return nullptr;
    }
    // The enabled state of the six reduction controls, in table order.
    std::vector<bool> reduction_controls_enabled() {
        // The two radio buttons come first, then field and label for percent, then field and label
        // for pixels. Percent mode therefore reads true, true, true, true, false, false.
        return {app.r_percent->isEnabled(),   app.r_pixel->isEnabled(),     app.entry_percent->isEnabled(),
                app.lbl_percent->isEnabled(), app.entry_pixel->isEnabled(), app.lbl_pixel->isEnabled()};
    }

    QWidget root;
    FakeDialogs dialogs;
    FileCopyApp app;
};

// Checks the variables and the widgets side by side, since a default set on one of them alone
// would leave the window showing something other than what a run uses.
TEST_F(MainWindow, OpensInItsInitialState) {
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Orvanta（画像縮小機能付き）"));
    EXPECT_EQ(root.size(), QSize(670, 730));
    EXPECT_EQ(app.src_dir_var.value(), QString());
    EXPECT_EQ(app.dest_dir_var.value(), QString());
    EXPECT_TRUE(app.file_text->toPlainText().isEmpty());
    EXPECT_FALSE(app.enable_resize_var.value());
    EXPECT_EQ(app.resize_mode_var.value(), QStringLiteral("percent"));
    EXPECT_TRUE(app.r_percent->isChecked());
    EXPECT_EQ(app.entry_percent->text(), QStringLiteral("50"));
    EXPECT_EQ(app.entry_pixel->text(), QStringLiteral("1920"));
    EXPECT_EQ(reduction_controls_enabled(), std::vector<bool>(6, false));
    EXPECT_FALSE(app.is_cancelled);

    const QStringList captions{
        QStringLiteral("1. コピー元のフォルダーを選択（配下のサブフォルダーも自動検索）"),
        QStringLiteral("2. コピーしたいファイル名を入力（改行区切り・最大10,000ファイル）"),
        QStringLiteral("3. コピー先のフォルダーを選択"),
        QStringLiteral("4. 画像縮小オプション（JPEG / JPG 画像のみ対象）"),
    };
    for (int i = 0; i < 4; ++i) {
        // Ends the test on a missing group, because the next line dereferences it.
        ASSERT_NE(group(i + 1), nullptr);
        EXPECT_EQ(group(i + 1)->title(), captions[i]);
    }
    EXPECT_NE(control_with_text<QCheckBox>(QStringLiteral("コピー時にJPEG/JPG画像を縮小する")), nullptr);
    EXPECT_EQ(app.r_percent->text(), QStringLiteral("割合で指定する（％）："));
    EXPECT_EQ(app.r_pixel->text(), QStringLiteral("長辺の最大ピクセル数を指定する："));
    EXPECT_EQ(app.lbl_percent->text(), QStringLiteral(" ％ に縮小"));
    EXPECT_EQ(app.lbl_pixel->text(), QStringLiteral(" px（アスペクト比維持）"));
    EXPECT_NE(control_with_text<QPushButton>(QStringLiteral("全階層を検索してコピー（CSVログを出力）")), nullptr);
    EXPECT_NE(control_with_text<QPushButton>(QStringLiteral("アプリを終了する")), nullptr);
    EXPECT_EQ(folder_buttons().size(), 2);
}

TEST_F(MainWindow, ReductionControlsFollowTheCheckBoxAndMode) {
    // The window is shown so that the layout has placed the controls before the clicks, which land
    // on a widget's centre by default.
    root.show();
    auto* check = control_with_text<QCheckBox>(QStringLiteral("コピー時にJPEG/JPG画像を縮小する"));
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(app.enable_resize_var.value());
    EXPECT_EQ(reduction_controls_enabled(), (std::vector<bool>{true, true, true, true, false, false}));

    QTest::mouseClick(app.r_pixel, Qt::LeftButton);
    EXPECT_EQ(app.resize_mode_var.value(), QStringLiteral("pixel"));
    EXPECT_EQ(reduction_controls_enabled(), (std::vector<bool>{true, true, false, false, true, true}));

    // Typing through the field checks the path from widget to variable; the assignment to
    // resize_percent_var at the end checks the way back.
    app.entry_pixel->clear();
    QTest::keyClicks(app.entry_pixel, QStringLiteral("800"));
    EXPECT_EQ(app.resize_pixel_var.value(), QStringLiteral("800"));

    // Switching the reduction off greys out all six controls but must not reset the mode or the
    // typed numbers.
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(reduction_controls_enabled(), std::vector<bool>(6, false));
    EXPECT_EQ(app.resize_mode_var.value(), QStringLiteral("pixel"));
    EXPECT_EQ(app.entry_pixel->text(), QStringLiteral("800"));
    EXPECT_EQ(app.entry_percent->text(), QStringLiteral("50"));

    app.resize_percent_var = QStringLiteral("25");
    EXPECT_EQ(app.entry_percent->text(), QStringLiteral("25"));
}

// The controls have to follow the state itself and not the click signal, which setChecked does not
// send.
TEST_F(MainWindow, ReductionControlsFollowTheSettingsWithoutAClick) {
    auto* check = control_with_text<QCheckBox>(QStringLiteral("コピー時にJPEG/JPG画像を縮小する"));
    // What a screen reader's toggle action does: the box changes, no click.
    check->setChecked(true);
    EXPECT_TRUE(app.enable_resize_var.value());
    EXPECT_EQ(reduction_controls_enabled(), (std::vector<bool>{true, true, true, true, false, false}));
    app.r_pixel->setChecked(true);
    EXPECT_EQ(reduction_controls_enabled(), (std::vector<bool>{true, true, false, false, true, true}));
    // The link works in this direction too: changing the variable unticks the box and disables the
    // controls.
    app.enable_resize_var = false;
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(reduction_controls_enabled(), std::vector<bool>(6, false));
}

TEST_F(MainWindow, FolderChoosersKeepThePreviousFolderOnCancel) {
    // The answers are used up in order, one for each chooser opened; the empty string stands for a
    // cancelled one.
    dialogs.folder_answers = {QStringLiteral("/photos/2024"), QStringLiteral("/out"), QString()};
    folder_buttons()[0]->click();
    folder_buttons()[1]->click();
    EXPECT_EQ(app.src_dir_var.value(), QStringLiteral("/photos/2024"));
    EXPECT_EQ(app.dest_dir_var.value(), QStringLiteral("/out"));
    // Compared before the third click, which opens another chooser.
    EXPECT_EQ(dialogs.chooser_titles,
              (QStringList{QStringLiteral("コピー元のフォルダーを選択"), QStringLiteral("コピー先のフォルダーを選択")}));

    // This chooser gets the empty answer, and the folder picked earlier must survive it.
    folder_buttons()[0]->click();
    EXPECT_EQ(app.src_dir_var.value(), QStringLiteral("/photos/2024"));
    const auto entries = group(1)->findChildren<QLineEdit*>();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("/photos/2024"));
    EXPECT_TRUE(entries[0]->isReadOnly());
}

TEST_F(MainWindow, OnlyTheNamesGroupGrowsWithTheWindow) {
    root.show();
    // Lets the layout settle, so that the heights noted next are those of the opening size and not
    // of a window still being arranged.
    QApplication::processEvents();
    const int names_before = group(2)->height();
    const int others_before = group(1)->height() + group(3)->height() + group(4)->height();
    root.resize(900, 1000);
    QApplication::processEvents();
    // The window opens 730 high and grows to 1000; all 270 extra pixels must go to the names
    // group.
    EXPECT_EQ(group(2)->height(), names_before + 270);
    EXPECT_EQ(group(1)->height() + group(3)->height() + group(4)->height(), others_before);
    EXPECT_GT(group(1)->width(), 850);
}

// Three runs, each stopped by a different check: no folders chosen, no usable names, too many
// names. The messages are compared together at the end, in the order of the clicks.
TEST_F(MainWindow, ChecksWarnBeforeAnythingIsTouched) {
    TempDir dest;
    const auto run_button = control_with_text<QPushButton>(QStringLiteral("全階層を検索してコピー（CSVログを出力）"));
    app.file_text->setPlainText(QStringLiteral("a.jpg"));
    run_button->click();
    // The source does not exist, yet neither of the next two runs mentions it, because the names
    // are checked before the folder is searched.
    app.src_dir_var = QStringLiteral("/nonexistent");
    app.dest_dir_var = QString::fromStdString(dest.path());
    // Lines holding nothing but blanks, the ideographic space U+3000 included, do not count as
    // names.
    app.file_text->setPlainText(QStringLiteral("\u3000\n  \n"));
    run_button->click();
    QString many;
    // Counting from 0 through 10000 gives 10001 names, one over the limit. The line break after
    // the last name must not add another, as the message states the exact number.
    for (int i = 0; i <= 10000; ++i) many += QStringLiteral("f%1.jpg\n").arg(i);
    app.file_text->setPlainText(many);
    run_button->click();

    ASSERT_EQ(dialogs.messages.size(), 3u);
    for (const auto& message : dialogs.messages) {
        EXPECT_EQ(message.icon, Dialogs::Icon::warning);
        EXPECT_EQ(message.title, QStringLiteral("警告"));
    }
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("コピー元とコピー先のフォルダーを選択してください。"));
    EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("コピーするファイル名が入力されていません。"));
    EXPECT_EQ(dialogs.messages[2].text,
              QStringLiteral("ファイル数が多すぎます（現在: 10001件）。\n10,000件以下にしてください。"));
    // A refused run leaves nothing behind, not even a report.
    EXPECT_TRUE(std::filesystem::is_empty(dest.path()));
}

TEST_F(MainWindow, RunCopiesFoundNamesAndReportsTheCount) {
    TempDir src, dest;
    testing::write_file(src / "deep/er/a.jpg", "a");
    testing::write_file(src / "b\u00a0c.txt", "nbsp");
    app.src_dir_var = QString::fromStdString(src.path());
    app.dest_dir_var = QString::fromStdString(dest.path());
    // Mixes line endings and outer blanks that must be trimmed with a no-break space inside a name
    // that must be kept. QTextDocument's toPlainText turns that character into an ordinary space,
    // so names read that way would not match the file on disk.
    app.file_text->setPlainText(QStringLiteral("a.jpg\r\n\u3000missing.jpg\n b\u00a0c.txt \n"));
    control_with_text<QPushButton>(QStringLiteral("全階層を検索してコピー（CSVログを出力）"))->click();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::information);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("処理完了"));
    const QString text = dialogs.messages[0].text;
    // Two of three names are found, one of them two folders down; the missing one lowers the count
    // but does not stop the run.
    EXPECT_TRUE(text.startsWith(QStringLiteral("コピー完了: 2 / 3 件\n\n【ログ出力完了】\nコピー先に結果レポートを出力しました：\ncopy_report_")))
        << text.toStdString();
    // The report's name is the last line of the message, which is how the test finds the file
    // without knowing the rest of its name.
    const QString report_name = text.section(QLatin1Char('\n'), -1);
    const std::string report = testing::read_file(dest / report_name.toStdString());
    // The name appears in its row without the U+3000 typed before it, directly after the line
    // break.
    EXPECT_NE(report.find("\r\nmissing.jpg,未発見,-,失敗,"), std::string::npos);
    EXPECT_EQ(testing::read_file(dest / "a.jpg"), "a");
    EXPECT_EQ(testing::read_file(dest / "b\u00a0c.txt"), "nbsp");
    // The settings and the names stay for the next run.
    EXPECT_EQ(app.file_text->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
              QStringLiteral("a.jpg\n\u3000missing.jpg\n b\u00a0c.txt \n"));
}

TEST_F(MainWindow, WithoutTheImageFacilityOnlyRunsWithTheReductionOffProceed) {
    TempDir src, dest;
    testing::write_file(src / "notes.txt", "n");
    app.src_dir_var = QString::fromStdString(src.path());
    app.dest_dir_var = QString::fromStdString(dest.path());
    app.file_text->setPlainText(QStringLiteral("notes.txt"));
    // The run is refused on this setting alone, even though the only name listed is a text file
    // that would never be reduced.
    app.enable_resize_var = true;
    const auto run_button = control_with_text<QPushButton>(QStringLiteral("全階層を検索してコピー（CSVログを出力）"));
    run_button->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::error);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("ライブラリ未検出"));
    EXPECT_TRUE(std::filesystem::is_empty(dest.path()));

    // With the same folders and names, turning the setting off is enough for the copy to go
    // through.
    app.enable_resize_var = false;
    run_button->click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].title, QStringLiteral("処理完了"));
    EXPECT_EQ(testing::read_file(dest / "notes.txt"), "n");
}

// An empty remedy falls back to libjpeg-turbo and the package command. A filled one supplies the
// library and the command, and a third value switches the text to the installer's wording, with
// the command as an example.
TEST(MainWindowRemedy, TheLibraryBoxNamesWhatToInstall) {
    const struct {
        ImagingRemedy remedy;
        const char* text;
    } cases[] = {
        {{}, "画像縮小機能を使用するには libjpeg-turbo ライブラリが必要です。\n"
             "ターミナルで `sudo apt install orvanta-imaging` を実行してインストールしてください。"},
        {{"libwebp.so.7", "sudo apt install libwebp7", {}},
         "画像縮小機能を使用するには libwebp.so.7 ライブラリが必要です。\n"
         "ターミナルで `sudo apt install libwebp7` を実行してインストールしてください。"},
        {{"libjpeg-turbo", "Orvanta-0.1-setup.exe /S", "画像縮小"},
         "画像縮小機能を使用するには libjpeg-turbo ライブラリが必要です。\n"
         "Orvanta のインストーラーで「画像縮小」機能をインストールしてください（例: `Orvanta-0.1-setup.exe /S`）。"},
    };
    for (const auto& c : cases) {
        // Window and dialogs are made anew for each remedy, so one message is expected every time.
        QWidget root;
        FakeDialogs dialogs;
        FileCopyApp app(&root, dialogs, nullptr, c.remedy);
        // These folders need not exist, because the library is checked before either is used.
        app.src_dir_var = QStringLiteral("/src");
        app.dest_dir_var = QStringLiteral("/dest");
        app.file_text->setPlainText(QStringLiteral("a.jpg"));
        app.enable_resize_var = true;
        app.execute_copy();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("ライブラリ未検出"));
        EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(c.text));
    }
}

// A drop from a file manager: entering, then dropping; whether it was taken.
bool drop_urls(QWidget* target, const QList<QUrl>& urls) {
    // The events keep a pointer to the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Both events must be accepted: a target that welcomes the drag but declines the drop has not
    // taken it.
    return enter.isAccepted() && drop.isAccepted();
}

TEST_F(MainWindow, FoldersAndFilesDroppedFromAFileManager) {
    TempDir dir;
    testing::make_dirs(dir / "photos");
    testing::make_dirs(dir / "out");
    testing::write_file(dir / "photos/a.jpg", "a");
    testing::write_file(dir / "photos/b c.JPG", "b");
    const auto url = [&](const std::string& relative) { return QUrl::fromLocalFile(QString::fromStdString(dir / relative)); };
    auto* src_entry = group(1)->findChild<QLineEdit*>();
    auto* dest_button = group(3)->findChild<QPushButton*>();

    EXPECT_TRUE(drop_urls(src_entry, {url("photos")}));
    EXPECT_EQ(app.src_dir_var.value(), QString::fromStdString(dir / "photos"));
    // The trailing slash must be gone from the stored path, so that a dropped folder reads the
    // same as one named without it.
    EXPECT_TRUE(drop_urls(dest_button, {url("out/")}));
    EXPECT_EQ(app.dest_dir_var.value(), QString::fromStdString(dir / "out"));
    // Refused, and the settings keep their values: a file, two folders, a remote address.
    EXPECT_FALSE(drop_urls(src_entry, {url("photos/a.jpg")}));
    EXPECT_FALSE(drop_urls(group(1)->findChild<QPushButton*>(), {url("photos"), url("out")}));
    EXPECT_FALSE(drop_urls(dest_button, {QUrl(QStringLiteral("https://example.org/photos/"))}));
    EXPECT_EQ(app.src_dir_var.value(), QString::fromStdString(dir / "photos"));
    EXPECT_EQ(app.dest_dir_var.value(), QString::fromStdString(dir / "out"));
    // Dropping on a folder button must set the folder without also opening its chooser.
    EXPECT_TRUE(dialogs.chooser_titles.isEmpty());

    app.file_text->setPlainText(QStringLiteral("x.jpg"));
    // Drops on a text area arrive at its viewport. Files add their bare names, one to a line, and
    // the folder among them is skipped. The existing text has no final line break, so one is put
    // in before the first name.
    EXPECT_TRUE(drop_urls(app.file_text->viewport(), {url("photos/a.jpg"), url("photos"), url("photos/b c.JPG")}));
    EXPECT_EQ(app.file_text->toPlainText(), QStringLiteral("x.jpg\na.jpg\nb c.JPG\n"));
    // The text now ends in a line break, so no empty line appears in between; a name already
    // listed is added again.
    EXPECT_TRUE(drop_urls(app.file_text->viewport(), {url("photos/a.jpg")}));
    EXPECT_EQ(app.file_text->toPlainText(), QStringLiteral("x.jpg\na.jpg\nb c.JPG\na.jpg\n"));
}

TEST_F(MainWindow, QuitButtonClosesTheWindow) {
    root.show();
    // Without this, the check after the click would also pass for a window that had never been
    // shown.
    ASSERT_TRUE(root.isVisible());
    control_with_text<QPushButton>(QStringLiteral("アプリを終了する"))->click();
    EXPECT_FALSE(root.isVisible());
}

}  // namespace
}  // namespace orvanta
