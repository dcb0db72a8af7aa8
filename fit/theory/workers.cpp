// workers.cpp -- the worker pool: threads that wait for a pass, work through their own
// share of its jobs, help with the others' shares when theirs is done, and sleep again when
// the passes stop coming.
//
// Each taker of a pass (the caller and the helpers) owns one slice of the jobs, the same
// slice pass after pass while the job count stays, so a job's bins stay in the cache of the
// core that had them last time; a taker that has finished its slice claims jobs from the
// slices after it, so a late or descheduled thread holds up nothing. A slice is claimed
// through one word holding the pass number, its next job and its end, so a thread that
// wakes after its pass has ended can claim nothing, and the caller never waits for threads
// that come too late to help. A pass ends only when all its jobs are done, so every slice
// of it is used up by then, and a claim of the old pass can never succeed while the next is
// set up; the slices are not closed first (each would cost a line taken from a polling
// thread). Between the passes of one minimisation (MINUIT asks again within microseconds)
// the threads poll for a short while before they sleep.
#include "workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr auto poll_time = std::chrono::microseconds(100);  // polling before sleeping
constexpr int max_threads = 256;

int processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

// Tells the processor this thread is spinning (lets its sibling thread run on x86).
inline void spin_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Calls ready() until it is true or the polling time is over; true when it became true.
// After a few pauses it yields the processor between looks: on a busy machine a polling
// thread must not keep a worker that holds a job (and so the whole pass) off its core.
template <class Ready>
bool poll(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + poll_time;
    for (int k = 0;; ++k) {
        if (ready()) return true;
        if (k < 64) {
            spin_pause();
        } else {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() > until) return false;
        }
    }
}

// The first job of share s of n jobs cut into `parts` shares.
int share_begin(int n, int parts, int s) { return int(long(n) * s / parts); }

class Pool {
public:
    ~Pool();
    void run(int n, int threads, void (*job)(void*, int), void* ctx, void (*first)(void*));

    static constexpr int max_jobs = 0xffff;  // of one pass: more go in several

private:
    // A slice's word: pass number << 32 | next job << 16 | end (jobs of one pass < 2^16).
    static std::uint64_t word(std::uint64_t pass, std::uint64_t next, std::uint64_t end)
    {
        return pass << 32 | next << 16 | end;
    }
    struct alignas(64) Slice {
        std::atomic<std::uint64_t> w{0};
    };
    void start_threads(int count);
    void serve(int index);
    void take(std::uint32_t pass, int part);
    bool claim(std::uint32_t pass, int slice, int& i);
    void run_pass(int base, int n, int parts, void (*first)(void*));

    std::mutex m_;
    std::condition_variable wake_;      // a new pass or the end
    std::condition_variable finished_;  // the last job of a pass is done
    std::vector<std::thread> threads_;
    Slice slices_[max_threads];             // [taker]: the caller 0, helper h is h + 1
    std::atomic<std::uint32_t> opened_{0};  // number of the last pass opened
    std::atomic<int> parts_{0};             // takers of the current pass (slices in use)
    std::atomic<int> n_{0};                 // jobs of the current pass
    std::atomic<int> done_{0};              // jobs of the current pass finished
    std::atomic<bool> stop_{false};
    void (*job_)(void*, int) = nullptr;     // written before a pass is published
    void* ctx_ = nullptr;
    int base_ = 0;                          // the pass's job i is the caller's job base_ + i
};

