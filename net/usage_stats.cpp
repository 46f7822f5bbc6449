#include "net/usage_stats.h"

#include "base/json.h"
#include "base/text.h"
#include "gc_settings.h"
#include "net/machine_id.h"
#include "net/server_request.h"
#include "net/stat_paths.h"

namespace {

void Send(const std::wstring& path) {
  TextPool pool;
  JValue scratch;
  RequestServerJson(ToWide(gc_settings::kStatHost, pool, kCodePageUtf8), path, scratch, false);
}

}  // namespace

void SendUsageStat(int op, int v, int c, int l, const std::wstring& md5, int e) {
  Send(gc::UsageStatPath(GetMachineId(), op, v, l, c, md5, e));
}

void SendFeedback(const std::vector<int>& checks, const std::vector<std::wstring>& texts) {
  if (checks.empty() && texts.empty()) return;
  TextPool pool;
  std::vector<std::string> utf8;
  for (const std::wstring& text : texts) utf8.push_back(ToNarrow(text.c_str(), pool, kCodePageUtf8));
  Send(gc::FeedbackPath(GetMachineId(), gc::FeedbackDocument(checks, utf8)));
}

void SendLaunchStat(int v, int c, int l, bool started) {
  Send(gc::LaunchStatPath(GetMachineId(), v, l, c, started));
}
