#include "run/name_pipeline.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>
#include <variant>

#include "files/requests_under_way.h"
#include "run/let_go.h"
#include "run/photo_fetch.h"

namespace orvanta {

namespace {

// Photos off a share held at once, from the start of their reading to the
// end of their reduction: the link's requests in flight, the photos being
// reduced, and two photos a core waiting besides, so the cores still find
// photos when the link falters. A photo's block goes back once it is
// reduced and holds a photo read after it: the run writes over kept memory
// instead of having the system find and zero fresh pages for every photo,
// as much CPU as 6% of its reduction.
unsigned photos_ahead(unsigned photo_slots) { return kRemoteRequestsInFlight + 3 * photo_slots; }

// Names whose room frees at once before a waiting worker is woken: each
// wake costs the run's thread a system call and a worker a trip through
// the scheduler, as much as copying a small file.
constexpr std::size_t kNamesPerWake = 8;

// Plain copies at once between local disks: one a core, however many
// workers there are. Onto and off shares copies mostly wait for answers:
// as many as there are workers.
unsigned local_copy_slots(const NameWork& work, unsigned cores) {
    if (work.source.remote || work.destination.remote) return UINT_MAX;
    return cores;
}

}  // namespace

struct NamePipeline::State {
    State(std::shared_ptr<const std::vector<std::string>> names, std::shared_ptr<const NameWork> name_work,
          unsigned slots)
        : file_names(std::move(names)),
          work(std::move(name_work)),
          photo_slots(std::max(1u, slots)),
          copy_slots(local_copy_slots(*work, photo_slots)),
          photos_from(file_names->size() + 1, 0),
          ready(file_names->size()) {
        for (std::size_t i = file_names->size(); i-- > 0;) {
            photos_from[i] = photos_from[i + 1] + (is_photo((*file_names)[i], work->reduction) ? 1 : 0);
        }
    }

    void run_worker();
    // Reduces the photos read ahead, lowest position first, one photo slot
    // each: the workers that read them go on reading while these reduce.
    void run_reducer();
    void leave();
    // Hands over the work prepared for the name at position i, with the
    // mutex held: whether the run's thread waits for it, to be told once
    // the mutex is let go (woken before, it would only run to wait for the
    // mutex).
    [[nodiscard]] bool set_ready(std::size_t i, PreparedName prepared);
    // Rings the bell, with lock let go meanwhile.
    static void ring_unlocked(std::unique_lock<std::mutex>& lock);
    // A worker or reducer is done with its name; with the mutex held.
    void not_busy();
    bool may_start() const;
    // Whether a waiting worker could start a name now.
    bool worker_may_go() const { return stopping || !redo.empty() || may_start(); }
    // Cores the photo at position i may keep busy when it starts.
    unsigned photo_cores(std::size_t i) const;
    std::vector<PreparedName> drop_from(std::size_t next);

    const std::shared_ptr<const std::vector<std::string>> file_names;
    const std::shared_ptr<const NameWork> work;
    const unsigned photo_slots;
    const unsigned copy_slots;
    std::vector<std::size_t> photos_from;  // photos at position i and after
    std::atomic<bool> stop_copies{false};