Pool::~Pool()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// New threads never take the process's asynchronous signals: an interrupt still reaches
// the main thread, whose handler closes the files. A fault a job causes stays the thread's
// own and unblocked, so its handler runs as on the main thread; the kernel would end the
// process without it if the fault were blocked.
void Pool::start_threads(int count)
{
    sigset_t all, old;
    sigfillset(&all);
    for (const int sig : {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    while (int(threads_.size()) < count) {
        const int index = int(threads_.size());
        threads_.emplace_back([this, index] { serve(index); });
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Claims the next job i of `slice` in pass `pass`; false when it has none left (or the pass
// is over). A successful claim holds the pass open: job_ and ctx_ stay as published.
bool Pool::claim(std::uint32_t pass, int slice, int& i)
{
    std::atomic<std::uint64_t>& w = slices_[slice].w;
    std::uint64_t cur = w.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t next = cur >> 16 & 0xffff;
        if (cur >> 32 != pass || next >= (cur & 0xffff)) return false;
        if (w.compare_exchange_weak(cur, cur + (1u << 16), std::memory_order_acq_rel)) {
            i = int(next);
            return true;
        }
    }
}

// Taker `part` works through its own slice, then through the others' after it.
void Pool::take(std::uint32_t pass, int part)
{
    const int parts = parts_.load(std::memory_order_acquire);
    if (part >= parts) return;
    for (int k = 0; k < parts; ++k) {
        const int slice = (part + k) % parts;
        for (int i = 0; claim(pass, slice, i);) {
            job_(ctx_, base_ + i);
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == n_.load(std::memory_order_relaxed)) {
                std::lock_guard<std::mutex> lock(m_);
                finished_.notify_one();
            }
        }
    }
}

void Pool::serve(int index)
{
    std::uint32_t seen = 0;
    for (;;) {
        auto news = [&] {
            return stop_.load(std::memory_order_acquire) ||
                   opened_.load(std::memory_order_acquire) != seen;
        };
        if (!poll(news)) {
            std::unique_lock<std::mutex> lock(m_);
            wake_.wait(lock, news);
        }
        if (stop_.load(std::memory_order_acquire)) return;
        seen = opened_.load(std::memory_order_acquire);
        take(seen, index + 1);
    }
}

// One pass of n jobs (n <= max_jobs) shared among `parts` takers, the caller taker 0, which
// runs first(ctx_) before its jobs when it is given.
void Pool::run_pass(int base, int n, int parts, void (*first)(void*))
{
    const std::uint32_t pass = opened_.load(std::memory_order_relaxed) + 1;
    {
        std::lock_guard<std::mutex> lock(m_);
        base_ = base;
        n_.store(n, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        for (int s = 0; s < parts; ++s) {
            const int begin = share_begin(n, parts, s), end = share_begin(n, parts, s + 1);
            slices_[s].w.store(word(pass, std::uint64_t(begin), std::uint64_t(end)), std::memory_order_release);
        }
        parts_.store(parts, std::memory_order_release);
        opened_.store(pass, std::memory_order_release);
    }
    wake_.notify_all();
    if (first != nullptr) first(ctx_);
    take(pass, 0);
    auto all_done = [&] { return done_.load(std::memory_order_acquire) == n; };
    if (!poll(all_done)) {
        std::unique_lock<std::mutex> lock(m_);
        finished_.wait(lock, all_done);
    }
}

void Pool::run(int n, int threads, void (*job)(void*, int), void* ctx, void (*first)(void*))
{
    const int parts = std::min(threads, n);
    if (parts < 2) {
        if (first != nullptr) first(ctx);
        for (int i = 0; i < n; ++i) job(ctx, i);
        return;
    }
    if (int(threads_.size()) < parts - 1) start_threads(parts - 1);
    job_ = job;
    ctx_ = ctx;
    for (int base = 0; base < n; base += max_jobs)
        run_pass(base, std::min(max_jobs, n - base), parts, base == 0 ? first : nullptr);
}

Pool& pool()
{
    static Pool p;
    return p;
}

int limit = 0;  // workers_limit's value; 0 for none

}  // namespace

int workers_default(const char* omp_num_threads, int processors)
{
    if (const char* s = omp_num_threads) {
        long v = 0;
        while (*s == ' ') ++s;
        for (; *s >= '0' && *s <= '9' && v <= max_threads; ++s) v = 10 * v + (*s - '0');
        if (v >= 1) return int(std::min<long>(v, max_threads));
    }
    return std::clamp(processors, 1, max_threads);
}

int workers_available()
{
    static const int count = workers_default(std::getenv("OMP_NUM_THREADS"), processors());
    return limit > 0 ? limit : count;
}

void workers_limit(int n) { limit = n > 0 ? (n < max_threads ? n : max_threads) : 0; }

void workers_run(int n, int threads, void (*job)(void* ctx, int i), void* ctx, void (*first)(void* ctx))
{
    if (n <= 0) {
        if (first != nullptr) first(ctx);
        return;
    }
    pool().run(n, threads, job, ctx, first);
}

int workers_share_start(int n, int threads, int s)
{
    const int parts = std::min(threads, n);
    return parts < 2 ? 0 : share_begin(std::min(n, Pool::max_jobs), parts, s);
}

// The waiting thread holds a job, so it keeps its processor: one that yields it on a busy
// machine may come back long after the work it waits for is ready, and the pass waits for
// its job. Only a wait of a millisecond or so (the thread that makes the work has lost its
// processor, perhaps to this one) yields.
void workers_wait(const std::atomic<std::uint64_t>& flag, std::uint64_t value)
{
    for (long k = 0; flag.load(std::memory_order_acquire) != value; ++k)
        if (k < (1L << 16)) spin_pause();
        else std::this_thread::yield();
}
