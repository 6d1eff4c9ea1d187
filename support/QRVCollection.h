// Keyed, ordered containers used everywhere: items reachable by a key, by position or by a 32-bit
// hash value, kept in the order in which they were added. A key is identified by the CRC-32 of its
// bytes with a..z upper-cased, so keys are case-insensitive for ASCII letters and two different
// keys with the same such CRC cannot both be held. The kinds differ only in what they hold and
// whether they own it: the stored item type's destructor is the kind's delete action.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class Variant;

// The identity of a key (the case-insensitive CRC-32 of its bytes).
uint32_t CollectionKeyHash(std::string_view key);

// A position or a key, as the lookups accept them. An empty one (and a Variant of a kind other
// than a small integer, integer, byte or string) matches nothing.
class TCollectionKey {
 public:
  TCollectionKey() = default;
  TCollectionKey(int position) : FKind(kPosition), FPosition(position) {}
  TCollectionKey(const char* key) : FKind(kKey), FKey(key ? key : "") {}
  TCollectionKey(std::string_view key) : FKind(kKey), FKey(key) {}
  TCollectionKey(const std::string& key) : FKind(kKey), FKey(key) {}
  TCollectionKey(std::string&& key) : FKind(kKey), FKey(std::move(key)) {}
  explicit TCollectionKey(const Variant& key);

  bool IsPosition() const noexcept { return FKind == kPosition; }
  bool IsKey() const noexcept { return FKind == kKey; }
  int Position() const noexcept { return IsPosition() ? FPosition : -1; }
  const std::string& Key() const noexcept { return FKey; }

 private:
  enum TKind : uint8_t { kNothing, kPosition, kKey };
  TKind FKind = kNothing;
  int FPosition = -1;
  std::string FKey;
};

namespace qrv_detail {
// Raw address of a pointer-like item, for "the entry holding that very item".
template <class T>
const void* ItemAddress(T* item) noexcept {
  return item;
}
template <class T>
const void* ItemAddress(const std::unique_ptr<T>& item) noexcept {
  return item.get();
}
template <class T>
const void* ItemAddress(const std::shared_ptr<T>& item) noexcept {
  return item.get();
}
template <class TItem>
concept PointerLike = requires(const TItem& item) {
  ItemAddress(item);
};

// The key that follows the last one: "!" for none; a "!" appended after "Z" (and after the last
// byte value, which has no successor); otherwise the last character's code plus one.
std::string NextGeneratedKey(const std::string& lastKey);
// Comparison of keys ignoring the case of a..z (by upper-cased bytes, unsigned).
int CompareKeysNoCase(std::string_view a, std::string_view b) noexcept;
}  // namespace qrv_detail

template <class TItem>
class TBaseCollection {
 public:
  using item_type = TItem;

  TBaseCollection() = default;
  virtual ~TBaseCollection() { Clear(); }
  TBaseCollection(const TBaseCollection&) = delete;
  TBaseCollection& operator=(const TBaseCollection&) = delete;
  TBaseCollection(TBaseCollection&& other) noexcept = default;
  TBaseCollection& operator=(TBaseCollection&& other) noexcept = default;

  // Deletes every entry, the last one first.
  void Clear() {
    // Scanned from here on: every lookup a dying item makes sees the entries left.
    FSlots.clear();
    while (!FContent.empty()) {
      [[maybe_unused]] TItem doomed = std::move(FContent.back().Item);
      FContent.pop_back();
      // The item dies after the list is consistent again: its destructor may use the list.
    }
  }

  int GetCount() const noexcept { return static_cast<int>(FContent.size()); }
  // Room for count entries, so that a list filled one by one grows once.
  void Reserve(int count) {
    if (count > 0) FContent.reserve(static_cast<size_t>(count));
  }

