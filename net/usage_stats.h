// Fire-and-forget reports to the statistics service. Each is one GET on the
// caller's thread; nothing is returned, retried or shown.
#pragma once

#include <string>
#include <vector>

#include "net/server_request.h"

// Usage event: operation, version, channel, l, md5 text, error code (sent
// only when not 0).
// Each goes to `to`, by default the statistics service.
void SendUsageStat(int op, int v, int c, int l, const std::wstring& md5, int e,
                   const gc::ServiceEndpoint& to = gc::StatServiceEndpoint());

// Feedback form answers; nothing is sent when both lists are empty.
void SendFeedback(const std::vector<int>& checks, const std::vector<std::wstring>& texts,
                  const gc::ServiceEndpoint& to = gc::StatServiceEndpoint());

// Whether a recommended installer could be started.
void SendLaunchStat(int v, int c, int l, bool started,
                    const gc::ServiceEndpoint& to = gc::StatServiceEndpoint());
