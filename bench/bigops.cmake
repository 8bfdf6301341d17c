# bench/bigops: a JSON export of a bucket of millions of pairs, and the rename of one, each in
# a child process: time, peak heap, peak anonymous memory (built, never run by the test suite).
add_executable(bigops ${CMAKE_CURRENT_LIST_DIR}/bigops.cpp)
target_link_libraries(bigops PRIVATE dunskip_model dunskip_bench_support)
