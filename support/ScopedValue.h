// A variable set for the life of a scope and restored on every way out, exceptions included: a
// busy or re-entrance flag left set by a throwing step would switch its feature off for good.
#pragma once

template <class T>
class TScopedValue {
 public:
  TScopedValue(T& variable, T value) : FVariable(variable), FOld(variable) { FVariable = value; }
  ~TScopedValue() { FVariable = FOld; }
  TScopedValue(const TScopedValue&) = delete;
  TScopedValue& operator=(const TScopedValue&) = delete;

 private:
  T& FVariable;
  T FOld;
};
