# The program for 32-bit Windows (x86) with Debian's mingw-w64.
set(ZENDRAL_MINGW_PROCESSOR i686)
set(ZENDRAL_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
