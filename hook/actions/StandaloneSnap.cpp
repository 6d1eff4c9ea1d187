#include "hook/actions/StandaloneSnap.h"

#include <mutex>

namespace hook {

namespace {
class TPassThroughSnap final : public IStandaloneSnap {
 public:
  void StandaloneUseOn(HWND) override {}
  bool BeforeMessage(TMessage&) override { return false; }
};

std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}
TStandaloneSnapFactory& Factory() {
  static TStandaloneSnapFactory factory;
  return factory;
}
}  // namespace

void SetStandaloneSnapFactory(TStandaloneSnapFactory factory) {
  std::lock_guard guard(FactoryLock());
  Factory() = std::move(factory);
}

std::unique_ptr<IStandaloneSnap> CreateStandaloneSnap(const std::string& params) {
  TStandaloneSnapFactory factory;
  {
    std::lock_guard guard(FactoryLock());
    factory = Factory();
  }
  std::unique_ptr<IStandaloneSnap> snap = factory ? factory(params) : nullptr;
  if (!snap) snap = std::make_unique<TPassThroughSnap>();
  return snap;
}

}  // namespace hook
