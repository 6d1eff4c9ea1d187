#include "uicore/BOM_UI_Dataflow.h"

#include <algorithm>
#include <mutex>

#include "uicore/BOM_UI_Converters.h"
#include "support/Routines.h"

namespace {

const char kUndefined[] = "-undefined-";

}  // namespace

// ---- TUIDataConverter ----------------------------------------------------------------------------

TUIDataConverter::TUIDataConverter() {
  FElementName = "converter";
  SetName("converter");
}

void TUIDataConverter::Convert(const Variant&, Variant&) {}

IUIDataflowPtr TUIDataConverter::OwnerFlow() const {
  return Supports<IUIDataflow>(GetOwner());
}

void TUIDataConverter::RerunFlow() const {
  if (!FInitialized) return;
  if (auto flow = OwnerFlow()) flow->Transfer();
}

// ---- TUIDataflow ---------------------------------------------------------------------------------

TUIDataflow::TUIDataflow() {
  FTypeName = "dataflow";
  FElementName = "dataflow";
  for (const char* name : {"SourceObject", "SourceParam", "TargetObject", "TargetParam"})
    AddParam(name, Variant(kUndefined), BOM_PARAM_STORED);
}

IBOMObjectPtr TUIDataflow::PathBase() {
  return Self();
}

void TUIDataflow::SourceChanged(const IBOMObjectPtr& oldSource) {
  if (oldSource && !FSource && FTargetReady && FTarget->ParamExists("AcceptUndefined"))
    FTarget->SetParam(GetParamStr("TargetParam"), Variant());
}

void TUIDataflow::TargetChanged(const IBOMObjectPtr&) {}

bool TUIDataflow::AcceptsParamChange(std::string_view name) {
  if (FSuspended) return false;
  if (name.empty()) return true;
  return name == GetParamStr("SourceParam");
}

Variant TUIDataflow::GetSourceValue() {
  return FSource ? FSource->GetParam(GetParamStr("SourceParam"), Variant()) : Variant();
}

Variant TUIDataflow::GetTargetValue() {
  return Variant();
}

void TUIDataflow::BindSource() {
  auto base = PathBase();
  SetSource(base ? base->FindObject(GetParamStr("SourceObject", kUndefined)) : nullptr);
}

void TUIDataflow::BindTarget() {
  auto base = PathBase();
  SetTarget(base ? base->FindObject(GetParamStr("TargetObject", kUndefined)) : nullptr);
}

void TUIDataflow::SourceParamChanged(std::string_view name, const Variant&) {
  if (AcceptsParamChange(name)) Transfer();
}

void TUIDataflow::SetSource(const IBOMObjectPtr& source) {
  if (source == FSource) return;
  auto self = SelfRef<IUIElementSession>(this);
  if (FSourceReady)
    if (auto element = Supports<IUIElement>(FSource)) element->RemoveParamListener(self.get());
  IBOMObjectPtr oldSource = FSource;
  FSource = source;
  FSourceReady = source && source->ParamExists(GetParamStr("SourceParam"));
  SourceChanged(oldSource);
  if (FSourceReady)
    if (auto element = Supports<IUIElement>(FSource)) element->AddParamListener(self);
}

void TUIDataflow::SetTarget(const IBOMObjectPtr& target) {
  if (target == FTarget) return;
  IBOMObjectPtr oldTarget = FTarget;
  FTarget = target;
  FTargetReady = target && target->ParamExists(GetParamStr("TargetParam"));
  TargetChanged(oldTarget);
}

void TUIDataflow::Transfer() {
  if (!FSourceReady || !FTargetReady) return;
  const Variant value = GetSourceValue();
  Variant result = GetTargetValue();
  if (FConverter && (!value.IsEmpty() || FConverter->ParamExists("AcceptUndefined")))
    FConverter->Convert(value, result);
  if (result.IsEmpty() && !FTarget->ParamExists("AcceptUndefined")) return;
  FTarget->SetParam(GetParamStr("TargetParam"), result);
}

IBOMObjectPtr TUIDataflow::FindChild(std::string_view name) {
  if (auto child = TBOMObject::FindChild(name)) return child;
  if (name == "source") return FSource;
  if (name == "target") return FTarget;
  return nullptr;
}