  // Stores the item under the key (or the next generated key), appended for position -1, inserted
  // at the position otherwise. Returns the stored item, or null when refused (key present, or a
  // position outside 0..count); a refused item is left with the caller untouched.
  TItem* AddItem(TItem&& item, bool generateKey, int position, std::string_view key) {
    uint32_t hash;
    if (generateKey) {
      FLastKey = qrv_detail::NextGeneratedKey(FLastKey);
      hash = CollectionKeyHash(FLastKey);
    } else {
      if (qrv_detail::CompareKeysNoCase(key, FLastKey) > 0) FLastKey = std::string(key);
      hash = CollectionKeyHash(key);
    }
    return Insert(std::move(item), hash, position);
  }
  // The same under an explicit 32-bit hash value instead of a key.
  TItem* AddItemByHash(TItem&& item, uint32_t hash, int position) {
    return Insert(std::move(item), hash, position);
  }

  // The item at the position or under the key; null when out of range or absent.
  TItem* GetItem(const TCollectionKey& key) noexcept {
    const int i = IndexOf(key);
    return i < 0 ? nullptr : &FContent[static_cast<size_t>(i)].Item;
  }
  const TItem* GetItem(const TCollectionKey& key) const noexcept {
    return const_cast<TBaseCollection*>(this)->GetItem(key);
  }
  TItem* GetItemAt(int position) noexcept {
    return InRange(position) ? &FContent[static_cast<size_t>(position)].Item : nullptr;
  }
  const TItem* GetItemAt(int position) const noexcept {
    return InRange(position) ? &FContent[static_cast<size_t>(position)].Item : nullptr;
  }
  TItem* GetItemByHash(uint32_t hash) noexcept {
    const int i = IndexByHash(hash);
    return i < 0 ? nullptr : &FContent[static_cast<size_t>(i)].Item;
  }
  const TItem* GetItemByHash(uint32_t hash) const noexcept {
    return const_cast<TBaseCollection*>(this)->GetItemByHash(hash);
  }

  // The position of the first entry holding that very object, -1 when none.
  template <class T>
  requires qrv_detail::PointerLike<TItem>
  int GetItemIndex(const T* item) const noexcept {
    for (size_t i = 0; i < FContent.size(); ++i)
      if (qrv_detail::ItemAddress(FContent[i].Item) == static_cast<const void*>(item))
        return static_cast<int>(i);
    return -1;
  }

