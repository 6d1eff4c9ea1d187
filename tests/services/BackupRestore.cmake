# Backup and restore, zip routines, Unicode registry, reports.
zq_add_test(BackupNamesTest FOLDER services PORTABLE SOURCES BackupNamesTest.cpp LIBS zq_center_services)
zq_add_test(BackupRestoreTest FOLDER services SOURCES BackupRestoreTest.cpp LIBS zq_center_services)
zq_add_test(ReportsTextTest FOLDER services PORTABLE SOURCES ReportsTextTest.cpp LIBS zq_center_services)
