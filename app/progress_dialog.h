#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <chrono>
#include <functional>

#include "run/run_bell.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvanta {

// The modal window a run shows over the main window: phase, current name
// and a bar, and the only way to stop the run. The run stays on this
// thread; the dialog handles the user's input only when the run pumps.
class ProgressDialog : public QDialog {
    Q_OBJECT

public:
    // set_cancelled raises the run's cancel flag.
    ProgressDialog(QWidget* root, int total_files, std::function<void()> set_cancelled);

    // Shows the scanning status and pumps once, so it is drawn before the scan.
    void show_scanning();
    // Shows the name at idx (from 1) and pumps; a cancel click lands here.
    void progress_step(int idx, const QString& name);
    // While the run waits for a name still under way: waits in the event
    // loop until the bell rings after since or at_most is over, repainting
    // and answering the window manager and a screen reader as they ask.
    // The user's input stays queued for the next step's pump, so a click
    // takes effect just where it would without the wait.
    void idle(BellCount since, std::chrono::milliseconds at_most);
    // While the run waits for a share that stopped answering: the heading
    // says so and for how long, the name stays, and the user's input is
    // handled, so a cancel ends the wait. share_back puts the heading back.
    void waiting_for_share(int seconds);
    void share_back();
    // Every name has its row; the report is being written. Should it wait
    // for a share, the dialog says so, and its button stops the wait.
    void writing_report();
    bool stop_waiting_asked() const { return stop_waiting_; }
    // Raises the cancel flag and disables the button; the run stops after
    // the current name. The dialog stays until the run closes it. While the
    // report waits for a share, the button stops that wait instead.
    void cancel_process();

    QLabel* lbl_title;
    QLabel* lbl_status;
    QProgressBar* progress_bar;
    QPushButton* btn_cancel;

protected:
    // The close box and Esc ask to cancel; neither closes the dialog.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void pump();

    int total_files_;
    std::function<void()> set_cancelled_;
    bool writing_report_ = false;
    bool stop_waiting_ = false;
    QElapsedTimer since_paint_;
    QElapsedTimer since_step_;
    // Wakes this thread's event loop out of idle when the bell rings.
    BellListener wake_;
};

}  // namespace orvanta
