# QV2_SAMPLE_SHA1: the SHA-1 of the sample disc's boot file (tools/sampledisc/sample.h),
# worked out once at configure time: the machine's own compiler builds the generator, the
# generator writes the boot file (`sampledisc --boot`), and CMake hashes it. It is the
# default release digest, so that the demo and the tests' discs pass the verification,
# and the tests compare with it (generated/release.h). Needs HOSTCXX (cmake/host.cmake).
set(qv2_sd_src ${CMAKE_SOURCE_DIR}/tools/sampledisc/sampledisc.cpp)
set(qv2_sd_deps ${qv2_sd_src} ${CMAKE_SOURCE_DIR}/tools/sampledisc/sample.h
    ${CMAKE_SOURCE_DIR}/src/disc_import/iso9660.h ${CMAKE_SOURCE_DIR}/src/core/bytes.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qv2_sd_deps})
set(qv2_sd ${CMAKE_BINARY_DIR}/generated/sampledisc-configure)
set(qv2_sd_boot ${CMAKE_BINARY_DIR}/generated/sample-boot.bin)
set(qv2_sd_stale FALSE)
foreach(f ${qv2_sd_deps})
  if(${f} IS_NEWER_THAN ${qv2_sd})
    set(qv2_sd_stale TRUE)
  endif()
endforeach()
if(qv2_sd_stale)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
  execute_process(COMMAND ${HOSTCXX} -std=c++17 -I${CMAKE_SOURCE_DIR}/src -o ${qv2_sd} ${qv2_sd_src}
                  RESULT_VARIABLE qv2_rc ERROR_VARIABLE qv2_err)
  if(NOT qv2_rc EQUAL 0)
    message(FATAL_ERROR "Building the sample disc generator failed:\n${qv2_err}")
  endif()
endif()
execute_process(COMMAND ${qv2_sd} --boot ${qv2_sd_boot} RESULT_VARIABLE qv2_rc)
if(NOT qv2_rc EQUAL 0)
  message(FATAL_ERROR "The sample disc generator could not write its boot file")
endif()
file(SHA1 ${qv2_sd_boot} QV2_SAMPLE_SHA1)
