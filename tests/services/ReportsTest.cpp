// The monitors and reliability reports on this system (Wine has one monitor, no display
// configuration details and no reliability classes: the texts of those parts are checked natively).
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "center/services/uMonitorsReport.h"
#include "center/services/uReliabilityReport.h"
#include "tests/testlib/TestFiles.h"

namespace {

TEST(Reports, TheMonitorsReportDescribesThisSystemsDisplays) {
  zqtest::TempFolder folder;
  const std::string path = folder.File("monitors.log");
  ASSERT_EQ(WriteMonitorsReport(path), path);
  const std::string text = folder.Read("monitors.log");
  EXPECT_EQ(text.rfind("--- Desktop DPI ---\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n--- Enumerating system monitors using the EnumDisplayMonitors API call ---\r\n"
                      "Device index: 0\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("--- Enumerating system monitors using the EnumDisplayDevices API call ---\r\n"
                      "      Device index: 0\r\n"),
            std::string::npos);
  EXPECT_EQ(WriteMonitorsReport(folder.File("missing\\monitors.log")), "");
}

TEST(Reports, TheReliabilityReportLeavesTheCallersComAsItWas) {
  zqtest::TempFolder folder;
  // A thread already in the multithreaded apartment: the report cannot join the single-threaded
  // one and must not end the caller's COM either.
  ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_TRUE(WriteReliabilityReport(folder.File("ReliabilityReport.log"), 2026, 1, 1));
  EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);  // still initialised
  ::CoUninitialize();
  ::CoUninitialize();
  const std::string text = folder.Read("ReliabilityReport.log");
  EXPECT_EQ(text.rfind("OS version: ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_FALSE(WriteReliabilityReport(folder.File("missing\\r.log"), 2026, 1, 1));
}

}  // namespace
