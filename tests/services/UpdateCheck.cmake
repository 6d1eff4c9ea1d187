# Update check and URL loader: the window-free decisions (also natively).
zq_add_test(UpdateRulesTest FOLDER services PORTABLE SOURCES UpdateRulesTest.cpp LIBS zq_center_services)
# The loader and the upload against an HTTP server inside the test (127.0.0.1 only).
zq_add_test(URLLoaderTest FOLDER services SOURCES URLLoaderTest.cpp LIBS zq_center_services ws2_32)

# The update check end to end: a setup stand-in with our version strings, signed at build time by
# two test signers (openssl, osslsigncode), fetched from the test's own HTTP server.
if(ZQ_WINDOWS)
  add_executable(ZqSetupFixture WIN32 SetupFixture.cpp SetupFixture.rc)
  zq_target_defaults(ZqSetupFixture)
  target_link_options(ZqSetupFixture PRIVATE -municode)
  set(signed_setups ${CMAKE_BINARY_DIR}/bin/zqsetup-good.exe ${CMAKE_BINARY_DIR}/bin/zqsetup-bad.exe
      ${CMAKE_BINARY_DIR}/bin/zqsetup-pin.txt)
  add_custom_command(OUTPUT ${signed_setups}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make-signed-setups.sh $<TARGET_FILE:ZqSetupFixture>
            ${CMAKE_BINARY_DIR}/bin
    DEPENDS ZqSetupFixture ${CMAKE_CURRENT_SOURCE_DIR}/make-signed-setups.sh
    COMMENT "Signing the setup stand-in with test certificates")
  add_custom_target(zq_signed_setups DEPENDS ${signed_setups})
endif()
zq_add_test(UpdateCheckTest FOLDER services SOURCES UpdateCheckTest.cpp
            ${CMAKE_SOURCE_DIR}/center/services/UpdateCheck.rc LIBS zq_center_services ws2_32)
if(TARGET UpdateCheckTest)
  add_dependencies(UpdateCheckTest zq_signed_setups)
endif()
zq_add_benchmark(url_loader FOLDER services WINE SOURCES URLLoaderBench.cpp LIBS zq_center_services zq_testwin ws2_32 wininet)