  int IndexByKey(std::string_view key) const noexcept { return IndexByHash(CollectionKeyHash(key)); }
  bool KeyExist(std::string_view key) const noexcept { return IndexByKey(key) >= 0; }
  int IndexByHash(uint32_t hash) const noexcept {
    if (FSlots.empty()) {
      for (size_t i = 0; i < FContent.size(); ++i)
        if (FContent[i].Hash == hash) return static_cast<int>(i);
      return -1;
    }
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = SlotOf(hash, mask);; slot = (slot + 1) & mask) {
      const int32_t position = FSlots[slot];
      if (position < 0 || FContent[static_cast<size_t>(position)].Hash == hash) return position;
    }
  }
  bool HashExist(uint32_t hash) const noexcept { return IndexByHash(hash) >= 0; }
  // The hash under which the entry at a position is held (0 outside the range).
  uint32_t GetHashAt(int position) const noexcept {
    return InRange(position) ? FContent[static_cast<size_t>(position)].Hash : 0;
  }

  // Moves the entry of the key to the destination (a position, or the key of the entry whose place
  // it takes). False when the key or the destination is absent, out of range or empty.
  bool Move(std::string_view key, const TCollectionKey& destination) {
    const int from = IndexByKey(key);
    const int to = IndexOf(destination);
    if (from < 0 || to < 0) return false;
    if (from < to)
      std::rotate(FContent.begin() + from, FContent.begin() + from + 1, FContent.begin() + to + 1);
    else if (from > to)
      std::rotate(FContent.begin() + to, FContent.begin() + from, FContent.begin() + from + 1);
    Reindex();
    return true;
  }

  // Deletes the entry at the position or under the key with the kind's delete action.
  void Delete(const TCollectionKey& key) { DeleteAt(IndexOf(key)); }
  void DeleteByHash(uint32_t hash) { DeleteAt(IndexByHash(hash)); }

  // Sorts with a comparison of two items (negative, zero, positive); equal items keep their order.
  template <class Compare>
  void Sort(Compare compare) {
    std::stable_sort(FContent.begin(), FContent.end(),
                     [&](const TEntry& a, const TEntry& b) { return compare(a.Item, b.Item) < 0; });
    Reindex();
  }

  // The greatest key seen so far, from which generated keys follow.
  const std::string& GetLastKey() const noexcept { return FLastKey; }

 protected:
  struct TEntry {
    uint32_t Hash;
    TItem Item;
  };

  bool InRange(int position) const noexcept { return position >= 0 && position < GetCount(); }

  int IndexOf(const TCollectionKey& key) const noexcept {
    if (key.IsPosition()) return InRange(key.Position()) ? key.Position() : -1;
    if (key.IsKey()) return IndexByKey(key.Key());
    return -1;
  }

  TItem* Insert(TItem&& item, uint32_t hash, int position) {
    if (position < -1 || position > GetCount() || HashExist(hash)) return nullptr;
    const size_t at = position == -1 ? FContent.size() : static_cast<size_t>(position);
    FContent.insert(FContent.begin() + static_cast<std::ptrdiff_t>(at), TEntry{hash, std::move(item)});
    if (at + 1 == FContent.size() && !FSlots.empty() && 2 * FContent.size() <= FSlots.size())
      Place(at);
    else
      Reindex();
    return &FContent[at].Item;
  }

  void DeleteAt(int position) {
    if (!InRange(position)) return;
    const auto at = static_cast<size_t>(position);
    [[maybe_unused]] TItem doomed = std::move(FContent[at].Item);
    FContent.erase(FContent.begin() + static_cast<std::ptrdiff_t>(at));
    Reindex();
    if (FContent.capacity() > 16 && FContent.size() < FContent.capacity() / 2) FContent.shrink_to_fit();
    // doomed dies here, after the list is consistent again.
  }

  // The entry at the position is held under another hash from now on (unique, as every hash).
  void ChangeHashAt(size_t position, uint32_t hash) {
    FContent[position].Hash = hash;
    Reindex();
  }

  // The lookup by hash after the entries changed: a short list is scanned (its hashes lie beside
  // its items, and most lists hold a few), a longer one gets a table of positions.
  void Reindex() {
    if (FContent.size() <= kScannedEntries) {
      FSlots.clear();
      return;
    }
    size_t slots = 64;
    while (slots < 2 * FContent.size()) slots *= 2;
    FSlots.assign(slots, -1);
    for (size_t i = 0; i < FContent.size(); ++i) Place(i);
  }

  std::vector<TEntry> FContent;
  std::string FLastKey;

 private:
  static constexpr size_t kScannedEntries = 12;

  static size_t SlotOf(uint32_t hash, size_t mask) noexcept {
    uint32_t mixed = hash * 2654435761u;
    mixed ^= mixed >> 15;
    return mixed & mask;
  }
  // Open addressing with linear probing; at most half of the slots are used.
  void Place(size_t position) {
    const size_t mask = FSlots.size() - 1;
    size_t slot = SlotOf(FContent[position].Hash, mask);
    while (FSlots[slot] >= 0) slot = (slot + 1) & mask;
    FSlots[slot] = static_cast<int32_t>(position);
  }

  std::vector<int32_t> FSlots;  // positions by hash, -1 for an empty slot; empty while scanned
};

// Untyped (or typed) pointers that the collection does not own.
template <class T = void>
class TPointerCollection : public TBaseCollection<T*> {
 public:
  // The pointer, or null when refused.
  T* Add(T* item, bool generateKey, int position, std::string_view key) {
    return this->AddItem(std::move(item), generateKey, position, key) ? item : nullptr;
  }
  T* AddByHash(T* item, uint32_t hash, int position = -1) {
    return this->AddItemByHash(std::move(item), hash, position) ? item : nullptr;
  }
  T* GetItems(const TCollectionKey& key) const noexcept { return Value(this->GetItem(key)); }
  T* GetItemsI(int position) const noexcept { return Value(this->GetItemAt(position)); }
  T* GetItemsH(uint32_t hash) const noexcept { return Value(this->GetItemByHash(hash)); }

