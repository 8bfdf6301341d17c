# bench/editor_memory_bench: peak resident memory of 'E' storing a long value the editor left
# (1 GiB by default); built, never run by the test suite.
add_executable(editor_memory_bench ${CMAKE_CURRENT_LIST_DIR}/editor_memory.cpp)
target_link_libraries(editor_memory_bench PRIVATE dunskip_browser dunskip_bench_support)
