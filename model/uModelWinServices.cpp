#include "model/uModelWinServices.h"

#include "center/uApplicationRoutines.h"
#include "model/IconReferencesWin.h"
#include "model/uDefaultWindowRuleConditions.h"
#include "objectmodel/WinSizeRoutines.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uShellRoutines.h"
#include "support/InitLog.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

TWindowInfo ToWindowInfo(const TModelWindowInfo& info) {
  TWindowInfo record;
  record.Wnd = reinterpret_cast<HWND>(info.Wnd);
  record.FileName = info.FileName;
  record.WindowClass = info.WindowClass;
  record.WindowCaption = info.WindowCaption;
  return record;
}

}  // namespace

TModelWindowInfo ModelWindowInfoOf(HWND window) {
  const TWindowInfo record = GetWindowInfo(window, false);
  TModelWindowInfo info;
  info.Wnd = reinterpret_cast<uintptr_t>(window);
  info.FileName = record.FileName;
  info.WindowClass = record.WindowClass;
  info.WindowCaption = record.WindowCaption;
  return info;
}

void InstallWindowsModelServices(bool center) {
  auto& s = ModelServices();
  s.Match.ClassName = [](const TModelWindowInfo& info, const std::string& pattern) {
    return MatchWindowClassName(ToWindowInfo(info), pattern);
  };
  s.Match.Caption = [center](const TModelWindowInfo& info, const std::string& pattern, int mode) {
    return MatchWindowCaption(ToWindowInfo(info), pattern, mode, !center);
  };
  s.Match.FileName = [](const TModelWindowInfo& info, const std::string& pattern) {
    return MatchWindowFileName(ToWindowInfo(info), pattern);
  };
  // The module is only read for its string table, never run: LoadModuleString maps it as a data
  // file unless the process has it loaded already.
  s.LoadModuleString = [](const std::string& module, uint32_t id) {
    std::wstring text;
    if (!LoadModuleString(module, static_cast<UINT>(id), text, 1000)) text.clear();
    return text;
  };
  s.ExpandEnvironment = [](const std::string& text) { return ExpandEnvVars(text); };
  s.LongFileName = [](const std::string& path) { return GetLongFileName(path); };
  s.NotifyCenterRulesSaved = [] {
    if (!IsCenterInstancePresent()) return TCenterNotifyResult::NoCenter;
    return SendRequestToMessengerWindow(siMain, std::string(), std::string(), 2) ? TCenterNotifyResult::Sent
                                                                                : TCenterNotifyResult::Failed;
  };
  if (center) {
    s.ReportInvalidRulesFile = [](const std::string& text) { ModelLog("Load", text); };
  } else {
    s.ReportInvalidRulesFile = [](const std::string& text) {
      ::MessageBoxA(nullptr, text.c_str(), "Zelquar", MB_OK | MB_ICONERROR);
    };
  }
  s.WindowIconReference = [](uintptr_t window) { return GetWindowIconReference(reinterpret_cast<HWND>(window)); };
  s.WindowSizeText = [](const std::string& size, const std::string& placeholder) {
    try {
      return WindowSizeToDisplayText(size, placeholder);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  s.Log = [](const std::string& line) { WriteInitLog(line, true); };
}