    std::mutex mutex;
    // Each kind of waiter waits on its own condition and is woken one at a
    // time, when it can go on: with 16 workers, waking every thread at
    // every hand-over cost more than the copies.
    std::condition_variable name_to_start;  // workers
    std::condition_variable photo_slot;  // workers and reducers waiting to reduce
    std::size_t awaited = SIZE_MAX;      // the position the run's thread waits for
    std::vector<std::optional<PreparedName>> ready;  // by position
    std::size_t next_start = 0;
    std::size_t next_take = 0;
    std::uint64_t waiting_bytes = 0;  // in prepared files not yet taken
    unsigned workers = 0;
    unsigned alive = 0;    // workers not ended
    unsigned leaving = 0;  // workers that stopped taking names
    unsigned busy = 0;                // workers preparing a name
    unsigned photos = 0;              // of which reducing a photo
    unsigned copies = 0;              // of which copying plainly
    unsigned reading_ahead = 0;       // of which reading a photo ahead
    bool paused = false;              // while a rewind waits for them
    std::deque<std::size_t> redo;     // names to prepare again
    // Photos off a share read ahead, waiting for a photo slot, by position.
    std::map<std::size_t, FetchedPhoto> fetched;
    bool stopping = false;
};

NamePipeline::NamePipeline(std::shared_ptr<const std::vector<std::string>> file_names,
                           std::shared_ptr<const NameWork> work, unsigned workers, unsigned photo_slots)
    : state_(std::make_shared<State>(std::move(file_names), std::move(work), photo_slots)) {
    workers = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, workers), state_->file_names->size()));
    const unsigned reducers = state_->work->fetch_budget ? state_->photo_slots : 0;
    state_->workers = workers + reducers;
    state_->alive = workers + reducers;
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back(for_this_owner([state = state_] { state->run_worker(); }));
    for (unsigned i = 0; i < reducers; ++i) {
        workers_.emplace_back(for_this_owner([state = state_] { state->run_reducer(); }));
    }
}

NamePipeline::~NamePipeline() {
    stop();
    for (std::thread& worker : workers_) {
        if (ended_) {
            worker.join();
        } else {
            worker.detach();
        }
    }
}

void NamePipeline::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->stop_copies = true;
    state_->name_to_start.notify_all();
    state_->photo_slot.notify_all();
}

bool NamePipeline::finish(const KeepWaiting& keep_waiting) {
    stop();
    std::unique_lock lock(state_->mutex);
    ended_ = wait_while_drawn(lock, [this] { return state_->alive == 0; }, keep_waiting);
    return ended_;
}

bool NamePipeline::State::may_start() const {
    if (paused || next_start >= ready.size() || next_start >= next_take + kLookaheadNames) return false;
    // A photo waits while as many as that are held: the reducers take
    // those whatever the turn, so it starts once one of them is reduced.
    if (work->fetch_budget && reading_ahead + fetched.size() + photos >= photos_ahead(photo_slots) &&
        is_photo((*file_names)[next_start], work->reduction)) {
        return false;
    }
    if (copies >= copy_slots && !is_photo((*file_names)[next_start], work->reduction)) return false;
    // The name whose turn is next always starts, whatever waits on disk.
    return next_start == next_take || waiting_bytes < kLookaheadDiskBytes;
}

unsigned NamePipeline::State::photo_cores(std::size_t i) const {
    // Decoding on one core and resampling on another is as far as one
    // photo spreads. Names that turn out not to be found count as photos
    // here: at worst a photo keeps to one core.
    return photos_from[i] < photo_slots ? 2 : 1;
}

std::vector<PreparedName> NamePipeline::State::drop_from(std::size_t next) {
    // Read ahead and not yet reduced: memory alone, dropped here.
    fetched.erase(fetched.lower_bound(next), fetched.end());
    std::vector<PreparedName> dropped;
    for (std::size_t i = next; i < std::min(next_start, ready.size()); ++i) {
        if (!ready[i]) continue;
        waiting_bytes -= ready[i]->disk_bytes;
        dropped.push_back(std::move(*ready[i]));
        ready[i].reset();
    }
    return dropped;
}

