# Helpers that every folder's tests use, so that all tests run the same way under CTest.

# hv_add_gtest(NAME name [GUI] SOURCES a.cpp ... LIBS lib ...)
# A GoogleTest program whose main() creates a QCoreApplication (a QApplication with GUI), so tests can
# spin the event loop (QTest::qWait, QSignalSpy, QTRY_*). Each TEST becomes its own CTest entry;
# widgets run offscreen. Tests run in parallel: never bind a fixed port, use port 0.
function(hv_add_gtest)
  cmake_parse_arguments(ARG "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/GTestQtMain.cpp)
  # Test programs include their own helpers by path from the root (tools/tests/ToolRun.h).
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${ARG_NAME} PROPERTIES HV_TEST TRUE)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest Qt6::Core Qt6::Test)
  if(ARG_GUI)
    target_compile_definitions(${ARG_NAME} PRIVATE HV_GUI_TESTS)
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Widgets)
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
