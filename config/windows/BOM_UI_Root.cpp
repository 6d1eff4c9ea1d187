#include "config/windows/BOM_UI_Root.h"

#include <mutex>
#include <random>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "uicore/BOM_UI_Classes.h"
#include "uicore/BOM_UI_EventLog.h"
#include "config/windows/BOM_UI_Window.h"
#include "objectmodel/uShellRoutines.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"

namespace {

TUIMessageLoop& MessageLoop() {
  static TUIMessageLoop loop;
  return loop;
}

TUIPreferencesFolderProvider& FolderProvider() {
  static TUIPreferencesFolderProvider provider;
  return provider;
}

std::string DefaultPreferencesFolder() {
#ifdef _WIN32
  return GetUserDataFolder();
#else
  return std::string();
#endif
}

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

std::vector<std::string> IntersessionNames(const IBOMObject& control) {
  std::vector<std::string> names;
  TOneArrayOfString pieces;
  SplitOutsideBraces(control.GetParamStr("IntersessionParams"), pieces, ';', false);
  for (const auto& piece : pieces)
    if (std::string name(TrimText(piece)); !name.empty()) names.push_back(name);
  return names;
}

// A stored text read back in the kind of the param's current value; nothing when it does not
// read as that kind (a damaged or hand-edited file).
bool ValueOfKind(const Variant& current, const std::string& text, Variant& value) {
  // Descriptions load numbers as text: a text that reads as a number asks for a number too.
  const bool numberText = current.IsString() && Variant(current.AsString()).TryAsInt64().has_value();
  if (current.IsBoolean()) {
    const auto b = Variant(text).TryAsBoolean();
    if (!b) return false;
    value = Variant(*b);
    return true;
  }
  if (current.IsOrdinal() || numberText) {
    const auto n = Variant(text).TryAsInt64();
    if (!n || *n < INT32_MIN || *n > INT32_MAX) return false;
    value = Variant(static_cast<int32_t>(*n));
    return true;
  }
  if (current.IsFloat()) {
    const auto d = Variant(text).TryAsDouble();
    if (!d) return false;
    value = Variant(*d);
    return true;
  }
  value = Variant(text);
  return true;
}

std::string StoredText(const Variant& value) {
  if (value.IsBoolean()) return value.AsBoolean() ? "-1" : "0";
  return value.ToStringDef();
}

void LogSkippedPreference(const std::string& key, const std::string& name, const std::string& text,
                          const std::string& reason) {
  WriteUIEventLog({"ui_preferences", UIEventLogField(key), UIEventLogField(name), "Skipped", UIEventLogField(text),
                   UIEventLogField(reason)});
}

}  // namespace

void SetUIMessageLoop(TUIMessageLoop loop) { MessageLoop() = std::move(loop); }

void SetUIPreferencesFolderProvider(TUIPreferencesFolderProvider provider) { FolderProvider() = std::move(provider); }

std::string MakeWindowInstanceName(std::string_view windowName, std::string_view key) {
  return std::string(windowName) + "_" + std::string(key);
}

TUIPtr FindUIRoot(const IBOMObjectPtr& object) {
  IBOMObjectPtr current = object;
  while (current) {
    if (auto ui = std::dynamic_pointer_cast<TUI>(current)) return ui;
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(current);
    current = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
  }
  return nullptr;
}

TUI::TUI() {
  FTypeName = "UI";
  FName = "UI";
  AddParam("MainWindowName", Variant("-undefined-"), BOM_PARAM_STORED);
  FPreferencesFolder = WithBackslash(FolderProvider() ? FolderProvider()() : DefaultPreferencesFolder());
}

TUI::~TUI() = default;

void TUI::LoadSubObjects(const IHierStoragePtr& node) {
  // Controls and windows are created from their descriptions on demand, never at load.
  if (node && node->GetChildCount("control") > 0) FDescription = node;
}

void TUI::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElement::Init(owner);
  if (!IsInitialized()) return;
  auto document = std::make_shared<TXMLStorage>();
  bool loaded = false;
  try {
    loaded = document->LoadFromFile(PreferencesFile()) && document->GetNode() != nullptr;
  } catch (const std::exception& e) {
    WriteUIEventLog({"ui_preferences", "Load", "Failed", UIEventLogField(e.what())});
    loaded = false;
  }
  if (!loaded) {
    document = std::make_shared<TXMLStorage>();
    document->CreateNew("ui_preferences");
  }
  FPreferences = document;
  // Controls restore and store their intersession params through this root from now on.
  std::weak_ptr<TUI> self = std::dynamic_pointer_cast<TUI>(Self());
  SetIntersessionRegistry([self](TUIControl& control, bool registering) {
    auto ui = self.lock();
    if (!ui) return;
    if (registering) ui->RegisterControl(control);
    else ui->UnregisterControl(control);
  });
}

