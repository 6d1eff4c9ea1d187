// Objects made by name from text: a registered type name selects a class and a parameter string
// hands the new object its settings. The registry is filled while the program starts (one thread)
// and only read afterwards, so it takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/Variants.h"

// The base of every object created by name.
class TAbstractObject : public virtual IInterface {
 public:
  ~TAbstractObject() override = default;

  // Creates an object of the class, lets it initialize, then hands it the parameters.
  template <class T>
  static std::shared_ptr<T> Create(std::string_view params = {}) {
    auto object = std::make_shared<T>();
    object->Initialize();
    object->ParseParams(params);
    return object;
  }

  // Construction work of derived classes (defaults, owned objects); runs before any parameter.
  virtual void Initialize() {}
  // One parameter; the value holds its text.
  virtual void SetParam(const std::string& name, const Variant& value);

  // Splits the parameter string and calls SetParam for each pair with a non-empty name, in the
  // order of the text. An empty text does nothing.
  void ParseParams(std::string_view params);
};

using TAbstractObjectFactory = std::function<std::shared_ptr<TAbstractObject>()>;

struct TClassRecord {
  std::string Name;
  TAbstractObjectFactory Factory;
};

// Raised when a type name (or one with the same case-insensitive CRC-32) is registered twice.
class EDuplicateClassName : public std::runtime_error {
 public:
  explicit EDuplicateClassName(const std::string& name)
      : std::runtime_error("InsertItem. Duplicate entry: hash string " + name) {}
};

class TClassesRegistry {
 public:
  // Raises EDuplicateClassName when the name is taken.
  void Register(std::string_view name, TAbstractObjectFactory factory);
  // The record of the name (ignoring ASCII case), or null.
  const TClassRecord* Find(std::string_view name) const;
  void Remove(std::string_view name);
  int GetCount() const { return static_cast<int>(FRecords.size()); }

 private:
  std::unordered_map<uint32_t, TClassRecord> FRecords;  // by the name's case-insensitive CRC-32
};

// The process-wide registry.
TClassesRegistry& ClassesRegistry();

void RegisterObjectClass(std::string_view typeName, TAbstractObjectFactory factory);

template <class T>
void RegisterObjectClass(std::string_view typeName) {
  RegisterObjectClass(typeName,
                      [] { return std::static_pointer_cast<TAbstractObject>(std::make_shared<T>()); });
}

// Creates the object that a factory string names: a type name, optionally followed by "{", a
// parameter string and one final character. Null when the type name is not registered.
std::shared_ptr<TAbstractObject> CreateObjectFromString(std::string_view factoryString);
std::shared_ptr<TAbstractObject> CreateObjectFromString(const TClassesRegistry& registry,
                                                        std::string_view factoryString);
// The object of a registered class, initialized and given its parameter text; null for an unknown
// name.
std::shared_ptr<TAbstractObject> CreateObjectByClassName(const TClassesRegistry& registry, std::string_view name,
                                                         std::string_view params);
