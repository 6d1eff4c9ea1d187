// Window-bound collections: items of destroyed windows are swept out once a second, with one
// notification each; additions, deletions and parameters of window items.
#include "support/GCCollection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

class TRecordingReceiver : public IGCNotificationReceiver {
 public:
  void ItemAdded(const IGCCollectionItemPtr& item) override {
    std::lock_guard<std::mutex> guard(FLock);
    FAdded.push_back(item);
  }
  void ItemRemoved(const IGCCollectionItemPtr& item) override {
    std::lock_guard<std::mutex> guard(FLock);
    FRemoved.push_back(item);
    FRemovedOnThread = ::GetCurrentThreadId();
  }
  size_t Added() {
    std::lock_guard<std::mutex> guard(FLock);
    return FAdded.size();
  }
  size_t Removed() {
    std::lock_guard<std::mutex> guard(FLock);
    return FRemoved.size();
  }
  IGCCollectionItemPtr RemovedAt(size_t i) {
    std::lock_guard<std::mutex> guard(FLock);
    return FRemoved.at(i);
  }
  DWORD RemovedOnThread() {
    std::lock_guard<std::mutex> guard(FLock);
    return FRemovedOnThread;
  }

 private:
  std::mutex FLock;
  std::vector<IGCCollectionItemPtr> FAdded, FRemoved;
  DWORD FRemovedOnThread = 0;
};

class TRecordingReceiverEx : public IGCNotificationReceiverEx {
 public:
  void ItemAdded(IGCCollection& collection, const IGCCollectionItemPtr&) override {
    Collections.push_back(&collection);
  }
  void ItemRemoved(IGCCollection& collection, const IGCCollectionItemPtr&) override {
    Collections.push_back(&collection);
    ++Removed;
  }
  std::vector<IGCCollection*> Collections;
  std::atomic<int> Removed{0};
};

uint32_t HashOf(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// Waits until the sweep thread has finished the given number of whole sweeps that began after
// this call: whatever those sweeps do has been done.
bool WaitForSweeps(uint64_t count) {
  const uint64_t target = GetGCSweepCount() + count + 1;  // the sweep running now may have begun before
  return PumpUntil([&] { return GetGCSweepCount() >= target; }, std::chrono::milliseconds(30000));
}

}  // namespace

TEST(GCCollection, ADestroyedWindowIsSweptOutWithinASecondOrSo) {
  auto collection = std::make_shared<TGCObjectCollection>();
  auto receiver = std::make_shared<TRecordingReceiver>();
  collection->SetNotificationReceiver(receiver);
  TestWindow keep, doomed;
  IGCCollectionItemPtr added;
  auto doomedItem = std::make_shared<TSimpleWindowItem>(doomed.hwnd());
  ASSERT_TRUE(collection->Add(std::make_shared<TSimpleWindowItem>(keep.hwnd()), HashOf(keep.hwnd()), added));
  ASSERT_TRUE(collection->Add(doomedItem, HashOf(doomed.hwnd()), added));
  EXPECT_EQ(added, doomedItem);
  EXPECT_EQ(receiver->Added(), 2u);

  doomed.Destroy();
  // The first sweep that begins after the destruction removes it (counted, not timed).
  ASSERT_TRUE(WaitForSweeps(1));
  ASSERT_EQ(receiver->Removed(), 1u);
  EXPECT_EQ(receiver->RemovedAt(0), doomedItem);
  EXPECT_EQ(receiver->RemovedOnThread(), ::GetThreadId(GetGCThreadHandle()));
  EXPECT_EQ(collection->GetCount(), 1);
  EXPECT_FALSE(collection->HashExist(HashOf(doomed.hwnd())));
  EXPECT_TRUE(collection->HashExist(HashOf(keep.hwnd())));
  // Exactly one notification, however many sweeps pass.
  ASSERT_TRUE(WaitForSweeps(1));
  EXPECT_EQ(receiver->Removed(), 1u);
  collection->Done();
}

