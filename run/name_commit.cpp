#include "run/name_commit.h"

#include <exception>

#include "files/file_error.h"
#include "files/file_state.h"

namespace orvanta {

namespace {

CommitResult share_away(const FileError& error, bool in_destination) {
    return {CommitResult::Outcome::share_away,
            {error.what(), std::nullopt, error.failure(), in_destination, std::chrono::steady_clock::now()}};
}

// Whether a name's prepared work stands as handling the name at its turn
// would have left it: its source still as it was when read (not changed,
// nor replaced by an earlier name's commit, nor locked), and no failure in
// the destination, which may have changed since (files of the workers
// running ahead filling it, say). A source the share of which went away
// meanwhile gives share_away.
//
// A source on a network or FUSE file system other than the destination's
// is not looked at again: no commit of this run can reach it, and what
// others change there shows only once the client's cache of its
// attributes expires, so a second look would tell nothing reliable while
// costing a round trip per name.
std::optional<CommitResult> unless_it_stands(const PreparedName& prepared, const Landing& landing) {
    if (prepared.retry_at_turn) return CommitResult{};
    if (landing.remote_source && prepared.source.error == 0 && prepared.source.device != landing.dest_device) {
        return std::nullopt;
    }
    const FileState now = file_state(*prepared.src_path);
    if (now.error != 0 && landing.source.kind_of(now.error) == ErrorKind::network) {
        return share_away(FileError(FileOperation::open_source, *prepared.src_path, now.error), false);
    }
    if (prepared.source == now) return std::nullopt;
    return CommitResult{};
}

// Puts a prepared file in place. A name the file system refuses, a file of
// this run under another spelling, or one another program holds open stays
// so when tried again at once; a share that went away is waited for; any
// other failure of the rename means the destination changed meanwhile, and
// the name is to be done again.
CommitResult place(PreparedName& prepared, Landing& landing) {
    try {
        PreparedFile& file = *prepared.file;
        landing.committed.refuse_other_spelling(file.final_path());
        file.commit();
        landing.committed.record(file.final_path(), prepared.file_size);
        return ended(CommitResult::Outcome::in_place);
    } catch (const FileError& error) {
        if (failed_at(error, FileOperation::name_refused) || failed_at(error, FileOperation::other_spelling) ||
            failed_at(error, FileOperation::target_in_use)) {
            return ended(CommitResult::Outcome::failed, error.what());
        }
        if (landing.destination.kind_of(error.error_number()) == ErrorKind::network) {
            return share_away(error, true);
        }
        return ended(CommitResult::Outcome::again, error.what());
    }
}

// A name's work as prepared, come to its end: in place, or why not.
CommitResult settle_prepared(PreparedName& prepared, Landing& landing) {
    if (prepared.failure.network) return {CommitResult::Outcome::share_away, prepared.failure};
    if (!prepared.file) {
        const std::string& sentence = prepared.failure.sentence;
        return ended(CommitResult::Outcome::failed, sentence.empty() ? prepared.lookup_failure : sentence);
    }
    return place(prepared, landing);
}

}  // namespace

CommitResult ended(CommitResult::Outcome outcome, std::string failure) {
    NameFailure said;
    said.sentence = std::move(failure);
    return {outcome, std::move(said)};
}

CommitResult put_name(PreparedName& prepared, Landing& landing, bool look_again) noexcept {
    CommitResult result;
    try {
        std::optional<CommitResult> not_standing;
        if (look_again) not_standing = unless_it_stands(prepared, landing);
        result = not_standing ? std::move(*not_standing) : settle_prepared(prepared, landing);
    } catch (const std::exception& error) {
        result = ended(CommitResult::Outcome::failed, error.what());
    }
    prepared.file.reset();
    return result;
}

bool reads_destination(const PreparedName& prepared, const Landing& landing) {
    return prepared.source.error == 0 && prepared.source.device == landing.dest_device;
}

std::string unanswered_failure(const std::string& dest_path, bool may_have_landed) {
    return FileError(FileOperation::unanswered, dest_path, 0, {may_have_landed ? 1u : 0u}).what();
}

}  // namespace orvanta
