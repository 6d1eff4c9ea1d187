// Keyed collections: keys, generated keys, positions, hashes, ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/QRVCollection.h"
#include "support/Variants.h"

namespace {

// Counts live instances and records the order in which they die.
struct Tracked {
  explicit Tracked(std::string n, std::vector<std::string>* log = nullptr) : name(std::move(n)), deaths(log) {
    ++alive;
  }
  ~Tracked() {
    --alive;
    if (deaths) deaths->push_back(name);
  }
  std::string name;
  std::vector<std::string>* deaths;
  static inline int alive = 0;
};

std::vector<std::string> Names(const TObjectCollection<Tracked>& c) {
  std::vector<std::string> names;
  for (int i = 0; i < c.GetCount(); ++i) names.push_back(c.GetItemsI(i)->name);
  return names;
}

TEST(Collection, KeysAreCaseInsensitiveAndUnique) {
  int a = 1, b = 2;
  TPointerCollection<int> c;
  EXPECT_EQ(c.Add(&a, false, -1, "Alpha"), &a);
  EXPECT_EQ(c.Add(&b, false, -1, "ALPHA"), nullptr);
  EXPECT_EQ(c.GetCount(), 1);
  EXPECT_EQ(c.GetItems("alpha"), &a);
  EXPECT_TRUE(c.KeyExist("aLpHa"));
  // Only a..z fold: other characters compare exactly.
  EXPECT_NE(c.Add(&b, false, -1, "\xE9t\xE9"), nullptr);
  EXPECT_EQ(c.GetItems("\xC9T\xC9"), nullptr);
  // Keys with the same case-insensitive CRC-32 are the same key.
  EXPECT_NE(c.Add(&a, false, -1, "plumless"), nullptr);
  EXPECT_EQ(c.Add(&b, false, -1, "buckeroo"), nullptr);
  EXPECT_EQ(c.GetItems("BUCKEROO"), &a);
}

TEST(Collection, GeneratedKeysFollowTheGreatestKey) {
  TStringCollection c;
  c.Add("one", true, -1, {});
  c.Add("two", true, -1, {});
  c.Add("three", true, -1, {});
  EXPECT_EQ(c.GetItems("!"), "one");
  EXPECT_EQ(c.GetItems("\""), "two");
  EXPECT_EQ(c.GetItems("#"), "three");

  c.Add("bee", false, -1, "b");
  c.Add("next", true, -1, {});
  EXPECT_EQ(c.GetItems("c"), "next");
  // A smaller explicit key leaves the sequence alone.
  c.Add("ay", false, -1, "A");
  c.Add("after", true, -1, {});
  EXPECT_EQ(c.GetItems("d"), "after");

  TStringCollection z;
  z.Add("y", false, -1, "Y");
  z.Add("1", true, -1, {});
  z.Add("2", true, -1, {});
  z.Add("3", true, -1, {});
  EXPECT_EQ(z.GetItems("Z"), "1");
  EXPECT_EQ(z.GetItems("Z!"), "2");
  EXPECT_EQ(z.GetItems("Z\""), "3");

  // The last byte value has no successor: the sequence goes on with an appended "!".
  TStringCollection high;
  high.Add("x", false, -1, "\xFF");
  high.Add("y", true, -1, {});
  EXPECT_EQ(high.GetLastKey(), "\xFF!");
  EXPECT_EQ(high.GetItems("\xFF!"), "y");
}

TEST(Collection, GeneratedKeyThatIsPresentIsRefused) {
  TPointerCollection<> c;
  int x = 0;
  ASSERT_NE(c.AddItem(&x, false, -1, "a"), nullptr);
  // "_" sorts after "A" when compared upper-cased, and "`" then "a" follow it.
  ASSERT_NE(c.AddItem(&x, false, -1, "_"), nullptr);
  EXPECT_NE(c.AddItem(&x, true, -1, {}), nullptr);
  EXPECT_EQ(c.GetLastKey(), "`");
  EXPECT_EQ(c.AddItem(&x, true, -1, {}), nullptr);
  EXPECT_EQ(c.GetLastKey(), "a");
  EXPECT_EQ(c.GetCount(), 3);
  // The sequence moves on after the refusal.
  EXPECT_NE(c.AddItem(&x, true, -1, {}), nullptr);
  EXPECT_TRUE(c.KeyExist("b"));
}

TEST(Collection, PositionsAndKeysAsLookups) {
  TStringCollection c;
  c.Add("zero-key", false, -1, "0");
  c.Add("first", false, 0, "f");
  EXPECT_EQ(c.GetItems(0), "first");
  EXPECT_EQ(c.GetItems("0"), "zero-key");
  EXPECT_EQ(c.GetItems(2), "");
  EXPECT_EQ(c.GetItems(-1), "");
  EXPECT_EQ(c.GetItems(TCollectionKey()), "");
  // Variant keys: small integers, integers and bytes are positions, strings are keys, the rest nothing.
  EXPECT_EQ(c.GetItems(TCollectionKey(Variant(int16_t(1)))), "zero-key");
  EXPECT_EQ(c.GetItems(TCollectionKey(Variant(int32_t(0)))), "first");
  EXPECT_EQ(c.GetItems(TCollectionKey(Variant(uint8_t(1)))), "zero-key");
  EXPECT_EQ(c.GetItems(TCollectionKey(Variant("F"))), "first");
  EXPECT_EQ(c.GetItems(TCollectionKey(Variant(std::wstring(L"f")))), "first");
  EXPECT_EQ(c.GetItems(TCollectionKey(Variant(int64_t(0)))), "");
  EXPECT_EQ(c.GetItems(TCollectionKey(Variant(1.0))), "");
  EXPECT_EQ(c.GetItems(TCollectionKey(Variant())), "");

  // Positions outside 0..count are refused.
  EXPECT_EQ(c.AddItem(std::string("late"), false, 3, "l"), nullptr);
  EXPECT_EQ(c.AddItem(std::string("neg"), false, -2, "n"), nullptr);
  EXPECT_NE(c.AddItem(std::string("end"), false, 2, "e"), nullptr);
  EXPECT_EQ(c.IndexByKey("E"), 2);
  EXPECT_EQ(c.IndexByKey("missing"), -1);
}

TEST(Collection, StringKindsChangeAndReadValues) {
  TStringCollection s;
  s.Add("v1", false, -1, "k");
  std::string v = "unchanged";
  EXPECT_FALSE(s.GetValue("x", v));
  EXPECT_EQ(v, "unchanged");
  EXPECT_TRUE(s.ChangeValue("K", "v2"));
  EXPECT_FALSE(s.ChangeValue("x", "v3"));
  EXPECT_TRUE(s.GetValue("k", v));
  EXPECT_EQ(v, "v2");

  TNamedStringCollection n;
  EXPECT_EQ(n.Add("value", false, -1, "Name"), "value");
  EXPECT_EQ(n.Add("other", false, -1, "NAME"), "other");  // refused, but the value comes back
  EXPECT_EQ(n.GetCount(), 1);
  std::string name;
  EXPECT_TRUE(n.GetNameAndValue(0, name, v));
  EXPECT_EQ(name, "Name");
  EXPECT_EQ(v, "value");
  EXPECT_TRUE(n.GetNameAndValue("name", name, v));
  EXPECT_FALSE(n.GetNameAndValue(1, name, v));
  EXPECT_EQ(n.GetItems("nAmE"), "value");
}

TEST(Collection, ObjectCollectionsOwnTheirItemsPointerCollectionsDoNot) {
  Tracked::alive = 0;
  std::vector<std::string> deaths;
  {
    TObjectCollection<Tracked> owned;
    owned.Add(std::make_unique<Tracked>("a", &deaths), false, -1, "a");
    owned.Add(std::make_unique<Tracked>("b", &deaths), false, -1, "b");
    owned.Add(std::make_unique<Tracked>("c", &deaths), false, -1, "c");
    EXPECT_EQ(Tracked::alive, 3);

    // A refused object stays with the caller.
    auto refused = std::make_unique<Tracked>("A", &deaths);
    EXPECT_EQ(owned.Add(std::move(refused), false, -1, "A"), nullptr);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->name, "A");
    refused.reset();
    deaths.clear();

    owned.Delete("B");
    EXPECT_EQ(deaths, (std::vector<std::string>{"b"}));
    EXPECT_EQ(Tracked::alive, 2);

    Tracked loose("loose", &deaths);
    {
      TPointerCollection<Tracked> borrowed;
      borrowed.Add(&loose, false, -1, "l");
      borrowed.Add(owned.GetItemsI(0), true, -1, {});
      borrowed.Delete(0);
    }
    EXPECT_EQ(Tracked::alive, 3);
    deaths.clear();
  }
  // Destruction clears the last entry first.
  EXPECT_EQ(deaths, (std::vector<std::string>{"loose", "c", "a"}));
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(Collection, DeletedItemMayUseItsCollectionWhileDying) {
  struct Watcher {
    TObjectCollection<Watcher>* owner;
    int* seenCount;
    ~Watcher() { *seenCount = owner->GetCount(); }
  };
  TObjectCollection<Watcher> c;
  int seen = -1;
  c.Add(std::make_unique<Watcher>(Watcher{&c, &seen}), false, -1, "w");
  c.Add(std::make_unique<Watcher>(Watcher{&c, &seen}), false, -1, "x");
  c.Delete("w");
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(c.IndexByKey("x"), 0);
}

TEST(Collection, InterfaceCollectionsHoldOneReferencePerEntry) {
  auto item = std::make_shared<int>(7);
  {
    TInterfaceCollection<int> c;
    EXPECT_EQ(c.Add(item, false, -1, "k"), item);
    EXPECT_EQ(c.Add(item, true, -1, {}), item);
    EXPECT_EQ(item.use_count(), 3);
    // A refused reference is returned but not kept.
    EXPECT_EQ(c.Add(item, false, -1, "K"), item);
    EXPECT_EQ(item.use_count(), 3);
    EXPECT_EQ(c.GetItemsK("k"), item);
    EXPECT_EQ(c.GetItemIndex(item.get()), 0);
    c.Delete(0);
    EXPECT_EQ(item.use_count(), 2);
  }
  EXPECT_EQ(item.use_count(), 1);
}

TEST(Collection, MovesEntries) {
  TObjectCollection<Tracked> c;
  for (const char* n : {"first", "second", "third"}) c.Add(std::make_unique<Tracked>(n), false, -1, n);
  EXPECT_TRUE(c.Move("first", 2));
  EXPECT_EQ(Names(c), (std::vector<std::string>{"second", "third", "first"}));
  EXPECT_TRUE(c.Move("FIRST", "second"));
  EXPECT_EQ(Names(c), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_FALSE(c.Move("first", 3));
  EXPECT_FALSE(c.Move("first", "missing"));
  EXPECT_FALSE(c.Move("missing", 0));
  EXPECT_FALSE(c.Move("first", TCollectionKey()));
  // Keys still find their entries after the moves.
  EXPECT_EQ(c.GetItems("third")->name, "third");
  EXPECT_EQ(c.IndexByKey("second"), 1);
}

TEST(Collection, HashAddressedEntriesShareTheList) {
  TObjectCollection<Tracked> c;
  c.Add(std::make_unique<Tracked>("keyed"), false, -1, "x");
  EXPECT_EQ(c.AddByHash(std::make_unique<Tracked>("clash"), CollectionKeyHash("X")), nullptr);
  EXPECT_NE(c.AddByHash(std::make_unique<Tracked>("h"), 0x12345678u, 0), nullptr);
  EXPECT_TRUE(c.HashExist(0x12345678u));
  EXPECT_EQ(c.IndexByHash(0x12345678u), 0);
  EXPECT_EQ(c.GetItemsH(0x12345678u)->name, "h");
  EXPECT_EQ(c.GetItemsH(CollectionKeyHash("x"))->name, "keyed");
  EXPECT_EQ(c.GetHashAt(0), 0x12345678u);
  c.DeleteByHash(0x12345678u);
  EXPECT_FALSE(c.HashExist(0x12345678u));
  EXPECT_EQ(c.IndexByKey("x"), 0);
  c.DeleteByHash(1);  // absent: nothing
  EXPECT_EQ(c.GetCount(), 1);
}

TEST(Collection, SortsAndCopies) {
  TObjectCollection<Tracked> c;
  for (const char* n : {"b", "c", "a"}) c.Add(std::make_unique<Tracked>(n), false, -1, n);
  c.Sort([](const auto& x, const auto& y) { return x->name.compare(y->name); });
  EXPECT_EQ(Names(c), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(c.GetItems("c"), c.GetItemsI(2));

  TInterfaceCollection<int> source, destination;
  source.Add(std::make_shared<int>(1), false, -1, "one");
  source.Add(std::make_shared<int>(2), false, -1, "two");
  destination.AddByHash(std::make_shared<int>(9), 1234);
  CopyInterfaceCollection(source, destination);
  ASSERT_EQ(destination.GetCount(), 2);
  EXPECT_EQ(*destination.GetItemsK("!"), 1);
  EXPECT_EQ(*destination.GetItemsK("\""), 2);
  EXPECT_EQ(destination.GetItemsK("one"), nullptr);
  EXPECT_FALSE(destination.HashExist(1234));
  EXPECT_EQ(destination.GetItemsI(0), source.GetItemsI(0));
}

TEST(Collection, ManyEntriesStayReachable) {
  TStringCollection c;
  for (int i = 0; i < 2000; ++i) c.Add(std::to_string(i), false, -1, "k" + std::to_string(i));
  for (int i = 0; i < 2000; i += 2) c.Delete("K" + std::to_string(i));
  ASSERT_EQ(c.GetCount(), 1000);
  for (int i = 1; i < 2000; i += 2) {
    ASSERT_EQ(c.IndexByKey("k" + std::to_string(i)), i / 2);
    ASSERT_EQ(c.GetItems(i / 2), std::to_string(i));
  }
  c.Clear();
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_FALSE(c.KeyExist("k1"));
}

// Lookups by key stay right through every change, for lists short enough to be scanned and for
// lists long enough to keep a table, and while a list grows from one kind into the other: checked
// against a plain list of the keys after every step of a fixed random walk of changes.
TEST(Collection, LookupsFollowEveryChangeOnEitherSideOfTheTable) {
  for (const int most : {6, 13, 40, 300}) {
    SCOPED_TRACE(most);
    TStringCollection c;
    std::vector<std::string> keys;
    uint32_t seed = 12345u + static_cast<uint32_t>(most);
    const auto next = [&seed](uint32_t range) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % range;
    };
    int made = 0;
    for (int step = 0; step < 3000; ++step) {
      const uint32_t what = next(10);
      const int count = static_cast<int>(keys.size());
      if (what < 5 && count < most) {
        const std::string key = "k" + std::to_string(made++);
        const int position = next(3) == 0 ? static_cast<int>(next(static_cast<uint32_t>(count) + 1)) : -1;
        c.Add(key, false, position, key);
        keys.insert(position < 0 ? keys.end() : keys.begin() + position, key);
      } else if (what < 8 && count > 0) {
        const auto at = next(static_cast<uint32_t>(count));
        c.Delete(keys[at]);
        keys.erase(keys.begin() + at);
      } else if (what == 8 && count > 1) {
        const auto from = next(static_cast<uint32_t>(count)), to = next(static_cast<uint32_t>(count));
        ASSERT_TRUE(c.Move(keys[from], static_cast<int>(to)));
        const std::string moved = keys[from];
        keys.erase(keys.begin() + from);
        keys.insert(keys.begin() + to, moved);
      } else if (what == 9) {
        // Reversed by value (the value is the key).
        c.Sort([](const std::string& a, const std::string& b) { return b.compare(a); });
        std::sort(keys.begin(), keys.end(), std::greater<>());
      }
      ASSERT_EQ(c.GetCount(), static_cast<int>(keys.size())) << "step " << step;
      for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(c.IndexByKey(keys[i]), static_cast<int>(i)) << "step " << step;
      ASSERT_FALSE(c.KeyExist("k" + std::to_string(made))) << "step " << step;
    }
    c.Clear();
    EXPECT_FALSE(c.KeyExist(keys.empty() ? "k0" : keys.front()));
  }
}

}  // namespace
