# Sets QV2_EPOCH, the time a release of the source tree QV2_SOURCE is stamped with, in
# seconds since 1970: SOURCE_DATE_EPOCH when set, else the last commit's time, else (a
# source tree without git) the time of its CMakeLists.txt. Included at configure time
# (release.cmake) and at packaging time (release_zip.cmake).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QV2_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${QV2_SOURCE}" log -1 --format=%ct
                  OUTPUT_VARIABLE QV2_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE qv2_rc ERROR_QUIET)
  if(NOT qv2_rc EQUAL 0)
    file(TIMESTAMP "${QV2_SOURCE}/CMakeLists.txt" QV2_EPOCH "%s" UTC)
  endif()
endif()
if(NOT QV2_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, got '${QV2_EPOCH}'")
endif()
