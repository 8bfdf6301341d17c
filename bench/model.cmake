# bench/model_bench: loading a million-pair file into the tree model, next to a plain copy
# of every key and value (built, never run by the test suite).
find_package(benchmark REQUIRED)
add_executable(model_bench ${CMAKE_CURRENT_LIST_DIR}/model_bench.cpp)
target_link_libraries(model_bench PRIVATE dunskip_model dunskip_bench_support benchmark::benchmark)
