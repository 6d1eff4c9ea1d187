// While a clone is made, new objects take no template: the clone copies its source exactly, and
// an item the source deleted from its template must not come back. Items a copy shares with its
// template until they are reached are copied later under the state their copy began in.
#pragma once

class TExactCloneScope {
 public:
  TExactCloneScope() { ++Depth(); }
  // Enters the scope only when asked to (a copy made later under the state of an earlier one).
  explicit TExactCloneScope(bool enter) : FEntered(enter) {
    if (FEntered) ++Depth();
  }
  ~TExactCloneScope() {
    if (FEntered) --Depth();
  }
  TExactCloneScope(const TExactCloneScope&) = delete;
  TExactCloneScope& operator=(const TExactCloneScope&) = delete;
  static bool Active() { return Depth() > 0; }

 private:
  static int& Depth() {
    thread_local int depth = 0;
    return depth;
  }
  bool FEntered = true;
};
