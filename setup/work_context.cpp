#include "setup/work_context.h"

#include "base/file_util.h"
#include "base/shell_folders.h"
#include "setup/product.h"

namespace gc {

void WorkContext::PostProgress(int percent) {
  if (HWND w = window()) ::PostMessageW(w, SETUP_MSG_PROGRESS, 1, percent);
}

void WorkContext::PostFailed(int code) {
  if (HWND w = window()) ::PostMessageW(w, SETUP_MSG_FAILED, 1, code);
}

void WorkContext::ReportUsage(int errorCode) {
  if (usage_sender) usage_sender(UsageReport{op, v, c, l, errorCode});
}

void WorkContext::SignalDone() {
  if (quiet) {
    HandleWorkDone();
  } else if (HWND w = window()) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(w, SETUP_MSG_DONE, 0, 0, SMTO_NORMAL, 0, &ignored);
  }
}

const wchar_t* InstallErrorText(int code) {
  static const struct {
    int code;
    const wchar_t* text;
  } kTexts[] = {
      {1, L"安装包不正确, 请重新安装"},     {2, L"读取安装包失败, 请重新安装"},
      {3, L"配置文件不正确, 请重新安装"},   {5, L"安装包内容不正确, 请重新下载"},
      {6, L"不能写入临时文件, 请重新安装"}, {7, L"读取压缩数据失败, 请重新安装"},
      {8, L"解压失败, 请清理磁盘后重新安装"},
  };
  for (const auto& entry : kTexts)
    if (entry.code == code) return entry.text;
  return L"";
}

}  // namespace gc

std::wstring GetGameDataFolder() {
  std::wstring roaming = gc::GetSpecialFolder(26, true);
  if (!roaming.empty()) {
    std::wstring candidate = roaming + gc::kGameDataSubFolder;
    if (FileExists(candidate)) return candidate;
  }
  return gc::GetSpecialFolder(35, true) + gc::kGameDataSubFolder;
}
