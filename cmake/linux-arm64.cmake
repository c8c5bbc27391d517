# The release program for arm64 Linux with Debian's cross compiler (make dist).
set(ZENDRAL_CROSS_PROCESSOR aarch64)
set(ZENDRAL_CROSS_TRIPLET aarch64-linux-gnu)
set(ZENDRAL_CROSS_MULTIARCH aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
