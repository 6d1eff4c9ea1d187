// The process's icon manager pool as the rule dispatcher sees it: it hands the pool the skin
// text of each new rule image and shuts it down when the library unloads. Empty until the icon
// manager provides one.
#pragma once

#include <memory>
#include <string>

namespace hook {

class IIconManagerPool {
 public:
  virtual ~IIconManagerPool() = default;
  virtual void SetIconManagerParamsString(const std::string& skin) = 0;
  // Releases drawing resources before the library goes.
  virtual void Shutdown() = 0;
};

std::shared_ptr<IIconManagerPool> GetIconManagerPool();
void SetIconManagerPool(std::shared_ptr<IIconManagerPool> pool);

}  // namespace hook
