# Helpers shared by the project's CMake files. Sources are picked up by globbing,
# so adding a file to a library, test or benchmark folder needs no CMake edit.

# corvelian_add_library(<target> NAMESPACE_DIR <dir> [RECURSE] [EXCLUDE <subdir or file>...] [DEPS <targets>...])
function(corvelian_add_library target)
  cmake_parse_arguments(ARG "RECURSE" "DIR" "DEPS;EXCLUDE;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${ex}(/|$)")
  endforeach()
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # A folder without sources yet: an interface target keeps the dependency graph in place.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# corvelian_add_test(<target> DIR <dir> [RECURSE] [QT] [DEPS <targets>...])
# Each folder of tests becomes one GoogleTest binary. QT tests get a main that
# runs a QApplication on the offscreen platform; APP tests get a QCoreApplication
# and in-memory preferences.
function(corvelian_add_test target)
  cmake_parse_arguments(ARG "RECURSE;QT;APP" "DIR" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} corvelian_test_support GTest::gtest GTest::gmock)
  if(ARG_QT)
    target_link_libraries(${target} PRIVATE corvelian_test_main_qt)
  elseif(ARG_APP)
    target_link_libraries(${target} PRIVATE corvelian_test_main_app)
  else()
    target_link_libraries(${target} PRIVATE corvelian_test_main)
  endif()
  target_compile_definitions(${target} PRIVATE
    CORVELIAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CORVELIAN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    CORVELIAN_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  # Tests that run the developer tool find it through CORVELIAN_TOOL, which the
  # test mains set from the build when the environment does not.
  add_dependencies(${target} corvelian-tool)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# corvelian_add_benchmark(<source> DEPS <targets>...): one Google Benchmark program per file.
function(corvelian_add_benchmark source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
