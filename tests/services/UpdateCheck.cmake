# Update check and URL loader: the window-free decisions (also natively).
zq_add_test(UpdateRulesTest FOLDER services PORTABLE SOURCES UpdateRulesTest.cpp LIBS zq_center_services)
