// workers.h -- a small pool of worker threads for passes over the fitted bins.
//
// A pass is a numbered list of jobs; each job writes only its own results, so the caller
// gets the same numbers whichever thread ran which job. The pool starts its threads at the
// first pass that wants them and keeps them until the process ends.
#pragma once

#include <atomic>
#include <cstdint>

// Threads a pass may use: OMP_NUM_THREADS when it holds a number from 1 up, else the
// processors this process may run on; a limit set by workers_limit comes first.
int workers_available();

// The default count for a value of OMP_NUM_THREADS (null when unset; its first number
// counts, up to 256) and the number of processors.
int workers_default(const char* omp_num_threads, int processors);

// Tests and benches: at most n threads from now on (n of 0 or below: the default again).
void workers_limit(int n);

// Runs job(ctx, i) once for every i from 0 to n-1 on up to `threads` threads, the calling
// thread among them, and returns when every job is done. When `first` is given the calling
// thread runs first(ctx) once the other threads may start, before any job of its own: work
// that the jobs need may be made there while they begin, each job waiting for its part.
// Neither jobs nor first may throw.
void workers_run(int n, int threads, void (*job)(void* ctx, int i), void* ctx,
                 void (*first)(void* ctx) = nullptr);

// The first job of taker s's own share of a pass of n jobs on `threads` threads (the caller
// is taker 0): where that taker begins.
int workers_share_start(int n, int threads, int s);

// A job's wait for work that `first` makes: returns once flag holds value, spinning
// meanwhile (yielding the processor only after a millisecond or so).
void workers_wait(const std::atomic<std::uint64_t>& flag, std::uint64_t value);
