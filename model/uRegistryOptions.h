// Options whose values live in the registry instead of the options file, so that the center and the
// hook libraries read them without loading the configuration: plain items, plugin groups and
// Windows system parameters. Texts too long for a registry value go to a small file in the
// configuration folder and the value points at it.
#pragma once

#include <string>
#include <vector>

#include "modelbase/uModelGeneralClasses.h"

inline constexpr char kDefaultOptionsRegKey[] = "SOFTWARE\\Velmora Tools\\Zelquar";
inline constexpr char kPluginsRegKey[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center\\Plugins\\";
// Texts longer than this go to a redirection file.
inline constexpr size_t kMaxRegistryText = 2048;

class TRegistryOptionsItem : public TModelBaseObject {
 public:
  TRegistryOptionsItem();
  virtual std::string GetRegKey();
  virtual void ReadFromRegistry();
  virtual void WriteToRegistry();

  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void AfterInit() override;
  void SaveParams(const IHierStoragePtr& node) override;
  void SaveCustom(const IHierStoragePtr& node) override;
  bool SaveParamsRelative(const IHierStoragePtr& node, IBOMObject* tmpl) override;

 protected:
  bool RootIsMachine() const;
  // Sets "ParamValue" without a change notice and without marking the item changed.
  void SetValueQuietly(const Variant& value);
  void SetRegistryGroupForceReload(bool value);

 private:
  // The text read from the "FallbackRootKey" root because the item's own root had none: shown,
  // but not written to the item's own root unless the user changes it.
  std::string FFallbackText;
  bool FFromFallback = false;
};

class TPluginsOptions : public TRegistryOptionsItem {
 public:
  TPluginsOptions();
};

class TPluginOptions : public TRegistryOptionsItem {
 public:
  TPluginOptions();
  std::string GetRegKey() override;
  void SaveCustom(const IHierStoragePtr& node) override;

  // The center: a change notice (code 15) makes the value stale; the next look-up of "ParamValue"
  // reads the registry again (every look-up with "force_update").
  void Notify(int code, int value, const std::string& text) override;
  bool FindParam(std::string_view name, Variant& value) const override;
  Variant GetParam(std::string_view name, const Variant& def) const override;

 private:
  void RefreshIfStale(std::string_view name) const;
  mutable bool FStale = false;
  mutable bool FRefreshing = false;
};

// A Windows system parameter: read as the AND of its read actions, written to each write action.
class TSPIOptions : public TRegistryOptionsItem {
 public:
  TSPIOptions();
  std::string GetRegKey() override { return std::string(); }
  void ReadFromRegistry() override;
  void WriteToRegistry() override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

 protected:
  std::vector<int32_t> FReadActions;
  std::vector<int32_t> FWriteActions;
  bool FWriting = false;
};

// The redirection file's path relative to the configuration folder for an item name, or empty when
// the name could leave the folder (a path separator, ":" or "..").
std::string RedirectionFileOf(const std::string& itemName);

// Registers "REGISTRYOPTIONSITEM" and "SPIOPTIONS" (once per process).
void RegisterRegistryOptionsClasses();
