#include "support/GCCollection.h"

#include <atomic>
#include <charconv>
#include <vector>

#include "support/Handles.h"

namespace {

constexpr DWORD kSweepPeriodMs = 1000;

// The one sweep thread of the process and the collections registered with it.
class TGCThread {
 public:
  bool Start() {
    FStop.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!FStop) return false;
    FThread.reset(::CreateThread(nullptr, 0, &TGCThread::ThreadProc, this, 0, nullptr));
    return static_cast<bool>(FThread);
  }

  void Stop() {
    if (FThread) {
      ::SetEvent(FStop.get());
      ::WaitForSingleObject(FThread.get(), INFINITE);
    }
    FThread.reset();
    FStop.reset();
    std::lock_guard<std::mutex> guard(FLock);
    FCollections.Clear();
  }

  HANDLE Handle() const { return FThread.get(); }
  uint64_t SweepCount() const { return FSweeps.load(); }

  void Register(IGCCollectionPtr collection) {
    std::lock_guard<std::mutex> guard(FLock);
    FCollections.Add(std::move(collection), true, -1, {});
  }

  void Unregister(const IGCCollection* collection) {
    IGCCollectionPtr doomed;  // released after the lock: it may be the last reference
    std::lock_guard<std::mutex> guard(FLock);
    const int index = FCollections.GetItemIndex(collection);
    if (index < 0) return;
    doomed = FCollections.GetItemsI(index);
    FCollections.Delete(index);
  }

 private:
  static DWORD WINAPI ThreadProc(void* parameter) noexcept {
    auto* self = static_cast<TGCThread*>(parameter);
    while (::WaitForSingleObject(self->FStop.get(), kSweepPeriodMs) == WAIT_TIMEOUT) {
      try {
        self->Sweep();
      } catch (...) {
        // The next period tries again.
      }
      ++self->FSweeps;
    }
    return 0;
  }

  void Sweep() {
    // The list is copied first, so that the thread's lock and a collection's lock are never
    // held together.
    std::vector<IGCCollectionPtr> collections;
    {
      std::lock_guard<std::mutex> guard(FLock);
      for (int i = 0; i < FCollections.GetCount(); ++i) collections.push_back(FCollections.GetItemsI(i));
    }
    for (const IGCCollectionPtr& collection : collections) {
      try {
        collection->Collect();
      } catch (...) {
        // One collection's failure does not keep the others from being swept.
      }
    }
  }

  TUniqueHandle FThread;
  TUniqueHandle FStop;
  std::atomic<uint64_t> FSweeps{0};
  std::mutex FLock;
  TInterfaceCollection<IGCCollection> FCollections;
};

struct TGCUnit {
  std::mutex Lock;
  int StartCount = 0;
  TGCThread Thread;
  bool Running = false;
};

TGCUnit& Unit() {
  static TGCUnit* unit = new TGCUnit;  // outlives every static destructor
  return *unit;
}

// Starts the thread when it does not run, as an implicit start that nobody stops.
bool EnsureRunning() {
  TGCUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  if (!unit.Running) {
    unit.StartCount++;
    unit.Running = unit.Thread.Start();
  }
  return unit.Running;
}

// A decimal 64-bit integer with optional blanks around it and an optional sign.
bool ParseInt64(const std::string& text, int64_t& value) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (begin < end && text[begin] == '+') ++begin;
  if (begin == end) return false;
  const auto [ptr, error] = std::from_chars(text.data() + begin, text.data() + end, value);
  return error == std::errc() && ptr == text.data() + end;
}

}  // namespace

void StartGCCollectionUnit() {
  TGCUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  unit.StartCount++;
  if (!unit.Running) unit.Running = unit.Thread.Start();
}

void StopGCCollectionUnit() {
  TGCUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  if (unit.StartCount == 0 || --unit.StartCount > 0) return;
  unit.Thread.Stop();
  unit.Running = false;
}

HANDLE GetGCThreadHandle() {
  EnsureRunning();
  return Unit().Thread.Handle();
}

DWORD GetGCThreadPeriod() {
  return kSweepPeriodMs;
}

uint64_t GetGCSweepCount() {
  return Unit().Thread.SweepCount();
}

// ---------------------------------------------------------------------------------------------
// Items

bool TSimpleWindowItem::IsAlive() {
  return FHandle && ::IsWindow(FHandle);
}

void TWindowParamsItem::SetParam(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> guard(FParamsLock);
  if (!FParams.ChangeValue(name, value)) FParams.Add(value, false, -1, name);
}

void TWindowParamsItem::SetIntParam(const std::string& name, int value) {
  SetParam(name, std::to_string(value));
}

bool TWindowParamsItem::GetParam(const std::string& name, std::string& value) {
  std::lock_guard<std::mutex> guard(FParamsLock);
  return FParams.GetValue(name, value);
}

std::string TWindowParamsItem::GetParamDef(const std::string& name, const std::string& defaultValue) {
  std::string value;
  return GetParam(name, value) ? value : defaultValue;
}

