# Warnings every target of ours builds with (the dev preset turns them into errors).
function(trasobot_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(TRASOBOT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# trasobot_gtest(<name> SOURCES <files...> LIBS <targets...> [LABEL <label>] [PROPERTIES <props...>])
# One GoogleTest executable, registered with CTest case by case, labelled `engine` unless told.
function(trasobot_gtest name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL engine)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  trasobot_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES})
endfunction()
