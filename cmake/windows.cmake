# Windows build (mingw-w64): Quorvantel2.exe, its Windows test program and the
# distribution folder. The runtime is linked statically: only the exe and assets ship.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

add_library(qv2core STATIC ${QV2_PORTABLE} ${CMAKE_SOURCE_DIR}/src/core/win/fs_win.cpp
            ${CMAKE_SOURCE_DIR}/src/core/win/u8w.cpp)
target_include_directories(qv2core PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
# zlib (libz-mingw-w64-dev) inflates the deflate hunks of CHD discs and the deflate members
# of zip archives. The static archive by name, never the import library, so that
# Quorvantel2.exe needs no zlib1.dll beside it.
find_library(QV2_ZLIB NAMES libz.a REQUIRED)
find_path(QV2_ZLIB_INCLUDE zlib.h REQUIRED)
target_include_directories(qv2core PRIVATE ${QV2_ZLIB_INCLUDE})
target_link_libraries(qv2core PUBLIC ${QV2_ZLIB})

# The thin Win32 layer of every module except the entry point.
set(QV2_WIN)
foreach(m ${QV2_MODULES})
  file(GLOB f CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${m}/win/*.cpp)
  list(APPEND QV2_WIN ${f})
endforeach()
list(REMOVE_ITEM QV2_WIN ${CMAKE_SOURCE_DIR}/src/core/win/fs_win.cpp
     ${CMAKE_SOURCE_DIR}/src/core/win/u8w.cpp
     ${CMAKE_SOURCE_DIR}/src/shell/win/main.cpp)
add_library(qv2win STATIC ${QV2_WIN})
# uuid before oleacc: mingw's oleacc import library has an IID_IAccessible too, a stub for
# calling into the DLL rather than the GUID; linked from there it makes every screen
# reader's call fail with E_NOINTERFACE.
target_link_libraries(qv2win PUBLIC qv2core gdi32 msimg32 comdlg32 shell32 uuid oleacc oleaut32
                      ole32 user32 kernel32)

add_executable(Quorvantel2 WIN32 ${CMAKE_SOURCE_DIR}/src/shell/win/main.cpp
               ${CMAKE_SOURCE_DIR}/launcher/launcher.rc)
target_link_libraries(Quorvantel2 PRIVATE qv2win)

# GoogleTest from Debian's sources, built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(QV2_WINTESTS)
foreach(m ${QV2_MODULES})
  file(GLOB f CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${m}/win/*_test.cpp)
  list(APPEND QV2_WINTESTS ${f})
endforeach()
# The supervision test links the window's input handling, and with it the file dialog's and
# the shell's libraries, which load the system folder's comctl32 at the start: a program of
# its own, so that the activation-context test finds Common-Controls 6 not yet loaded.
set(QV2_SUPERVISE_TEST ${CMAKE_SOURCE_DIR}/tests/shell/win/supervise_test.cpp)
list(REMOVE_ITEM QV2_WINTESTS ${QV2_SUPERVISE_TEST})
# The found dump's search asks the shell for the user's folders and takes a dump down the
# file dialog's road: the same holds for its test.
set(QV2_FOUND_TEST ${CMAKE_SOURCE_DIR}/tests/disc_import/win/found_win_test.cpp)
list(REMOVE_ITEM QV2_WINTESTS ${QV2_FOUND_TEST})
# The portable test support (hand-made disc images) serves the Windows tests too.
add_executable(qv2_wintests ${QV2_WINTESTS} ${CMAKE_SOURCE_DIR}/tests/support/discimg.cpp)
target_include_directories(qv2_wintests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(qv2_wintests PRIVATE qv2win gtest gtest_main)
# The Windows disc tests read a CHD that chdman makes on the build machine from the sample
# disc (with its file tree beside it to compare with); Wine sees the folder on drive Z:.
set(QV2_WIN_FIXTURES ${CMAKE_BINARY_DIR}/fixtures)
add_custom_command(OUTPUT ${QV2_WIN_FIXTURES}/sample.chd
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QV2_WIN_FIXTURES}
  COMMAND ${CMAKE_BINARY_DIR}/sampledisc ${QV2_WIN_FIXTURES}/sd --ecc --tree ${QV2_WIN_FIXTURES}/tree
  COMMAND ${CMAKE_COMMAND} -E env QV2_SAMPLEDISC=${CMAKE_BINARY_DIR}/sampledisc
          bash ${CMAKE_SOURCE_DIR}/tests/support/discset.sh ${QV2_WIN_FIXTURES}/sd/track03.bin
          ${QV2_WIN_FIXTURES}/set --chd sample cue "-hs 19584"
  COMMAND ${CMAKE_COMMAND} -E rename ${QV2_WIN_FIXTURES}/set/sample.chd ${QV2_WIN_FIXTURES}/sample.chd
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QV2_WIN_FIXTURES}/sd ${QV2_WIN_FIXTURES}/set
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/discset.sh ${CMAKE_BINARY_DIR}/sampledisc
  VERBATIM)
add_custom_target(qv2_winfixtures DEPENDS ${QV2_WIN_FIXTURES}/sample.chd)
add_dependencies(qv2_winfixtures sampledisc_host)
add_dependencies(qv2_wintests qv2_winfixtures)
target_compile_definitions(qv2_wintests PRIVATE QV2_WIN_FIXTURES="${QV2_WIN_FIXTURES}"
                           QV2_WIN_ASSETS="${CMAKE_BINARY_DIR}/assets")
# One CTest entry runs the whole program under Wine, so its own summary shows in the log.
add_test(NAME wine.qv2_wintests COMMAND qv2_wintests --gtest_color=no)
set_tests_properties(wine.qv2_wintests PROPERTIES TIMEOUT 900)
add_executable(qv2_supervise_test ${QV2_SUPERVISE_TEST})
target_include_directories(qv2_supervise_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(qv2_supervise_test PRIVATE qv2win gtest gtest_main)
add_test(NAME wine.shell.supervise_test COMMAND qv2_supervise_test --gtest_color=no)
set_tests_properties(wine.shell.supervise_test PROPERTIES TIMEOUT 300)
add_executable(qv2_found_test ${QV2_FOUND_TEST} ${CMAKE_SOURCE_DIR}/tests/support/discimg.cpp)
target_include_directories(qv2_found_test PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(qv2_found_test PRIVATE qv2win gtest gtest_main)
add_test(NAME wine.disc_import.found_test COMMAND qv2_found_test --gtest_color=no)
set_tests_properties(wine.disc_import.found_test PROPERTIES TIMEOUT 300)

include(${CMAKE_SOURCE_DIR}/cmake/assets.cmake)
# The GUI harness's X helpers (tests/support/gui.sh): the cursor shown, and drops.
qv2_host_tool(xcursor C ${CMAKE_SOURCE_DIR}/tests/support/xcursor.c Xfixes X11)
qv2_host_tool(xdnd C ${CMAKE_SOURCE_DIR}/tests/support/xdnd.c X11)

install(TARGETS Quorvantel2 RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/VERSION.txt DESTINATION .)

# Script tests that drive the real programs under Wine (tests/<module>/win/*_test.sh).
# Each is run as: bash SCRIPT WIN_BUILD_DIR SOURCE_DIR, with WINEPREFIX and DISPLAY set by
# scripts/test.sh. A script that needs another screen size starts its own (scripts/winenv.sh).
# A script that walks several cases (screen sizes, archive forms, folders) names them on
# lines "# ctest cases: A B ...": each case is a test of its own, wine.MODULE.NAME.CASE, run
# as bash SCRIPT WIN_BUILD_DIR SOURCE_DIR CASE, so that no test's time grows with the number
# of cases and each has the whole timeout. At a load of 6 to 7 on two cores a whole road
# (extraction and build) at the largest screen took about 5 minutes: 900 s is three times that.
foreach(m ${QV2_MODULES} e2e)
  file(GLOB f CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${m}/win/*_test.sh)
  foreach(s ${f})
    get_filename_component(n ${s} NAME_WE)
    file(STRINGS ${s} lines REGEX "^# ctest cases:")
    set(cases "")
    foreach(l ${lines})
      string(REGEX REPLACE "^# ctest cases:[ ]*" "" l "${l}")
      separate_arguments(l UNIX_COMMAND "${l}")
      list(APPEND cases ${l})
    endforeach()
    if(cases)
      foreach(c ${cases})
        add_test(NAME wine.${m}.${n}.${c} COMMAND bash ${s} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${c})
        set_tests_properties(wine.${m}.${n}.${c} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
      endforeach()
    else()
      add_test(NAME wine.${m}.${n} COMMAND bash ${s} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
      set_tests_properties(wine.${m}.${n} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
    endif()
  endforeach()
endforeach()
include(${CMAKE_SOURCE_DIR}/cmake/release.cmake)
