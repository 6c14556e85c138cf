#pragma once

#include <memory>

class QWidget;

namespace orvanta {

// Asks Windows' Restart Manager (an installer updating Orvanta) to start
// the program again after closing it, which it may do only while no run
// is under way (SessionEndGuard). Elsewhere nothing.
void come_back_after_updates();

// While a run is under way, the end of the user's session (log-off,
// shutdown, an installer's Restart Manager closing programs) waits: Windows
// is told why ("Orvanta がファイルをコピーしています…", shown on the log-off
// screen), and its question whether the program may end is answered no.
// Once the run is over the guard goes, and the session may end at once.
// Elsewhere it does nothing: a desktop session there ends no program
// without asking it by its window.
class SessionEndGuard {
public:
    explicit SessionEndGuard(QWidget* window);
    SessionEndGuard(const SessionEndGuard&) = delete;
    SessionEndGuard& operator=(const SessionEndGuard&) = delete;
    ~SessionEndGuard();

private:
    struct Blocking;
    std::unique_ptr<Blocking> blocking_;
};

}  // namespace orvanta
