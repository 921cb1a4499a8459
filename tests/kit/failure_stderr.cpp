// The benchmarks' teller: a line on standard error; the benchmark itself
// looks at what its driver missed and skips the run with the reason.
#include <cstdio>

#include "tests/kit/failure.h"

namespace kit {

void Fail(std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace kit
