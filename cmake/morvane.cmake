# Shared build rules: every folder is one static library whose sources are
# picked up by glob, so adding a unit never means editing another folder.

set(MORVANE_WARNINGS -Wall -Wextra)
include(GoogleTest)
# Seconds one test case may run before CTest ends it.
set(MORVANE_TEST_TIMEOUT 180 CACHE STRING "Time-out of one test case in seconds")
# A case that runs the browser engine waits on guards sized for a loaded
# machine, where one engine start may take minutes.
set(MORVANE_ENGINE_TEST_TIMEOUT 900 CACHE STRING "Time-out of one browser engine case in seconds")

# Sources of <dir> matching <patterns> (default *.cpp), less those matching <exclude> regexes.
function(morvane_glob out dir patterns exclude)
  if(NOT patterns)
    set(patterns *.cpp)
  endif()
  set(full)
  foreach(g IN LISTS patterns)
    list(APPEND full ${dir}/${g})
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${full})
  foreach(x IN LISTS exclude)
    list(FILTER srcs EXCLUDE REGEX "${x}")
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# morvane_library(NAME <target> [DIR <folder>] [GLOB <patterns>...] [DEPS <targets>...])
function(morvane_library)
  cmake_parse_arguments(ARG "" "NAME;DIR" "GLOB;DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  morvane_glob(srcs "${ARG_DIR}" "${ARG_GLOB}" "${ARG_EXCLUDE}")
  if(NOT srcs)
    # A folder whose units have not landed yet still exports its include path.
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${ARG_NAME} STATIC ${srcs})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${ARG_NAME} PRIVATE ${MORVANE_WARNINGS})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

# morvane_test(LABEL <label> [GLOB <patterns>...] [DEPS <targets>...] [ENV <var=value>...]
#              [X11] [SERIAL] [ENGINE <regex>])
# One GoogleTest executable per test folder, run by CTest with the folder's label;
# ENV adds to the cases' environment, SERIAL cases run while nothing else does.
# Cases whose names match ENGINE start the real helper's browser engine: they
# run one at a time, since engines started side by side under load missed the
# main program's 60 s wait for the helper.
function(morvane_test)
  cmake_parse_arguments(ARG "X11;SERIAL" "LABEL;NAME;ENGINE" "GLOB;DEPS;EXCLUDE;ENV" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${ARG_LABEL}_tests)
  endif()
  morvane_glob(srcs "${CMAKE_CURRENT_SOURCE_DIR}" "${ARG_GLOB}" "${ARG_EXCLUDE}")
  add_executable(${ARG_NAME} ${srcs})
  target_compile_options(${ARG_NAME} PRIVATE ${MORVANE_WARNINGS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(labels ${ARG_LABEL})
  if(ARG_X11)
    list(APPEND labels x11)
  endif()
  # One CTest entry per case: a hang costs one case's time-out instead of the
  # whole program's, and a single case runs alone with ctest -R. The cases are
  # listed when ctest starts, so building never runs a test program.
  set(cases ${ARG_NAME}_CASES)
  gtest_discover_tests(${ARG_NAME}
    EXTRA_ARGS --gtest_color=no
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES
    TEST_LIST ${cases}
    PROPERTIES TIMEOUT ${MORVANE_TEST_TIMEOUT})
  # Labels and environment are lists, which the PROPERTIES above would split
  # apart: they are set on the listed cases by a file of their own.
  set(env "QT_QPA_PLATFORM=offscreen;NO_PROXY=127.0.0.1,localhost;no_proxy=127.0.0.1,localhost;http_proxy=;https_proxy=;HTTP_PROXY=;HTTPS_PROXY=;MORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  list(APPEND env ${ARG_ENV})
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_properties.cmake)
  file(WRITE ${props}
    "if(${cases})\n"
    "  set_tests_properties(\${${cases}} PROPERTIES\n"
    "    LABELS [==[${labels}]==]\n"
    "    ENVIRONMENT [==[${env}]==]\n"
    "    RUN_SERIAL ${ARG_SERIAL})\n"
    "endif()\n")
  if(ARG_ENGINE)
    file(APPEND ${props}
      "foreach(case IN LISTS ${cases})\n"
      "  if(case MATCHES [==[${ARG_ENGINE}]==])\n"
      "    set_tests_properties(\${case} PROPERTIES RESOURCE_LOCK browser_engine\n"
      "      TIMEOUT ${MORVANE_ENGINE_TEST_TIMEOUT})\n"
      "  endif()\n"
      "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()