void TUI::DoneContent() {
  // Open windows are hidden with their controls before they are finalized.
  if (!ContentEmpty()) {
    auto content = GetContent();
    for (int i = 0; i < content->GetCount(); ++i)
      if (auto control = std::dynamic_pointer_cast<TUIControl>(content->GetItemAt(i))) control->HideTree();
  }
  TUIElement::DoneContent();
}

void TUI::Done() {
  // The windows store their params while they are finalized: the file is written after them.
  TUIElement::Done();
  if (FPreferences && !GetParamBool("NeedToRestart", false)) {
    if (auto file = std::dynamic_pointer_cast<IStorageFile>(FPreferences)) {
      try {
        file->SaveToFile(PreferencesFile(), false);
      } catch (const std::exception&) {
        // Failures while saving the preferences are not reported.
      }
    }
  }
  FPreferences.reset();
  FDescription.reset();
  SetIntersessionRegistry(nullptr);
}

IBOMObjectPtr TUI::CreateControl(std::string_view name) {
  if (!FDescription) return nullptr;
  const int count = FDescription->GetChildCount("control");
  for (int i = 0; i < count; ++i) {
    IHierStoragePtr node = FDescription->GetChild("control", i);
    if (!node || node->GetParamValue("name", TXmlValue("")) != name) continue;
    std::string type = node->GetParamValue("type", TXmlValue(""));
    if (type.empty()) type = "bomuicontrol";
    IBOMObjectPtr object = CreateBOMObject(type, name);
    if (!object || !std::dynamic_pointer_cast<TUIControl>(object)) return nullptr;
    if (auto persist = std::dynamic_pointer_cast<IPersistObject>(object)) persist->Load(node);
    return object;
  }
  return nullptr;
}

std::string TUI::PreferencesKey(TUIControl& control) {
  const std::string path = control.GetPath();
  return path == "/" ? control.GetName() : path;
}

IHierStoragePtr TUI::FindPreferencesNode(const std::string& key, bool create) {
  auto root = std::dynamic_pointer_cast<IHierStorage>(FPreferences);
  if (!root) return nullptr;
  const int count = root->GetChildCount("control");
  for (int i = 0; i < count; ++i) {
    IHierStoragePtr node = root->GetChild("control", i);
    if (node && node->GetParamValue("name", TXmlValue("")) == key) return node;
  }
  if (!create) return nullptr;
  IHierStoragePtr node = root->AddChild("control");
  if (node) node->SetParamValue("name", TXmlValue(key));
  return node;
}

void TUI::RegisterControl(TUIControl& control) {
  const std::string key = PreferencesKey(control);
  IHierStoragePtr node = FindPreferencesNode(key, false);
  if (!node) return;
  for (const std::string& name : IntersessionNames(control)) {
    if (node->GetChildCount(name) == 0) continue;
    const std::string text = node->GetChildValue(name).AsString();
    Variant current;
    control.FindParam(name, current);
    Variant value;
    if (!ValueOfKind(current, text, value)) {
      LogSkippedPreference(key, name, text, "not a value of the param's kind");
      continue;
    }
    // A value its param or property refuses is skipped: a damaged file never stops a window.
    try {
      control.RestoreIntersessionParam(name, value);
    } catch (const std::exception& e) {
      LogSkippedPreference(key, name, text, e.what());
      if (current.IsEmpty()) continue;
      try {
        control.SetParam(name, current);
      } catch (const std::exception&) {
      }
    }
  }
}

void TUI::UnregisterControl(TUIControl& control) {
  if (!FPreferences) return;
  const std::string key = PreferencesKey(control);
  IHierStoragePtr node;
  for (const std::string& name : IntersessionNames(control)) {
    Variant value;
    if (!control.FindParam(name, value) || value.IsEmpty() || value.IsInterface()) continue;
    if (!node) node = FindPreferencesNode(key, true);
    if (!node) return;
    node->SetChildValue(name, TXmlValue(StoredText(value)));
  }
}

TUIWindowPtr TUI::ShowWindow(std::string_view windowName, const IUIElementPtr& edited, const IUIElementPtr& result,
                             const std::string& uiContext, void* ownerWindow) {
  auto window = std::dynamic_pointer_cast<TUIWindow>(CreateControl(windowName));
  if (!window) return nullptr;
  AddWindow(window);
  if (!window->IsInitialized()) {
    RemoveWindow(window->GetName());
    return nullptr;
  }
  window->Open(edited, result, ownerWindow, uiContext);
  return window;
}

