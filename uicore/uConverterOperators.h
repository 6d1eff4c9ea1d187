// The converter operators of the configuration upgrade: Boolean tests, logical operators over
// several arguments, arithmetic and text joins, hot-key migration, value maps, composition of
// converters and a small prefix-notation expression language. They are model objects created by
// type name from the upgrade rules, with their settings as parameters and, for the composing ones,
// child converters as content.
#pragma once

#include <string>

#include "uicore/BOM_UI_Dataflow.h"

class TYesNoToBoolean : public TUIDataConverter {
 public:
  TYesNoToBoolean();
  void Convert(const Variant& source, Variant& result) override;
};

// Runs AddArgument over the elements of an array source and gives the accumulator.
class TMultiArgConverter : public TUIDataConverter {
 public:
  void Convert(const Variant& source, Variant& result) override;
  virtual void AddArgument(int index, const Variant& value) = 0;

 protected:
  Variant FAccumulator;
};

class TOrOperator : public TMultiArgConverter {
 public:
  TOrOperator();
  void AddArgument(int index, const Variant& value) override;
};

class TAndOperator : public TMultiArgConverter {
 public:
  TAndOperator();
  void AddArgument(int index, const Variant& value) override;
};

class TWinSizeOperator : public TMultiArgConverter {
 public:
  TWinSizeOperator();
  void AddArgument(int index, const Variant& value) override;
};

class TNegAndShiftConverter : public TUIDataConverter {
 public:
  TNegAndShiftConverter();
  void Convert(const Variant& source, Variant& result) override;
};

// The child converters all convert the same source into the same result.
class TCaseOperator : public TUIDataConverter {
 public:
  TCaseOperator();
  void Convert(const Variant& source, Variant& result) override;
};

// The child converters convert one after another, each the output of the one before.
class TSequenceOperator : public TUIDataConverter {
 public:
  TSequenceOperator();
  void Convert(const Variant& source, Variant& result) override;
};

class TOldHotkeyConverter : public TUIDataConverter {
 public:
  TOldHotkeyConverter();
  void Convert(const Variant& source, Variant& result) override;
};

class TValueMapper : public TUIDataConverter {
 public:
  TValueMapper();
  void Convert(const Variant& source, Variant& result) override;
};

// Evaluates "Expression" over the elements of the source: "param1" ... stand for them, and
// "(" name argument... ")" runs the child converter of that name over its arguments.
class TPrefixOperator : public TUIDataConverter {
 public:
  // Nesting deeper than this evaluates nothing further.
  static constexpr int kMaxDepth = 64;

  TPrefixOperator();
  void Convert(const Variant& source, Variant& result) override;

 private:
  void Evaluate(const std::string& text, size_t& position, const Variant& arguments, Variant& result,
                int depth);
};

class TRecentFoldersUTFToHex : public TUIDataConverter {
 public:
  TRecentFoldersUTFToHex();
  void Convert(const Variant& source, Variant& result) override;
};

// Registers the eleven operators (once per process).
void RegisterConverterOperatorClasses();
