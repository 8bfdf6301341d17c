# bench/search_bench: a search that finds nothing over a whole file, and the go-to seek, on
# $VORP_SEARCH_FILE or a generated file (built, never run by the test suite).
find_package(benchmark REQUIRED)
add_executable(search_bench ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
target_link_libraries(search_bench PRIVATE dunskip_model dunskip_bench_support benchmark::benchmark)
