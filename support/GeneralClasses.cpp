#include "support/GeneralClasses.h"

#include <set>
#include <vector>

#include "support/QRVCollection.h"
#include "support/RegisteredClassNames.h"
#include "support/Routines.h"

void TAbstractObject::SetParam(const std::string&, const Variant&) {}

void TAbstractObject::ParseParams(std::string_view params) {
  if (params.empty()) return;
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(params, pairs, '\\', '=');
  for (const auto& row : pairs)
    if (!row[0].empty()) SetParam(row[0], Variant(row[1]));
}

void TClassesRegistry::Register(std::string_view name, TAbstractObjectFactory factory) {
  const uint32_t hash = CollectionKeyHash(name);
  if (FRecords.count(hash)) throw EDuplicateClassName(std::string(name));
  FRecords.emplace(hash, TClassRecord{std::string(name), std::move(factory)});
}

const TClassRecord* TClassesRegistry::Find(std::string_view name) const {
  const auto it = FRecords.find(CollectionKeyHash(name));
  return it == FRecords.end() ? nullptr : &it->second;
}

void TClassesRegistry::Remove(std::string_view name) {
  FRecords.erase(CollectionKeyHash(name));
}

TClassesRegistry& ClassesRegistry() {
  // Built on first use, so that registrations from other units' start-up code find it ready.
  static TClassesRegistry registry;
  return registry;
}

namespace {
std::vector<std::string>& RegistrationOrder() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

void RegisterObjectClass(std::string_view typeName, TAbstractObjectFactory factory) {
  ClassesRegistry().Register(typeName, std::move(factory));
  RegistrationOrder().emplace_back(typeName);
}

std::vector<std::string> RegisteredClassNames() {
  std::vector<std::string> names;
  std::set<std::string> seen;  // a name removed and registered again is listed once
  for (const std::string& name : RegistrationOrder())
    if (const TClassRecord* record = ClassesRegistry().Find(name); record && record->Name == name && seen.insert(name).second)
      names.push_back(name);
  return names;
}

std::shared_ptr<TAbstractObject> CreateObjectFromString(const TClassesRegistry& registry,
                                                        std::string_view factoryString) {
  std::string_view name = factoryString;
  std::string_view params;
  const size_t brace = factoryString.find('{');
  if (brace != std::string_view::npos) {
    name = factoryString.substr(0, brace);
    const std::string_view tail = factoryString.substr(brace + 1);
    params = tail.empty() ? tail : tail.substr(0, tail.size() - 1);  // drops the final character
  }
  return CreateObjectByClassName(registry, name, params);
}

std::shared_ptr<TAbstractObject> CreateObjectByClassName(const TClassesRegistry& registry, std::string_view name,
                                                         std::string_view params) {
  const TClassRecord* record = registry.Find(name);
  if (!record || !record->Factory) return nullptr;
  auto object = record->Factory();
  if (!object) return nullptr;
  object->Initialize();
  object->ParseParams(params);
  return object;
}

std::shared_ptr<TAbstractObject> CreateObjectFromString(std::string_view factoryString) {
  return CreateObjectFromString(ClassesRegistry(), factoryString);
}
