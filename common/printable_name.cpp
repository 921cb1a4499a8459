/*
 * Copies a name byte by byte, keeping the order.
 */
#include "common/printable_name.h"

#include <cstdint>

std::string PrintableName(std::string_view name)
{
    std::string printable;
    for (const char c : name) {
        // Where char is signed, bytes 128..255 would compare below 32.
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 32 && byte != 127)
            printable.push_back(c);
    }
    return printable;
}
