# bench/engine_bench: Google Benchmark of the engine's bulk puts, point reads, scans and
# durable commits (built, never run by the test suite).
find_package(benchmark REQUIRED)
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(engine_bench PRIVATE vorp benchmark::benchmark)
