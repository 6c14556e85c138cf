#include "run/name_run.h"

#include <algorithm>
#include <thread>

#include "files/file_state.h"
#include "files/paths.h"
#include "files/requests_under_way.h"
#include "files/spelling_key.h"
#include "run/let_go.h"
#include "run/report_row.h"
#include "run/run_messages.h"

namespace orvanta {

namespace {

using Outcome = CommitResult::Outcome;

}  // namespace

NameRun::NameRun(std::shared_ptr<const std::vector<std::string>> file_names, std::shared_ptr<const NameWork> work,
                 std::shared_ptr<Landing> landing, RunHooks& hooks, RunWaits& waits, unsigned workers,
                 unsigned photo_slots)
    : file_names_(file_names),
      work_(work),
      landing_(std::move(landing)),
      hooks_(hooks),
      waits_(waits),
      keep_waiting_(waits.keep_waiting_callback()),
      pipeline_(file_names, work, workers, photo_slots),
      turns_core_(landing_->destination.remote ? std::nullopt : current_core()),
      // Onto a share, many commits in flight; on a disk, one at a time.
      commits_(landing_->destination.remote ? kRemoteRequestsInFlight : 1, turns_core_) {
    run_.tally.total_files = static_cast<int>(file_names_->size());
    run_.rows.reserve(file_names_->size());
}

RunOutcome NameRun::handle_all() {
    const std::vector<std::string>& names = *file_names_;
    // The other threads started before this: they keep every core.
    const CoreBinding beside_commits(turns_core_);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (hooks_.cancel_requested()) {
            if (run_.tally.cancelled_count == 0) after_cancel();
            ++run_.tally.cancelled_count;
            run_.rows.push_back(cancelled_row(names[i]));
            continue;
        }
        hooks_.progress_step(static_cast<int>(i) + 1, names[i]);
        handle(i);
    }
    record_done(true);
    // Threads still on names after a cancel end their piece; the window
    // stays drawn meanwhile. Those a share holds are let go.
    if (!lost_ && commits_.close(keep_waiting_)) pipeline_.finish(keep_waiting_);
    return std::move(run_);
}

// The commits already issued finish, and keep their rows; nothing more is
// prepared.
void NameRun::after_cancel() {
    record_done(true);
    pipeline_.stop();
    if (work_->reducer != nullptr) work_->reducer->abandon_work();
}

void NameRun::handle(std::size_t i) {
    std::optional<PreparedName> prepared;
    if (!lost_) prepared = pipeline_.take(i, keep_waiting_);
    if (!prepared) {
        // Its work is held by a share that does not answer.
        UnderWay& current = under_way_.emplace_back();
        current.position = i;
        wind_up(current, Answer::lost);
        record_done(true);
        return;
    }
    if (prepared->retry_at_turn && prepared->src_path && prepared->lookup_failure.empty()) {
        handle_alone(i, std::move(*prepared));
        return;
    }
    UnderWay& current = under_way_.emplace_back();
    current.position = i;
    const std::string& name = (*file_names_)[i];
    if (!prepared->lookup_failure.empty()) {
        // Not even looked up: where its file would be is not known.
        ++run_.tally.failed_count;
        know(current, failure_row(name, std::string(run_messages::kNone), prepared->lookup_failure));
    } else if (!prepared->src_path) {
        ++run_.tally.failed_count;
        know(current, not_found_row(name));
    } else {
        this->prepared(current, std::move(*prepared));
        // The earliest name's commit can always go on: it waits for no
        // other. Once as many as may be are in flight, names are taken back
        // from the front until there is room.
        while (!lost_ && commits_.full()) record_front();
        // A name at the front let go while this one waited for room lets
        // this one go with it, and counts it then.
        if (!lost_) {
            issue(current);
        } else if (current.stage != Stage::row_known) {
            lose_unissued(current);
        }
    }
    // On a disk a name is in place before the next name's step, as one
    // name after another would have it; onto a share, commits stay in
    // flight.
    record_done(!landing_->destination.remote);
}

// Its room may have gone to later names' files: done again now, as one
// name after another would, once every earlier name is in place and before
// any later one is.
void NameRun::handle_alone(std::size_t i, PreparedName prepared) {
    record_done(true);
    UnderWay& name = under_way_.emplace_back();
    name.position = i;
    this->prepared(name, std::move(prepared));
    if (lost_) {
        lose_unissued(name);
    } else {
        wind_up(name, settle(name));
    }
    record(name);
    under_way_.pop_front();
}

void NameRun::prepared(UnderWay& name, PreparedName work) {
    name.stage = Stage::prepared;
    name.src_path = *work.src_path;
    name.commit = std::make_shared<NameCommit>();
    name.commit->prepared = std::move(work);
}

void NameRun::know(UnderWay& name, ReportRow row) {
    name.stage = Stage::row_known;
    name.row = std::move(row);
}

