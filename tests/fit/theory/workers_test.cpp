// workers_test.cpp -- the worker pool: every job once, on the threads asked for, pass
// after pass; the default count from OMP_NUM_THREADS or the processors; the signals a
// worker takes.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "workers.h"

namespace {

struct Tally {
    std::vector<std::atomic<int>> runs;
    std::mutex m;
    std::set<std::thread::id> threads;
    explicit Tally(int n) : runs(static_cast<std::size_t>(n)) {}
};

void count_job(void* ctx, int i)
{
    Tally& t = *static_cast<Tally*>(ctx);
    t.runs[static_cast<std::size_t>(i)].fetch_add(1);
    volatile double s = 0;
    const int work = t.runs.size() > 1000 ? 10 : 20000;
    for (int k = 0; k < work; ++k) s = s + k;  // long enough for the others to join in
    const std::lock_guard<std::mutex> lock(t.m);
    t.threads.insert(std::this_thread::get_id());
}

TEST(Workers, EveryJobOnceOnTheThreadsAskedFor)
{
    struct Case {
        int n, threads;
    };
    for (const Case c : {Case{0, 4}, Case{1, 8}, Case{5, 1}, Case{7, 3}, Case{64, 8}, Case{200, 2},
                         Case{3, 8}, Case{70000, 3}}) {
        const int passes = c.n > 1000 ? 2 : 10;
        for (int pass = 0; pass < passes; ++pass) {
            Tally t(c.n);
            workers_run(c.n, c.threads, count_job, &t);
            for (int i = 0; i < c.n; ++i)
                ASSERT_EQ(t.runs[static_cast<std::size_t>(i)].load(), 1)
                    << c.n << " jobs on " << c.threads << " threads, job " << i;
            EXPECT_LE(int(t.threads.size()), std::max(1, std::min(c.n, c.threads)));
            if (c.threads == 1) {
                EXPECT_TRUE(c.n == 0 || t.threads.count(std::this_thread::get_id()) == 1);
            }
        }
    }
    // Passes of a few tiny jobs, one after another on changing thread counts, where helpers
    // often come late: none takes a job of a pass that is not its own.
    using Runs = std::array<std::atomic<int>, 9>;
    for (int pass = 0; pass < 5000; ++pass) {
        Runs runs{};
        const int n = 1 + pass % 9;
        workers_run(n, 2 + pass % 7, [](void* ctx, int i) { ++(*static_cast<Runs*>(ctx))[std::size_t(i)]; }, &runs);
        for (int i = 0; i < 9; ++i) ASSERT_EQ(runs[std::size_t(i)].load(), i < n ? 1 : 0) << "pass " << pass << ", job " << i;
    }
}

// Each taker starts on a slice of its own: no job can end before all four takers hold
// one, so the first job of each is the first of its slice (the caller's is job 0). And a
// taker stuck in a job holds up nothing: its other job goes to a helper that is done.
struct Slices {
    std::mutex m;
    std::vector<std::pair<std::thread::id, int>> first;  // each thread's first job
    std::atomic<int> inside{0}, done{0};
    std::thread::id caller = std::this_thread::get_id();
};

template <class Ready>
bool wait_for(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready())
        if (std::chrono::steady_clock::now() > until) return false;
        else std::this_thread::yield();
    return true;
}

void first_job(void* ctx, int i)
{
    Slices& sl = *static_cast<Slices*>(ctx);
    {
        const std::lock_guard<std::mutex> lock(sl.m);
        bool seen = false;
        for (const auto& f : sl.first) seen = seen || f.first == std::this_thread::get_id();
        if (!seen) sl.first.emplace_back(std::this_thread::get_id(), i);
    }
    ++sl.inside;
    wait_for([&] { return sl.inside.load() >= 4; });
}

void stuck_job(void* ctx, int i)
{
    Slices& sl = *static_cast<Slices*>(ctx);
    if (i == 0) wait_for([&] { return sl.done.load() == 7; });  // the caller's first job
    ++sl.done;
}

TEST(Workers, OwnSliceFirstAndHelpWhenDone)
{
    for (int pass = 0; pass < 5; ++pass) {
        Slices sl;
        workers_run(8, 4, first_job, &sl);
        std::set<int> firsts;
        for (const auto& f : sl.first) {
            firsts.insert(f.second);
            if (f.first == sl.caller) {
                EXPECT_EQ(f.second, 0);
            }
        }
        EXPECT_EQ(firsts, (std::set<int>{0, 2, 4, 6})) << "pass " << pass;

        Slices stuck;
        workers_run(8, 4, stuck_job, &stuck);
        EXPECT_EQ(stuck.done.load(), 8) << "pass " << pass;
    }
}

TEST(Workers, DefaultCount)
{
    struct Case {
        const char* env;
        int processors, want;
    };
    const Case cases[] = {
        {nullptr, 8, 8}, {nullptr, 0, 1},  {"3", 8, 3},    {" 12", 8, 12}, {"4,2", 8, 4},
        {"0", 8, 8},     {"", 6, 6},       {"many", 6, 6}, {"-2", 6, 6},   {"100000", 8, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workers_default(c.env, c.processors), c.want) << (c.env ? c.env : "unset");
}

// A worker never takes an interrupt or a termination meant for the process (the main
// thread's handler closes the files), but a fault its own job causes reaches the handler
// on that thread, as it would on the main thread: blocked, a fault ends the process at once,
// without its message and with the log's last lines unwritten.
struct SignalSeen {
    std::thread::id main = std::this_thread::get_id();
    std::atomic<bool> on_worker{false};  // a job has run on a worker
    sigset_t mask{};                     // that worker's mask
};
std::atomic<int> traps{0};
void on_trap(int) { traps.fetch_add(1); }

void signal_job(void* ctx, int)
{
    SignalSeen& seen = *static_cast<SignalSeen*>(ctx);
    if (std::this_thread::get_id() != seen.main) {
        pthread_sigmask(SIG_BLOCK, nullptr, &seen.mask);
        raise(SIGTRAP);  // as a breakpoint or a trap instruction in the job would
        seen.on_worker = true;
        return;
    }
    // The main thread's job waits (a while at most) until a worker has taken the other.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen.on_worker && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

TEST(Workers, FaultsReachTheirHandlerInterruptsTheMainThread)
{
    struct sigaction trap {}, old {};
    trap.sa_handler = on_trap;
    sigemptyset(&trap.sa_mask);
    ASSERT_EQ(sigaction(SIGTRAP, &trap, &old), 0);
    SignalSeen seen;
    workers_run(2, 2, signal_job, &seen);
    sigaction(SIGTRAP, &old, nullptr);
    ASSERT_TRUE(seen.on_worker) << "no job ran on a worker";
    EXPECT_EQ(traps.load(), 1);
    for (const int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGUSR1})
        EXPECT_EQ(sigismember(&seen.mask, sig), 1) << "signal " << sig << " not blocked";
    for (const int sig : {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT})
        EXPECT_EQ(sigismember(&seen.mask, sig), 0) << "fault signal " << sig << " blocked";
}

}  // namespace
