# What both Windows builds share; the toolchain file sets ONDREL_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first. The -posix compilers give std::mutex, which
# GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${ONDREL_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ONDREL_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${ONDREL_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ONDREL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
