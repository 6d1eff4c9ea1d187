// The log console: records which rule or exclusion the hook libraries applied to which window
// (the last 1000 events, kept in "EventLog.ini"), offers "Show log window" in the tray menu, and
// owns the console window with its check box, list, menus and find dialog.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "center/MenuManagerIntf.h"
#include "center/uLogConsoleEvents.h"
#include "center/uPlugins.h"

constexpr UINT_PTR kSaveEventsTimerId = 14;
constexpr UINT kMsgAddEventRow = WM_USER;
constexpr UINT kMsgRefillList = WM_USER + 1;

class TLogConsoleWindowPlugin : public TPlugin,
                                public ICCRuleLogger,
                                public ICCMenuOwner,
                                public ICCWindowMessageListener {
 public:
  TLogConsoleWindowPlugin();
  ~TLogConsoleWindowPlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void BindOptions(bool optionsToo) override;

  void LogRuleEvent(HWND window, int32_t kind, const std::string& program, const std::string& caption,
                    const std::string& windowClass, const std::string& ruleName, int32_t ruleType) override;
  bool FillMenu(int context1, int context2, TCCMenuItemRef parent, ICCMenuManager& menuManager) override;
  void ExecuteMenuItem(int context1, int context2, intptr_t itemValue) override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  void ShowConsole();
  void DestroyConsole();
  void SaveEvents();
  void RefillList(bool clear);
  HWND ConsoleWindow() const { return FConsole; }
  HWND ListWindow() const { return FList; }
  int EventCount();
  // The display text of a field.
  std::string EventFieldText(const TEvent& event, int field, bool display);
  std::string GetRowText(int row);
  void FindNext();
  // The configuration program's UI context for the row's event ("" when the row has none).
  std::string RuleContextOfRow(int row);
  void SetFindText(const std::string& text) { FFindText = text; }

 private:
  void AddEvent(std::shared_ptr<TEvent> event);
  void MarkSavePending(bool value);
  void LoadEvents();
  void AddEventRow(const TEvent& event);
  std::shared_ptr<TEvent> EventOfRow(int row);
  void SaveWindowSettings();
  std::string GetConsoleCaption();
  void UpdateConsoleCaption();
  void InsertColumn(int index, int position);
  void HandleConsoleKey(WPARAM key);
  void OpenRuleOfRow();
  void ShowFindDialog();
  bool IsLoadedRuleName(const std::string& name);
  LRESULT ConsoleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK StaticConsoleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

  std::mutex FEventsLock;
  std::deque<std::shared_ptr<TEvent>> FEvents;
  std::unordered_map<uint64_t, std::shared_ptr<TEvent>> FBySequence;
  uint64_t FNextSequence = 1;
  bool FSavePending = false;
  HWND FConsole = nullptr;
  HWND FCheckBox = nullptr;
  HWND FList = nullptr;
  std::array<bool, kConsoleColumns> FShown = kDefaultColumnsShown;
  std::array<int, kConsoleColumns> FWidths = kDefaultColumnWidths;
  std::string FLineText, FCellText;
  std::string FFindText;
  char FFindBuffer[256] = {};
  HWND FFindDialog = nullptr;
  FINDREPLACEA FFindRecord{};
  bool FSearchDown = true;
  std::shared_ptr<TEvent> FContextEvent;
  ICCMenuManagerPtr FMenuManager;
  bool FListening = false;
  bool FContributing = false;
};

// Registers "LogConsoleWindowPlugin" (once per process).
void RegisterLogConsoleWindowPluginClass();
