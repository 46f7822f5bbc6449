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

// Where a service request goes.
struct ServiceEndpoint {
  std::wstring host;
  unsigned short port = 80;
};

// The shipped program's configuration and statistics services (build settings).
ServiceEndpoint ConfigServiceEndpoint();
ServiceEndpoint StatServiceEndpoint();

// Same as RequestServerJson, to an explicit endpoint: callers that must reach another
// server (tests, demos) pass it in rather than changing a process-wide setting.
bool RequestServerJsonAt(const ServiceEndpoint& endpoint, const std::wstring& path, JValue& out,
                         bool encrypted);

}  // namespace gc
