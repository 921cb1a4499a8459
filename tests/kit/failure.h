// How the kit tells of a step that came to nothing (a text that never came,
// a program that did not end, a file it could not make): each program that
// links the kit links one of the two tellers, the tests test_kit_gtest (a
// test failure), the benchmarks test_kit_stderr (a line on standard error).
#pragma once

#include <string_view>

namespace kit {

void Fail(std::string_view message);

} // namespace kit