void NameRun::issue(UnderWay& name) {
    name.stage = Stage::in_flight;
    name.issued = true;
    const std::shared_ptr<NameCommit> commit = name.commit;
    const std::shared_ptr<Landing> landing = landing_;
    name.ticket = commits_.issue(spelling_key((*file_names_)[name.position]), [commit, landing](
                                                                                  std::size_t ticket,
                                                                                  CommitOrder& order) {
        const bool earlier_landed = order.earlier_finished(ticket);
        const bool reads_own_destination = reads_destination(commit->prepared, *landing);
        const FileState source = commit->prepared.source;
        const std::string src_path = commit->prepared.src_path.value_or("");
        commit->result = put_name(commit->prepared, *landing, true);
        if (commit->result.outcome == Outcome::in_place && !earlier_landed && reads_own_destination) {
            // It looked at its source before every earlier name had
            // landed, and one of them may have replaced it: looked at again
            // once they all have, and done again in its place if it
            // changed.
            order.wait_earlier(ticket);
            if (file_state(src_path) != source) commit->result = {};
        }
        const bool done = commit->result.outcome == Outcome::in_place || commit->result.outcome == Outcome::failed;
        return done ? CommitQueue::Key::release : CommitQueue::Key::hold;
    });
}

void NameRun::record(const UnderWay& name) {
    const std::string& entered = (*file_names_)[name.position];
    if (name.stage == Stage::row_known) {
        run_.rows.push_back(*name.row);
        return;
    }
    const CommitResult& result = name.commit->result;
    if (result.outcome == Outcome::in_place) {
        ++run_.tally.success_count;
        run_.rows.push_back(success_row(entered, name.src_path, name.commit->prepared.detail));
    } else {
        ++run_.tally.failed_count;
        run_.rows.push_back(failure_row(entered, name.src_path, result.failure.sentence));
    }
}

// Records the row of the name at the front, once its commit is done.
void NameRun::record_front() {
    UnderWay& front = under_way_.front();
    // Once the share was let go, a name with no row yet is one whose commit
    // had ended by then: its row is what the commit came to.
    if (front.stage == Stage::in_flight && !(lost_ && commit_ended(front))) {
        if (lost_ || !commits_.wait_for(front.ticket, keep_waiting_)) {
            wind_up(front, commits_.stage(front.ticket) != CommitQueue::Stage::waiting ? Answer::lost_may_have_landed
                                                                                       : Answer::lost);
        } else {
            wind_up(front, settle(front));
            // Its key was held while it was done again: later names that
            // might be the same file land only now.
            commits_.release(front.ticket);
        }
    }
    record(front);
    under_way_.pop_front();
}

// Records the rows of the names at the front whose work is done; with all,
// every row.
void NameRun::record_done(bool all) {
    while (!under_way_.empty()) {
        const UnderWay& front = under_way_.front();
        const bool done = front.stage == Stage::row_known ||
                          (front.stage == Stage::in_flight && commits_.finished(front.ticket));
        if (!all && !done) break;
        record_front();
    }
}

const FileSystemFacts& NameRun::facts_of_side(bool destination) const {
    return destination ? landing_->destination : landing_->source;
}

// A name to be done again is done now; one whose share went away, once the
// share answers, for as long as the user waits for it. A name that fails
// for the network again while its share answers fails with its own error:
// the file, not the share, is at fault. A cancel ends the wait, the name
// failing with what it met.
NameRun::Answer NameRun::settle(UnderWay& name) {
    CommitResult& result = name.commit->result;
    if (result.outcome == Outcome::prepared) {
        if (const Answer answer = put_again(name, true); answer != Answer::came) return answer;
    }
    if (result.outcome == Outcome::again) {
        if (const Answer answer = do_again(name); answer != Answer::came) return answer;
    }
    int answered_at_once = 0;
    while (result.outcome == Outcome::share_away) {
        const RunWaits::ShareAnswer answer = waits_.wait_for_share(
            parent_folder(result.failure.network->path), facts_of_side(result.failure.network_in_destination),
            result.failure.failed_at);
        if (answer == RunWaits::ShareAnswer::not_waited ||
            (answer == RunWaits::ShareAnswer::at_once && ++answered_at_once == 2)) {
            result.outcome = Outcome::failed;
            break;
        }
        if (const Answer answer = do_again_after_outage(name); answer != Answer::came) return answer;
    }
    if (result.outcome == Outcome::in_place) waits_.answered();
    return Answer::came;
}

// Puts the name's prepared work in place on a thread of its own, the
// window drawn meanwhile.
NameRun::Answer NameRun::put_again(UnderWay& name, bool look_again) {
    const std::shared_ptr<NameCommit> commit = name.commit;
    const std::shared_ptr<Landing> landing = landing_;
    std::optional<CommitResult> result = waits_.errand<CommitResult>(
        [commit, landing, look_again] { return put_name(commit->prepared, *landing, look_again); });
    if (!result) return Answer::lost_may_have_landed;
    commit->result = std::move(*result);
    return Answer::came;
}

