# 32-bit Windows build (ondrel_launcher32.exe).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ONDREL_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
