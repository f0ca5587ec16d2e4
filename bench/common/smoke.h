#pragma once

// A smoke run (RIGWELL_BENCH_SMOKE=1, as CI runs every benchmark once in its sanitizer build): a
// benchmark goes through each of its paths briefly and still checks what it read and how it
// ended, but its speed and memory targets do not set its exit status: figures taken from an
// instrumented build on a busy machine say nothing about them. A crash, a sanitizer finding, a
// failed round or a wrong value fails a smoke run as it fails a timed one.
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace rigwell::bench {

inline bool smokeRun()
{
    return qEnvironmentVariableIntValue("RIGWELL_BENCH_SMOKE") != 0;
}

// How much a benchmark does: `timed` for a timed run, `smoke` for a smoke run.
inline int smokeOr(int timed, int smoke)
{
    return smokeRun() ? smoke : timed;
}

// The exit status of a run whose checks passed: 1 when a target was missed, except in a smoke run.
inline int targetsStatus(bool met)
{
    if (met)
        return 0;
    if (!smokeRun())
        return 1;
    std::printf("(smoke run: the targets above are not gated)\n");
    return 0;
}

} // namespace rigwell::bench
