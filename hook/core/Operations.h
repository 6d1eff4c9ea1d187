// The named operations of an action: the texts and images a button, menu item or tooltip shows
// for one operation, its hot key and the agent that last applied it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hook/core/ItemBase.h"

namespace hook {

class IAgent;

class IOperation : public virtual IItem {
 public:
  virtual std::string GetCaption() const = 0;
  virtual void SetCaption(const std::string& value) = 0;
  virtual std::string GetImage() const = 0;
  virtual void SetImage(const std::string& value) = 0;
  virtual std::string GetDownImage() const = 0;
  virtual void SetDownImage(const std::string& value) = 0;
  virtual std::string GetImageSmall() const = 0;
  virtual std::string GetDownImageSmall() const = 0;
  virtual std::shared_ptr<IAgent> GetLastContext() const = 0;
  virtual void SetLastContext(const std::shared_ptr<IAgent>& value) = 0;
  virtual uint32_t GetHotKeyInfo() const = 0;
  virtual void SetHotKeyInfo(uint32_t value) = 0;
};

// Registered as "OPERATION".
class TOperation : public TAbstractItem, public IOperation {
 public:
  // "Caption" (so spelled), "image", "down_image"; the rest to the base ("name").
  void SetParam(const std::string& key, const Variant& value) override;
  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  std::string GetCaption() const override { return FCaption; }
  void SetCaption(const std::string& value) override { FCaption = value; }
  std::string GetImage() const override { return FImage; }
  void SetImage(const std::string& value) override;
  std::string GetDownImage() const override { return FDownImage; }
  void SetDownImage(const std::string& value) override;
  std::string GetImageSmall() const override { return FImageSmall; }
  std::string GetDownImageSmall() const override { return FDownImageSmall; }
  std::shared_ptr<IAgent> GetLastContext() const override { return FLastContext; }
  void SetLastContext(const std::shared_ptr<IAgent>& value) override { FLastContext = value; }
  uint32_t GetHotKeyInfo() const override { return FHotKeyInfo; }
  void SetHotKeyInfo(uint32_t value) override { FHotKeyInfo = value; }

 private:
  std::string FCaption, FImage, FDownImage, FImageSmall, FDownImageSmall;
  std::shared_ptr<IAgent> FLastContext;
  uint32_t FHotKeyInfo = 0;  // virtual-key code in the low word, modifier flags in bits 16-23
};

// An action's operations by name (ignoring case), in the order they were added.
class TOperations {
 public:
  int GetCount() const { return FItems.GetCount(); }
  void Delete(const TCollectionKey& index) { FItems.Delete(index); }
  int IndexByKey(const std::string& name) const { return FItems.IndexByKey(name); }
  void Clear() { FItems.Clear(); }
  // By position or by name; null when absent.
  std::shared_ptr<IOperation> GetItems(const TCollectionKey& index) const { return FItems.GetItems(index); }
  // Appends under the operation's name; null items and names already present are not added.
  std::shared_ptr<IOperation> Add(const std::shared_ptr<IOperation>& item);

 private:
  TAbstractCollection<IOperation> FItems;
};

// A new operation with its images, caption and hot key; an empty down image takes the image.
std::shared_ptr<IOperation> CreateOperation(const std::string& name, const std::string& image,
                                            const std::string& downImage, const std::string& caption,
                                            uint32_t hotKeyInfo);

// Registers "OPERATION" (once per process).
void RegisterOperationClasses();

}  // namespace hook
