# make_demo_db <file>: the demo database that `make run` opens.
add_executable(make_demo_db ${CMAKE_CURRENT_LIST_DIR}/make_demo_db.cpp)
target_link_libraries(make_demo_db PRIVATE vorp dunskip_cli)
