// Drives one whole run through the window on Qt's offscreen platform: the
// settings read from the window, its progress dialog with a pump per name,
// and the final message printed instead of shown.
//
//   bench_run SRC_DIR DEST_DIR NAMES_FILE [percent|pixel VALUE] [--workers N] [--in-process]
//
// With a mode and value the reduction is on, through the image module's
// helper processes beside the program. For comparison only: --workers sets
// how many threads work ahead of the names (one per core when not given),
// and --in-process reduces the photos in this process instead.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialogs.h"
#include "app/file_copy_app.h"
#include "app/imaging_facility.h"
#include "app/window_run_hooks.h"
#include "imaging/reduce_image.h"

namespace {

class InProcessReducer : public orvanta::ImageReducer {
public:
    orvanta::PreparedFile prepare_image_resize(const std::string& src, const std::string& dest,
                                               const orvanta::ReductionSettings& reduction,
                                               unsigned cores) const override {
        // The helpers' own work, in this process.
        return orvanta::prepare_image_resize(src, dest, reduction.resize_mode, reduction.resize_value_str,
                                             {orvanta::kReductionQuality, cores < 2});
    }
};

class NoDialogs : public orvanta::Dialogs {
public:
    void show_message(QWidget*, Icon, const QString&, const QString&) override {}
    bool show_message_offering(QWidget*, Icon, const QString&, const QString&, const QString&) override { return false; }
    QString choose_save_path(QWidget*, const QString&, const QString&) override { return {}; }
    QString choose_folder(QWidget*, const QString&) override { return {}; }
};

}  // namespace

int main(int argc, char* argv[]) {
    bool in_process = false;
    if (argc >= 2 && std::strcmp(argv[argc - 1], "--in-process") == 0) {
        in_process = true;
        argc -= 1;
    }
    unsigned workers = 0;
    if (argc >= 3 && std::strcmp(argv[argc - 2], "--workers") == 0) {
        workers = static_cast<unsigned>(std::atoi(argv[argc - 1]));
        argc -= 2;
    }
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: bench_run SRC_DIR DEST_DIR NAMES_FILE [percent|pixel VALUE] [--workers N]\n");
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
    NoDialogs dialogs;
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

    orvanta::WindowRunHooks hooks(&root, window.is_cancelled);
    InProcessReducer in_process_reducer;
    const orvanta::ImageReducer* reducer = !reduce ? nullptr : in_process ? static_cast<const orvanta::ImageReducer*>(&in_process_reducer) : &imaging;
    const orvanta::RunOutcome run = orvanta::run_copy(window.read_request(), reducer, hooks, workers);
    std::printf("%s: %s\n", run.notice.title.c_str(), run.notice.text.c_str());
    return 0;
}
