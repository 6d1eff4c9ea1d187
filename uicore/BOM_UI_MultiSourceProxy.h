// One element that stands for a multi-selection: a param reads as the common value of all sources
// (empty when they differ) and a write goes to every source as one undo step; children that all
// sources have appear as nested proxies; list edits go to every source. The proxy listens to its
// sources only while it has listeners of its own, and stops when it is finalized.
#pragma once

#include <string>
#include <string_view>

#include "uicore/BOM_UI_Objects.h"

class IUIMultiSourceProxy : public virtual IUIElement {
 public:
  virtual const TUIElementArray& GetSources() = 0;
  virtual void SetSources(const TUIElementArray& sources) = 0;
  virtual void ReleaseSources() = 0;
  virtual bool HasSources() = 0;
};

class TUIMultiSourceProxy : public TUIElement,
                            public virtual IUIMultiSourceProxy,
                            public virtual IUIElementSession,
                            public virtual IUIContentListener {
 public:
  TUIMultiSourceProxy();
  ~TUIMultiSourceProxy() override;

  // IUIMultiSourceProxy
  const TUIElementArray& GetSources() override { return FSources; }
  void SetSources(const TUIElementArray& sources) override;
  void ReleaseSources() override;
  bool HasSources() override { return FHasSources; }

  // Callbacks from the sources.
  void ParamChanged(std::string_view name, const Variant& value) override;
  void ItemAdded(const IUIElementPtr& item) override;
  void ItemDeleted(const IUIElementPtr& item) override;
  void ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) override;

  // Model object
  using TUIElement::ParamChanged;
  bool CanChangeName(std::string_view newName) override;
  IBOMObjectPtr FindChild(std::string_view name) override;
  std::string GetTypeName() const override;
  bool ParamExists(std::string_view name) const override;
  bool FindParam(std::string_view name, Variant& value) const override;
  using TBOMObject::GetParam;
  Variant GetParam(std::string_view name, const Variant& def) const override;
  void SetParam(std::string_view name, const Variant& value) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  void Done() override;

  // UI element
  std::string GetDisplayValue(const IUIElementPtr& item) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void AddParamListener(const IUIElementSessionPtr& listener) override;
  void RemoveParamListener(const IUIElementSession* listener) override;
  std::string GetControlContext(std::string_view controlName) override;
  int GetItemCount() override;
  IUIElementPtr GetItem(const Variant& key) override;
  IUIElementPtr AddItem(const IUIElementPtr& item) override;
  void DeleteItem(const IUIElementPtr& item) override;
  bool IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) override;
  void MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) override;
  void AddContentListener(const IUIContentListenerPtr& listener) override;
  void RemoveContentListener(const IUIContentListener* listener) override;

 private:
  bool ContentMustBeBuilt();
  void BuildContent();
  std::shared_ptr<TUIMultiSourceProxy> MakeProxy(const TUIElementArray& sources, const std::string& name);
  // Each source's content item of that name; empty when one source lacks it.
  TUIElementArray ItemsNamed(const std::string& name);
  void SubscribeParams();
  void UnsubscribeParams();
  void SubscribeContent();
  void UnsubscribeContent();
  void RunOnOwner(std::string_view commandName);
  bool OwnerCombines();

  TUIElementArray FSources;
  bool FHasSources = false;
  bool FDistributing = false;
  bool FMirroring = false;
  bool FParamsSubscribed = false;
  bool FContentSubscribed = false;
};

// Registers "bomuimultisourceproxy" (once per process).
void RegisterUIMultiSourceProxyClasses();
