# bench/viewer_bench: the value viewer on a 1 GiB value (built, never run by the test suite).
find_package(benchmark REQUIRED)
add_executable(viewer_bench ${CMAKE_CURRENT_LIST_DIR}/viewer_bench.cpp)
target_link_libraries(viewer_bench PRIVATE dunskip_viewer benchmark::benchmark)
