# The launcher's artwork, made at build time from the vector sources in launcher/art:
# rsvg-convert renders each SVG, ImageMagick dumps its pixels and the project's rawconv
# writes the premultiplied .raw format; the icon gets every size from 16 to 256 pixels,
# the two smallest from a simplified drawing that stays sharp on the pixel grid.
find_program(RSVG rsvg-convert REQUIRED)
find_program(MAGICK convert REQUIRED)
find_program(IDENTIFY identify REQUIRED)
set(ART ${CMAKE_SOURCE_DIR}/launcher/art)
set(OUT ${CMAKE_BINARY_DIR}/assets)
file(MAKE_DIRECTORY ${OUT})

qv2_host_tool(rawconv CXX ${CMAKE_SOURCE_DIR}/tools/rawconv/rawconv.cpp)

set(QV2_RAWS)
foreach(a bg play play_off select)
  add_custom_command(OUTPUT ${OUT}/${a}.raw
    COMMAND ${RSVG} -f png -o ${OUT}/${a}.png ${ART}/${a}.svg
    COMMAND ${MAGICK} ${OUT}/${a}.png -depth 8 RGBA:${OUT}/${a}.rgba
    # The paths go to the shell as its own arguments, so a build folder with spaces or
    # quotes stays one word each; only identify's "W H" answer is split on purpose.
    COMMAND sh -c "exec \"$0\" $(\"$1\" -format '%w %h' \"$2\") \"$3\" \"$4\""
            ${CMAKE_BINARY_DIR}/rawconv ${IDENTIFY} ${OUT}/${a}.png ${OUT}/${a}.rgba ${OUT}/${a}.raw
    DEPENDS ${ART}/${a}.svg rawconv_host ${CMAKE_BINARY_DIR}/rawconv VERBATIM)
  list(APPEND QV2_RAWS ${OUT}/${a}.raw)
endforeach()

set(ICON_PNGS)
foreach(s 16 24 32 48 64 128 256)
  list(APPEND ICON_PNGS ${OUT}/icon${s}.png)
endforeach()
add_custom_command(OUTPUT ${OUT}/qv2.ico
  COMMAND ${RSVG} -w 16 -h 16 -o ${OUT}/icon16.png ${ART}/icon-small.svg
  COMMAND ${RSVG} -w 24 -h 24 -o ${OUT}/icon24.png ${ART}/icon-small.svg
  COMMAND ${RSVG} -w 32 -h 32 -o ${OUT}/icon32.png ${ART}/icon.svg
  COMMAND ${RSVG} -w 48 -h 48 -o ${OUT}/icon48.png ${ART}/icon.svg
  COMMAND ${RSVG} -w 64 -h 64 -o ${OUT}/icon64.png ${ART}/icon.svg
  COMMAND ${RSVG} -w 128 -h 128 -o ${OUT}/icon128.png ${ART}/icon.svg
  COMMAND ${RSVG} -w 256 -h 256 -o ${OUT}/icon256.png ${ART}/icon.svg
  COMMAND ${MAGICK} ${ICON_PNGS} ${OUT}/qv2.ico
  DEPENDS ${ART}/icon.svg ${ART}/icon-small.svg VERBATIM)

add_custom_target(qv2_assets ALL DEPENDS ${QV2_RAWS} ${OUT}/qv2.ico)
add_dependencies(Quorvantel2 qv2_assets)
set_source_files_properties(${CMAKE_SOURCE_DIR}/launcher/launcher.rc PROPERTIES
  OBJECT_DEPENDS ${OUT}/qv2.ico)
target_include_directories(Quorvantel2 PRIVATE ${OUT})
install(FILES ${QV2_RAWS} DESTINATION launcher/assets)