TEST(GCCollection, DeadOrMissingItemsAreNotAdded) {
  auto collection = std::make_shared<TGCObjectCollection>();
  auto receiver = std::make_shared<TRecordingReceiver>();
  collection->SetNotificationReceiver(receiver);
  TestWindow gone;
  const HWND handle = gone.hwnd();
  gone.Destroy();
  auto dead = std::make_shared<TSimpleWindowItem>(handle);
  IGCCollectionItemPtr added;
  EXPECT_FALSE(collection->Add(dead, 1, added));
  EXPECT_EQ(added, dead);
  EXPECT_FALSE(collection->Add(nullptr, 2, added));
  EXPECT_EQ(added, nullptr);
  EXPECT_EQ(collection->GetCount(), 0);
  EXPECT_EQ(receiver->Added(), 0u);

  // A second item under a held hash is refused, and nobody hears of an addition.
  auto first = std::make_shared<TGCCollectionItem>();
  auto second = std::make_shared<TGCCollectionItem>();
  EXPECT_TRUE(collection->Add(first, 7, added));
  EXPECT_FALSE(collection->Add(second, 7, added));
  EXPECT_EQ(added, second);
  EXPECT_EQ(collection->GetCount(), 1);
  EXPECT_EQ(collection->GetItem(0), first);
  EXPECT_EQ(receiver->Added(), 1u);
  collection->Done();
}

TEST(GCCollection, DeletionsNotifyAndClearDoesNot) {
  auto collection = std::make_shared<TGCObjectCollection>();
  auto receiver = std::make_shared<TRecordingReceiver>();
  collection->SetNotificationReceiver(receiver);
  std::vector<IGCCollectionItemPtr> items;
  IGCCollectionItemPtr added;
  for (uint32_t hash = 1; hash <= 4; ++hash) {
    items.push_back(std::make_shared<TGCCollectionItem>());
    ASSERT_TRUE(collection->Add(items.back(), hash * 100, added));
  }
  collection->DeleteByHash(200);
  EXPECT_EQ(receiver->Removed(), 1u);
  EXPECT_EQ(receiver->RemovedAt(0), items[1]);
  collection->DeleteByHash(999);  // not held
  collection->Delete(5);          // out of range
  EXPECT_EQ(receiver->Removed(), 1u);
  collection->Delete(0);
  EXPECT_EQ(receiver->RemovedAt(1), items[0]);
  EXPECT_EQ(collection->GetCount(), 2);
  EXPECT_EQ(collection->GetItem(0), items[2]);

  collection->Clear();
  EXPECT_EQ(collection->GetCount(), 0);
  EXPECT_EQ(receiver->Removed(), 2u);
  collection->Done();
}

