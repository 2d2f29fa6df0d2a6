/*
 * Ends the process when a failed result's value is taken.
 */
#include "rules/Result.h"

#include <cstdio>
#include <cstdlib>

namespace Common::Detail {

void ValueOfFailure(const std::string& error) {
    std::fprintf(stderr, "the value of a failed result was taken; the failure: %s\n", error.c_str());
    // abort() need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

}  // namespace Common::Detail
