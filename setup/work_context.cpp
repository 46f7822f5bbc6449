#include "setup/work_context.h"

#include "base/file_util.h"
#include "base/shell_folders.h"
#include "base/shell_ops.h"
#include "base/text.h"
#include "setup/install_rules.h"
#include "setup/product.h"

namespace gc {

void WorkContext::PostProgress(int percent) {
  if (HWND w = window()) ::PostMessageW(w, SETUP_MSG_PROGRESS, 1, percent);
}

void WorkContext::PostFailed(int code) {
  if (HWND w = window()) ::PostMessageW(w, SETUP_MSG_FAILED, 1, code);
}

void WorkContext::ReportUsage(int errorCode) {
  if (usage_sender) usage_sender(UsageReport{static_cast<int32_t>(op), v, c, l, errorCode});
}

void StartInstallCommands(const WorkContext& work) {
  if (work.install_commands.Kind() != JValue::kArray) return;
  TextPool pool;
  for (int i = 0; i < work.install_commands.Size(); ++i) {
    // Started as the signed-in user: this program runs elevated, the game center must not.
    // The program part is taken before the folder is put in front: the folder has blanks.
    std::wstring program, parameters;
    if (!SplitFolderCommand(work.install_folder,
                            ToWide(work.install_commands.Get(i).ToText(), pool, kCodePageUtf8), &program,
                            &parameters))
      continue;
    StartAsShellUser(program, parameters, std::wstring(), SW_SHOWNORMAL);
  }
}

void WorkContext::SignalDone() {
  if (quiet) {
    HandleWorkDone();
  } else if (HWND w = window()) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(w, SETUP_MSG_DONE, 0, 0, SMTO_NORMAL, 0, &ignored);
  }
}

namespace {

const struct {
  InstallError error;
  const wchar_t* text;
} kErrorTexts[] = {
    {InstallError::kBadPackage, L"安装包不正确, 请重新安装"},
    {InstallError::kUnreadablePackage, L"读取安装包失败, 请重新安装"},
    {InstallError::kBadConfiguration, L"配置文件不正确, 请重新安装"},
    {InstallError::kIncompleteArchive, L"安装包内容不正确, 请重新下载"},
    {InstallError::kTempArchive, L"不能写入临时文件, 请重新安装"},
    {InstallError::kArchiveUnopened, L"读取压缩数据失败, 请重新安装"},
    {InstallError::kUnpackFailed, L"解压失败, 请清理磁盘后重新安装"},
};

}  // namespace

const wchar_t* InstallErrorText(int code) {
  for (const auto& entry : kErrorTexts)
    if (CodeOf(entry.error) == code) return entry.text;
  return L"";
}

std::map<int, std::wstring> InstallErrorTexts() {
  std::map<int, std::wstring> texts;
  for (const auto& entry : kErrorTexts) texts[CodeOf(entry.error)] = entry.text;
  return texts;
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
