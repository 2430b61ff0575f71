# Programs for the machine that runs the build and the tests: the artwork converter, the
# sample disc generator and the GUI harness's X helpers. A native build makes them as its
# own targets; the cross build, whose compiler makes Windows programs, compiles them once
# with the machine's own compiler. Either way the program is CMAKE_BINARY_DIR/NAME and the
# target NAME_host builds it.
#   qv2_host_tool(NAME LANG SOURCE [LIBS...])   LANG is C or CXX
find_program(HOSTCXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(HOSTCC NAMES cc gcc REQUIRED NO_CMAKE_FIND_ROOT_PATH)

function(qv2_host_tool name lang source)
  set(out ${CMAKE_BINARY_DIR}/${name})
  set(libs ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${source})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${libs})
    add_custom_target(${name}_host ALL DEPENDS ${name})
    return()
  endif()
  if(lang STREQUAL "C")
    set(cc ${HOSTCC} -std=c11)
  else()
    set(cc ${HOSTCXX} -std=c++17)
  endif()
  list(TRANSFORM libs PREPEND -l)
  add_custom_command(OUTPUT ${out}
    COMMAND ${cc} -O2 -Wall -Wextra -I${CMAKE_SOURCE_DIR}/src -o ${out} ${source} ${libs}
    DEPENDS ${source} IMPLICIT_DEPENDS ${lang} ${source} VERBATIM)
  add_custom_target(${name}_host ALL DEPENDS ${out})
endfunction()
