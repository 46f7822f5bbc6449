// Request paths of the statistics reports. Portable: no <windows.h>.
// Values go into the query unescaped, as the service expects.
#pragma once

#include <string>
#include <vector>

namespace gc {

// "/clt_v2_set?machid=..&plat=30&op=..&v=..&l=..&c=..&md5=.." plus "&e=.." when e != 0.
std::wstring UsageStatPath(const std::wstring& machine_id, int op, int v, int l, int c,
                           const std::wstring& md5, int e);

// "/clt_v2_fb?machid=..&plat=30&fb=" + the Base64 feedback document.
std::wstring FeedbackPath(const std::wstring& machine_id, const std::string& document_base64);

// "/clt_v2_set?machid=..&plat=30&v=..&l=..&c=..&stat=1" (or 0).
std::wstring LaunchStatPath(const std::wstring& machine_id, int v, int l, int c, bool started);

// Base64 of WriteJson({"check":[..],"feedback":[..]}) with its line feed; an
// empty list's member is left out. Texts are UTF-8.
std::string FeedbackDocument(const std::vector<int>& checks, const std::vector<std::string>& texts);

}  // namespace gc
