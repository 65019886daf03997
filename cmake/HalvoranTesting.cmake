# Helpers that every folder's tests use, so that all tests run the same way under CTest.

# hv_add_gtest(NAME name [GUI] SOURCES a.cpp ... LIBS lib ...)
# A GoogleTest program whose main() creates a QCoreApplication (a QApplication with GUI), so tests can
# spin the event loop (QTest::qWait, QSignalSpy, QTRY_*). Each TEST becomes its own CTest entry;
# widgets run offscreen. Tests run in parallel: never bind a fixed port, use port 0.
function(hv_add_gtest)
  cmake_parse_arguments(ARG "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/GTestQtMain.cpp)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Core Qt6::Test)
  if(ARG_GUI)
    target_compile_definitions(${ARG_NAME} PRIVATE HV_GUI_TESTS)
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Widgets)
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# hv_add_qtest(NAME name SOURCES a.cpp ... LIBS lib ...)
# A QTest program (QTEST_MAIN); one CTest entry per program.
function(hv_add_qtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} Qt6::Test)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
