#include "app/window_run_hooks.h"

namespace orvanta {

void WindowRunHooks::begin(int total_files) {
    is_cancelled_ = false;
    // An earlier run's dialog (one that ended in an exception) goes first.
    progress_win_.reset();
    progress_win_ = std::make_unique<ProgressDialog>(root_, total_files, [this] { is_cancelled_ = true; });
    progress_win_->show_scanning();
}

void WindowRunHooks::waiting_for_share(std::chrono::seconds away) {
    progress_win_->waiting_for_share(static_cast<int>(away.count()));
}

void WindowRunHooks::share_back() { progress_win_->share_back(); }

void WindowRunHooks::progress_step(int idx, const std::string& name) {
    progress_win_->progress_step(idx, QString::fromStdString(name));
}

}  // namespace orvanta
