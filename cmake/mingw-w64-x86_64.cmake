# 64-bit Windows from Debian's mingw-w64 (the POSIX-threads flavour, so that std::thread and
# std::mutex work), with the libraries of Debian's mingw-w64 packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GREVIK_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${GREVIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GREVIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GREVIK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GREVIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the cross libraries only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${GREVIK_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Boost's headers are the Linux package's; they serve both.
set(Boost_INCLUDE_DIR /usr/include)
# Test programs run under Wine, through a script that keeps Wine quiet and in its own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine-run.sh)
