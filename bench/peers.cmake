# bench/peers: the engine side by side with LMDB and SQLite (a plain program printing a
# table; built, never run by the test suite).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(PEERS_LMDB IMPORTED_TARGET lmdb)
  pkg_check_modules(PEERS_SQLITE IMPORTED_TARGET sqlite3)
endif()
if(PEERS_LMDB_FOUND AND PEERS_SQLITE_FOUND)
  add_executable(peers
    ${CMAKE_CURRENT_LIST_DIR}/peers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/peers_vorp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/peers_lmdb.cpp
    ${CMAKE_CURRENT_LIST_DIR}/peers_sqlite.cpp)
  target_compile_definitions(peers PRIVATE PEERS_BUILD_TYPE="${CMAKE_BUILD_TYPE}")
  target_include_directories(peers PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(peers PRIVATE vorp PkgConfig::PEERS_LMDB PkgConfig::PEERS_SQLITE)
else()
  message(STATUS "bench/peers skipped: pkg-config modules lmdb and sqlite3 are needed (tools/bootstrap.sh installs them)")
endif()
