// The record of a window's own timers: a WM_TIMER acts only for a timer set here that is due.
#include <gtest/gtest.h>

#include "support/OwnTimers.h"

namespace {

TEST(OwnTimers, ATimerActsOnlyWhenSetHereAndDue) {
  constexpr uint64_t kEarly = TOwnTimers::kEarlyMs;
  struct Step {
    const char* what;
    uint64_t at;
    uintptr_t id;
    bool acts;
  };
  TOwnTimers timers;
  timers.Set(201, 100, true, 1000);     // one-shot, due at 1100
  timers.Set(4, 300000, false, 1000);   // repeating, every five minutes
  const Step steps[] = {
      {"an id never set", 5000, 7, false},
      {"a one-shot timer before its time", 1000 + 100 - kEarly - 1, 201, false},
      {"a one-shot timer a little early, as the system's clock may be", 1100 - kEarly, 201, true},
      {"the one-shot timer again: forgotten once it acted", 1200, 201, false},
      {"a repeating timer at once after its setting", 2000, 4, false},
      {"a repeating timer when due", 301000, 4, true},
      {"the same timer posted right after it acted", 301010, 4, false},
      {"the next round, shortened by a late message before", 301000 + 150000, 4, true},
  };
  for (const auto& s : steps) EXPECT_EQ(timers.TakeDue(s.id, s.at), s.acts) << s.what;
  EXPECT_FALSE(timers.IsSet(201));
  EXPECT_TRUE(timers.IsSet(4));
}

TEST(OwnTimers, SetAgainCountsFromThenAndKilledNeverActs) {
  TOwnTimers timers;
  timers.Set(131, 500, true, 0);
  timers.Set(131, 500, true, 400);  // set again before it came
  EXPECT_FALSE(timers.TakeDue(131, 600));
  EXPECT_TRUE(timers.TakeDue(131, 900));
  timers.Set(12, 1000, false, 0);
  timers.Kill(12);
  EXPECT_FALSE(timers.IsSet(12));
  EXPECT_FALSE(timers.TakeDue(12, 5000));
}

}  // namespace
