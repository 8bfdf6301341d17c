# The application shell: screens, style, the main loop and the About screen.
add_library(dunskip_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainloop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_about.cpp)
target_include_directories(dunskip_shell PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dunskip_shell PUBLIC dunskip_term dunskip_widgets)