 private:
  static T* Value(T* const* slot) noexcept { return slot ? *slot : nullptr; }
};

// Objects that the collection owns: deleting an entry or clearing frees the object.
template <class T>
class TObjectCollection : public TBaseCollection<std::unique_ptr<T>> {
 public:
  // The stored object, or null when refused; a refused object stays in the caller's pointer.
  T* Add(std::unique_ptr<T>&& item, bool generateKey, int position, std::string_view key) {
    auto* slot = this->AddItem(std::move(item), generateKey, position, key);
    return slot ? slot->get() : nullptr;
  }
  T* AddByHash(std::unique_ptr<T>&& item, uint32_t hash, int position = -1) {
    auto* slot = this->AddItemByHash(std::move(item), hash, position);
    return slot ? slot->get() : nullptr;
  }
  T* GetItems(const TCollectionKey& key) const noexcept { return Value(this->GetItem(key)); }
  T* GetItemsI(int position) const noexcept { return Value(this->GetItemAt(position)); }
  T* GetItemsH(uint32_t hash) const noexcept { return Value(this->GetItemByHash(hash)); }

 private:
  static T* Value(const std::unique_ptr<T>* slot) noexcept { return slot ? slot->get() : nullptr; }
};

// Counted references: the collection holds one reference per entry and drops it on delete.
template <class T>
class TInterfaceCollection : public TBaseCollection<std::shared_ptr<T>> {
 public:
  // Returns the reference given, whether or not the collection took it.
  std::shared_ptr<T> Add(std::shared_ptr<T> item, bool generateKey, int position, std::string_view key) {
    auto copy = item;
    this->AddItem(std::move(copy), generateKey, position, key);
    return item;
  }
  std::shared_ptr<T> AddByHash(std::shared_ptr<T> item, uint32_t hash, int position = -1) {
    auto copy = item;
    this->AddItemByHash(std::move(copy), hash, position);
    return item;
  }
  std::shared_ptr<T> GetItems(const TCollectionKey& key) const { return Value(this->GetItem(key)); }
  std::shared_ptr<T> GetItemsI(int position) const { return Value(this->GetItemAt(position)); }
  std::shared_ptr<T> GetItemsK(std::string_view key) const { return Value(this->GetItem(key)); }
  std::shared_ptr<T> GetItemsH(uint32_t hash) const { return Value(this->GetItemByHash(hash)); }

 private:
  static std::shared_ptr<T> Value(const std::shared_ptr<T>* slot) { return slot ? *slot : nullptr; }
};

// Empties the destination, then adds every item of the source in order under generated keys.
template <class T, class U>
void CopyInterfaceCollection(const TInterfaceCollection<T>& source, TInterfaceCollection<U>& destination) {
  if (static_cast<const void*>(&source) == static_cast<const void*>(&destination)) return;
  destination.Clear();
  for (int i = 0; i < source.GetCount(); ++i) destination.Add(source.GetItemsI(i), true, -1, {});
}

// Strings, each kept in an entry of its own.
class TStringCollection : public TBaseCollection<std::string> {
 public:
  // Returns the value given, whether or not it was stored.
  std::string Add(std::string value, bool generateKey, int position, std::string_view key);
  // The string at the position or under the key; empty when absent.
  std::string GetItems(const TCollectionKey& key) const;
  bool GetValue(std::string_view key, std::string& value) const;
  bool ChangeValue(std::string_view key, std::string value);
};

struct TStringRecord {
  std::string Value;
  std::string Name;
};

// Values stored with a name that is also their key.
class TNamedStringCollection : public TBaseCollection<TStringRecord> {
 public:
  // Returns the value given, whether or not it was stored.
  std::string Add(std::string value, bool generateKey, int position, std::string name);
  // The value at the position or under the key; empty when absent.
  std::string GetItems(const TCollectionKey& key) const;
  bool GetValue(std::string_view key, std::string& value) const;
  bool GetNameAndValue(const TCollectionKey& key, std::string& name, std::string& value) const;
};
