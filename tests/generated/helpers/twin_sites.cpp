// Every twin and branch site of the probed units, run or not: the list the
// coverage report counts against (scripts/coverage.sh).
#include <cstdio>

#include "generated/helpers/twin_coverage_record.h"

int main() {
  kit::cov::write(stdout, true);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
