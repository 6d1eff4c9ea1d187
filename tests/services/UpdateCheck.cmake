# Update check and URL loader: the window-free decisions (also natively).
zq_add_test(UpdateRulesTest FOLDER services PORTABLE SOURCES UpdateRulesTest.cpp LIBS zq_center_services)
# The loader and the upload against an HTTP server inside the test (127.0.0.1 only).
zq_add_test(URLLoaderTest FOLDER services SOURCES URLLoaderTest.cpp LIBS zq_center_services ws2_32)
