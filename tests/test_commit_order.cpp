// Commits issued with many in flight: which names may be in flight together
// (their spelling keys), and the queue that keeps names that may be one file
// apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/commit_queue.h"
#include "files/spelling_key.h"

namespace orvanta {
namespace {

TEST(SpellingKey, SpellingsAFileSystemMightFoldShareAKey) {
    const std::pair<const char*, const char*> one_file[] = {
        {"Report.TXT", "report.txt"},
        {"IMG_0001.JPG", "img_0001.jpg"},
        {"\xC5\xBF.txt", "S.txt"},          // long s
        {"\xE2\x84\xAA.txt", "k.txt"},      // Kelvin sign
        {"\xC4\xB1.txt", "I.txt"},          // dotless i
        {"\xC4\xB0.txt", "i.txt"},          // dotted I
        {"\xC3\x84pfel.jpg", "\xC3\xA4pfel.jpg"},   // Ä, ä
        {"\xCE\xA9.txt", "\xCF\x89.txt"},           // Ω, ω
        {"\xD0\x94.txt", "\xD0\xB4.txt"},           // Д, д
        {"\xEF\xBC\xA1.jpg", "\xEF\xBD\x81.jpg"},   // fullwidth A, a
        {"a.txt.", "A.TXT"},
        {"a.txt  ", "a.txt"},
        {"写真.jpg", "写真.JPG"},
        // Composed and decomposed, as a Mac saves them: が, é, Å.
        {"\xE3\x81\x8C.txt", "\xE3\x81\x8B\xE3\x82\x99.txt"},
        {"caf\xC3\xA9.jpg", "cafe\xCC\x81.jpg"},
        {"\xC3\x85.txt", "A\xCC\x8A.txt"},
    };
    for (const auto& [a, b] : one_file) {
        ASSERT_TRUE(spelling_key(a).has_value()) << a;
        EXPECT_EQ(spelling_key(a), spelling_key(b)) << a << " / " << b;
    }
    const std::pair<const char*, const char*> two_files[] = {
        {"IMG_0001.JPG", "IMG_0002.JPG"},
        {"納品書.txt", "請求書.txt"},
        {"写真1.jpg", "写真2.jpg"},
        {"ファイル.txt", "ふぁいる.txt"},
        {"a.txt", "a.txt.bak"},
        {"\xEF\xBC\x91.txt", "\xEF\xBC\x92.txt"},  // fullwidth 1, 2
        {"\xE3\x81\x8C.txt", "\xE3\x81\x8B.txt"},      // が, か
    };
    for (const auto& [a, b] : two_files) EXPECT_NE(spelling_key(a), spelling_key(b)) << a << " / " << b;
    // A FAT short name, or bytes that are not UTF-8: it might be any file.
    for (const char* any : {"REPORT~1.TXT", "~$doc.docx", "\xFF.txt", "a\xC3", "\xE3\x81"}) {
        EXPECT_FALSE(spelling_key(any).has_value()) << any;
    }
}

// Jobs that count how many run at once, overall and per key. The first
// `together` jobs meet before any of them ends: they must all be running
// at once.
struct Recorder {
    explicit Recorder(int together) : together(together) {}

    const int together;
    std::mutex mutex;
    std::condition_variable met;
    int arrived = 0;
    bool all_met = false;
    int running = 0;
    int most = 0;
    std::vector<int> running_by_key = std::vector<int>(4, 0);
    bool keys_overlapped = false;
    bool barrier_overlapped = false;
    std::vector<int> finished;

