# The font converter and the font file "quorcode.qmf" it builds from the public-domain
# "misc-fixed" bitmap fonts of Debian's xfonts-base: 6x13 (regular, id 1), 6x13B (bold,
# id 2) and 8x13 (the flagged face, id 3). Included by the graphics subsystem.
add_executable(mkqmf ${PROJECT_SOURCE_DIR}/tools/qmffont/mkqmf.cpp
                     ${PROJECT_SOURCE_DIR}/resources/qmf.cpp)
target_include_directories(mkqmf PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(mkqmf PRIVATE ZLIB::ZLIB)

set(QV_PCF_DIR /usr/share/fonts/X11/misc CACHE PATH "directory of the misc-fixed PCF fonts")
set(QV_FONT_FILE ${PROJECT_BINARY_DIR}/data/quorcode.qmf CACHE INTERNAL "the built font file")
set(_faces 3:400:8:${QV_PCF_DIR}/8x13.pcf.gz 2:700:0:${QV_PCF_DIR}/6x13B.pcf.gz
           1:400:0:${QV_PCF_DIR}/6x13.pcf.gz)
set(_sources)
set(_missing)
foreach(_f ${_faces})
  string(REGEX REPLACE "^[0-9]+:[0-9]+:[0-9]+:" "" _p "${_f}")
  list(APPEND _sources ${_p})
  if(NOT EXISTS ${_p})
    list(APPEND _missing ${_p})
  endif()
endforeach()
if(_missing)
  message(WARNING "misc-fixed fonts missing (${_missing}): install xfonts-base; "
                  "the program will draw no text")
else()
  add_custom_command(OUTPUT ${QV_FONT_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data
    COMMAND mkqmf ${QV_FONT_FILE} ${_faces}
    DEPENDS mkqmf ${_sources}
    COMMENT "Building the font file quorcode.qmf" VERBATIM)
  add_custom_target(quorcode_font ALL DEPENDS ${QV_FONT_FILE})
  set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_FILES "quorcode.qmf=${QV_FONT_FILE}")
  set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_TARGETS quorcode_font)
endif()
