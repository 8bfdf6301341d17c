# Start-up: the option parser (a library of its own, so that its tests need nothing else).
add_library(dunskip_flags STATIC ${CMAKE_CURRENT_LIST_DIR}/flags.cpp)
target_include_directories(dunskip_flags PUBLIC ${PROJECT_SOURCE_DIR})