    CommitQueue::Job job(int index, int key) {
        return [this, index, key](std::size_t, CommitOrder&) {
            std::unique_lock lock(mutex);
            ++running;
            most = std::max(most, running);
            if (key < 0 && running > 1) barrier_overlapped = true;
            if (key >= 0 && ++running_by_key[key] > 1) keys_overlapped = true;
            if (index < together) {
                ++arrived;
                met.notify_all();
                all_met = met.wait_for(lock, std::chrono::seconds(20), [this] { return arrived == together; });
            }
            --running;
            if (key >= 0) --running_by_key[key];
            finished.push_back(index);
            return CommitQueue::Key::release;
        };
    }
};

TEST(CommitQueue, KeepsNamesThatMayBeOneFileApartAndTheRestInFlight) {
    // The first four have four keys: they run at once, or never meet.
    Recorder recorder(4);
    std::vector<std::size_t> tickets;
    const KeepWaiting wait = wait_for_the_bell;
    {
        CommitQueue queue(8, std::nullopt);
        for (int i = 0; i < 120; ++i) {
            // Every 40th has no key; the others have one of four.
            const int key = i % 40 == 39 ? -1 : i % 4;
            tickets.push_back(queue.issue(key < 0 ? std::nullopt : std::optional(std::to_string(key)),
                                          recorder.job(i, key)));
        }
        for (const std::size_t ticket : tickets) queue.wait_for(ticket, wait);
        for (const std::size_t ticket : tickets) EXPECT_TRUE(queue.finished(ticket));
    }
    EXPECT_EQ(recorder.finished.size(), 120u);
    EXPECT_TRUE(recorder.all_met);
    EXPECT_FALSE(recorder.keys_overlapped);
    EXPECT_FALSE(recorder.barrier_overlapped);
    // Four keys: never more than four at once.
    EXPECT_EQ(recorder.most, 4);
    // Each job without a key ends after every earlier job, before any later one.
    for (const int barrier : {39, 79, 119}) {
        const auto at = std::find(recorder.finished.begin(), recorder.finished.end(), barrier);
        for (auto it = recorder.finished.begin(); it != at; ++it) EXPECT_LT(*it, barrier);
        for (auto it = at + 1; it != recorder.finished.end(); ++it) EXPECT_GT(*it, barrier);
    }
}

// A name whose commit comes back to be done again keeps its key: a later
// spelling of it waits until it is done, while other names go on landing.
TEST(CommitQueue, AKeyHeldForANameDoneAgainKeepsItsLaterSpellingsWaiting) {
    const KeepWaiting wait = wait_for_the_bell;
    std::atomic<bool> later_spelling_ran{false};
    std::atomic<bool> other_ran{false};
    CommitQueue queue(4, std::nullopt);
    const std::size_t again = queue.issue("x.txt", [](std::size_t, CommitOrder&) { return CommitQueue::Key::hold; });
    const std::size_t later = queue.issue("x.txt", [&](std::size_t, CommitOrder&) {
        later_spelling_ran = true;
        return CommitQueue::Key::release;
    });
    const std::size_t other = queue.issue("other.txt", [&](std::size_t, CommitOrder&) {
        other_ran = true;
        return CommitQueue::Key::release;
    });
    queue.wait_for(again, wait);
    queue.wait_for(other, wait);
    EXPECT_TRUE(other_ran);
    EXPECT_FALSE(queue.earlier_finished(other));  // the held one has not landed
    EXPECT_FALSE(queue.finished(later));
    EXPECT_FALSE(later_spelling_ran);
    queue.release(again);
    queue.wait_for(later, wait);
    EXPECT_TRUE(later_spelling_ran);
    EXPECT_TRUE(queue.earlier_finished(other));
}

// A share holds a job's requests and the run stops waiting: closing the
// queue returns without it, the job under way ends by itself later, and a
// job that had not started never runs; what it held goes with the queue's
// last thread.
TEST(CommitQueue, AJobHeldByAShareIsLetGoAndNothingStartsAfter) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        bool entered = false;
    };
    const auto gate = std::make_shared<Gate>();
    // Tells, as it goes, whether the job holding it ran.
    struct Witness {
        std::shared_ptr<std::atomic<int>> outcome;  // 1 ran, 2 dropped unrun
        bool ran = false;
        ~Witness() {
            if (!ran) *outcome = 2;
        }
    };
    const auto later_outcome = std::make_shared<std::atomic<int>>(0);
    std::size_t held = 0;
    std::size_t later = 0;
    {
        CommitQueue queue(2, std::nullopt);
        held = queue.issue("x.txt", [gate](std::size_t, CommitOrder&) {
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->opened.notify_all();
            gate->opened.wait(lock, [&] { return gate->open; });
            return CommitQueue::Key::release;
        });
        auto witness = std::make_shared<Witness>(Witness{later_outcome});
        later = queue.issue("x.txt", [witness](std::size_t, CommitOrder&) {
            witness->ran = true;
            *witness->outcome = 1;
            return CommitQueue::Key::release;
        });
        {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->entered; });
        }
        const std::size_t other = queue.issue("y.txt", [](std::size_t, CommitOrder&) { return CommitQueue::Key::release; });
        EXPECT_TRUE(queue.wait_for(other, wait_for_the_bell));
        EXPECT_EQ(queue.stage(held), CommitQueue::Stage::running);
        EXPECT_EQ(queue.stage(later), CommitQueue::Stage::waiting);
        EXPECT_EQ(queue.stage(other), CommitQueue::Stage::finished);
        int asked = 0;
        EXPECT_FALSE(queue.close([&](BellCount) { return ++asked < 3; }));
        EXPECT_EQ(asked, 3);
        EXPECT_FALSE(queue.finished(later));
    }
    {
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    for (int i = 0; i < 500 && *later_outcome == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(*later_outcome, 2);
}

}  // namespace
}  // namespace orvanta
