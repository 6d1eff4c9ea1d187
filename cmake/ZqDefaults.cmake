# Flags every target of ours gets (third-party code keeps its own).
function(zq_target_defaults target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  if(ZQ_WINDOWS)
    # ANSI system code page strings, as the stored formats use; wide calls are spelled out.
    target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  endif()
endfunction()

# A static library of our own: zq_library(name SOURCES ... [LIBS ...]).
function(zq_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  zq_target_defaults(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(L_LIBS)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  endif()
endfunction()
