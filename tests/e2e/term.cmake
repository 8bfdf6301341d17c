# The ncursesw back end in a real terminal: a tiny program driven through tmux.
add_executable(term_demo ${CMAKE_CURRENT_LIST_DIR}/term_demo.cpp)
target_link_libraries(term_demo PRIVATE dunskip_browser dunskip_shell dunskip_term_curses vorp)
add_test(NAME term_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/term_tmux_test.sh $<TARGET_FILE:term_demo>)
set_tests_properties(term_tmux PROPERTIES LABELS e2e TIMEOUT 120)
