// A caller's address as the node counts, compares and logs it, whether the
// caller came to the telnet port or through the web front (and maybe a
// reverse proxy before it).
#pragma once

#include <string>
#include <string_view>

// The numeric address in its usual text form, an IPv4 address that came
// mapped into IPv6 ("::ffff:192.0.2.7") as plain IPv4, so that one caller
// has one address on either port; empty when the text is no IP address.
std::string CallerAddress(std::string_view text);

// The caller's address from a reverse proxy's X-Forwarded-For header: its
// last entry, the one the proxy itself added (those before it came from the
// caller and prove nothing); empty when that entry is no IP address.
std::string ForwardedAddress(std::string_view header);
