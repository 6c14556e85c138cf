#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include "app/dialogs.h"
#include "app/file_copy_app.h"
#include "app/imaging_facility.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The toolkit's own texts (dialog buttons, the folder chooser) in
    // Japanese like the rest of the window, whatever the system's locale.
    QTranslator toolkit_texts;
    if (toolkit_texts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkit_texts);
    }
    // Settled before the window exists; the program works without it.
    orvanta::ImagingFacility imaging;
    orvanta::IMAGING_AVAILABLE = imaging.load(QCoreApplication::applicationDirPath());

    QWidget root;
    orvanta::QtDialogs dialogs;
    orvanta::FileCopyApp window(&root, dialogs, orvanta::IMAGING_AVAILABLE ? &imaging : nullptr);
    root.show();
    return QApplication::exec();
}
