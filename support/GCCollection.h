// Thread-safe collections of items that belong to windows or processes of other programs.
// Such an item goes stale when its window is destroyed, and nobody says so: one background
// thread sweeps every collection that has a receiver once a second, drops the items that are
// no longer alive and tells the collection's owner about each one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "support/QRVCollection.h"

class IGCCollection;

class IGCCollectionItem {
 public:
  virtual ~IGCCollectionItem() = default;
  virtual bool IsAlive() = 0;
};
using IGCCollectionItemPtr = std::shared_ptr<IGCCollectionItem>;

class IGCNotificationReceiver {
 public:
  virtual ~IGCNotificationReceiver() = default;
  virtual void ItemAdded(const IGCCollectionItemPtr& item) = 0;
  virtual void ItemRemoved(const IGCCollectionItemPtr& item) = 0;
};

class IGCNotificationReceiverEx {
 public:
  virtual ~IGCNotificationReceiverEx() = default;
  virtual void ItemAdded(IGCCollection& collection, const IGCCollectionItemPtr& item) = 0;
  virtual void ItemRemoved(IGCCollection& collection, const IGCCollectionItemPtr& item) = 0;
};

using TGCItemsCopy = TInterfaceCollection<IGCCollectionItem>;
// Gives the hash under which a snapshot holds an item; false for a generated key.
using TGCKeyRoutine = std::function<bool(const IGCCollectionItemPtr& item, uint32_t& hash)>;

class IGCCollection {
 public:
  virtual ~IGCCollection() = default;
  // Stores the receiver and registers the collection with the sweep thread.
  virtual void SetNotificationReceiver(std::shared_ptr<IGCNotificationReceiver> receiver) = 0;
  virtual void SetNotificationReceiverEx(std::shared_ptr<IGCNotificationReceiverEx> receiver) = 0;
  // Leaves the sweep thread and drops both receivers; the owner calls it before letting go.
  virtual void Done() = 0;
  // Removes every item without notifications.
  virtual void Clear() = 0;
  virtual bool HashExist(uint32_t hash) = 0;
  // Adds a present, alive item under the hash and notifies ItemAdded; true when added.
  // addedItem holds the item given either way.
  virtual bool Add(const IGCCollectionItemPtr& item, uint32_t hash, IGCCollectionItemPtr& addedItem) = 0;
  virtual void DeleteByHash(uint32_t hash) = 0;
  virtual void Delete(int position) = 0;
  // A snapshot of every item in order; keyRoutine (may be empty) gives the hashes.
  virtual std::unique_ptr<TGCItemsCopy> GetItemsCopy(const TGCKeyRoutine& keyRoutine) = 0;
  // For callers that walk the items; the lock may be taken again by the same thread.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual int GetCount() = 0;
  virtual IGCCollectionItemPtr GetItem(int position) = 0;
  // One sweep: the items that are no longer alive are removed, with ItemRemoved each.
  virtual void Collect() = 0;
};
using IGCCollectionPtr = std::shared_ptr<IGCCollection>;

class ISimpleWindowItem : public virtual IGCCollectionItem {
 public:
  virtual HWND GetHandle() = 0;
};

// Named text parameters of a window item; names are case-insensitive.
class IWindowParamsItem : public virtual ISimpleWindowItem {
 public:
  virtual void SetParam(const std::string& name, const std::string& value) = 0;
  virtual void SetIntParam(const std::string& name, int value) = 0;
  virtual bool GetParam(const std::string& name, std::string& value) = 0;
  virtual std::string GetParamDef(const std::string& name, const std::string& defaultValue) = 0;
  // The value (or the default) read as a decimal 64-bit integer, returned as 32 bits; 0 when
  // the text is no integer.
  virtual int GetIntParam(const std::string& name, int defaultValue) = 0;
  virtual void DeleteParam(const std::string& name) = 0;
};

class TGCCollectionItem : public virtual IGCCollectionItem {
 public:
  bool IsAlive() override { return true; }
};

class TSimpleWindowItem : public TGCCollectionItem, public virtual ISimpleWindowItem {
 public:
  explicit TSimpleWindowItem(HWND window) : FHandle(window) {}
  // Alive while the handle names an existing window.
  bool IsAlive() override;
  HWND GetHandle() override { return FHandle; }

 private:
  HWND FHandle;
};

class TWindowParamsItem : public TSimpleWindowItem, public virtual IWindowParamsItem {
 public:
  using TSimpleWindowItem::TSimpleWindowItem;
  bool IsAlive() override { return TSimpleWindowItem::IsAlive(); }
  HWND GetHandle() override { return TSimpleWindowItem::GetHandle(); }
  void SetParam(const std::string& name, const std::string& value) override;
  void SetIntParam(const std::string& name, int value) override;
  bool GetParam(const std::string& name, std::string& value) override;
  std::string GetParamDef(const std::string& name, const std::string& defaultValue) override;
  int GetIntParam(const std::string& name, int defaultValue) override;
  void DeleteParam(const std::string& name) override;

 private:
  std::mutex FParamsLock;
  TStringCollection FParams;
};

// Create it with std::make_shared: it registers itself with the sweep thread by reference.
class TGCObjectCollection : public IGCCollection, public std::enable_shared_from_this<TGCObjectCollection> {
 public:
  TGCObjectCollection() = default;
  ~TGCObjectCollection() override;
  TGCObjectCollection(const TGCObjectCollection&) = delete;
  TGCObjectCollection& operator=(const TGCObjectCollection&) = delete;

  void SetNotificationReceiver(std::shared_ptr<IGCNotificationReceiver> receiver) override;
  void SetNotificationReceiverEx(std::shared_ptr<IGCNotificationReceiverEx> receiver) override;
  void Done() override;
  void Clear() override;
  bool HashExist(uint32_t hash) override;
  bool Add(const IGCCollectionItemPtr& item, uint32_t hash, IGCCollectionItemPtr& addedItem) override;
  void DeleteByHash(uint32_t hash) override;
  void Delete(int position) override;
  std::unique_ptr<TGCItemsCopy> GetItemsCopy(const TGCKeyRoutine& keyRoutine) override;
  void Lock() override { FLock.lock(); }
  void Unlock() override { FLock.unlock(); }
  int GetCount() override;
  IGCCollectionItemPtr GetItem(int position) override;
  void Collect() override;

 private:
  void NotifyAdded(const IGCCollectionItemPtr& item);
  void NotifyRemoved(const IGCCollectionItemPtr& item);
  void RegisterWithSweepThread();

  std::recursive_mutex FLock;
  std::shared_ptr<IGCNotificationReceiver> FReceiver;
  std::shared_ptr<IGCNotificationReceiverEx> FReceiverEx;
  TInterfaceCollection<IGCCollectionItem> FItems;
  bool FRegistered = false;
};

// The sweep thread: started with the unit (counted; started on first use when nobody did),
// stopped, waited for and emptied by the last stop.
void StartGCCollectionUnit();
void StopGCCollectionUnit();
HANDLE GetGCThreadHandle();
// The sweep period in milliseconds (1000).
DWORD GetGCThreadPeriod();
// How many sweeps of every registered collection the thread has finished (for logs and for tests
// that wait for the next sweep instead of a time).
uint64_t GetGCSweepCount();
