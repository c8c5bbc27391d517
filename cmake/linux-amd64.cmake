# The release program for amd64 Linux (make dist): Debian's compiler for the
# triplet, which on an amd64 host is the native one.
set(ZENDRAL_CROSS_PROCESSOR x86_64)
set(ZENDRAL_CROSS_TRIPLET x86_64-linux-gnu)
set(ZENDRAL_CROSS_MULTIARCH x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
