#include "sabrnode/caller_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

std::string CallerAddress(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    if (first == std::string_view::npos || last - first + 1 >= INET6_ADDRSTRLEN)
        return "";
    const std::string trimmed(text.substr(first, last - first + 1));
    in_addr v4{};
    in6_addr v6{};
    char shown[INET6_ADDRSTRLEN] = "";
    if (inet_pton(AF_INET, trimmed.c_str(), &v4) == 1)
        return inet_ntop(AF_INET, &v4, shown, sizeof shown);
    if (inet_pton(AF_INET6, trimmed.c_str(), &v6) != 1)
        return "";
    if (IN6_IS_ADDR_V4MAPPED(&v6))
        return inet_ntop(AF_INET, &v6.s6_addr[12], shown, sizeof shown);
    return inet_ntop(AF_INET6, &v6, shown, sizeof shown);
}

std::string ForwardedAddress(std::string_view header)
{
    const size_t comma = header.rfind(',');
    return CallerAddress(comma == std::string_view::npos ? header : header.substr(comma + 1));
}

bool ValidHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253)
        return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    }
    return true;
}

bool HostAllowed(std::string_view host, const std::vector<std::string>& names)
{
    // "[v6]:port", "[v6]", "name:port" or "name".
    std::string_view name = host;
    if (name.starts_with('[')) {
        const size_t close = name.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string_view rest = name.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string_view::npos))
            return false;
        in6_addr v6{};
        return inet_pton(AF_INET6, std::string(name.substr(1, close - 1)).c_str(), &v6) == 1;
    }
    const size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) {
        if (name.find_first_not_of("0123456789", colon + 1) != std::string_view::npos)
            return false;
        name = name.substr(0, colon);
    }
    if (name.ends_with('.'))
        name.remove_suffix(1);
    if (name.empty() || !ValidHostName(name))
        return false;
    in_addr v4{};
    const std::string text(name);
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1 || strcasecmp(text.c_str(), "localhost") == 0)
        return true;
    for (const std::string& allowed : names) {
        if (strcasecmp(allowed.c_str(), text.c_str()) == 0)
            return true;
    }
    return false;
}
