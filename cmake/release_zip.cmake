# Run by cpack once it has packed the release (CPACK_POST_BUILD_SCRIPTS): the archive is
# written again from the same staged files by release_zip.py, so that its bytes depend on
# nothing but those files. CMake 3.25's archive writer adds the members in the order the
# file system lists them and stores each file's owner, access and change times; the
# rewrite sorts the members and gives every one the release time and no owner.
#
# The release time is SOURCE_DATE_EPOCH when set, else the last commit's time, else (a
# source tree without git) the time of CMakeLists.txt.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${CPACK_QV2_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    file(TIMESTAMP "${CPACK_QV2_SOURCE_DIR}/CMakeLists.txt" epoch "%s" UTC)
  endif()
endif()
find_program(PYTHON3 python3 REQUIRED)
foreach(zip ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND "${PYTHON3}" "${CPACK_QV2_SOURCE_DIR}/cmake/release_zip.py"
                          "${CPACK_TEMPORARY_DIRECTORY}" "${epoch}" "${zip}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not write ${zip} again in a fixed form")
  endif()
endforeach()