void TUIDataflow::Init(const IBOMObjectOwnerPtr& owner) {
  auto existing = SubObjectList() ? SubObjectList()->GetItemByName("converter") : nullptr;
  FConverter = Supports<IUIDataConverter>(existing);
  if (!FConverter) {
    if (existing) SubObjectList()->Delete(Variant(SubObjectList()->IndexOfItem(existing.get())));
    auto created = std::make_shared<TUIDirectCopy>();
    GetSubObjects()->Add(created);
    FConverter = created;
  }
  TBOMObject::Init(owner);
  if (FInitialized) {
    BindTarget();
    BindSource();
  }
}

void TUIDataflow::Done() {
  SetSource(nullptr);
  SetTarget(nullptr);
  FConverter.reset();
  TBOMObject::Done();
}

// ---- Family --------------------------------------------------------------------------------------

TUIDataflowAny::TUIDataflowAny() {
  FTypeName = "dataflow_any";
}

void TUIDataflowAny::SourceChanged(const IBOMObjectPtr& oldSource) {
  TUIDataflow::SourceChanged(oldSource);
  FSourceReady = FSource != nullptr;
}

bool TUIDataflowAny::AcceptsParamChange(std::string_view) {
  return !FSuspended;
}

Variant TUIDataflowAny::GetSourceValue() {
  return Variant(FSource);
}

namespace {

// The element that owns the list ("readers" or "writers") holding the flow.
IBOMObjectPtr ListOwner(const TBOMObject& flow) {
  return flow.IsInitialized() ? FindListOwner<IBOMObject>(flow) : nullptr;
}

}  // namespace

TUIElementReader::TUIElementReader() {
  FTypeName = "reader";
  AddParam("TargetObject", Variant(std::string()), BOM_PARAM_STORED);
}

IBOMObjectPtr TUIElementReader::PathBase() {
  return ListOwner(*this);
}

TUIElementReaderDefault::TUIElementReaderDefault() {
  FTypeName = "reader_default";
}

Variant TUIElementReaderDefault::GetSourceValue() {
  Variant def = FTarget ? FTarget->GetParam(GetParamStr("TargetParam"), Variant()) : Variant();
  return FSource ? FSource->GetParam(GetParamStr("SourceParam"), def) : def;
}

TUIElementReaderAccum::TUIElementReaderAccum() {
  FTypeName = "reader_accum";
  FContentType = "dataflow";
  FContentElementName = "dataflow";
}

void TUIElementReaderAccum::BindSource() {
  TUIElementReader::BindSource();
  FSourceReady = !ContentEmpty();
  for (int i = 0; FSourceReady && i < ContentList()->GetCount(); ++i)
    if (!ContentList()->GetItemAt(i)->IsInitialized()) FSourceReady = false;
  if (!FSourceReady) return;
  FBinding = true;
  for (int i = 0; i < ContentList()->GetCount(); ++i) {
    auto flow = ContentList()->ItemSupports<IUIDataflow>(i);
    if (!flow) continue;
    flow->BindSource();
    if (!flow->HasSourceParam()) {
      FSourceReady = false;
      break;
    }
  }
  FBinding = false;
  if (FSourceReady) Recalculate();
}

void TUIElementReaderAccum::InitContent() {
  TUIElementReader::InitContent();
  BindSource();
}

void TUIElementReaderAccum::NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value,
                                          IBOMObject* sender, const std::string& senderName) {
  TUIElementReader::NotifyChanged(path, source, value, sender, senderName);
  if (!FBinding && source != static_cast<IBOMObject*>(this)) Recalculate();
}

