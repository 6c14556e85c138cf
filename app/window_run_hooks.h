#pragma once

#include <memory>

#include "app/progress_dialog.h"
#include "run/copy_run.h"

class QWidget;

namespace orvanta {

// A run as the window drives it: the cancel flag cleared and the progress
// dialog opened once the checks pass, a step and a pump per name, the
// dialog closed once the report is written, before the final box.
class WindowRunHooks : public RunHooks {
public:
    WindowRunHooks(QWidget* root, bool& is_cancelled) : root_(root), is_cancelled_(is_cancelled) {}

    void begin(int total_files) override;
    void progress_step(int idx, const std::string& name) override;
    bool cancel_requested() const override { return is_cancelled_; }
    void idle(BellCount since, std::chrono::milliseconds at_most) override { progress_win_->idle(since, at_most); }
    void waiting_for_share(std::chrono::seconds away) override;
    void share_back() override;
    void names_done() override { progress_win_->writing_report(); }
    bool stop_waiting_requested() const override { return progress_win_->stop_waiting_asked(); }
    void report_done() override { progress_win_.reset(); }

private:
    QWidget* root_;
    bool& is_cancelled_;
    std::unique_ptr<ProgressDialog> progress_win_;
};

}  // namespace orvanta
