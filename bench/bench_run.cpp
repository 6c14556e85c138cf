// Drives one whole run through the real window on Qt's offscreen platform,
// as a user would start it, and prints the final message.
//
//   bench_run SRC_DIR DEST_DIR NAMES_FILE
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QWidget>
#include <cstdio>

#include "app/dialogs.h"
#include "app/file_copy_app.h"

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
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_run SRC_DIR DEST_DIR NAMES_FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile names(QString::fromLocal8Bit(argv[3]));
    if (!names.open(QIODevice::ReadOnly)) return 2;

    QWidget root;
    PrintingDialogs dialogs;
    orvanta::FileCopyApp window(&root, dialogs, nullptr);
    root.show();
    window.src_dir_var = QString::fromLocal8Bit(argv[1]);
    window.dest_dir_var = QString::fromLocal8Bit(argv[2]);
    window.file_text->setPlainText(QString::fromUtf8(names.readAll()));
    window.execute_copy();
    return 0;
}
