// Fire-and-forget reports to the statistics service. Each is one GET on the
// caller's thread; nothing is returned, retried or shown.
#pragma once

#include <string>
#include <vector>

// Usage event: operation, version, channel, l, md5 text, error code (sent
// only when not 0).
void SendUsageStat(int op, int v, int c, int l, const std::wstring& md5, int e);

// Feedback form answers; nothing is sent when both lists are empty.
void SendFeedback(const std::vector<int>& checks, const std::vector<std::wstring>& texts);

// Whether a recommended installer could be started.
void SendLaunchStat(int v, int c, int l, bool started);
