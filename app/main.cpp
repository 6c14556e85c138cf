#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QTranslator>
#include <QWidget>
#include <cstdio>

#include "app/dialogs.h"
#include "app/file_copy_app.h"
#include "app/folder_chooser.h"
#include "app/keep_on_screen.h"
#include "app/imaging_facility.h"
#include "app/session_end_guard.h"
#include "files/program_end.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The toolkit's own texts (dialog buttons, the folder chooser) in
    // Japanese like the rest of the window, whatever the system's locale.
    // They stand beside the program where it was installed with them
    // (Windows), else where Qt keeps them.
    QTranslator toolkit_texts;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
    if (toolkit_texts.load(QStringLiteral("qtbase_ja"), beside) ||
        toolkit_texts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkit_texts);
    }
    if (const std::optional<int> chosen = orvanta::run_as_chooser(QCoreApplication::arguments())) return *chosen;
    // Settled before the window exists; the program works without it. In a
    // build the module stands beside the program; installed, in the
    // program's private library folder.
    const QDir program(QCoreApplication::applicationDirPath());
    const QString module_folder = orvanta::ImagingFacility::module_in(program.path())
                                      ? program.path()
                                      : QDir::cleanPath(program.filePath(QStringLiteral(ORVANTA_MODULE_FROM_PROGRAM)));
    orvanta::ImagingFacility imaging;
    orvanta::IMAGING_AVAILABLE = imaging.load(module_folder);
    // For the package checks: whether the module loads from where it was
    // installed, without opening the window.
    if (qEnvironmentVariableIsSet("ORVANTA_SELF_CHECK")) {
        std::printf("%s: %s\n", orvanta::IMAGING_AVAILABLE ? "module loaded" : "module absent",
                    qPrintable(orvanta::IMAGING_AVAILABLE ? module_folder : imaging.failure()));
        return orvanta::IMAGING_AVAILABLE ? 0 : 1;
    }

    orvanta::come_back_after_updates();
    QWidget root;
    orvanta::QtDialogs dialogs;
    orvanta::FileCopyApp window(&root, dialogs, orvanta::IMAGING_AVAILABLE ? &imaging : nullptr, imaging.remedy());
    root.show();
    orvanta::keep_on_screen_once_placed(root, window.file_text);
    return orvanta::end_program(QApplication::exec());
}
