// An action's publisher: everything that shows the action's state observes it and is told after
// every change, synchronously, in the window's thread.
#pragma once

#include <memory>
#include <vector>

#include "hook/core/ItemBase.h"

namespace hook {

class IPublisher;

class IEAObserver : public virtual IInterface {
 public:
  virtual void OnUpdate(const std::shared_ptr<IPublisher>& publisher) = 0;
};

// Observers in attach order; the same observer may be present twice.
class TObservers {
 public:
  int GetCount() const { return static_cast<int>(FItems.size()); }
  void Delete(int index);
  void Clear() { FItems.clear(); }
  // Position of the first entry that is the observer; -1 when absent.
  int GetItemIndex(const std::shared_ptr<IEAObserver>& item) const;
  std::shared_ptr<IEAObserver> GetItems(int index) const;
  void Add(const std::shared_ptr<IEAObserver>& item);
  std::vector<std::shared_ptr<IEAObserver>> Snapshot() const { return FItems; }

 private:
  std::vector<std::shared_ptr<IEAObserver>> FItems;
};

class IPublisher : public virtual IItem {
 public:
  virtual void Init(const std::shared_ptr<IItem>& owner) = 0;
  virtual void Done() = 0;
  virtual std::shared_ptr<IItem> GetOwner() const = 0;
  virtual std::shared_ptr<IItem> GetSubject() const = 0;
  virtual TObservers& GetObservers() = 0;
  virtual void Attach(const std::shared_ptr<IEAObserver>& observer) = 0;
  virtual void Detach(const std::shared_ptr<IEAObserver>& observer) = 0;
  virtual void OnUpdate() = 0;
};

class TPublisher : public TAbstractItem, public IPublisher {
 public:
  TPublisher() { SetName("Publisher"); }
  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  void Init(const std::shared_ptr<IItem>& owner) override { FOwner = owner; }
  void Done() override;
  void Bind() {}
  void Unbind() {}
  // The owner is the action that owns this publisher: held weakly, the action holds us.
  std::shared_ptr<IItem> GetOwner() const override { return FOwner.lock(); }
  std::shared_ptr<IItem> GetSubject() const override { return FOwner.lock(); }
  TObservers& GetObservers() override { return FObservers; }
  void Attach(const std::shared_ptr<IEAObserver>& observer) override { FObservers.Add(observer); }
  void Detach(const std::shared_ptr<IEAObserver>& observer) override;
  // Notifies the observers attached when the notification starts, in attach order. An observer
  // may detach itself or others meanwhile: one that was detached before its turn is skipped,
  // and none is notified more often than it was attached.
  void OnUpdate() override;

 private:
  TObservers FObservers;
  std::weak_ptr<IItem> FOwner;
};

}  // namespace hook
