# Start-up: the option parser (a library of its own, so that its tests need nothing else).
add_library(dunskip_flags STATIC ${CMAKE_CURRENT_LIST_DIR}/flags.cpp)
target_include_directories(dunskip_flags PUBLIC ${PROJECT_SOURCE_DIR})

# The browser screen: state and keys, drawing, cursor and scrolling, dialogs.
file(GLOB DUNSKIP_BROWSER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/screen_browser_*.cpp)
add_library(dunskip_browser STATIC ${DUNSKIP_BROWSER_SOURCES})
target_include_directories(dunskip_browser PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dunskip_browser PUBLIC dunskip_shell dunskip_model dunskip_widgets dunskip_flags)

# The program.
add_executable(dunskip ${CMAKE_CURRENT_LIST_DIR}/dunskip.cpp)
target_link_libraries(dunskip PRIVATE dunskip_browser dunskip_term_curses)
