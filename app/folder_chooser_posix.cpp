#include <QDir>
#include <QFileDialog>

#include "app/folder_chooser.h"

namespace orvanta {

QString choose_system_folder(QWidget* parent, const QString& title) {
    return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(parent, title));
}

}  // namespace orvanta
