// A caller's address as the node counts, compares and logs it, whether the
// caller came to the telnet port or through the web front (and maybe a
// reverse proxy before it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The numeric address in its usual text form, an IPv4 address that came
// mapped into IPv6 ("::ffff:192.0.2.7") as plain IPv4, so that one caller
// has one address on either port; empty when the text is no IP address.
std::string CallerAddress(std::string_view text);

// The caller's address from a reverse proxy's X-Forwarded-For header: its
// last entry, the one the proxy itself added (those before it came from the
// caller and prove nothing); empty when that entry is no IP address.
std::string ForwardedAddress(std::string_view header);

// A host name as --web-host takes it: letters, digits, '-' and '.', at
// most 253 characters.
bool ValidHostName(std::string_view name);

// Whether the web port answers a request whose Host header is host: an IP
// address (with or without the port), "localhost", or one of the names. A
// page of a site whose name was made to lead to this machine (DNS
// rebinding) names that site, and is refused.
bool HostAllowed(std::string_view host, const std::vector<std::string>& names);
