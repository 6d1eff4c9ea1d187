#include "model/uModelWinServices.h"

#include "model/IconReferencesWin.h"
#include "model/uDefaultWindowRuleConditions.h"
#include "objectmodel/WinSizeRoutines.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uShellRoutines.h"
#include "support/InitLog.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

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
  // The window tests are the defaults of the Windows trees; the center's own matching has no
  // regular-expression captions.
  ResetModelServices();
  if (center) {
    auto caption = s.Match.Caption;
    s.Match.Caption = [caption](const TModelWindowInfo& info, const std::string& pattern, int mode) {
      return mode != kCaptionRegex && caption(info, pattern, mode);
    };
  }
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
    if (!TSingleAppInstance(kCenterAppId).CheckApp()) return TCenterNotifyResult::NoCenter;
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
