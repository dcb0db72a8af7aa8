// signal_at.cpp -- linked into a test build of kavrin (kavrin_signalled), never into the
// program: KAVRIN_SIGNAL_AT="site:count:signal" raises the signal the count-th time a
// rewrite reaches the site (fio_whole_site: 1 placeholder made, 2 temporary made, 3 between
// the answer file and its table row), so a test can stop the run at that very moment.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "fio.h"

namespace {

int signal_site = 0, signal_count = 0, signal_number = 0;

void signal_at_site(FioWholeSite site)
{
    if (site == signal_site && --signal_count == 0) std::raise(signal_number);
}

// Before the program's main: the hook is in place for its whole run.
[[maybe_unused]] const bool armed = [] {
    const char* at = std::getenv("KAVRIN_SIGNAL_AT");
    if (at == nullptr ||
        std::sscanf(at, "%d:%d:%d", &signal_site, &signal_count, &signal_number) != 3 ||
        signal_count < 1 || signal_number < 1 || signal_number >= NSIG)
        return false;
    fio_whole_site = signal_at_site;
    return true;
}();

}  // namespace
