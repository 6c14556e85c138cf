#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "files/committed_files.h"
#include "files/failure.h"
#include "files/file_system_facts.h"
#include "run/prepared_name.h"

namespace orvanta {

// What a name's commit came to: in place, failed (with the sentence), to be
// done again because what was prepared no longer stands, or to be done
// again once the share that went away answers; or, for a name prepared
// again with an earlier one, still to be put in place.
struct CommitResult {
    enum class Outcome { in_place, failed, again, share_away, prepared } outcome = Outcome::again;
    NameFailure failure;  // failed or share_away: what with
};

CommitResult ended(CommitResult::Outcome outcome, std::string failure = {});

// What the run knows of both sides, and the files it has put in place:
// shared by the threads that put names in place.
struct Landing {
    Landing(const FileSystemFacts& source_facts, const FileSystemFacts& destination_facts, bool source_remote,
            std::uint64_t destination_device)
        : remote_source(source_remote),
          dest_device(destination_device),
          source(source_facts),
          destination(destination_facts),
          committed(destination_facts.remote) {}

    const bool remote_source;
    const std::uint64_t dest_device;
    const FileSystemFacts source;
    const FileSystemFacts destination;
    CommittedFiles committed;
};

// One name's work on its way into place: taken by the run's thread, put in
// place on another.
struct NameCommit {
    PreparedName prepared;
    CommitResult result;
};

// Puts a prepared name in place: where look_again, only if its source still
// stands as it was read (see name_commit.cpp). Its file is gone afterwards,
// in place or removed, on the calling thread. Never throws.
CommitResult put_name(PreparedName& prepared, Landing& landing, bool look_again) noexcept;

// Whether the name's source lies where this run's commits land: an earlier
// name put in place may then have replaced it.
bool reads_destination(const PreparedName& prepared, const Landing& landing);

// The failure of a name whose share did not answer before the run ended:
// the file may have been put in place when its commit was asked for.
std::string unanswered_failure(const std::string& dest_path, bool may_have_landed);

}  // namespace orvanta
