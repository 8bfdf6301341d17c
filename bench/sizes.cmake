# bench/sizes_bench: sizes of buckets on bench/bigfile's 20,000,000-pair file (the engine's
# measure, the detail pane, the sizes screen, keys meanwhile, memory); built, never run by
# the test suite.
add_executable(sizes_bench ${CMAKE_CURRENT_LIST_DIR}/sizes.cpp)
target_link_libraries(sizes_bench PRIVATE dunskip_browser dunskip_bench_support)
