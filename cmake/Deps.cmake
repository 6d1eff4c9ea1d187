# Third-party code: zlib, minizip, Expat, PCRE and GoogleTest. Nothing of it is committed:
# scripts/setup fetches Debian's source packages into build/deps-src and this file compiles
# them out of tree with the tree's own toolchain.

function(zq_find_source var pattern)
  file(GLOB found LIST_DIRECTORIES true "${ZQ_DEPS_SRC}/${pattern}")
  list(FILTER found EXCLUDE REGEX "\\.(tar|dsc|gz|bz2|xz)")
  if(NOT found)
    message(FATAL_ERROR "No ${pattern} in ${ZQ_DEPS_SRC}: run scripts/setup first")
  endif()
  list(GET found 0 dir)
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# --- zlib: MinGW's libz-mingw-w64-dev, the host's zlib1g-dev natively.
if(ZQ_WINDOWS)
  find_file(ZQ_ZLIB_A libz.a PATHS /usr/${ZQ_MINGW_TRIPLE}/lib NO_DEFAULT_PATH REQUIRED)
  add_library(zq_zlib STATIC IMPORTED GLOBAL)
  set_target_properties(zq_zlib PROPERTIES IMPORTED_LOCATION ${ZQ_ZLIB_A}
    INTERFACE_INCLUDE_DIRECTORIES /usr/${ZQ_MINGW_TRIPLE}/include)
else()
  find_package(ZLIB REQUIRED)
  add_library(zq_zlib INTERFACE)
  target_link_libraries(zq_zlib INTERFACE ZLIB::ZLIB)
endif()

# --- minizip, from zlib's contrib/.
zq_find_source(ZQ_ZLIB_SRC "zlib-*")
set(mz ${ZQ_ZLIB_SRC}/contrib/minizip)
set(mz_sources ${mz}/ioapi.c ${mz}/unzip.c ${mz}/zip.c)
if(ZQ_WINDOWS)
  list(APPEND mz_sources ${mz}/iowin32.c)
endif()
add_library(zq_minizip STATIC ${mz_sources})
target_include_directories(zq_minizip SYSTEM PUBLIC ${mz})
target_compile_definitions(zq_minizip PRIVATE NOCRYPT NOUNCRYPT)
target_compile_options(zq_minizip PRIVATE -w)
target_link_libraries(zq_minizip PUBLIC zq_zlib)

# --- Expat, the XML text parser under our document model.
zq_find_source(ZQ_EXPAT_SRC "expat-*")
set(EXPAT_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(EXPAT_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(EXPAT_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(EXPAT_BUILD_DOCS OFF CACHE BOOL "" FORCE)
set(EXPAT_BUILD_FUZZERS OFF CACHE BOOL "" FORCE)
set(EXPAT_BUILD_PKGCONFIG OFF CACHE BOOL "" FORCE)
set(EXPAT_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(EXPAT_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
set(EXPAT_WARNINGS_AS_ERRORS OFF CACHE BOOL "" FORCE)
# Configuration files carry no DTDs; leaving DTD processing out also keeps entity expansion out.
set(EXPAT_DTD OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZQ_EXPAT_SRC}/expat ${CMAKE_BINARY_DIR}/_deps/expat EXCLUDE_FROM_ALL)
target_compile_options(expat PRIVATE -w)
add_library(zq_expat INTERFACE)
target_link_libraries(zq_expat INTERFACE expat)
target_compile_definitions(zq_expat INTERFACE XML_STATIC)

# --- PCRE 8.x as the run-time loaded pcre32.dll / pcre64.dll (Windows trees only).
zq_find_source(ZQ_PCRE_SRC "pcre3-*")
if(ZQ_WINDOWS)
  set(pcre_gen ${CMAKE_BINARY_DIR}/_deps/pcre)
  configure_file(${ZQ_PCRE_SRC}/config.h.generic ${pcre_gen}/config.h COPYONLY)
  configure_file(${ZQ_PCRE_SRC}/pcre.h.generic ${pcre_gen}/pcre.h COPYONLY)
  configure_file(${ZQ_PCRE_SRC}/pcre_chartables.c.dist ${pcre_gen}/pcre_chartables.c COPYONLY)
  set(pcre_sources ${pcre_gen}/pcre_chartables.c)
  foreach(f byte_order compile config dfa_exec exec fullinfo get globals jit_compile maketables
            newline ord2utf8 refcount string_utils study tables ucd valid_utf8 version xclass)
    list(APPEND pcre_sources ${ZQ_PCRE_SRC}/pcre_${f}.c)
  endforeach()
  add_library(zq_pcre SHARED ${pcre_sources})
  set_target_properties(zq_pcre PROPERTIES OUTPUT_NAME pcre${ZQ_BITS} PREFIX "")
  target_include_directories(zq_pcre PRIVATE ${pcre_gen} ${ZQ_PCRE_SRC})
  target_compile_definitions(zq_pcre PRIVATE HAVE_CONFIG_H SUPPORT_PCRE8 SUPPORT_UTF SUPPORT_UCP)
  target_compile_options(zq_pcre PRIVATE -w)
  # Our additions (Debian's sources stay untouched): the two extra exports the programs bind
  # ("pcre_setlocale", "pcre_free_ex"), and the matcher's backtracking frames on the heap instead
  # of the stack (NO_RECURSE), so that the match limits our callers pass bound a hostile
  # pattern's work and memory even on the small stacks of threads in other programs.
  target_sources(zq_pcre PRIVATE ${CMAKE_SOURCE_DIR}/objectmodel/pcre_exports.c)
  target_compile_definitions(zq_pcre PRIVATE NO_RECURSE)
  set(ZQ_PCRE_INCLUDE ${pcre_gen} CACHE INTERNAL "pcre.h for the run-time binding")
endif()

# --- GoogleTest, from Debian's source, built with each tree's compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)

# --- Native-only tools for measurements.
if(ZQ_NATIVE)
  find_package(benchmark QUIET)
  find_package(pugixml QUIET)
endif()
