# Shared part of the two MinGW-w64 toolchains (posix thread model).
set(CMAKE_C_COMPILER ${ZQ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZQ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZQ_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZQ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Everything we build for Windows is linked statically: a hook library is loaded into
# other people's processes and must not bring runtime DLLs with it.
# Linked without debug information unless ZQ_KEEP_DEBUG_INFO is set: a static program carries
# the debug information of everything it links (70-130 MB a program, some 20 GB a tree).
set(_zq_link "-static -static-libgcc -static-libstdc++")
if(NOT ZQ_KEEP_DEBUG_INFO)
  string(APPEND _zq_link " -Wl,-S")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_zq_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_zq_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_zq_link}")
