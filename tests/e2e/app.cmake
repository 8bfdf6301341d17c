# The real program in tmux: command line, start-up failures and editing sessions, each
# checked against the file it leaves behind (through dump_tree).
file(GLOB APP_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/app_*_test.cpp)
dunskip_add_test(app_e2e_tests
  SOURCES ${APP_E2E_TESTS} ${CMAKE_CURRENT_LIST_DIR}/app_tmux.cpp ${CMAKE_CURRENT_LIST_DIR}/app_fixture.cpp
  LIBS dunskip_tree_text
  LABELS e2e)
target_compile_definitions(app_e2e_tests PRIVATE
  DUNSKIP_PROGRAM="$<TARGET_FILE:dunskip>" DUMP_TREE_PROGRAM="$<TARGET_FILE:dump_tree>"
  MAKE_DEMO_DB_PROGRAM="$<TARGET_FILE:make_demo_db>")
add_dependencies(app_e2e_tests dunskip dump_tree make_demo_db)
