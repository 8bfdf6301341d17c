# Installs the programs (dunskip and vorp), their manual pages, and the engine as a library with its public
# headers, a CMake package (find_package(vorp CONFIG) -> vorp::vorp) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(vorp PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS vorp EXPORT vorpTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Only the public headers: the engine's internals (vorp/src) are never installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/vorp/include/vorp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/vorp/include/vorp/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vorp)

set(VORP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorp)
install(EXPORT vorpTargets NAMESPACE vorp:: DESTINATION ${VORP_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vorpConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vorpConfig.cmake
                              INSTALL_DESTINATION ${VORP_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorpConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vorpConfig.cmake ${PROJECT_BINARY_DIR}/vorpConfigVersion.cmake
        DESTINATION ${VORP_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/vorp.pc.in ${PROJECT_BINARY_DIR}/vorp.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

foreach(program dunskip vorp_tool)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/dunskip.1 ${PROJECT_SOURCE_DIR}/vorp.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
