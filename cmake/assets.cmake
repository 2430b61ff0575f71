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

# SVG -> .raw: the commands that turn `svg` into `raw` (beside it, with the .png and .rgba
# of the way), after the commands given as FIRST (COMMAND ... lines that make `svg`, or
# none), and run again when a file of DEPENDS changes.
function(qv2_raw svg raw)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FIRST;DEPENDS")
  get_filename_component(dir ${raw} DIRECTORY)
  get_filename_component(base ${raw} NAME_WE)
  set(b ${dir}/${base})
  add_custom_command(OUTPUT ${raw}
    ${arg_FIRST}
    COMMAND ${RSVG} -f png -o ${b}.png ${svg}
    COMMAND ${MAGICK} ${b}.png -depth 8 RGBA:${b}.rgba
    # The paths go to the shell as its own arguments, so a build folder with spaces or
    # quotes stays one word each; only identify's "W H" answer is split on purpose.
    COMMAND sh -c "exec \"$0\" $(\"$1\" -format '%w %h' \"$2\") \"$3\" \"$4\""
            ${CMAKE_BINARY_DIR}/rawconv ${IDENTIFY} ${b}.png ${b}.rgba ${raw}
    DEPENDS ${arg_DEPENDS} rawconv_host ${CMAKE_BINARY_DIR}/rawconv VERBATIM)
endfunction()

set(QV2_RAWS)
foreach(a bg play play_off select)
  qv2_raw(${ART}/${a}.svg ${OUT}/${a}.raw DEPENDS ${ART}/${a}.svg)
  list(APPEND QV2_RAWS ${OUT}/${a}.raw)
endforeach()

# The plates in the player's language: for every catalogue, PLAY (both states) and SELECT
# FILES with the catalogue's translation of the word in place of the English one
# (tools/plates/plates.py), in launcher/assets/<BCP 47 tag>/ beside the English plates.
# Made from the .po at build time, so a translator's change reaches the plate. The faces:
# Noto Sans Black for Latin and Cyrillic (fonts-noto-extra), Noto Sans CJK Black for
# Japanese, Chinese and Korean (fonts-noto-cjk-extra). The generator's fontTools is
# Debian's (python3-fonttools), so Debian's interpreter runs it, whatever python3 comes
# first on the PATH.
find_program(QV2_PLATE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
             REQUIRED)
find_program(QV2_HB_SHAPE hb-shape REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_file(QV2_PLATE_LATIN NotoSans-Black.ttf PATHS /usr/share/fonts/truetype/noto
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(QV2_PLATE_CJK NotoSansCJK-Black.ttc PATHS /usr/share/fonts/opentype/noto
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
execute_process(COMMAND ${QV2_PLATE_PYTHON} -c "import fontTools" RESULT_VARIABLE qv2_ft)
if(NOT qv2_ft EQUAL 0)
  message(FATAL_ERROR "${QV2_PLATE_PYTHON} has no fontTools: install python3-fonttools")
endif()
set(QV2_PLATE_GEN ${CMAKE_SOURCE_DIR}/tools/plates/plates.py)
foreach(l ${QV2_LANGS})
  string(REPLACE "_" "-" tag ${l})
  file(MAKE_DIRECTORY ${OUT}/${tag})
  set(po ${QV2_LANG_DIR}/${l}.po)
  set(raws)
  foreach(a play play_off select)
    if(a STREQUAL select)
      set(word "SELECT FILES")
    else()
      set(word PLAY)
    endif()
    qv2_raw(${OUT}/${tag}/${a}.svg ${OUT}/${tag}/${a}.raw
      DEPENDS ${QV2_PLATE_GEN} ${CMAKE_SOURCE_DIR}/tools/lang/catalog.py ${po} ${ART}/${a}.svg
              ${QV2_PLATE_LATIN} ${QV2_PLATE_CJK}
      FIRST COMMAND ${QV2_PLATE_PYTHON} ${QV2_PLATE_GEN} ${ART}/${a}.svg ${po} ${word}
              ${QV2_PLATE_LATIN} ${QV2_PLATE_CJK} ${OUT}/${tag}/${a}.svg)
    list(APPEND raws ${OUT}/${tag}/${a}.raw)
  endforeach()
  list(APPEND QV2_LANG_RAWS ${raws})
  install(FILES ${raws} DESTINATION launcher/assets/${tag})
endforeach()
# The plates without their word, for the tests alone (never installed): the word's pixels
# are those that differ from these.
file(MAKE_DIRECTORY ${OUT}/blank)
foreach(a play play_off select)
  qv2_raw(${OUT}/blank/${a}.svg ${OUT}/blank/${a}.raw DEPENDS ${QV2_PLATE_GEN} ${ART}/${a}.svg
    FIRST COMMAND ${QV2_PLATE_PYTHON} ${QV2_PLATE_GEN} --blank ${ART}/${a}.svg ${OUT}/blank/${a}.svg)
  list(APPEND QV2_LANG_RAWS ${OUT}/blank/${a}.raw)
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

add_custom_target(qv2_assets ALL DEPENDS ${QV2_RAWS} ${QV2_LANG_RAWS} ${OUT}/qv2.ico)
add_dependencies(Quorvantel2 qv2_assets)
# The plate tests read the build's plates.
add_dependencies(qv2_wintests qv2_assets)
set_source_files_properties(${CMAKE_SOURCE_DIR}/launcher/launcher.rc PROPERTIES
  OBJECT_DEPENDS ${OUT}/qv2.ico)
target_include_directories(Quorvantel2 PRIVATE ${OUT})
install(FILES ${QV2_RAWS} DESTINATION launcher/assets)
