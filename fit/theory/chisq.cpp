// chisq.cpp -- the chi-square of every fitted spectrum against its theory, the pass that
// the objective function, the results dialogs and the fit status all take it from.
#include "chisq.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "fit_records.h"
#include "vmath.h"
#include "vul_map.h"
#include "vul_th.h"
#include "workers.h"

namespace {

constexpr double chisq_cap = 1e33;  // one spectrum's share, so one bad spectrum stays finite

// The last chi-square and the parameter values it was computed at (MINUIT's own U).
struct LastChisq {
    bool known = false;  // none yet in this set-up
    double f = 0;
    std::array<double, max_minuit_par + 1> x{};  // [p] parameter p
};
LastChisq last_chisq;

void note_chisq(const double* x, double f)
{
    LastChisq& l = last_chisq;
    std::copy_n(x, l.x.size(), l.x.begin());  // x is MINUIT's U, one value per number
    l.f = f;
    l.known = true;
}

// ---- the chi-square pass ----------------------------------------------------------------
//
// A spectrum of up to `chunk` fitted bins is one job, summed as the chi-square is defined:
// the residuals squared in extended precision, added one by one in bin order, rounded to
// double after each addition; its fit is the same to the last bit as it always was. The bins
// of a longer spectrum are cut into jobs at whole multiples of `chunk` bins from its bin 1,
// each summed in double: eight interleaved sums per block of bins, the blocks' sums added
// with a running compensation, and the jobs' sums likewise; this stays within 1e-14 or so of
// the defined sum at a fraction of its cost. A job also writes the theory of its bins. The
// jobs may run on several threads, but the cuts, the order of every sum and the order in
// which the jobs' sums are added do not depend on how many, so neither does the result.
//
// The defined sum is one long chain of additions, each waiting for the one before, so a
// thread runs the chains of several short spectra side by side: a task is one job, or up
// to `max_chains` jobs of whole short spectra. Which jobs share a task changes no sum.

constexpr int chunk = 1024;                  // bins per job, a multiple of the theory's blocks
// The fewest bins a thread is given, as measured (bench/dirade_bench, case s): below them a
// thread costs more than it saves. Two chunks are a few microseconds of work, about what
// waking a thread and waiting for it cost. Two short spectra pay a thread too: their sums
// run side by side, and a third and fourth sum beside them gain less than another thread.
constexpr long min_bins_per_thread = 2048;
long min_bins_set = 0;  // dirade_chisq_split's value; 0 for the above
constexpr int max_chains = 4;               // defined sums a thread runs side by side

struct Job {
    int spec = 0;          // fitted spectrum
    int ib1 = 0, ib2 = 0;  // its theory bins
    int chi_last = 0;      // last bin that enters the sum
    bool defined = false;  // the whole spectrum: the sum as defined
};

// The jobs and tasks are made again only when the spectra's bins or the thread count change,
// not at every call: the threads read them, and a line the caller writes is a line every
// thread must fetch again. Only the sums are written in a pass.
struct Cut {
    int off = 0, first = 0, last = 0, chi_last = 0;  // a spectrum's bins as add_jobs cuts them
    bool operator==(const Cut&) const = default;
};
std::vector<Cut> cuts;      // [spectrum - 1] of the jobs below
std::vector<Cut> cuts_now;  // this call's
std::vector<Job> jobs;      // of the current pass
std::vector<double> sums;   // [job]: its result, written by the thread that ran it
long job_bins = 0;          // the bins of the jobs

struct Task {
    int first = 0, count = 1;  // jobs first..first+count-1
};
std::vector<Task> tasks;  // of the current pass
int task_threads = 0;     // the thread count they were made for

// The spectra are prepared by the caller while the other threads begin: a job waits only
// until its spectrum is. First comes the spectrum each other thread's share of the tasks
// starts with, then the rest.
std::vector<int> prepare_order;
std::array<std::atomic<std::uint64_t>, max_spectra_arrays + 1> prepared{};  // [j]: the call
std::uint64_t call_number = 0;
const double* call_x = nullptr;  // the parameters of the call
bool prepare_failed = false;
std::exception_ptr prepare_error;

// Adds x to the compensated sum (s, c).
inline void add_comp(double& s, double& c, double x)
{
    const double t = s + x;
    c += (std::fabs(s) >= std::fabs(x)) ? (s - t) + x : (x - t) + s;
    s = t;
}

// What one job's blocks add up.
struct JobSum {
    const float* th;  // th[ib], b[ib], e[ib]: bin ib of the spectrum
    const float* b;
    const float* e;
    int chi_last;
    double s = 0, c = 0;
};

// Sum of ((th - b) / e)^2 over m bins, in eight interleaved running sums.
inline __attribute__((always_inline)) double block_chisq(const float* th, const float* b,
                                                         const float* e, int m)
{
    double acc[8] = {};
    int i = 0;
    for (; i + 8 <= m; i += 8)
        for (int j = 0; j < 8; ++j) {
            const double r = (double(th[i + j]) - double(b[i + j])) / double(e[i + j]);
            acc[j] += r * r;
        }
    for (int j = 0; i + j < m; ++j) {
        const double r = (double(th[i + j]) - double(b[i + j])) / double(e[i + j]);
        acc[j] += r * r;
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

inline __attribute__((always_inline)) void sum_block(void* ctx, int ib, int n)
{
    JobSum& js = *static_cast<JobSum*>(ctx);
    const int m = std::min(n, js.chi_last - ib + 1);
    if (m > 0) add_comp(js.s, js.c, block_chisq(js.th + ib, js.b + ib, js.e + ib, m));
}

VM_WIDE_TARGET void sum_block_wide(void* ctx, int ib, int n) { sum_block(ctx, ib, n); }
void sum_block_base(void* ctx, int ib, int n) { sum_block(ctx, ib, n); }

// The defined sums of jobs first..first+n-1 (n <= max_chains), side by side, each added
// in its own bin order: the residual in extended precision, the sum rounded to double
// after each addition.
void defined_chains(int first, int n)
{
    const float* th[max_chains] = {};
    const float* b[max_chains] = {};
    const float* e[max_chains] = {};
    int len[max_chains] = {};
    double s[max_chains] = {};
    int most = 0;
    for (int g = 0; g < n; ++g) {
        const Job& jb = jobs[std::size_t(first + g)];
        const int at = i_fit_ctl.i_loc_0(jb.spec - 1) + jb.ib1 - 1;
        th[g] = fitdata.bin_th_data() + at;
        b[g] = fitdata.bin_data() + at;
        e[g] = fitdata.err_data() + at;
        len[g] = std::max(0, std::min(jb.ib2, jb.chi_last) - jb.ib1 + 1);
        most = std::max(most, len[g]);
    }
    for (int k = 0; k < most; ++k)
        for (int g = 0; g < max_chains; ++g)
            if (k < len[g]) {
                const long double r = (static_cast<long double>(th[g][k]) - b[g][k]) / e[g][k];
                s[g] = static_cast<double>(s[g] + r * r);
            }
    for (int g = 0; g < n; ++g) sums[std::size_t(first + g)] = s[g];
}

void run_job(void*, int i)
{
    const Job& jb = jobs[static_cast<std::size_t>(i)];
    workers_wait(prepared[std::size_t(jb.spec)], call_number);
    if (prepare_failed) return;
    const int off = i_fit_ctl.i_loc_0(jb.spec - 1);
    JobSum js{fitdata.bin_th_data() + off - 1, fitdata.bin_data() + off - 1,
              fitdata.err_data() + off - 1, jb.chi_last};
    const VulThAfter sum = vm_wide() ? sum_block_wide : sum_block_base;
    vul_th_range(jb.spec, jb.ib1, jb.ib2, sum, &js);
    sums[std::size_t(i)] = js.s + js.c;
}

void run_task(void*, int i)
{
    const Task& t = tasks[std::size_t(i)];
    const Job& jb = jobs[std::size_t(t.first)];
    if (!jb.defined) {
        run_job(nullptr, t.first);
        return;
    }
    for (int g = 0; g < t.count; ++g) {
        const Job& d = jobs[std::size_t(t.first + g)];
        workers_wait(prepared[std::size_t(d.spec)], call_number);
        if (prepare_failed) return;
        vul_th_range(d.spec, d.ib1, d.ib2, nullptr, nullptr);
    }
    defined_chains(t.first, t.count);
}

// Tasks of the jobs for `threads` threads: runs of jobs of whole short spectra share tasks,
// as evenly as the threads allow.
void make_tasks(int threads)
{
    tasks.clear();
    int defined = 0;
    for (const Job& jb : jobs) defined += jb.defined;
    const int per = std::clamp((defined + threads - 1) / std::max(threads, 1), 1, max_chains);
    for (int k = 0; k < int(jobs.size());) {
        int n = 1;
        if (jobs[std::size_t(k)].defined)
            while (n < per && k + n < int(jobs.size()) && jobs[std::size_t(k + n)].defined) ++n;
        tasks.push_back(Task{k, n});
        k += n;
    }
    prepare_order.clear();
    std::vector<bool> listed(std::size_t(used_spectra()) + 1, false);
    auto list = [&](int j) {
        if (!listed[std::size_t(j)]) prepare_order.push_back(j);
        listed[std::size_t(j)] = true;
    };
    const int nt = int(tasks.size());
    for (int s = 1; s < std::min(threads, nt); ++s)
        list(jobs[std::size_t(tasks[std::size_t(workers_share_start(nt, threads, s))].first)].spec);
    for (int j = 1; j <= used_spectra(); ++j) list(j);
}

// The caller's part of a pass: maps and prepares every spectrum, in prepare_order, and
// lets the jobs of each go as soon as it is ready.
void prepare_spectra(void*)
{
    try {
        for (const int j : prepare_order) {
            bestfit.fbest_sp(j) = 0;
            vul_map(j, call_x);
            vul_th_prepare(j);
            prepared[std::size_t(j)].store(call_number, std::memory_order_release);
        }
        // The mapping is left as it always was after a call: the last spectrum's.
        if (!prepare_order.empty() && prepare_order.back() != used_spectra()) vul_map(used_spectra(), call_x);
    } catch (...) {
        // The jobs must not wait for ever: they see the failure and do nothing.
        prepare_error = std::current_exception();
        prepare_failed = true;
        for (auto& p : prepared) p.store(call_number, std::memory_order_release);
    }
}

// Spectrum j's theory bins as they are cut into jobs.
Cut cut_of(int j)
{
    const int off = i_fit_ctl.i_loc_0(j - 1);
    return Cut{off, std::max(fitbins.jj_bin(1, j), 1), std::min(fitbins.jj_bin(2, j), max_theory_points - off),
               std::min(fitbins.jj_bin(2, j), max_fit_points - off)};
}

// Cuts spectrum j's theory bins into jobs; returns their bin count.
long add_jobs(int j, const Cut& c)
{
    if (c.last < c.first) return 0;
    if (c.last - c.first < chunk) {
        jobs.push_back(Job{j, c.first, c.last, c.chi_last, true});
    } else {
        for (int ib = c.first; ib <= c.last;) {
            const int end = std::min(c.last, (ib - 1) / chunk * chunk + chunk);
            jobs.push_back(Job{j, ib, end, c.chi_last, false});
            ib = end + 1;
        }
    }
    return long(c.last) - c.first + 1;
}

// The jobs of the spectra's bins as they are now.
void make_jobs()
{
    cuts_now.clear();
    for (int j = 1; j <= used_spectra(); ++j) cuts_now.push_back(cut_of(j));
    if (cuts_now == cuts) return;
    cuts = cuts_now;
    jobs.clear();
    job_bins = 0;
    for (int j = 1; j <= int(cuts.size()); ++j) job_bins += add_jobs(j, cuts[std::size_t(j - 1)]);
    sums.assign(jobs.size(), 0.0);
    task_threads = 0;
}

}  // namespace

double dirade_chisq(const double* x)
{
    vul_premap(x);
    make_jobs();
    const long fit = std::max(1L, job_bins / (min_bins_set > 0 ? min_bins_set : min_bins_per_thread));
    const int threads = int(std::min<long>(workers_available(), fit));
    if (threads != task_threads) {
        make_tasks(threads);
        task_threads = threads;
    }
    ++call_number;
    call_x = x;
    prepare_failed = false;
    workers_run(int(tasks.size()), threads, run_task, nullptr, prepare_spectra);
    if (prepare_failed) std::rethrow_exception(std::exchange(prepare_error, nullptr));

    double f = 0;
    std::size_t k = 0;
    for (int j = 1; j <= used_spectra(); ++j) {
        double s = 0, c = 0;
        for (; k < jobs.size() && jobs[k].spec == j; ++k) add_comp(s, c, sums[k]);
        s += c;
        s = (s <= chisq_cap) ? s : chisq_cap;  // also a not-a-number sum
        f += s;
        bestfit.fbest_sp(j) = s;
    }
    if (bestfit.fmin <= 0) bestfit.fmin = f;  // MINUIT had no minimum at the last look
    note_chisq(x, f);
    return f;
}

bool dirade_chisq_at(const double* x, int n, double& f)
{
    const LastChisq& l = last_chisq;
    if (!l.known || n > max_minuit_par) return false;
    for (int p = 1; p <= n; ++p)
        if (l.x[static_cast<std::size_t>(p)] != x[p]) return false;
    f = l.f;
    return true;
}

void dirade_chisq_forget() { last_chisq.known = false; }

void dirade_chisq_split(long min_bins) { min_bins_set = std::max(0L, min_bins); }
