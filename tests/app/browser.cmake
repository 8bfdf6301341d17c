dunskip_add_test(flags_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/flags_test.cpp LIBS dunskip_flags)

# The browser screen on an in-memory terminal over real database files, and beside the
# plain literal browser of browser_literal.cpp on random trees and keys.
file(GLOB BROWSER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/browser_*_test.cpp)
dunskip_add_test(browser_tests
  SOURCES ${BROWSER_TESTS} ${CMAKE_CURRENT_LIST_DIR}/browser_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/browser_literal.cpp
  LIBS dunskip_browser dunskip_tree_text)
