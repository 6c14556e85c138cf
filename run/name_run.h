#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/commit_queue.h"
#include "run/copy_run.h"
#include "run/name_commit.h"
#include "run/name_pipeline.h"
#include "run/run_waits.h"

namespace orvanta {

// Handles every name of a run in order, on the run's own thread, which
// makes no request itself: workers prepare the names ahead of their turn
// (NamePipeline), and each name's commit, the rename into place, runs on
// the commit queue's threads; here every name gets its progress step, then
// its commit or its failure, then its row, so that what the user sees and
// what lands in the destination is what one name after another gives. On
// a destination on a share, commits are issued in that order with many in
// flight, the rows recorded in name order as they complete; names that
// might be one file never have commits in flight together.
//
// Each step that waits is one of RunWaits': for a name's work, for its
// commit, for a share that went away. A wait that ends without its answer
// (the user cancelled while the share did not answer) ends the run's work:
// every name whose requests are still out gets a row saying so, and the
// threads holding those requests are let go.
class NameRun {
public:
    NameRun(std::shared_ptr<const std::vector<std::string>> file_names, std::shared_ptr<const NameWork> work,
            std::shared_ptr<Landing> landing, RunHooks& hooks, RunWaits& waits, unsigned workers,
            unsigned photo_slots);

    RunOutcome handle_all();

private:
    // A name whose row is not recorded yet, and where it stands. It moves
    // on only forward: its work awaited, then prepared, then its commit in
    // flight; its row may be known at any point instead (not found, not
    // looked up, or lost: a wait for it ended without its answer), and it
    // stays so.
    struct UnderWay {
        enum class Stage { awaiting_work, prepared, in_flight, row_known };
        Stage stage = Stage::awaiting_work;
        std::size_t position = 0;
        std::string src_path;
        std::optional<ReportRow> row;        // row_known
        std::shared_ptr<NameCommit> commit;  // from prepared on: what its commit works on and came to
        std::size_t ticket = 0;              // from in_flight on
        bool issued = false;                 // it was in flight (its row may be known since)
    };
    using Stage = UnderWay::Stage;

    // What a step that waits came to: its answer, or none (the user would
    // not wait for a share that did not answer), what it asked then maybe
    // landed all the same or surely not.
    enum class Answer { came, lost, lost_may_have_landed };

    void handle(std::size_t i);
    void handle_alone(std::size_t i, PreparedName prepared);
    // Moves the name on to prepared, with its work.
    void prepared(UnderWay& name, PreparedName work);
    void issue(UnderWay& name);
    // Its row is known: moves it on to row_known.
    void know(UnderWay& name, ReportRow row);
    void after_cancel();
    void record_front();
    void record_done(bool all);
    void record(const UnderWay& name);
    Answer settle(UnderWay& name);
    Answer put_again(UnderWay& name, bool look_again);
    Answer do_again(UnderWay& name);
    Answer do_again_after_outage(UnderWay& name);
    // Where the name's step lost its answer, from now on nothing is waited
    // for: the one place a wait's loss is wound up.
    void wind_up(UnderWay& name, Answer answer);
    // The name's row says what its commit met, or that the share did not
    // answer; then nothing more is waited for.
    void lose(UnderWay& name, bool may_have_landed);
    // The same for a name whose commit was never issued: its file, if it
    // has one, is removed elsewhere.
    void lose_unissued(UnderWay& name);
    void wrap_up_lost();
    // Whether the name's commit has run and came to its end: in place, or
    // failed for good.
    bool commit_ended(const UnderWay& name);
    const FileSystemFacts& facts_of_side(bool destination) const;

    std::shared_ptr<const std::vector<std::string>> file_names_;
    std::shared_ptr<const NameWork> work_;
    std::shared_ptr<Landing> landing_;
    RunHooks& hooks_;
    RunWaits& waits_;
    KeepWaiting keep_waiting_;
    RunOutcome run_;
    std::deque<UnderWay> under_way_;  // in name order
    bool lost_ = false;
    NamePipeline pipeline_;
    // On a disk, the core where the run's thread and the commit thread
    // take turns at every name.
    const std::optional<Core> turns_core_;
    // After the names its jobs work on: closed before they go.
    CommitQueue commits_;
};

}  // namespace orvanta
