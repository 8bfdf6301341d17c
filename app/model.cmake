# The tree model of the open file: paths and lookups, loading, visible rows, editing, export.
file(GLOB DUNSKIP_MODEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/vorp_model_*.cpp)
add_library(dunskip_model STATIC ${DUNSKIP_MODEL_SOURCES})
target_include_directories(dunskip_model PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dunskip_model PUBLIC vorp)
