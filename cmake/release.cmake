# The release: Quorvantel2.exe's version resource and manifest, what makes the exe the same
# bytes from any checkout on any day, and the release archive that `cpack` in the build
# folder makes (Quorvantel2-<version>-win64.zip). Included from windows.cmake once the
# launcher's targets exist.

# The release time (release_epoch.cmake) names the year of the copyright line; the
# archive's member times follow the same rule at packaging time (release_zip.cmake), so
# that a later commit needs no new configure there.
set(QV2_SOURCE "${CMAKE_SOURCE_DIR}")
include("${CMAKE_SOURCE_DIR}/cmake/release_epoch.cmake")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP QV2_YEAR "%Y" UTC)
else()
  set(ENV{SOURCE_DATE_EPOCH} "${QV2_EPOCH}")
  string(TIMESTAMP QV2_YEAR "%Y" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

# --- Version resource and manifest (launcher/version.rc), from the project's version.
set(nums)
foreach(p MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${p}}" STREQUAL "")
    list(APPEND nums 0)
  else()
    list(APPEND nums "${PROJECT_VERSION_${p}}")
  endif()
endforeach()
list(JOIN nums "," QV2_VERSION_NUMS)
list(JOIN nums "." QV2_VERSION4)
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/launcher_version.h" CONTENT
"// Generated at configure time from the project's version (CMakeLists.txt).
#pragma once
#define QV2_LAUNCHER_VERSION_NUMS ${QV2_VERSION_NUMS}
#define QV2_LAUNCHER_VERSION_STR \"${PROJECT_VERSION}\"
#define QV2_LAUNCHER_COPYRIGHT \"Copyright (C) ${QV2_YEAR} The Quorvantel 2 Launcher developers\"
")
configure_file("${CMAKE_SOURCE_DIR}/launcher/Quorvantel2.exe.manifest.in"
               "${CMAKE_BINARY_DIR}/generated/Quorvantel2.exe.manifest" @ONLY)
target_sources(Quorvantel2 PRIVATE "${CMAKE_SOURCE_DIR}/launcher/version.rc")
set_source_files_properties("${CMAKE_SOURCE_DIR}/launcher/version.rc" PROPERTIES OBJECT_DEPENDS
  "${CMAKE_BINARY_DIR}/generated/Quorvantel2.exe.manifest;${CMAKE_BINARY_DIR}/generated/launcher_version.h")

# --- The same bytes from any checkout. No build path reaches the objects (file names in
# debug information and in __FILE__ are relative to the source or build folder), the PE
# header carries no link time, and a release build carries no debug information at all:
# the runtime's own objects bring theirs, with their own build paths.
foreach(t qv2core qv2win Quorvantel2)
  # The build folder may lie inside the source folder: GCC tries the last map first.
  foreach(d "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    target_compile_options(${t} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${d}/=>")
  endforeach()
endforeach()
target_link_options(Quorvantel2 PRIVATE -Wl,--no-insert-timestamp
                    $<$<CONFIG:Release,MinSizeRel>:-s>)

# --- What a player gets besides the program and its artwork (all in the plain install too).
install(FILES "${CMAKE_SOURCE_DIR}/launcher/release/README.txt"
              "${CMAKE_SOURCE_DIR}/launcher/release/LICENSES.txt" DESTINATION .)
# The guide in each language of the catalogues (lang.cmake), beside the English one and
# named by the language's tag: README.pt-BR.txt for pt_BR.po. A catalogue without its guide
# stops the configure here rather than a release going out without it.
set(qv2_guides)
foreach(l ${QV2_LANGS})
  string(REPLACE "_" "-" tag "${l}")
  set(g "${CMAKE_SOURCE_DIR}/launcher/release/README.${tag}.txt")
  if(NOT EXISTS "${g}")
    message(FATAL_ERROR "No players' guide for ${tag}: ${g} (a translation of "
                        "launcher/release/README.txt; see README.md, Languages)")
  endif()
  list(APPEND qv2_guides "${g}")
endforeach()
install(FILES ${qv2_guides} DESTINATION .)

# --- The archive: cpack in the build folder. Only the default component: the demo build
# script and game (component demo) stay out. The members sit at the top of the archive
# (unpacking tools make the folder). CPack packs the staged files; release_zip.cmake then
# writes the archive again with a fixed member order, times and modes.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Quorvantel2)
set(CPACK_PACKAGE_VENDOR "The Quorvantel 2 Launcher developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "Quorvantel2-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_QV2_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/release_zip.cmake")
include(CPack)

# The Windows tests read the version resource and manifest of the exe built beside them.
add_dependencies(qv2_wintests Quorvantel2)
target_link_libraries(qv2_wintests PRIVATE version)
