# Backup and restore, zip routines, Unicode registry, reports.
zq_add_test(BackupNamesTest FOLDER services PORTABLE SOURCES BackupNamesTest.cpp LIBS zq_center_services)
zq_add_test(BackupRestoreTest FOLDER services SOURCES BackupRestoreTest.cpp LIBS zq_center_services)
zq_add_test(ReportsTest FOLDER services SOURCES ReportsTest.cpp LIBS zq_center_services)
zq_add_test(ReportsTextTest FOLDER services PORTABLE SOURCES ReportsTextTest.cpp LIBS zq_center_services)
zq_add_benchmark(backup FOLDER services WINE SOURCES BackupBench.cpp LIBS zq_center_services zq_testwin)
