#include "net/usage_stats.h"

#include "base/json.h"
#include "base/text.h"
#include "gc_settings.h"
#include "net/machine_id.h"
#include "net/server_request.h"
#include "net/stat_paths.h"

namespace {

void Send(const gc::ServiceEndpoint& to, const std::wstring& path) {
  JValue scratch;
  gc::RequestServerJsonAt(to, path, scratch, false);
}

}  // namespace

void SendUsageStat(int op, int v, int c, int l, const std::wstring& md5, int e,
                   const gc::ServiceEndpoint& to) {
  Send(to, gc::UsageStatPath(GetMachineId(), op, v, l, c, md5, e));
}

void SendFeedback(const std::vector<int>& checks, const std::vector<std::wstring>& texts,
                  const gc::ServiceEndpoint& to) {
  if (checks.empty() && texts.empty()) return;
  TextPool pool;
  std::vector<std::string> utf8;
  for (const std::wstring& text : texts) utf8.push_back(ToNarrow(text.c_str(), pool, kCodePageUtf8));
  Send(to, gc::FeedbackPath(GetMachineId(), gc::FeedbackDocument(checks, utf8)));
}

void SendLaunchStat(int v, int c, int l, bool started, const gc::ServiceEndpoint& to) {
  Send(to, gc::LaunchStatPath(GetMachineId(), v, l, c, started));
}
