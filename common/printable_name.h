// Names as they may be stored and shown: only their printable characters.
#pragma once

#include <string>
#include <string_view>

// The name without its control characters (bytes below 32, and 127), so
// that it cannot split a line of a file, ring a bell or start an escape
// sequence on the caller's or the sysop's screen. Bytes 128..255 are the
// code page's letters and signs and stay.
std::string PrintableName(std::string_view name);
