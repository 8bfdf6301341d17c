# The tree model's tests: lookups, rows and carry-over on trees built by hand; loading,
# editing and export on small temporary database files.
file(GLOB DUNSKIP_MODEL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/model_*_test.cpp)
dunskip_add_test(model_tests
  SOURCES ${DUNSKIP_MODEL_TESTS} ${CMAKE_CURRENT_LIST_DIR}/model_fixture.cpp
  LIBS dunskip_model)
