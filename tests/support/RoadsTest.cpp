// The table of every road into our programs: rows that overlap would make the proof a road needs
// depend on the order of the rows, and a code missing from it must be refused.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/Roads.h"

namespace {

using roads::TProgram;
using roads::TProof;
using roads::TRoadKind;

TEST(Roads, EveryRowIsARangeAndNoTwoRowsOfOneRoadOverlap) {
  const auto all = roads::AllRoads();
  ASSERT_FALSE(all.empty());
  for (size_t i = 0; i < all.size(); ++i) {
    const auto& row = all[i];
    EXPECT_LE(row.First, row.Last) << row.Name;
    EXPECT_TRUE(row.Name && *row.Name) << "row " << i << " says what it does";
    for (size_t j = i + 1; j < all.size(); ++j) {
      const auto& other = all[j];
      if (row.Program != other.Program || row.Kind != other.Kind) continue;
      EXPECT_TRUE(row.Last < other.First || other.Last < row.First)
          << "\"" << row.Name << "\" and \"" << other.Name << "\" cover the same code";
    }
  }
}

TEST(Roads, ACodeTakesTheProofItsRowNamesAndOneOutsideTheTableIsRefused) {
  struct TCase {
    TProgram Program;
    TRoadKind Kind;
    uint32_t Code;
    TProof Expected;
  } cases[] = {
      // The hook library's service message: acting codes need a note or a ticket.
      {TProgram::HookLibrary, TRoadKind::ServiceCode, 1, TProof::OwnNote},
      {TProgram::HookLibrary, TRoadKind::ServiceCode, 15, TProof::CenterTicket},
      {TProgram::HookLibrary, TRoadKind::ServiceCode, 67, TProof::OwnNote},
      {TProgram::HookLibrary, TRoadKind::ServiceCode, 10, TProof::Harmless},
      // Listed as refused, and not listed at all: both refused.
      {TProgram::HookLibrary, TRoadKind::ServiceCode, 28, TProof::Refused},
      {TProgram::HookLibrary, TRoadKind::ServiceCode, 29, TProof::Refused},
      {TProgram::HookLibrary, TRoadKind::ServiceCode, 255, TProof::Refused},
      {TProgram::HookLibrary, TRoadKind::ServiceCode, 0xFFFFFFFFu, TProof::Refused},
      // The center: steering only through the pipe; a tray click only a real one.
      {TProgram::Center, TRoadKind::CommandCode, 3, TProof::PipeClient},
      {TProgram::Center, TRoadKind::CommandCode, 12, TProof::PipeClient},
      {TProgram::Center, TRoadKind::CommandCode, 22, TProof::RealInput},
      // A request that names a window: a registered client's, for a window of its own.
      {TProgram::Center, TRoadKind::CommandCode, 5, TProof::ClientWindow},
      {TProgram::Center, TRoadKind::CommandCode, 13, TProof::ClientWindow},
      {TProgram::Center, TRoadKind::CommandCode, 45, TProof::ClientWindow},
      {TProgram::Center, TRoadKind::CommandCode, 88, TProof::ClientWindow},
      {TProgram::Center, TRoadKind::CommandCode, 75, TProof::RegisteredClient},
      // A loop of ours ends only on its own stop.
      {TProgram::Center, TRoadKind::ThreadMessage, 0x0012, TProof::OwnNote},
      {TProgram::Config, TRoadKind::ThreadMessage, 0x0012, TProof::OwnNote},
      {TProgram::Center, TRoadKind::CommandCode, 9999, TProof::Refused},
      {TProgram::Center, TRoadKind::TimerId, 201, TProof::OwnTimer},
      {TProgram::Center, TRoadKind::TimerId, 202, TProof::Refused},
      {TProgram::Center, TRoadKind::WindowMessage, 0x0111, TProof::Refused},
      // The configuration program: OK and Cancel from a key its own loop took from the queue
      // (posted ones too, which Windows does not tell apart); its names are confirmed or told.
      {TProgram::Config, TRoadKind::WindowMessage, 0x0111, TProof::QueuedKey},
      {TProgram::Config, TRoadKind::WindowMessage, 0x004A, TProof::Refused},
      {TProgram::Config, TRoadKind::NamedObject, roads::kNamedConfigInstance, TProof::Creator},
      {TProgram::Config, TRoadKind::NamedObject, roads::kNamedConfigTicketPipe, TProof::Creator},
      {TProgram::Center, TRoadKind::NamedObject, roads::kNamedCommandPipe, TProof::Creator},
      // The host: its run's token.
      {TProgram::Host, TRoadKind::ServiceCode, 75, TProof::RunToken},
      {TProgram::Host, TRoadKind::ServiceCode, 76, TProof::Refused},
  };
  for (const auto& c : cases)
    EXPECT_EQ(roads::RequiredProof(c.Program, c.Kind, c.Code), c.Expected)
        << "program " << static_cast<int>(c.Program) << " kind " << static_cast<int>(c.Kind) << " code " << c.Code;
}

// The one admission place: each proof is met only by its own fact, and a fact that belongs to
// another proof (a pipe client for a window request, a registration for a steering command)
// admits nothing.
TEST(Roads, AdmitTakesOnlyTheFactItsRowNeeds) {
  using roads::TFacts;
  TFacts none;
  TFacts registered;
  registered.RegisteredClient = true;
  TFacts registeredOwnWindow = registered;
  registeredOwnWindow.AskersWindow = true;
  TFacts windowOnly;
  windowOnly.AskersWindow = true;
  TFacts own;
  own.OwnRequest = true;
  TFacts pipe;
  pipe.PipeClient = true;
  TFacts note;
  note.OwnNote = true;
  TFacts timer;
  timer.OwnTimer = true;
  struct TCase {
    const char* What;
    TRoadKind Kind;
    uint32_t Code;
    TFacts Facts;
    bool Admitted;
  } cases[] = {
      {"drag: another process's window, registered", TRoadKind::CommandCode, 45, registered, false},
      {"drag: own window, not registered", TRoadKind::CommandCode, 45, windowOnly, false},
      {"drag: own window, registered", TRoadKind::CommandCode, 45, registeredOwnWindow, true},
      {"new rule: unregistered sender", TRoadKind::CommandCode, 5, none, false},
      {"new rule: through the pipe is no client window", TRoadKind::CommandCode, 5, pipe, false},
      {"leave out: own window, registered", TRoadKind::CommandCode, 13, registeredOwnWindow, true},
      {"snap: registered, window of another process", TRoadKind::CommandCode, 88, registered, false},
      {"quick settings: the center's own hot key", TRoadKind::CommandCode, 31, own, true},
      {"log line: registered", TRoadKind::CommandCode, 75, registered, true},
      {"log line: unregistered", TRoadKind::CommandCode, 75, windowOnly, false},
      {"close: registered, not through the pipe", TRoadKind::CommandCode, 3, registeredOwnWindow, false},
      {"close: through the pipe", TRoadKind::CommandCode, 3, pipe, true},
      {"not in the table, every fact", TRoadKind::CommandCode, 9999,
       TFacts{true, true, true, true, true, true, true, true, true, true}, false},
      {"WM_QUIT: another's", TRoadKind::ThreadMessage, 0x0012, none, false},
      {"WM_QUIT: after the loop's own stop", TRoadKind::ThreadMessage, 0x0012, note, true},
      {"trim timer: set and due", TRoadKind::TimerId, 4, timer, true},
      {"trim timer: posted by another", TRoadKind::TimerId, 4, none, false},
  };
  for (const auto& c : cases) {
    const roads::TAdmission admission = roads::Admit(TProgram::Center, c.Kind, c.Code, c.Facts);
    EXPECT_EQ(admission.Admitted, c.Admitted) << c.What;
    // A refusal says what was missing, for its log line.
    if (!admission.Admitted) {
      EXPECT_STRNE(admission.Why, "") << c.What;
    }
  }
  // The snap's refusal names the window for a registered client, the registration otherwise.
  EXPECT_STREQ(roads::Admit(TProgram::Center, TRoadKind::CommandCode, 88, registered).Why,
               "a window of another process");
  EXPECT_STREQ(roads::Admit(TProgram::Center, TRoadKind::CommandCode, 88, none).Why, "not a registered client");
}

}  // namespace
