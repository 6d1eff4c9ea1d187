#include "hook/core/Observers.h"

#include <algorithm>

namespace hook {

void TObservers::Delete(int index) {
  if (index >= 0 && index < GetCount()) FItems.erase(FItems.begin() + index);
}

int TObservers::GetItemIndex(const std::shared_ptr<IEAObserver>& item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

std::shared_ptr<IEAObserver> TObservers::GetItems(int index) const {
  return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)] : nullptr;
}

void TObservers::Add(const std::shared_ptr<IEAObserver>& item) {
  if (item) FItems.push_back(item);
}

void TPublisher::Done() {
  FObservers.Clear();
  FOwner.reset();
}

void TPublisher::Detach(const std::shared_ptr<IEAObserver>& observer) {
  FObservers.Delete(FObservers.GetItemIndex(observer));
}

void TPublisher::OnUpdate() {
  const auto self = SelfRef<IPublisher>(this);
  const auto snapshot = FObservers.Snapshot();
  for (size_t i = 0; i < snapshot.size(); ++i) {
    // Still attached at least as often as it appears in the snapshot up to here?
    const auto& observer = snapshot[i];
    const auto seen = std::count(snapshot.begin(), snapshot.begin() + static_cast<long>(i) + 1, observer);
    const auto now = [&] {
      long n = 0;
      for (int j = 0; j < FObservers.GetCount(); ++j)
        if (FObservers.GetItems(j) == observer) ++n;
      return n;
    }();
    if (now < seen) continue;
    observer->OnUpdate(self);
  }
}

}  // namespace hook