void TUIElementReaderAccum::Recalculate() {
  const std::string operation = GetParamStr("Operation");
  if (ContentEmpty() || operation.empty()) return;
  FAccumulated = ContentList()->GetItemAt(0)->GetParam("Value", Variant());
  const std::string separator = GetParamStr("Separator");
  for (int i = 1; i < ContentList()->GetCount(); ++i) {
    auto item = ContentList()->GetItemAt(i);
    if (operation == "boolean_and") {
      FAccumulated = Variant(FAccumulated.ToBooleanDef(false) && item->GetParamBool("Value", false));
      if (!FAccumulated.AsBoolean()) break;
    } else if (operation == "boolean_or") {
      if (FAccumulated.ToBooleanDef(false)) break;
      FAccumulated = Variant(item->GetParamBool("Value", false));
      if (FAccumulated.AsBoolean()) break;
    } else if (operation == "integer_max") {
      const int v = item->GetParamInt("Value", 0);
      if (FAccumulated.ToIntegerDef(0) < v) FAccumulated = Variant(v);
    } else if (operation == "integer_sum") {
      FAccumulated = Variant(FAccumulated.ToIntegerDef(0) + item->GetParamInt("Value", 0));
    } else if (operation == "str_concat") {
      const std::string v = item->GetParamStr("Value");
      std::string text = FAccumulated.ToStringDef();
      if (!text.empty() && !separator.empty() && !v.empty()) text += separator;
      FAccumulated = Variant(text + v);
    } else {
      break;
    }
  }
  if (!FAccumulated.IsEmpty()) Transfer();
}

TUIElementReaders::TUIElementReaders() {
  FTypeName = "readers";
  FElementName = "readers";
  FContentType = "reader";
  FContentElementName = "dataflow";
}

TUIElementWriter::TUIElementWriter() {
  FTypeName = "writer";
  AddParam("SourceObject", Variant(std::string()), BOM_PARAM_STORED);
}

IBOMObjectPtr TUIElementWriter::PathBase() {
  return ListOwner(*this);
}

TUIElementWriterDefault::TUIElementWriterDefault() {
  FTypeName = "writer_default";
}

Variant TUIElementWriterDefault::GetTargetValue() {
  return FTarget ? FTarget->GetParam(GetParamStr("TargetParam"), Variant()) : Variant();
}

TUIElementWriterSum::TUIElementWriterSum() {
  FTypeName = "writer_sum";
}

void TUIElementWriterSum::SourceChanged(const IBOMObjectPtr& oldSource) {
  TUIElementWriter::SourceChanged(oldSource);
  FNames.clear();
  SplitOutsideBraces(GetParamStr("SourceParam"), FNames, ';', false);
  FSourceReady =
      FSource && std::ranges::all_of(FNames, [&](const auto& name) { return FSource->ParamExists(name); });
}

bool TUIElementWriterSum::AcceptsParamChange(std::string_view name) {
  if (TUIElementWriter::AcceptsParamChange(name)) return true;
  return !FSuspended && std::ranges::find(FNames, name) != FNames.end();
}

Variant TUIElementWriterSum::GetSourceValue() {
  int sum = 0;
  if (FSource)
    for (const auto& name : FNames) sum += FSource->GetParamInt(name, 0);
  return Variant(sum);
}

TUIElementWriterStrSum::TUIElementWriterStrSum() {
  FTypeName = "writer_strsum";
}

Variant TUIElementWriterStrSum::GetSourceValue() {
  std::string text;
  if (!FSource) return Variant(text);
  if (!ParamExists("Delimiter")) {
    for (const auto& name : FNames) text += FSource->GetParamStr(name);
    return Variant(text);
  }
  const std::string delimiter = GetParamStr("Delimiter");
  for (size_t i = 0; i < FNames.size(); ++i) {
    const std::string part = FSource->GetParamStr(FNames[i]);
    if (i == 0)
      text = part;
    else if (!part.empty())
      text += delimiter + part;
  }
  return Variant(text);
}

TUIElementWriters::TUIElementWriters() {
  FTypeName = "writers";
  FElementName = "writers";
  FContentType = "writer";
  FContentElementName = "dataflow";
}

void RegisterUIDataflowClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TUIDataflow>("dataflow");
    RegisterObjectClass<TUIDataflowAny>("dataflow_any");
    RegisterObjectClass<TUIElementReader>("reader");
    RegisterObjectClass<TUIElementReaderDefault>("reader_default");
    RegisterObjectClass<TUIElementReaderAccum>("reader_accum");
    RegisterObjectClass<TUIElementReaders>("readers");
    RegisterObjectClass<TUIElementWriter>("writer");
    RegisterObjectClass<TUIElementWriterDefault>("writer_default");
    RegisterObjectClass<TUIElementWriterSum>("writer_sum");
    RegisterObjectClass<TUIElementWriterStrSum>("writer_strsum");
    RegisterObjectClass<TUIElementWriters>("writers");
    RegisterUIConverterClasses();
  });
}
