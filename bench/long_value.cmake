# bench/long_value_bench: a key press onto a pair with a long one-line value (up to
# 100 MiB), in text and in hex, beside one onto a short value (built, never run by the
# test suite).
find_package(benchmark REQUIRED)
add_executable(long_value_bench ${CMAKE_CURRENT_LIST_DIR}/long_value_bench.cpp)
target_link_libraries(long_value_bench PRIVATE dunskip_browser dunskip_bench_support benchmark::benchmark)
