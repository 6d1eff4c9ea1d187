// What the storage asks of an object that loads itself from a storage node and saves
// itself into one (the model objects implement it).
#pragma once

#include <memory>
#include <string>

class IHierStorage;
using IHierStoragePtr = std::shared_ptr<IHierStorage>;

class IPersistObject {
 public:
  virtual ~IPersistObject() = default;
  virtual void Load(const IHierStoragePtr& storage) = 0;
  virtual void Save(const IHierStoragePtr& storage) = 0;
  // The element name the object is stored under.
  virtual std::string GetElementName() const = 0;
};
