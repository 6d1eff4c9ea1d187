// The global options "/Options": the root with its save and the reload flags it sends the center,
// and the option groups made of plain settings (general settings with the Windows start-up entry,
// the user-interface font, snapping and the action groups).
#pragma once

#include <string>

#include "modelbase/uModelGeneralClasses.h"

// Base of the option groups.
class TOptions : public TModelBaseObject {
 public:
  TOptions();

 protected:
  // Lists with built-in entries: only custom entries can be deleted, new ones can always be made.
  static void UpdateCustomItemCommand(const IUICommandPtr& command, const IUIElementPtr& target);
};

// The root "/Options": every group is stored as an "Options" element.
class TGlobalOptions : public TOptions {
 public:
  TGlobalOptions();
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  // Both compute the reload flags before the groups are written (over a template or without one).
  bool SaveContentRelative(const IHierStoragePtr& node, IBOMObject* tmpl) override;
  void SaveContent(const IHierStoragePtr& node) override;
  void ClearChanged() override;

  // 2 when registry-backed options changed, plus 1 when the center has to reload its options.
  int GetReloadFlags() const;
  // Recomputes the two flags from the groups' unsaved changes (the start of every save).
  void ComputeReloadFlags();

 protected:
  bool FRegistryOptionsChanged = false;
  bool FReloadNeeded = false;
  bool FNotifyCenter = false;
};

// "run_at_startup" mirrors the program's Windows start-up entry.
class TGeneralOptions : public TOptions {
 public:
  TGeneralOptions();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void ClearChanged() override;
};

// The font of the configuration program's windows.
class TUserInterfaceOptions : public TOptions {
 public:
  TUserInterfaceOptions();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};

// The group "/Options/Registry" of registry-backed items: each item is created by its stored type.
// Its "SystemSettingsChanged" reaches every item, since the system-parameter items act on it.
class TRegistryOptions : public TOptions {
 public:
  TRegistryOptions();
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

// "/Options/ConsoleSupport": registry-backed, but counted as a plain group for the reload flags.
class TConsoleSupportOptions : public TRegistryOptions {
 public:
  TConsoleSupportOptions();
};

class TGhostWindowOptions : public TOptions {
 public:
  TGhostWindowOptions();
};

class TTransparentWindowOptions : public TOptions {
 public:
  TTransparentWindowOptions();
};

class TWindowRollupOptions : public TOptions {
 public:
  TWindowRollupOptions();
};

class TAlignOptions : public TOptions {
 public:
  TAlignOptions();
};

class TMoveToMonitorOptions : public TOptions {
 public:
  TMoveToMonitorOptions();
};

// Refuses the modifiers "0" (no key at all), which would snap on every move.
class TWindowSnappingOptions : public TOptions {
 public:
  TWindowSnappingOptions();
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
};

// ---- routines the option groups share ----

// The display value of an options item: its "DisplayName" when set, else what the action named by
// its "action_name" in "ActionsPredefinedStructure" answers to "uigetagentdisplayvalue".
std::string OptionsItemDisplayValue(const IUIElementPtr& item);
// Sets "ValuesMapping" and "DisplayValues" of the element to the names and the text param of the
// content items of the template object, each joined by ";", leaving out the item named skip.
// False (nothing set) when there is no such template object.
bool SetTemplateValueLists(const IBOMObjectPtr& element, const std::string& templateName,
                           const std::string& textParam, const std::string& skip = std::string());
// The template item "CreateNewElement" names: the item "TemplateName" of the library
// "TemplatePath"; null when either names nothing (an empty name is no item, not the library).
IBOMObjectPtr CommandTemplateItem(const IUICommandPtr& command);
// Makes a user item in the list as "CreateNewElement" asks: type and settings from the template
// item (the type may come from the command), a free name from "BaseName" (default the base name)
// "_" and a number from "FirstIndex" (default 1), "Custom" declared, "OnCreate" run with the list
// as target. Null when no item could be made.
IUIElementPtr CreateCustomListItem(const IUICommandPtr& command, const IUIListPtr& list,
                                   const IBOMObjectPtr& templateItem, const std::string& baseName);

// The process-wide font of the user interface: the default font name (at most 31 characters,
// "MS Shell Dlg" at start), the default font height in pixels (0 = the system's) and the font size
// in points (8 at start) by which the controls scale their sizes.
std::string InterfaceDefaultFontName();
void SetInterfaceDefaultFontName(const std::string& name);
int InterfaceDefaultFontHeight();
int InterfaceFontSize();
// Applies a font size in points: the default font height and the scale factor; 0 changes nothing.
void ApplyInterfaceFontSize(int size);
// Puts the font back to its start values (tests).
void ResetInterfaceFont();

// Registers the options unit's classes: "CAPTIONBUTTONSOPTIONSITEM" (a plain element), "Options",
// "GENERALOPTIONS", "REGISTRYOPTIONS", "CONSOLESUPPORTOPTIONS" and "UserInterfaceOptions"; and installs the font size as the source of the
// converters that scale with it. Once per process.
void RegisterOptionsClasses();
