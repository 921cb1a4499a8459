#include "sabrnode/caller_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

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
