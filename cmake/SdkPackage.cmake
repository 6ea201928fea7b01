# How outside projects find the SDK tree: a CMake package configuration and a pkg-config file,
# both locating the tree from where they lie, so that the tree can be moved or copied.
include(CMakePackageConfigHelpers)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sdk_package/QarnixConfig.cmake.in
               ${QARNIX_SDK_DIR}/lib/cmake/Qarnix/QarnixConfig.cmake @ONLY)
write_basic_package_version_file(${QARNIX_SDK_DIR}/lib/cmake/Qarnix/QarnixConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY ExactVersion)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sdk_package/qarnix.pc.in ${QARNIX_SDK_DIR}/lib/pkgconfig/qarnix.pc @ONLY)
