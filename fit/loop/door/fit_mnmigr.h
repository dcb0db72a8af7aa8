// fit_mnmigr.h -- the program's MIGRAD step (fit_mnmigr), which the engine's own tests and
// benches set as the program does.
#pragma once

#include "../mnmigr.h"
