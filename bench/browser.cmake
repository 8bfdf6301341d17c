# bench/browser_bench: one key press and the full redraw of the browser on trees of a
# thousand and a million open rows (built, never run by the test suite).
find_package(benchmark REQUIRED)
add_executable(browser_bench ${CMAKE_CURRENT_LIST_DIR}/browser_bench.cpp)
target_link_libraries(browser_bench PRIVATE dunskip_browser benchmark::benchmark)
