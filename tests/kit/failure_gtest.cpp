// The tests' teller: a failure of the running test, which goes on.
#include <gtest/gtest.h>

#include "tests/kit/failure.h"

namespace kit {

void Fail(std::string_view message) { ADD_FAILURE() << message; }

} // namespace kit
