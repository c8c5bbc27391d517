# The program for 64-bit Windows (x64) with Debian's mingw-w64.
set(ZENDRAL_MINGW_PROCESSOR x86_64)
set(ZENDRAL_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
