#include "model/uModelWinServices.h"

#include <algorithm>
#include <cstring>

#include "model/IconReferencesWin.h"
#include "model/uDefaultWindowRuleConditions.h"
#include "objectmodel/WinSizeRoutines.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/ResourceReader.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

TModelWindowInfo ModelWindowInfoOf(HWND window) {
  const TWindowInfo record = GetWindowInfo(window, false);
  TModelWindowInfo info;
  info.Wnd = reinterpret_cast<uintptr_t>(window);
  info.FileName = record.FileName;
  info.WindowClass = record.WindowClass;
  info.WindowCaption = record.WindowCaption;
  // The caption as the window has it: a title beyond the code page fills a criterion whole.
  if (record.CaptionUtf8.empty() || !Utf8ToWide(record.CaptionUtf8, info.WideCaption))
    info.WideCaption = AnsiToWide(record.WindowCaption);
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
    s.Match.CompileCaptionRegex = [](const std::string&) { return std::function<bool(const std::string&)>(); };
    auto captionUtf8 = s.Match.CaptionUtf8;
    s.Match.CaptionUtf8 = [captionUtf8](const std::string& caption, const std::string& pattern, int mode) {
      return mode != kCaptionRegex && captionUtf8 && captionUtf8(caption, pattern, mode);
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
      ::MessageBoxW(nullptr, AnsiTextToWide(text).c_str(), L"Zelquar", MB_OK | MB_ICONERROR);
    };
  }
  s.WindowIconReference = [](uintptr_t window) { return GetWindowIconReference(reinterpret_cast<HWND>(window)); };
  s.WindowSizeName = [](const std::string& size, const std::string& wholeWorkArea, const std::string& unchanged) {
    try {
      return WindowSizeName(size, wholeWorkArea, unchanged);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  s.Log = [](const std::string& line) { WriteInitLog(line, true); };
  s.NotifyCenterOptionsSaved = [](const std::string& flags) {
    if (!TSingleAppInstance(kCenterAppId).CheckApp()) return TCenterNotifyResult::NoCenter;
    SendCenterCommand(4, static_cast<int32_t>(flags.size()), flags.data());
    return TCenterNotifyResult::Sent;
  };
  static constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  static constexpr char kRunValue[] = "Zelquar";
  s.ReadStartupEntry = [](std::string& value) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    if (!RegistryReadString(HKEY_CURRENT_USER, kRunKey, kRunValue, value)) value.clear();
    return true;
  };
  s.WriteStartupEntry = [](const std::string& value) {
    RegistryWriteString(HKEY_CURRENT_USER, kRunKey, kRunValue, value);
  };
  s.DeleteStartupEntry = [] { RegistryDeleteValue(HKEY_CURRENT_USER, kRunKey, kRunValue); };
  s.CenterProgramPath = [] { return GetProgramFolder() + "ZelquarCenter.exe"; };
  s.RegistryRead = [](bool machine, const std::string& key, const std::string& name, TRegistryValue& value) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExA(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS)
      return false;
    DWORD type = 0, size = 0;
    bool found = ::RegQueryValueExA(handle, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
                 size <= 1024 * 1024;
    std::string bytes(size, '\0');
    if (found)
      found = ::RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                                 &size) == ERROR_SUCCESS;
    ::RegCloseKey(handle);
    if (!found) return false;
    bytes.resize(std::min<size_t>(size, bytes.size()));
    value = TRegistryValue();
    if (type == REG_DWORD && bytes.size() == 4) {
      value.Kind = TRegistryValue::DWord;
      std::memcpy(&value.Number, bytes.data(), 4);
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      value.Kind = TRegistryValue::String;
      value.Text = bytes.substr(0, bytes.find('\0'));
    } else if (type == REG_BINARY) {
      value.Kind = TRegistryValue::Binary;
      value.Text = bytes;
    }
    return true;
  };
  s.RegistryWrite = [](bool machine, const std::string& key, const std::string& name, const TRegistryValue& value) {
    HKEY handle = nullptr;
    if (::RegCreateKeyExA(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE,
                          nullptr, &handle, nullptr) != ERROR_SUCCESS)
      return false;
    LONG result = ERROR_INVALID_PARAMETER;
    if (value.Kind == TRegistryValue::DWord) {
      const DWORD number = value.Number;
      result = ::RegSetValueExA(handle, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    } else if (value.Kind == TRegistryValue::String) {
      result = ::RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.Text.c_str()),
                                static_cast<DWORD>(value.Text.size() + 1));
    } else if (value.Kind == TRegistryValue::Binary) {
      result = ::RegSetValueExA(handle, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(value.Text.data()),
                                static_cast<DWORD>(value.Text.size()));
    }
    ::RegCloseKey(handle);
    return result == ERROR_SUCCESS;
  };
  s.SystemParameterRead = [](uint32_t action, int32_t& value) {
    INT result = 0;
    if (!::SystemParametersInfoA(action, 0, &result, 0)) return false;
    value = result;
    return true;
  };
  s.SystemParameterWrite = [](uint32_t action, int32_t value) {
    ::SystemParametersInfoA(action, static_cast<UINT>(value), nullptr, SPIF_SENDCHANGE | SPIF_UPDATEINIFILE);
  };
  // The probe's registration belongs to this thread and is gone before the answer.
  s.HotKeyIsFree = [](uint32_t flags, uint32_t keyCode) {
    if (!::RegisterHotKey(nullptr, 0, flags, keyCode)) return false;
    ::UnregisterHotKey(nullptr, 0);
    return true;
  };
  s.ProductHotKeyAtomExists = [](const std::string& text) {
    const std::string name = std::string("VTHotkey_") + kProductGuid + text;
    return name.size() <= 255 && ::GlobalFindAtomA(name.c_str()) != 0;
  };
  s.ScreenPixelsPerInch = [] {
    HDC dc = ::GetDC(nullptr);
    if (!dc) return 96;
    const int ppi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    return ppi > 0 ? ppi : 96;
  };
}
