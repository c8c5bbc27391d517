# What the two Windows toolchain files share: Debian's mingw-w64 in its posix
# flavour (std::thread and std::mutex on winpthreads) for the triplet, linked
# statically so that no DLL travels beside the program, which runs here
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZENDRAL_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${ZENDRAL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENDRAL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENDRAL_MINGW_TRIPLET}-windres)

# Libraries and headers come from mingw's own tree and from the roots given
# as -DCMAKE_FIND_ROOT_PATH=DIR (tools/mingw-libtelnet's DESTDIR), never the
# host's; programs are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZENDRAL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${ZENDRAL_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
