#pragma once

#include <string>

namespace tsplatform {

// True when the host of 'url' is a name under ".invalid" (RFC 6761). Such
// names never resolve, so a request to one fails at once, as an unresolvable
// host would, without asking any resolver or proxy. 'host' receives the host
// part whenever the URL could be parsed. A URL libcurl cannot parse is not
// reserved: the request itself reports it.
bool UrlHostIsReservedInvalid(const std::string& url, std::string& host);

}  // namespace tsplatform
