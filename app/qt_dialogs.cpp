#include <QMessageBox>
#include <QPushButton>

#include "app/dialogs.h"
#include "app/folder_chooser.h"

namespace orvanta {

namespace {

QMessageBox::Icon box_icon(Dialogs::Icon icon) {
    return icon == Dialogs::Icon::warning       ? QMessageBox::Warning
           : icon == Dialogs::Icon::information ? QMessageBox::Information
                                                : QMessageBox::Critical;
}

}  // namespace

void QtDialogs::show_message(QWidget* parent, Icon icon, const QString& title, const QString& text) {
    QMessageBox box(box_icon(icon), title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::show_message_offering(QWidget* parent, Icon icon, const QString& title, const QString& text,
                                      const QString& offer) {
    QMessageBox box(box_icon(icon), title, text, QMessageBox::Ok, parent);
    QPushButton* offered = box.addButton(offer, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == offered;
}

QString QtDialogs::choose_save_path(QWidget* parent, const QString& title, const QString& suggested) {
    return choose_save_file(parent, title, suggested);
}

QString QtDialogs::choose_folder(QWidget* parent, const QString& title) { return choose_system_folder(parent, title); }

}  // namespace orvanta