TUIWindowPtr TUI::OpenWindow(std::string_view key, const std::string& uiContext, void* ownerWindow,
                             const IUIElementPtr& edited, std::string_view windowName) {
  const std::string instance = MakeWindowInstanceName(windowName, key);
  if (auto open = FindWindow(instance)) return open;
  auto window = ShowWindow(windowName, edited, nullptr, uiContext, ownerWindow);
  if (!window) return nullptr;
  window->SetName(instance);
  if (!window->ParamExists("Alias")) window->AddParam("Alias", Variant(std::string(windowName)), BOM_PARAM_STORED);
  else window->SetParam("Alias", Variant(std::string(windowName)));
  return window;
}

void TUI::Run(const std::string& parameters) {
  std::string value;
  for (const char* name : {"MainWindowName", "MainWindowUIElementName"}) {
    if (!GetNamedValue(parameters, name, ';', value)) continue;
    if (ParamExists(name)) SetParam(name, Variant(value));
    else AddParam(name, Variant(value), BOM_PARAM_STORED);
  }
  std::string context;
  GetNamedValue(parameters, "MainWindowUIContext", ';', context);
  const std::string mainName = GetParamStr("MainWindowName");
  const std::string elementPath = GetParamStr("MainWindowUIElementName");
  IUIElementPtr element;
  if (!elementPath.empty()) {
    IBOMObjectPtr root = GetRoot();
    std::string_view relative = elementPath;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    if (relative.empty()) element = Supports<IUIElement>(root);
    else if (root) element = Supports<IUIElement>(root->FindObject(relative));
  }
  ShowWindow(mainName, element, nullptr, context, nullptr);
  if (ContentEmpty()) {
    // Nothing to show: the application asks the center what to do.
    if (auto root = GetRoot(); root && root.get() != static_cast<IBOMObject*>(this)) {
      if (!root->ParamExists("RequestDelayedCommand")) root->AddParam("RequestDelayedCommand", Variant(true), 0);
      else root->SetParam("RequestDelayedCommand", Variant(true));
    }
  }
  if (FTerminated || !MessageLoop().Run) return;
  FRunning = true;
  MessageLoop().Run();
  FRunning = false;
}

void TUI::Terminate() {
  FTerminated = true;
  if (MessageLoop().Terminate) MessageLoop().Terminate();
}

void TUI::SetEndWhenEmpty(bool value) {
  FEndWhenEmpty = value;
  if (value && ContentEmpty()) Terminate();
}

void TUI::AddWindow(const IBOMObjectPtr& window) {
  if (!window) return;
  if (!GetContent()->Add(window)) return;
  if (IsInitialized())
    if (auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(window))
      slave->Initialize(std::dynamic_pointer_cast<IBOMObjectOwner>(Self()));
}

void TUI::RemoveWindow(std::string_view name) {
  if (auto content = GetContent(); content->IndexByKey(name) >= 0) {
    IBOMObjectPtr item = content->GetItemByName(name);
    if (auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(item); slave && slave->IsInitialized())
      slave->Finalize();
    content->Delete(Variant(std::string(name)));
  }
  if (FEndWhenEmpty && ContentEmpty()) Terminate();
}

TUIWindowPtr TUI::FindWindow(std::string_view path) {
  if (path.empty() || ContentEmpty()) return nullptr;
  IBOMObjectPtr item = GetContent()->GetItemByName(path);
  if (!item) item = FindObject(path);
  return std::dynamic_pointer_cast<TUIWindow>(item);
}

TUIWindowPtr TUI::GetMainWindow() { return FindWindow(GetParamStr("MainWindowName")); }

void TUI::ShowOrActivateWindow(std::string_view windowName) {
  if (auto window = FindWindow(windowName)) {
    window->BringIntoView();
    return;
  }
  ShowWindow(windowName, nullptr, nullptr, std::string(), nullptr);
}

void TUI::ForEachWindow(const Variant& value,
                        const std::function<void(void*, const TUIWindowPtr&, const Variant&)>& callback,
                        void* userData) {
  if (ContentEmpty() || !callback) return;
  // A callback may close windows: walk a copy.
  std::vector<TUIWindowPtr> windows;
  auto content = GetContent();
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto window = std::dynamic_pointer_cast<TUIWindow>(content->GetItemAt(i))) windows.push_back(window);
  for (const auto& window : windows) callback(userData, window, value);
}

std::string TUI::MakeRandomWindowName(const std::string& name) {
  static std::mt19937 random{std::random_device{}()};
  auto content = GetContent();
  auto used = [&](const std::string& candidate) { return content->IndexByKey(candidate) >= 0; };
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string candidate = name + std::to_string(random() % 10000);
    if (!used(candidate)) return candidate;
  }
  for (int n = 0; n < 10000; ++n)
    if (std::string candidate = name + std::to_string(n); !used(candidate)) return candidate;
  return name;
}

void RegisterUIRootClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIFrameworkClasses();
    RegisterUIControlClasses();
    RegisterObjectClass<TUI>("UI");
    RegisterObjectClass<TUIWindow>("window");
  });
}
