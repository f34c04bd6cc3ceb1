# ovex_add_gtest(NAME SOURCES src... LIBS lib... [LABELS label...])
# One GoogleTest executable, registered with CTest test by test.
include(GoogleTest)
set(OVEX_TEST_DATA_DIR "${PROJECT_SOURCE_DIR}/tests/fixtures")

function(ovex_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads
        PkgConfig::SQLITE3)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE
        OVEX_TEST_DATA_DIR="${OVEX_TEST_DATA_DIR}"
        OVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()
