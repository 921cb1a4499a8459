// Frames between the sysop's console and the node.
#include "sabrnode/console_link.h"

#include <algorithm>
#include <cstdint>

void AppendConsoleFrames(std::string* out, char kind, std::string_view text)
{
    do {
        const size_t size = std::min(text.size(), LongestConsoleFrame);
        out->push_back(kind);
        out->push_back(static_cast<char>(size >> 8));
        out->push_back(static_cast<char>(size & 0xff));
        out->append(text.substr(0, size));
        text.remove_prefix(size);
    } while (!text.empty());
}

bool TakeConsoleFrame(std::string* in, char* kind, std::string* text)
{
    if (in->size() < 3)
        return false;
    const size_t size = (static_cast<size_t>(static_cast<uint8_t>((*in)[1])) << 8) | static_cast<uint8_t>((*in)[2]);
    if (in->size() < 3 + size)
        return false;
    *kind = (*in)[0];
    *text = in->substr(3, size);
    in->erase(0, 3 + size);
    return true;
}
