#pragma once

#include <QMessageBox>
#include <QObject>
#include <functional>

class QWidget;

namespace orvanta {

// While the window waits outside a run for what a share may hold (a
// chooser, a report saved elsewhere): the user's input to the window is
// held back, as under a modal dialog, a close still going through; and
// once the wait has been silent for its patience, a box over the window
// says the share does not answer, counting the seconds, with a cancel,
// hidden again once the wait is heard from. Titled with what it says, as
// that is what goes on. A close or the cancel calls on_cancel.
class ShareWaitBox : public QObject {
public:
    ShareWaitBox(QWidget* window, std::function<void()> on_cancel);
    ~ShareWaitBox() override;

    // Nothing heard for silent_ms: shown, with the seconds, once that is
    // patience_ms or more.
    void silent_for(qint64 silent_ms, qint64 patience_ms);
    void heard();

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void()> on_cancel_;
    QMessageBox box_;
};

}  // namespace orvanta
