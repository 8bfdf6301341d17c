dunskip_add_test(flags_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/flags_test.cpp LIBS dunskip_flags)
