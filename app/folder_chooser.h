#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace orvanta {

// The system's folder chooser, modal over parent, titled title; the chosen
// folder in the system's spelling ("C:\Users\..." on Windows), or an empty
// text when the user cancels. On Windows it is Windows' own, asked for
// directly: Qt's file dialog records its history and last folder in the
// registry, and the program keeps nothing, a portable copy least of all.
QString choose_system_folder(QWidget* parent, const QString& title);

// The toolkit's save dialog, modal over parent, titled title, offering
// suggested (a file name); the path chosen, or an empty text.
QString choose_save_file(QWidget* parent, const QString& title, const QString& suggested);

// Where this process was started to show a chooser for the program's
// window (see folder_chooser_process.cpp): shows it and gives the exit code;
// none otherwise.
std::optional<int> run_as_chooser(const QStringList& arguments);

}  // namespace orvanta
