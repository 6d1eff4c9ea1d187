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

# zq_folder_units(<var> [WINDOWS_ONLY unit.cpp ...]): every .cpp of the calling folder (one unit
# each); outside the Windows trees the units that need Windows are left out.
function(zq_folder_units var)
  cmake_parse_arguments(U "" "" "WINDOWS_ONLY" ${ARGN})
  file(GLOB units CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT ZQ_WINDOWS)
    foreach(u ${U_WINDOWS_ONLY})
      list(REMOVE_ITEM units ${CMAKE_CURRENT_SOURCE_DIR}/${u})
    endforeach()
  endif()
  set(${var} ${units} PARENT_SCOPE)
endfunction()
