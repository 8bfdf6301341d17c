# bench/browser_bench: every browse key and a resize, each with the full redraw, at 200 x 60
# on two files of a million pairs (one bucket; 10,000 nested buckets), and the load of
# each file next to a plain copy (built, never run by the test suite).
find_package(benchmark REQUIRED)
add_executable(browser_bench ${CMAKE_CURRENT_LIST_DIR}/browser_bench.cpp)
target_link_libraries(browser_bench PRIVATE dunskip_browser dunskip_bench_support benchmark::benchmark)