int TWindowParamsItem::GetIntParam(const std::string& name, int defaultValue) {
  int64_t value = 0;
  if (!ParseInt64(GetParamDef(name, std::to_string(defaultValue)), value)) return 0;
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

void TWindowParamsItem::DeleteParam(const std::string& name) {
  std::lock_guard<std::mutex> guard(FParamsLock);
  FParams.Delete(TCollectionKey(name));
}

// ---------------------------------------------------------------------------------------------
// The collection

TGCObjectCollection::~TGCObjectCollection() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FItems.Clear();
}

void TGCObjectCollection::RegisterWithSweepThread() {
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // One registration is enough: a collection with a receiver is swept once a period.
    if (FRegistered) return;
    FRegistered = true;
  }
  if (EnsureRunning()) Unit().Thread.Register(shared_from_this());
}

void TGCObjectCollection::SetNotificationReceiver(std::shared_ptr<IGCNotificationReceiver> receiver) {
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FReceiver = std::move(receiver);
  }
  RegisterWithSweepThread();
}

void TGCObjectCollection::SetNotificationReceiverEx(std::shared_ptr<IGCNotificationReceiverEx> receiver) {
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FReceiverEx = std::move(receiver);
  }
  RegisterWithSweepThread();
}

void TGCObjectCollection::Done() {
  bool registered;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    registered = std::exchange(FRegistered, false);
  }
  if (registered) Unit().Thread.Unregister(this);
  std::shared_ptr<IGCNotificationReceiver> receiver;
  std::shared_ptr<IGCNotificationReceiverEx> receiverEx;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    receiver = std::move(FReceiver);
    receiverEx = std::move(FReceiverEx);
  }
  // The receivers are released here, outside the lock: one of them may own this collection.
}

void TGCObjectCollection::Clear() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FItems.Clear();
}

bool TGCObjectCollection::HashExist(uint32_t hash) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FItems.HashExist(hash);
}

void TGCObjectCollection::NotifyAdded(const IGCCollectionItemPtr& item) {
  if (FReceiver)
    FReceiver->ItemAdded(item);
  else if (FReceiverEx)
    FReceiverEx->ItemAdded(*this, item);
}

void TGCObjectCollection::NotifyRemoved(const IGCCollectionItemPtr& item) {
  if (FReceiver)
    FReceiver->ItemRemoved(item);
  else if (FReceiverEx)
    FReceiverEx->ItemRemoved(*this, item);
}

bool TGCObjectCollection::Add(const IGCCollectionItemPtr& item, uint32_t hash,
                              IGCCollectionItemPtr& addedItem) {
  addedItem = item;
  if (!item || !item->IsAlive()) return false;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // An item under a hash that is already held is refused, and nobody is told of an addition.
  if (!FItems.AddItemByHash(IGCCollectionItemPtr(item), hash, -1)) return false;
  NotifyAdded(item);
  return true;
}

void TGCObjectCollection::DeleteByHash(uint32_t hash) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const int index = FItems.IndexByHash(hash);
  if (index < 0) return;
  const IGCCollectionItemPtr item = FItems.GetItemsI(index);
  NotifyRemoved(item);
  FItems.DeleteByHash(hash);
}

void TGCObjectCollection::Delete(int position) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const IGCCollectionItemPtr item = FItems.GetItemsI(position);
  if (!item) return;
  NotifyRemoved(item);
  // The receiver may have changed the list; the item is looked up again.
  const int index = FItems.GetItemIndex(item.get());
  if (index >= 0) FItems.Delete(index);
}

std::unique_ptr<TGCItemsCopy> TGCObjectCollection::GetItemsCopy(const TGCKeyRoutine& keyRoutine) {
  auto copy = std::make_unique<TGCItemsCopy>();
  std::lock_guard<std::recursive_mutex> guard(FLock);
  for (int i = 0; i < FItems.GetCount(); ++i) {
    const IGCCollectionItemPtr item = FItems.GetItemsI(i);
    uint32_t hash = 0;
    if (keyRoutine && keyRoutine(item, hash))
      copy->AddByHash(item, hash);
    else
      copy->Add(item, true, -1, {});
  }
  return copy;
}

int TGCObjectCollection::GetCount() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FItems.GetCount();
}

IGCCollectionItemPtr TGCObjectCollection::GetItem(int position) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FItems.GetItemsI(position);
}

void TGCObjectCollection::Collect() {
  if (GetCount() == 0) return;
  const std::unique_ptr<TGCItemsCopy> snapshot = GetItemsCopy({});
  std::shared_ptr<IGCNotificationReceiver> receiver;
  std::shared_ptr<IGCNotificationReceiverEx> receiverEx;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    receiver = FReceiver;
    receiverEx = FReceiverEx;
  }
  for (int i = snapshot->GetCount() - 1; i >= 0; --i) {
    const IGCCollectionItemPtr item = snapshot->GetItemsI(i);
    if (!item || item->IsAlive()) continue;
    // Outside the lock: the receiver may call back into the collection or wait for others.
    try {
      if (receiver)
        receiver->ItemRemoved(item);
      else if (receiverEx)
        receiverEx->ItemRemoved(*this, item);
    } catch (...) {
      // A failing receiver does not keep a dead item in the list.
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const int index = FItems.GetItemIndex(item.get());
    if (index >= 0) FItems.Delete(index);
  }
}
