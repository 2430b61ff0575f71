# Run by cpack once it has packed the release (CPACK_POST_BUILD_SCRIPTS): the archive is
# written again from the same staged files by release_zip.py, so that its bytes depend on
# nothing but those files. CMake 3.25's archive writer adds the members in the order the
# file system lists them and stores each file's owner, access and change times; the
# rewrite sorts the members and gives every one the release time and no owner.
set(QV2_SOURCE "${CPACK_QV2_SOURCE_DIR}")
include("${CPACK_QV2_SOURCE_DIR}/cmake/release_epoch.cmake")
find_program(PYTHON3 python3 REQUIRED)
foreach(zip ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND "${PYTHON3}" "${CPACK_QV2_SOURCE_DIR}/cmake/release_zip.py"
                          "${CPACK_TEMPORARY_DIRECTORY}" "${QV2_EPOCH}" "${zip}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not write ${zip} again in a fixed form")
  endif()
endforeach()
