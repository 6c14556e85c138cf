#pragma once

#include <QString>

class QWidget;

namespace orvanta {

// The system's folder chooser, modal over parent, titled title; the chosen
// folder in the system's spelling ("C:\Users\..." on Windows), or an empty
// text when the user cancels. On Windows it is Windows' own, asked for
// directly: Qt's file dialog records its history and last folder in the
// registry, and the program keeps nothing, a portable copy least of all.
QString choose_system_folder(QWidget* parent, const QString& title);

}  // namespace orvanta
