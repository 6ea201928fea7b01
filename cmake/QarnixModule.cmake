# Every subsystem is an object library; the objects of all of them make both
include(GoogleTest)
# libqarnix.so (only the API exported) and qarnix_static, which tests and tools
# link to reach the internals.

set_property(GLOBAL PROPERTY QARNIX_MODULES "")
set_property(GLOBAL PROPERTY QARNIX_LINK_LIBS "")

# qarnix_module(NAME SOURCES <files...> [LIBS <link libraries...>])
function(qarnix_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(qarnix_${name} OBJECT ${ARG_SOURCES})
  target_compile_definitions(qarnix_${name} PRIVATE QARNIX_BUILDING_LIBRARY)
  target_link_libraries(qarnix_${name} PUBLIC nlohmann_json::nlohmann_json ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY QARNIX_MODULES qarnix_${name})
  set_property(GLOBAL APPEND PROPERTY QARNIX_LINK_LIBS ${ARG_LIBS})
endfunction()

function(qarnix_link_library)
  get_property(modules GLOBAL PROPERTY QARNIX_MODULES)
  get_property(libs GLOBAL PROPERTY QARNIX_LINK_LIBS)
  list(REMOVE_DUPLICATES libs)
  set(objects "")
  foreach(m IN LISTS modules)
    list(APPEND objects $<TARGET_OBJECTS:${m}>)
  endforeach()
  add_library(qarnix SHARED ${objects})
  target_link_libraries(qarnix PRIVATE Threads::Threads ${libs})
  target_link_options(qarnix PRIVATE -Wl,--no-undefined)
  target_include_directories(qarnix INTERFACE ${CMAKE_SOURCE_DIR}/include)
  add_library(qarnix_static STATIC ${objects})
  target_link_libraries(qarnix_static PUBLIC Threads::Threads nlohmann_json::nlohmann_json ${libs})
  target_include_directories(qarnix_static PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  # The public headers travel with the library in the SDK tree.
  add_custom_command(TARGET qarnix POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/include/qarnix ${QARNIX_SDK_DIR}/include/qarnix)
endfunction()

# qarnix_test(NAME SOURCES <files...> [LIBS ...] [LABELS ...] [ENVIRONMENT VAR=value ...]):
# a GoogleTest program on the internals.
function(qarnix_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qarnix_static GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    QARNIX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    QARNIX_SDK_DIR="${QARNIX_SDK_DIR}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
