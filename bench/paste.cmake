# bench/paste_bench: a 3 MiB bracketed paste into the edit dialog and stored, through the
# main loop on the in-memory terminal (built, never run by the test suite).
find_package(benchmark REQUIRED)
add_executable(paste_bench ${CMAKE_CURRENT_LIST_DIR}/paste_bench.cpp)
target_link_libraries(paste_bench PRIVATE dunskip_browser dunskip_bench_support benchmark::benchmark)
