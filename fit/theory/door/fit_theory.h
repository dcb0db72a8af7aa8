// fit_theory.h -- the theory room as the other rooms see it: parameter values mapped to the
// slots of each fitted spectrum, the table of signal forms (what the set-up asks and the
// report shows of each), the theory of the bins, the chi-square against the data and the
// relaxation-function tables. The relaxation functions, the dynamic Kubo-Toyabe physics, the
// vector math and the workers stay inside (the table generator, tests and benches that
// need them link fit_theory_inside).
#pragma once

#include "../chisq.h"
#include "../rlx_tables.h"
#include "../sig_forms.h"
#include "../vul_map.h"
#include "../vul_th.h"
