# The catalogues of the player's language (launcher/lang/): gettext .po files, checked by
# msgfmt and compiled into the program as one generated source, so that no file lies beside
# the exe. English is the texts themselves and has no catalogue.
#
# The languages besides English, one line each, in the language control's order. Adding
# one: launcher/lang/<name>.po (from quorvantel2.pot, the name as gettext writes it: pt_BR
# for the tag pt-BR) and its line here.
set(QV2_LANGS
  pt_BR
  es
  fr
  de
  it
  ru
  pl
  ja
  zh_CN
  ko
)

find_program(QV2_MSGFMT msgfmt REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV2_LANG_DIR ${CMAKE_SOURCE_DIR}/launcher/lang)
set(QV2_LANG_GEN ${CMAKE_SOURCE_DIR}/tools/lang/catalog.py)
set(QV2_LANG_TABLE ${CMAKE_BINARY_DIR}/generated/lang_table.cpp)

# msgfmt --check on each catalogue: a translated format string whose conversions differ
# from the English one, a broken header or a Plural-Forms expression that does not parse
# (or gives more forms than nplurals) fails the build with msgfmt's message.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lang)
set(qv2_po)
set(qv2_checked)
foreach(l ${QV2_LANGS})
  set(po ${QV2_LANG_DIR}/${l}.po)
  set(ok ${CMAKE_BINARY_DIR}/lang/${l}.checked)
  add_custom_command(OUTPUT ${ok}
    COMMAND ${QV2_MSGFMT} --check --output-file=/dev/null ${po}
    COMMAND ${CMAKE_COMMAND} -E touch ${ok}
    DEPENDS ${po} VERBATIM)
  list(APPEND qv2_po ${po})
  list(APPEND qv2_checked ${ok})
endforeach()
add_custom_command(OUTPUT ${QV2_LANG_TABLE}
  COMMAND ${Python3_EXECUTABLE} ${QV2_LANG_GEN} ${QV2_LANG_DIR}/quorvantel2.pot ${QV2_LANG_TABLE}
          ${qv2_po}
  DEPENDS ${QV2_LANG_GEN} ${QV2_LANG_DIR}/quorvantel2.pot ${qv2_po} ${qv2_checked}
  VERBATIM)
list(APPEND QV2_PORTABLE ${QV2_LANG_TABLE})
