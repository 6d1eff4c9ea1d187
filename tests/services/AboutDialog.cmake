# The about box of both programs, with its dialog resource and the program icon.
zq_add_test(AboutDialogTest FOLDER services SOURCES AboutDialogTest.cpp
            ${CMAKE_SOURCE_DIR}/center/services/AboutDialog.rc LIBS zq_center_services)
