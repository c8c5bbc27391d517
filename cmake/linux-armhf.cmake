# The release program for armhf Linux with Debian's cross compiler (make dist).
set(ZENDRAL_CROSS_PROCESSOR arm)
set(ZENDRAL_CROSS_TRIPLET arm-linux-gnueabihf)
set(ZENDRAL_CROSS_MULTIARCH arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
