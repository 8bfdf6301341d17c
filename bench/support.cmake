# Helpers shared by the benchmarks: the heap counter (it replaces operator new, so it is an
# object library linked into each program that wants it) the plain copy of a file, and the scratch database.
add_library(dunskip_bench_support OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/heap_count.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plain_copy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scratch_db.cpp)
target_include_directories(dunskip_bench_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dunskip_bench_support PUBLIC vorp)