void NamePipeline::State::run_worker() {
    // Held from the end of one name to the start of the next: a worker done
    // with a name takes the next itself, before a waiting worker is woken
    // for it. Otherwise, with more workers than copies at once, the ones
    // waiting took the names in turn, each woken cold.
    std::unique_lock lock(mutex);
    // The run's thread waits for the name this worker just handed over: it
    // is told at the worker's next letting go of the mutex.
    bool tell = false;
    for (;;) {
        if (tell && !worker_may_go()) {
            tell = false;
            ring_unlocked(lock);
        }
        // Kept until the run ends, past the last name: a rewind may bring
        // names back.
        name_to_start.wait(lock, [this] { return worker_may_go(); });
        if (stopping) break;
        std::size_t i = 0;
        if (redo.empty()) {
            i = next_start++;
        } else {
            i = redo.front();
            redo.pop_front();
        }
        // Busy while it reads a photo ahead or waits for a photo slot too:
        // a rewind waits for the names already started.
        ++busy;
        const bool photo = is_photo((*file_names)[i], work->reduction);
        if (photo && work->fetch_budget) ++reading_ahead;
        if (!photo) ++copies;
        // The next worker, where another name may start too, this one
        // counted: a worker woken for a copy slot this one took would only
        // go back to sleep.
        if (worker_may_go()) name_to_start.notify_one();
        lock.unlock();
        if (tell) {
            tell = false;
            ring_bell();
        }
        const std::string& name = (*file_names)[i];
        // A photo off a share is read ahead, and left to the reducers: the
        // link and the cores work at once.
        if (photo && work->fetch_budget) {
            std::variant<PreparedName, FetchedPhoto> got = fetch_photo(name, *work, *work->fetch_budget, &stop_copies);
            lock.lock();
            --reading_ahead;
            if (auto* photo_read = std::get_if<FetchedPhoto>(&got)) {
                fetched.emplace(i, std::move(*photo_read));
                photo_slot.notify_one();
            } else {
                tell = set_ready(i, std::move(std::get<PreparedName>(got)));
                // One photo fewer held ahead: the next may be read.
                if (worker_may_go()) name_to_start.notify_one();
            }
            not_busy();
            continue;
        }
        if (photo) {
            lock.lock();
            photo_slot.wait(lock, [this] { return stopping || photos < photo_slots; });
            if (stopping) {
                not_busy();
                break;
            }
            ++photos;
            lock.unlock();
        }
        PreparedName prepared = prepare_name(name, *work, &stop_copies, photo ? photo_cores(i) : 1);
        lock.lock();
        if (photo) {
            --photos;
            photo_slot.notify_one();
        } else {
            --copies;
        }
        tell = set_ready(i, std::move(prepared));
        not_busy();
    }
    lock.unlock();
    if (tell) ring_bell();
    leave();
}

void NamePipeline::State::run_reducer() {
    for (;;) {
        std::size_t i = 0;
        FetchedPhoto photo;
        {
            std::unique_lock lock(mutex);
            photo_slot.wait(lock, [this] { return stopping || (!fetched.empty() && photos < photo_slots); });
            if (stopping) break;
            auto first = fetched.begin();
            i = first->first;
            photo = std::move(first->second);
            fetched.erase(first);
            ++busy;
            ++photos;
            if (!fetched.empty() && photos < photo_slots) photo_slot.notify_one();
        }
        PreparedName prepared = prepare_name((*file_names)[i], *work, &stop_copies, photo_cores(i), &photo);
        std::unique_lock lock(mutex);
        --photos;
        photo_slot.notify_one();
        const bool awaited_now = set_ready(i, std::move(prepared));
        // One photo fewer held ahead: the next may be read.
        if (worker_may_go()) name_to_start.notify_one();
        not_busy();
        lock.unlock();
        if (awaited_now) ring_bell();
    }
    leave();
}

bool NamePipeline::State::set_ready(std::size_t i, PreparedName prepared) {
    // Out of room while other names held room (later names started
    // meanwhile, or earlier ones not yet taken, which may yet fail and
    // free theirs): at its turn, that room may be free again.
    prepared.retry_at_turn =
        prepared.failure.in_destination == ErrorKind::no_room && (next_start > i + 1 || next_take < i);
    waiting_bytes += prepared.disk_bytes;
    ready[i] = std::move(prepared);
    return i == awaited;
}

void NamePipeline::State::ring_unlocked(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    ring_bell();
    lock.lock();
}

void NamePipeline::State::not_busy() {
    // A rewind waits for every name started to be done.
    if (--busy == 0 && paused) ring_bell();
}

