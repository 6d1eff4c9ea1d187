# Backup and restore, zip routines, Unicode registry, reports.
zq_add_test(BackupNamesTest FOLDER services PORTABLE SOURCES BackupNamesTest.cpp LIBS zq_center_services)
zq_add_test(BackupRestoreTest FOLDER services SOURCES BackupRestoreTest.cpp LIBS zq_center_services)
# The restore stopped at every step is the long part: it runs as a test of its own, beside the rest.
if(TEST BackupRestoreTest)
  set_tests_properties(BackupRestoreTest PROPERTIES ENVIRONMENT "GTEST_FILTER=-*StoppedOrFailing*")
  add_test(NAME BackupRestoreStopTest COMMAND BackupRestoreTest WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(BackupRestoreStopTest PROPERTIES ENVIRONMENT "GTEST_FILTER=*StoppedOrFailing*"
                       LABELS "services;wine" TIMEOUT 300)
endif()
zq_add_test(ReportsTest FOLDER services SOURCES ReportsTest.cpp LIBS zq_center_services)
zq_add_test(ReportsTextTest FOLDER services PORTABLE SOURCES ReportsTextTest.cpp LIBS zq_center_services)
zq_add_benchmark(backup FOLDER services WINE SOURCES BackupBench.cpp LIBS zq_center_services zq_testwin)
