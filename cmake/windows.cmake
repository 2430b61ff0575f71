# Windows build (mingw-w64): Quorvantel2.exe, its Windows test program and the
# distribution folder. The runtime is linked statically: only the exe and assets ship.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

add_library(qv2core STATIC ${QV2_PORTABLE} ${CMAKE_SOURCE_DIR}/src/core/win/fs_win.cpp)
target_include_directories(qv2core PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
# zlib inflates the deflate members of zip archives: Debian's mingw-w64 build, static.
find_library(QV2_ZLIB NAMES libz.a REQUIRED)
target_link_libraries(qv2core PUBLIC ${QV2_ZLIB})

# The thin Win32 layer of every module except the entry point.
set(QV2_WIN)
foreach(m ${QV2_MODULES})
  file(GLOB f CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${m}/win/*.cpp)
  list(APPEND QV2_WIN ${f})
endforeach()
list(REMOVE_ITEM QV2_WIN ${CMAKE_SOURCE_DIR}/src/core/win/fs_win.cpp
     ${CMAKE_SOURCE_DIR}/src/shell/win/main.cpp)
add_library(qv2win STATIC ${QV2_WIN})
target_link_libraries(qv2win PUBLIC qv2core gdi32 msimg32 comdlg32 user32 kernel32)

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
add_executable(qv2_wintests ${QV2_WINTESTS})
target_include_directories(qv2_wintests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(qv2_wintests PRIVATE qv2win gtest gtest_main)
# One CTest entry runs the whole program under Wine, so its own summary shows in the log.
add_test(NAME wine.qv2_wintests COMMAND qv2_wintests --gtest_color=no)
set_tests_properties(wine.qv2_wintests PROPERTIES TIMEOUT 900)

include(${CMAKE_SOURCE_DIR}/cmake/assets.cmake OPTIONAL)

install(TARGETS Quorvantel2 RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/VERSION.txt DESTINATION .)

# Script tests that drive the real programs under Wine (tests/<module>/win/*_test.sh).
# Each is run as: bash SCRIPT WIN_BUILD_DIR SOURCE_DIR, with WINEPREFIX and DISPLAY set by
# scripts/test.sh. A script that needs another screen size starts its own (scripts/winenv.sh).
foreach(m ${QV2_MODULES} e2e)
  file(GLOB f CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${m}/win/*_test.sh)
  foreach(s ${f})
    get_filename_component(n ${s} NAME_WE)
    add_test(NAME wine.${m}.${n} COMMAND bash ${s} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(wine.${m}.${n} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
  endforeach()
endforeach()
