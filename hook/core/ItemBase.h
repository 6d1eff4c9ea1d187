// The base of everything the hook library builds by name from the published rules and of its
// in-process plugins: a named item created from a parameter string, the library's class registry
// wrappers, the window-criterion classes and the plugin base.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/GeneralClasses.h"
#include "support/QRVCollection.h"

namespace hook {

class IItem : public virtual IInterface {
 public:
  virtual std::string GetName() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual void ParseItemParams(std::string_view params) = 0;
};

class TAbstractItem : public TAbstractObject, public virtual IItem {
 public:
  // "name" (exactly so spelled) sets the item's name; other keys are the descendants'.
  void SetParam(const std::string& key, const Variant& value) override;
  std::string GetName() const override { return FName; }
  void SetName(const std::string& name) override { FName = name; }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }
  // Whether the object is of the class T or derives from it.
  template <class T>
  bool IsObjectOfClass() const {
    if constexpr (std::is_base_of_v<T, TAbstractItem>) {
      return true;
    } else {
      return dynamic_cast<const T*>(this) != nullptr;
    }
  }

 private:
  std::string FName;
};

// The base of the library's keyed collections of interfaces.
template <class T>
class TAbstractCollection : public TInterfaceCollection<T> {
 public:
  int IndexByKeyText(const std::string& key) const { return this->IndexByKey(key); }
};

// The registry of item types of this library (names compared without regard to case).
TClassesRegistry& ItemClassesRegistry();
// Raises EDuplicateClassName when the name is taken.
void RegisterItemClass(std::string_view name, TAbstractObjectFactory factory);
template <class T>
void RegisterItemClass(std::string_view name) {
  RegisterItemClass(name, [] { return std::static_pointer_cast<TAbstractObject>(std::make_shared<T>()); });
}
bool FindItemClass(std::string_view name);
// A registered name optionally followed by its parameter string in braces; null when the name
// is not registered.
std::shared_ptr<TAbstractObject> CreateItemFromString(std::string_view text);
std::shared_ptr<TAbstractObject> CreateItemByClassName(std::string_view params, std::string_view name);

// Classes that decide whether a window gets a toolbox; the library itself registers none.
class TAbstractCriterion : public TAbstractItem {};
struct TCriterionClass {
  // Whether the class takes the window (given as its handle value).
  bool (*CriterionIsProperWindow)(uintptr_t wnd) = nullptr;
  std::string (*ToolboxClassName)() = nullptr;
};

class TCriterionClasses {
 public:
  void AddCriterion(const TCriterionClass& criterion, const std::string& name);
  int GetCriterionCount() const { return FItemClasses.GetCount(); }
  // By position or by name; null when absent.
  const TCriterionClass* GetCriterion(const TCollectionKey& key) const;

 private:
  TBaseCollection<TCriterionClass> FItemClasses;
};
TCriterionClasses& CriterionClasses();

// A plugin of the library (rule dispatcher, drag, quick settings, scroll).
class IPlugin : public virtual IItem {
 public:
  virtual void Init(const std::shared_ptr<IItem>& owner) = 0;
  virtual void Done() = 0;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
  virtual std::shared_ptr<IItem> GetOwner() const = 0;
  virtual void OnMessageFromServer(int32_t commandCode, const std::string& commandData) = 0;
  // A window message of the host (the window as its handle value); msg may be changed.
  virtual void OnWindowMessage(uintptr_t wnd, uint32_t& msg, uintptr_t wParam, intptr_t lParam) = 0;
};

// Receives center messages addressed to a sub-receiver of a plugin ("plugins/<name>/<sub>").
class IServerMessageRedirector : public virtual IInterface {
 public:
  virtual void OnRedirectedMessage(uintptr_t receiverWnd, const std::string& sub, int32_t commandCode,
                                   const std::string& commandData) = 0;
};

class TAbstractPlugin : public TAbstractItem, public IPlugin {
 public:
  TAbstractPlugin() = default;
  explicit TAbstractPlugin(const std::string& name) { SetName(name); }
  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  void Init(const std::shared_ptr<IItem>& owner) override { FOwner = owner; }
  void Done() override { FOwner.reset(); }
  void Bind() override {}
  void Unbind() override {}
  std::shared_ptr<IItem> GetOwner() const override { return FOwner.lock(); }
  void OnMessageFromServer(int32_t, const std::string&) override {}
  void OnWindowMessage(uintptr_t, uint32_t&, uintptr_t, intptr_t) override {}

 private:
  std::weak_ptr<IItem> FOwner;  // the application owns its plugins, not the other way round
};

}  // namespace hook