void NamePipeline::State::leave() {
    // The last thread to leave removes what was prepared and never taken,
    // before it counts as ended: nothing waits for its requests after.
    std::vector<PreparedName> unwanted;
    {
        std::lock_guard lock(mutex);
        if (++leaving == workers) unwanted = drop_from(0);
    }
    unwanted.clear();
    std::lock_guard lock(mutex);
    if (--alive == 0) ring_bell();
}

std::optional<PreparedName> NamePipeline::take(std::size_t i, const KeepWaiting& keep_waiting) {
    std::unique_lock lock(state_->mutex);
    state_->awaited = i;
    const bool got =
        wait_while_drawn(lock, [&] { return state_->ready[i].has_value(); }, keep_waiting);
    state_->awaited = SIZE_MAX;
    if (!got) return std::nullopt;
    PreparedName prepared = std::move(*state_->ready[i]);
    state_->ready[i].reset();
    // A name done again may lie before names already taken.
    state_->next_take = std::max(state_->next_take, i + 1);
    state_->waiting_bytes -= prepared.disk_bytes;
    // Room ahead for more names, or for room on disk: workers waiting are
    // woken once a few names' room is free, not at every name, unless the
    // next name's turn is coming with nothing started for it. A worker that
    // finishes a name goes on to the next by itself while there is room.
    const bool next_waits = state_->next_start <= state_->next_take;
    const bool room_for_several = state_->next_start + kNamesPerWake <= state_->next_take + kLookaheadNames;
    if ((next_waits || room_for_several) && state_->worker_may_go()) state_->name_to_start.notify_one();
    return prepared;
}

bool NamePipeline::rewind(std::size_t next, const KeepWaiting& keep_waiting) {
    std::unique_lock lock(state_->mutex);
    state_->paused = true;
    if (!wait_while_drawn(lock, [this] { return state_->busy == 0; }, keep_waiting)) return false;
    discard_elsewhere(state_->drop_from(next));
    state_->next_start = std::min(state_->next_start, next);
    state_->next_take = next;
    return true;
}

std::optional<std::vector<PreparedName>> NamePipeline::redo(const std::vector<std::size_t>& positions,
                                                            const KeepWaiting& keep_waiting) {
    std::size_t next = positions.back() + 1;
    {
        std::lock_guard lock(state_->mutex);
        next = std::max(next, state_->next_take);
    }
    if (!rewind(next, keep_waiting)) return std::nullopt;
    {
        std::lock_guard lock(state_->mutex);
        state_->redo.assign(positions.begin(), positions.end());
    }
    state_->name_to_start.notify_all();
    std::vector<PreparedName> prepared;
    for (const std::size_t i : positions) {
        std::optional<PreparedName> again = take(i, keep_waiting);
        if (!again) return std::nullopt;
        prepared.push_back(std::move(*again));
    }
    resume();
    return prepared;
}

std::optional<std::vector<PreparedName>> NamePipeline::prepare_again(const std::vector<std::size_t>& positions,
                                                                     const KeepWaiting& keep_waiting) {
    {
        std::lock_guard lock(state_->mutex);
        for (std::size_t i = state_->next_take; i < std::min(state_->next_start, state_->ready.size()); ++i) {
            if (!state_->ready[i] || !state_->ready[i]->failure.network) continue;
            state_->waiting_bytes -= state_->ready[i]->disk_bytes;
            state_->ready[i].reset();
            state_->redo.push_back(i);
        }
        state_->redo.insert(state_->redo.begin(), positions.begin(), positions.end());
    }
    state_->name_to_start.notify_all();
    std::vector<PreparedName> prepared;
    for (const std::size_t i : positions) {
        std::optional<PreparedName> again = take(i, keep_waiting);
        if (!again) return std::nullopt;
        prepared.push_back(std::move(*again));
    }
    return prepared;
}

void NamePipeline::resume() {
    {
        std::lock_guard lock(state_->mutex);
        state_->paused = false;
    }
    state_->name_to_start.notify_all();
}

}  // namespace orvanta
