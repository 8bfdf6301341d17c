# The application shell: screens, main loop and About screen on the in-memory terminal.
dunskip_add_test(shell_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shell_about_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_mainloop_test.cpp
  LIBS dunskip_shell)
