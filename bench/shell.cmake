# bench/shell_bench: one full redraw of the About screen and of an input dialog holding a
# long value, on the in-memory terminal (built, never run by the test suite).
find_package(benchmark REQUIRED)
add_executable(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_link_libraries(shell_bench PRIVATE dunskip_browser dunskip_shell benchmark::benchmark)
