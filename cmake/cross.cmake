# What every toolchain file of the release archives shares: Debian's compiler
# for the triplet, and the target's libraries and pkg-config files from its
# multiarch directory (/usr/lib/<multiarch>), never the host's: the archives
# the program links statically are looked up there, and for another
# architecture the host's directories are left out of every search.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ZENDRAL_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${ZENDRAL_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZENDRAL_CROSS_MULTIARCH})
set(CMAKE_LIBRARY_PATH /usr/lib/${ZENDRAL_CROSS_MULTIARCH})
if(NOT ZENDRAL_CROSS_MULTIARCH STREQUAL "x86_64-linux-gnu")
  set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib64 /lib64)
endif()

# pkg-config reads the target's .pc files, and only those.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ZENDRAL_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# A 32-bit program gets 64-bit file offsets, inode numbers and times: without
# them reading a directory fails outright where the file system hands out
# 64-bit positions (ext4 to a 32-bit program under qemu-user, XFS and btrfs
# inode numbers anywhere), and the clock ends in 2038.
if(ZENDRAL_CROSS_PROCESSOR MATCHES "^(i686|arm)$")
  set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
endif()