// Done again now, alone, on a worker: what was prepared after it goes, and
// nothing runs ahead meanwhile, so that no other name takes room from it;
// the names after it are prepared anew. Its rename failing again, there is
// no third try.
NameRun::Answer NameRun::do_again(UnderWay& name) {
    std::optional<std::vector<PreparedName>> redone = pipeline_.redo({name.position}, keep_waiting_);
    if (!redone) return Answer::lost;
    name.commit->prepared = std::move(redone->front());
    if (const Answer answer = put_again(name, false); answer != Answer::came) return answer;
    if (name.commit->result.outcome == Outcome::again) name.commit->result.outcome = Outcome::failed;
    return Answer::came;
}

// Once the share answers again, the name at the front is done again
// together with the later names whose commits met the outage too, and with
// those prepared ahead that met it: their files are prepared at once, while
// the workers go on, and each is put in place at its turn.
NameRun::Answer NameRun::do_again_after_outage(UnderWay& name) {
    std::vector<UnderWay*> together{&name};
    for (UnderWay& later : under_way_) {
        if (&later == &name || later.stage != Stage::in_flight || !commits_.finished(later.ticket)) continue;
        const Outcome outcome = later.commit->result.outcome;
        if (outcome == Outcome::share_away || outcome == Outcome::prepared) together.push_back(&later);
    }
    std::vector<std::size_t> positions;
    for (const UnderWay* each : together) positions.push_back(each->position);
    std::optional<std::vector<PreparedName>> prepared = pipeline_.prepare_again(positions, keep_waiting_);
    if (!prepared) return Answer::lost;
    std::vector<PreparedName> replaced;
    for (std::size_t k = 0; k < together.size(); ++k) {
        replaced.push_back(std::exchange(together[k]->commit->prepared, std::move((*prepared)[k])));
        together[k]->commit->result = ended(Outcome::prepared);
    }
    discard_elsewhere(std::move(replaced));
    return put_again(name, false);
}

void NameRun::wind_up(UnderWay& name, Answer answer) {
    if (answer != Answer::came) lose(name, answer == Answer::lost_may_have_landed);
}

void NameRun::lose(UnderWay& name, bool may_have_landed) {
    const std::string& entered = (*file_names_)[name.position];
    if (!name.commit) {
        // Its work never came back: where its file would be is known from
        // the index all the same.
        const std::optional<std::string> found = work_->available_files->find(entered);
        if (!found) {
            ++run_.tally.failed_count;
            know(name, not_found_row(entered));
            if (!lost_) wrap_up_lost();
            return;
        }
        name.src_path = *found;
    }
    ++run_.tally.failed_count;
    // Cancelled while its share was away: it fails with what it met. What
    // a commit came to is read only once it has run.
    const bool settled = name.commit && (!name.issued || commits_.finished(name.ticket));
    const bool met_outage = settled && name.commit->result.outcome == Outcome::share_away;
    know(name, failure_row(entered, name.src_path,
                           met_outage ? name.commit->result.failure.sentence
                                      : unanswered_failure(join_path(work_->dest_dir, entered), may_have_landed)));
    if (!lost_) wrap_up_lost();
}

void NameRun::lose_unissued(UnderWay& name) {
    std::vector<PreparedName> unwanted;
    unwanted.push_back(std::move(name.commit->prepared));
    discard_elsewhere(std::move(unwanted));
    lose(name, false);
}

// The user would not wait for a share that holds requests: nothing more is
// asked of it, and every name under way gets its row at once, from what
// its commit came to where it has finished, or saying the share did not
// answer. Files prepared for names whose commits never ran are removed
// elsewhere.
void NameRun::wrap_up_lost() {
    lost_ = true;
    pipeline_.stop();
    commits_.stop();
    if (work_->reducer != nullptr) work_->reducer->abandon_work();
    std::vector<PreparedName> unwanted;
    for (UnderWay& name : under_way_) {
        if (name.stage == Stage::row_known) continue;
        if (name.stage == Stage::prepared) {
            lose_unissued(name);
            continue;
        }
        // Read once: a commit that ends while it is looked at must not be
        // taken for one that never ran.
        const CommitQueue::Stage stage = commits_.stage(name.ticket);
        if (stage == CommitQueue::Stage::finished && commit_ended(name)) continue;
        // Stopped: a job not running now never will, or ran without putting
        // its file in place, and what it holds is this thread's to remove.
        const bool running = stage == CommitQueue::Stage::running;
        if (!running) unwanted.push_back(std::move(name.commit->prepared));
        lose(name, running);
    }
    discard_elsewhere(std::move(unwanted));
}

bool NameRun::commit_ended(const UnderWay& name) {
    if (name.stage != Stage::in_flight || !commits_.finished(name.ticket)) return false;
    const Outcome outcome = name.commit->result.outcome;
    return outcome == Outcome::in_place || outcome == Outcome::failed;
}

}  // namespace orvanta
