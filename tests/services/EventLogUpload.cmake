# The event log's opt-in upload through the real backup archive and URL loader.
zq_add_test(EventLogUploadTest FOLDER services SOURCES EventLogUploadTest.cpp LIBS zq_center_services zq_center ws2_32)
