#include <QApplication>
#include <QWidget>

#include "app/dialogs.h"
#include "app/file_copy_app.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget root;
    orvanta::QtDialogs dialogs;
    orvanta::FileCopyApp window(&root, dialogs);
    root.show();
    return QApplication::exec();
}
