# The release program for i386 Linux with Debian's cross compiler (make dist).
set(ZENDRAL_CROSS_PROCESSOR i686)
set(ZENDRAL_CROSS_TRIPLET i686-linux-gnu)
set(ZENDRAL_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
