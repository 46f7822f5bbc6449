// One GET to one of the maker's services, reply unpacked (and decrypted when
// asked) and parsed into a JValue.
#pragma once

#include <string>

#include "base/json.h"

// GETs `path` from `host` on the service port (80), decrypts the reply when
// `encrypted` (AES-128-CBC, IV in the last 16 bytes), unpacks it and parses
// it into `out`. An empty reply is a success that leaves `out` as it was.
bool RequestServerJson(const std::wstring& host, const std::wstring& path, JValue& out,
                       bool encrypted);

namespace gc {

// Same, to an explicit port (the overload above uses the service port).
bool RequestServerJsonAt(const std::wstring& host, unsigned short port, const std::wstring& path,
                         JValue& out, bool encrypted);

// Process-wide redirection of every service request to one endpoint (tests
// and demos point it at a loopback server). An empty host turns it off. Set
// it before requests start; it is not synchronised with running requests.
void SetServiceEndpointOverride(const std::wstring& host, unsigned short port);

}  // namespace gc
