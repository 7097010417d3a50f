# trasobot_qt_test(<name> SOURCES <files...> LIBS <targets...> LABELS <labels...> [GTEST] [PROPERTIES <props...>])
# One test program that drives Qt widgets, registered with CTest on the offscreen platform (no display
# needed) in a UTF-8 locale, so that every Qt suite runs alike on a desktop, a server and CI. A QtTest
# program is one CTest test; with GTEST it is a GoogleTest program, registered case by case.
function(trasobot_qt_test name)
  cmake_parse_arguments(ARG "GTEST" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  trasobot_warnings(${name})
  if(ARG_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest)
    # The discovery hands the properties on through a command line that splits a list value into
    # several, so the environment comes from `env` in front of the program instead (for the discovery too).
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${environment}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${environment}" ${ARG_PROPERTIES})
  endif()
endfunction()
