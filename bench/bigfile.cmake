# bench/bigfile: the browser on files of 20,000,000, 44,000,000 (larger than 4 GiB) and
# 100,000,000 pairs and on a 1,000-pair yardstick, all written once into a folder outside
# the source tree (built, never run by the test suite).
add_executable(bigfile ${CMAKE_CURRENT_LIST_DIR}/bigfile.cpp ${CMAKE_CURRENT_LIST_DIR}/bigfile_driver.cpp)
target_compile_definitions(bigfile PRIVATE DUNSKIP_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(bigfile PRIVATE dunskip_browser dunskip_bench_support)
