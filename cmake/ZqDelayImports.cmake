# Delay-import libraries: a DLL named for a target is bound at the first call of one of its
# functions instead of when the target's module is loaded. Each target gets a folder of its own
# holding only its list, searched before the toolchain's import libraries; every link checks that
# none of those DLLs is left among the imports bound at load.
function(zq_delay_imports target)
  if(NOT ZQ_WINDOWS)
    return()
  endif()
  if(ZQ_BITS EQUAL 64)
    set(machine i386:x86-64)
  else()
    set(machine i386)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/delayimp/${target})
  set(libs)
  foreach(dll ${ARGN})
    find_library(ZQ_IMPORT_LIB_${dll} NAMES lib${dll}.a REQUIRED)
    add_custom_command(OUTPUT ${dir}/lib${dll}.a
      COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/MakeDelayImports.py ${CMAKE_NM} ${CMAKE_AR} ${CMAKE_DLLTOOL}
              ${machine} ${ZQ_IMPORT_LIB_${dll}} ${dll}.dll ${dir}/lib${dll}.a
      DEPENDS ${CMAKE_SOURCE_DIR}/cmake/MakeDelayImports.py ${ZQ_IMPORT_LIB_${dll}} VERBATIM)
    list(APPEND libs ${dir}/lib${dll}.a)
  endforeach()
  add_custom_target(${target}_delay_imports DEPENDS ${libs})
  target_link_directories(${target} BEFORE PRIVATE ${dir})
  add_dependencies(${target} ${target}_delay_imports)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libs})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DMODULE=$<TARGET_FILE:${target}> "-DDELAYED=${ARGN}"
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckDelayImports.cmake
    VERBATIM)
endfunction()
