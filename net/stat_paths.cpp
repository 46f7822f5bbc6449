#include "net/stat_paths.h"

#include "base/base64.h"
#include "base/json.h"

namespace gc {

std::wstring UsageStatPath(const std::wstring& machine_id, int op, int v, int l, int c,
                           const std::wstring& md5, int e) {
  std::wstring path = L"/clt_v2_set?machid=" + machine_id + L"&plat=30&op=" + std::to_wstring(op) +
                      L"&v=" + std::to_wstring(v) + L"&l=" + std::to_wstring(l) + L"&c=" +
                      std::to_wstring(c) + L"&md5=" + md5;
  if (e != 0) path += L"&e=" + std::to_wstring(e);
  return path;
}

std::wstring FeedbackPath(const std::wstring& machine_id, const std::string& document_base64) {
  return L"/clt_v2_fb?machid=" + machine_id + L"&plat=30&fb=" +
         std::wstring(document_base64.begin(), document_base64.end());
}

std::wstring LaunchStatPath(const std::wstring& machine_id, int v, int l, int c, bool started) {
  return L"/clt_v2_set?machid=" + machine_id + L"&plat=30&v=" + std::to_wstring(v) + L"&l=" +
         std::to_wstring(l) + L"&c=" + std::to_wstring(c) + L"&stat=" + (started ? L"1" : L"0");
}

std::string FeedbackDocument(const std::vector<int>& checks, const std::vector<std::string>& texts) {
  JValue document;
  for (size_t i = 0; i < checks.size(); ++i) {
    document.Member("check").Item(static_cast<int>(i)) = checks[i];
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    document.Member("feedback").Item(static_cast<int>(i)) = texts[i];
  }
  std::string text = WriteJson(document);
  return Base64EncodeBytes(text.data(), text.size());
}

}  // namespace gc
