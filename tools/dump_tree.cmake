# A database's tree as text and small trees written into files (tests build and compare
# files with these), and dump_tree <file>, which prints a file's tree.
add_library(dunskip_tree_text STATIC ${CMAKE_CURRENT_LIST_DIR}/tree_text.cpp)
target_include_directories(dunskip_tree_text PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dunskip_tree_text PUBLIC vorp dunskip_base)

add_executable(dump_tree ${CMAKE_CURRENT_LIST_DIR}/dump_tree.cpp)
target_link_libraries(dump_tree PRIVATE dunskip_tree_text dunskip_cli)