TEST(GCCollection, SnapshotsKeepOrderAndTakeHashesFromTheKeyRoutine) {
  auto collection = std::make_shared<TGCObjectCollection>();
  std::vector<IGCCollectionItemPtr> items;
  IGCCollectionItemPtr added;
  for (uint32_t hash = 1; hash <= 3; ++hash) {
    items.push_back(std::make_shared<TGCCollectionItem>());
    ASSERT_TRUE(collection->Add(items.back(), hash, added));
  }
  auto plain = collection->GetItemsCopy({});
  ASSERT_EQ(plain->GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(plain->GetItemsI(i), items[i]);
  EXPECT_EQ(plain->GetItemsK("!"), items[0]);  // generated keys

  auto keyed = collection->GetItemsCopy([&](const IGCCollectionItemPtr& item, uint32_t& hash) {
    if (item == items[1]) return false;
    hash = item == items[0] ? 10 : 30;
    return true;
  });
  ASSERT_EQ(keyed->GetCount(), 3);
  EXPECT_EQ(keyed->GetItemsH(10), items[0]);
  EXPECT_EQ(keyed->GetItemsH(30), items[2]);
  EXPECT_EQ(keyed->GetItemsI(1), items[1]);

  // Callers that walk the items hold the lock; the collection's own calls may nest in it.
  collection->Lock();
  EXPECT_EQ(collection->GetCount(), 3);
  EXPECT_EQ(collection->GetItem(2), items[2]);
  EXPECT_EQ(collection->GetItem(3), nullptr);
  collection->Unlock();
}

TEST(GCCollection, ExtendedReceiverGetsTheCollectionAndDoneStopsTheSweeps) {
  auto collection = std::make_shared<TGCObjectCollection>();
  auto receiverEx = std::make_shared<TRecordingReceiverEx>();
  collection->SetNotificationReceiverEx(receiverEx);
  TestWindow first, second;
  IGCCollectionItemPtr added;
  ASSERT_TRUE(collection->Add(std::make_shared<TSimpleWindowItem>(first.hwnd()), 1, added));
  ASSERT_TRUE(collection->Add(std::make_shared<TSimpleWindowItem>(second.hwnd()), 2, added));
  first.Destroy();
  ASSERT_TRUE(PumpUntil([&] { return receiverEx->Removed == 1; }, std::chrono::milliseconds(5000)));
  for (IGCCollection* c : receiverEx->Collections) EXPECT_EQ(c, collection.get());

  // After Done the collection is no longer swept, and holds no receiver.
  collection->Done();
  EXPECT_TRUE(PumpUntil([&] { return receiverEx.use_count() == 1; }));  // a running sweep lets go too
  second.Destroy();
  ASSERT_TRUE(WaitForSweeps(1));
  EXPECT_EQ(receiverEx->Removed, 1);
  EXPECT_EQ(collection->GetCount(), 1);
  collection->Collect();  // an explicit sweep still works, telling nobody
  EXPECT_EQ(collection->GetCount(), 0);
}

TEST(GCCollection, AReceiverThatThrowsDoesNotKeepTheItemOrStopTheThread) {
  struct TThrowing : IGCNotificationReceiver {
    void ItemAdded(const IGCCollectionItemPtr&) override {}
    void ItemRemoved(const IGCCollectionItemPtr&) override {
      ++Calls;
      throw std::runtime_error("receiver failed");
    }
    std::atomic<int> Calls{0};
  };
  auto collection = std::make_shared<TGCObjectCollection>();
  auto throwing = std::make_shared<TThrowing>();
  collection->SetNotificationReceiver(throwing);
  auto other = std::make_shared<TGCObjectCollection>();
  auto receiver = std::make_shared<TRecordingReceiver>();
  other->SetNotificationReceiver(receiver);

  TestWindow a, b;
  IGCCollectionItemPtr added;
  ASSERT_TRUE(collection->Add(std::make_shared<TSimpleWindowItem>(a.hwnd()), 1, added));
  ASSERT_TRUE(other->Add(std::make_shared<TSimpleWindowItem>(b.hwnd()), 1, added));
  a.Destroy();
  b.Destroy();
  ASSERT_TRUE(PumpUntil([&] { return throwing->Calls == 1 && receiver->Removed() == 1; },
                        std::chrono::milliseconds(5000)));
  EXPECT_EQ(collection->GetCount(), 0);
  EXPECT_EQ(other->GetCount(), 0);
  collection->Done();
  other->Done();
}

TEST(GCCollection, WindowParameters) {
  TestWindow window;
  TWindowParamsItem item(window.hwnd());
  EXPECT_TRUE(item.IsAlive());
  EXPECT_EQ(item.GetHandle(), window.hwnd());
  item.SetParam("Caption", "first");
  item.SetParam("CAPTION", "second");  // names are case-insensitive
  std::string value;
  EXPECT_TRUE(item.GetParam("caption", value));
  EXPECT_EQ(value, "second");
  EXPECT_FALSE(item.GetParam("absent", value));
  EXPECT_EQ(item.GetParamDef("absent", "fallback"), "fallback");

  struct Case {
    const char* text;  // nullptr: the parameter is absent
    int defaultValue;
    int expected;
  };
  const Case cases[] = {
      {"12", 5, 12},
      {"abc", 5, 0},
      {nullptr, 5, 5},
      {"-7", 0, -7},
      {" 42 ", 0, 42},
      {"", 9, 0},
      {"12abc", 0, 0},
      {"4294967297", 0, 1},  // low 32 bits
      {"99999999999999999999", 0, 0},
      {"+3", 0, 3},
  };
  for (const Case& c : cases) {
    if (c.text)
      item.SetParam("number", c.text);
    else
      item.DeleteParam("number");
    EXPECT_EQ(item.GetIntParam("number", c.defaultValue), c.expected) << (c.text ? c.text : "(absent)");
  }
  item.SetIntParam("number", -123);
  EXPECT_EQ(item.GetParamDef("number", ""), "-123");
  item.DeleteParam("NUMBER");
  EXPECT_FALSE(item.GetParam("number", value));

  window.Destroy();
  EXPECT_FALSE(item.IsAlive());
}

TEST(GCCollection, SweepThreadRunsWithTheUnit) {
  StartGCCollectionUnit();
  const HANDLE thread = GetGCThreadHandle();
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(::WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetGCThreadPeriod(), 1000u);
  StopGCCollectionUnit();  // the implicit start of the other tests keeps it running
  EXPECT_EQ(::WaitForSingleObject(GetGCThreadHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}
