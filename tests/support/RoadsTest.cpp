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

}  // namespace
