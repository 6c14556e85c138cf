#include <QMessageBox>

#include "app/dialogs.h"
#include "app/folder_chooser.h"

namespace orvanta {

void QtDialogs::show_message(QWidget* parent, Icon icon, const QString& title, const QString& text) {
    const QMessageBox::Icon box_icon = icon == Icon::warning       ? QMessageBox::Warning
                                       : icon == Icon::information ? QMessageBox::Information
                                                                   : QMessageBox::Critical;
    QMessageBox box(box_icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QString QtDialogs::choose_folder(QWidget* parent, const QString& title) { return choose_system_folder(parent, title); }

}  // namespace orvanta
