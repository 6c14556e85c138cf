#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The system's dialogs behind the choosers, and what ties a chooser shown
// by a process of its own to the program's window, as each system allows
// (chooser_dialogs_posix.cpp, chooser_dialogs_windows.cpp).
namespace orvanta::chooser_dialogs {

enum class Kind { folder, save };

// The dialog of that kind in this process, modal over parent; the place
// chosen, or an empty text. Where the program cannot start itself again.
QString ask_here(QWidget* parent, Kind kind, const QString& title, const QString& suggested);

// In a chooser's own process: the dialog of that kind over the program's
// window over; shown hears of the dialog's window where the program may
// have to take it off the screen itself. The place chosen, or an empty
// text; off the screen by then.
QString ask_for_program(Kind kind, const QString& title, const QString& suggested, WId over,
                        const std::function<void(WId)>& shown);

// In a chooser's own process: bytes straight to the program, unbuffered.
void say_to_program(const QByteArray& bytes);

// In the program: a chooser's window off the screen at once, whatever its
// process is held in.
void take_off_screen(WId shown);

// In the program: the chooser of process pid over the window again, as a
// modal dialog comes back over its window when that is clicked.
void bring_forward(qint64 pid);

}  // namespace orvanta::chooser_dialogs
