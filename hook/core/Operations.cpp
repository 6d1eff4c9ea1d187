#include "hook/core/Operations.h"

#include <mutex>

namespace hook {

namespace {
constexpr char kSmallSuffix[] = "_SMALL";
}

void TOperation::SetParam(const std::string& key, const Variant& value) {
  if (key == "Caption")
    SetCaption(value.AsString());
  else if (key == "image")
    SetImage(value.AsString());
  else if (key == "down_image")
    SetDownImage(value.AsString());
  else
    TAbstractItem::SetParam(key, value);
}

void TOperation::SetImage(const std::string& value) {
  FImage = value;
  FImageSmall = value + kSmallSuffix;
}

void TOperation::SetDownImage(const std::string& value) {
  FDownImage = value;
  FDownImageSmall = value + kSmallSuffix;
}

std::shared_ptr<IOperation> TOperations::Add(const std::shared_ptr<IOperation>& item) {
  if (item) FItems.Add(item, false, -1, item->GetName());
  return item;
}

std::shared_ptr<IOperation> CreateOperation(const std::string& name, const std::string& image,
                                            const std::string& downImage, const std::string& caption,
                                            uint32_t hotKeyInfo) {
  auto operation = TAbstractObject::Create<TOperation>();
  operation->SetName(name);
  // With no image at all every image name stays empty (not "_SMALL").
  if (!image.empty()) operation->SetImage(image);
  if (!downImage.empty())
    operation->SetDownImage(downImage);
  else if (!image.empty())
    operation->SetDownImage(image);
  operation->SetCaption(caption);
  operation->SetHotKeyInfo(hotKeyInfo);
  return operation;
}

void RegisterOperationClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterItemClass<TOperation>("OPERATION"); });
}

}  // namespace hook
