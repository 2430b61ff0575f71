# Native build (Linux g++): the portable core over the POSIX file system and its tests.
add_library(qv2core STATIC ${QV2_PORTABLE} ${CMAKE_SOURCE_DIR}/src/core/posix/fs_posix.cpp)
target_include_directories(qv2core PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
find_package(Threads REQUIRED)
# zlib inflates the deflate hunks of CHD discs and the deflate members of zip archives.
find_package(ZLIB REQUIRED)
target_link_libraries(qv2core PUBLIC Threads::Threads ZLIB::ZLIB)
# The system's liblzma is the reference the LZMA decoder is measured and tested against; it
# is linked into the native test program and the LZMA benchmark only, never the launcher.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV2_LIBLZMA REQUIRED IMPORTED_TARGET GLOBAL liblzma)

if(QV2_FUZZ)
  return()
endif()
find_package(GTest REQUIRED)
include(GoogleTest)
set(QV2_TESTS)
foreach(m ${QV2_FOLDERS})
  file(GLOB f CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${m}/*_test.cpp)
  list(APPEND QV2_TESTS ${f})
endforeach()
file(GLOB QV2_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_executable(qv2_tests ${QV2_TESTS} ${QV2_TEST_SUPPORT})
target_include_directories(qv2_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(qv2_tests PRIVATE qv2core GTest::gtest GTest::gtest_main PkgConfig::QV2_LIBLZMA)
# Fixtures that the test programs make once and keep (the CHD sets); the presets give their
# configurations one folder, as the fixtures do not depend on how the tests were built.
set(QV2_TEST_FIXTURES ${CMAKE_BINARY_DIR}/test-fixtures CACHE PATH
  "Folder for the fixtures that the test programs keep between runs")
target_compile_definitions(qv2_tests PRIVATE
  QV2_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV2_TEST_FIXTURES="${QV2_TEST_FIXTURES}"
  QV2_SAMPLEDISC="$<TARGET_FILE:sampledisc>" QV2_QV2DISC="$<TARGET_FILE:qv2disc>")
add_dependencies(qv2_tests sampledisc qv2disc)
# The catalogue tests run the build's own checks on faulty catalogues of their making.
string(REPLACE ";" " " qv2_lang_list "${QV2_LANGS}")
target_compile_definitions(qv2_tests PRIVATE QV2_MSGFMT="${QV2_MSGFMT}"
  QV2_PYTHON="${Python3_EXECUTABLE}" QV2_LANG_GEN="${QV2_LANG_GEN}"
  QV2_LANG_TABLE="${QV2_LANG_TABLE}" QV2_LANG_LIST="${qv2_lang_list}")
gtest_discover_tests(qv2_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
