// Drives one whole run through the real window on Qt's offscreen platform,
// as a user would start it, and prints the final message.
//
//   bench_run SRC_DIR DEST_DIR NAMES_FILE [percent|pixel VALUE]
//
// With a mode and value the reduction is on, through the image module
// beside the program.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QWidget>
#include <cstdio>

#include "app/dialogs.h"
#include "app/file_copy_app.h"
#include "app/imaging_facility.h"

namespace {

// Dismisses every box at once and keeps the last text for the report.
class PrintingDialogs : public orvanta::Dialogs {
public:
    void show_message(QWidget*, Icon, const QString& title, const QString& text) override {
        std::printf("%s: %s\n", qPrintable(title), qPrintable(text));
    }
    QString choose_folder(QWidget*, const QString&) override { return {}; }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: bench_run SRC_DIR DEST_DIR NAMES_FILE [percent|pixel VALUE]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile names(QString::fromLocal8Bit(argv[3]));
    if (!names.open(QIODevice::ReadOnly)) return 2;

    orvanta::ImagingFacility imaging;
    const bool reduce = argc == 6;
    if (reduce && !imaging.load(QCoreApplication::applicationDirPath() + QStringLiteral("/../app"))) {
        std::fprintf(stderr, "the image module was not found\n");
        return 2;
    }
    QWidget root;
    PrintingDialogs dialogs;
    orvanta::FileCopyApp window(&root, dialogs, reduce ? &imaging : nullptr);
    if (reduce) {
        window.enable_resize_var = true;
        window.resize_mode_var = QString::fromLocal8Bit(argv[4]);
        (window.resize_mode_var.value() == QStringLiteral("percent") ? window.resize_percent_var
                                                                    : window.resize_pixel_var) =
            QString::fromLocal8Bit(argv[5]);
    }
    root.show();
    window.src_dir_var = QString::fromLocal8Bit(argv[1]);
    window.dest_dir_var = QString::fromLocal8Bit(argv[2]);
    window.file_text->setPlainText(QString::fromUtf8(names.readAll()));
    window.execute_copy();
    return 0;
}
