# The data the program reads at run time, made at build time:
#  - recover.msg, the message catalogue, compiled by tools/msgcompile from
#    data/messages/recover.txt;
#  - icudt72l.dat, the Unicode data package, cut out of Debian's ICU data library and
#    trimmed by tools/make-icudata;
#  - the side archive: the executable's path plus ".dat", a zip of stored members
#    packed by tools/respack from every registered resource, so that the program runs
#    from its build directory.
#
# Other subsystems register the files they generate for the archive with
#   set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_FILES "<name in archive>=<path>")
#   set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_TARGETS <target that makes it>)
# (or qv_add_resource below, from directories added after this one).

set(QV_DATA_DIR ${PROJECT_BINARY_DIR}/data CACHE INTERNAL "generated run-time data")
file(MAKE_DIRECTORY ${QV_DATA_DIR})

set(QV_CATALOG_SOURCE ${PROJECT_SOURCE_DIR}/data/messages/recover.txt CACHE INTERNAL "message source")
set(QV_CATALOG ${QV_DATA_DIR}/recover.msg CACHE INTERNAL "compiled message catalogue")
add_custom_command(OUTPUT ${QV_CATALOG}
  COMMAND msgcompile ${QV_CATALOG_SOURCE} ${QV_CATALOG}
  DEPENDS msgcompile ${QV_CATALOG_SOURCE}
  COMMENT "Compiling the message catalogue recover.msg" VERBATIM)
add_custom_target(recover_catalog ALL DEPENDS ${QV_CATALOG})

# Debian's data library exports the package; its shared object is the one file that
# holds it as a plain image.
find_file(QV_ICU_DATA_LIBRARY NAMES libicudata.so.72 libicudata.so
          PATHS /usr/lib/x86_64-linux-gnu /usr/lib64 /usr/lib NO_DEFAULT_PATH)
set(QV_ICU_PACKAGE ${QV_DATA_DIR}/icudt72l.dat CACHE INTERNAL "Unicode data package")
if(QV_ICU_DATA_LIBRARY)
  add_custom_command(OUTPUT ${QV_ICU_PACKAGE}
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/make-icudata ${QV_ICU_DATA_LIBRARY} ${QV_ICU_PACKAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-icudata ${QV_ICU_DATA_LIBRARY}
    COMMENT "Making the Unicode data package icudt72l.dat" VERBATIM)
  add_custom_target(recover_icu_package ALL DEPENDS ${QV_ICU_PACKAGE})
  set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_FILES "icudt72l.dat=${QV_ICU_PACKAGE}")
  set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_TARGETS recover_icu_package)
else()
  message(WARNING "libicudata.so not found: the program will have no Unicode data")
endif()
set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_FILES "recover.msg=${QV_CATALOG}")
set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_TARGETS recover_catalog)

function(qv_add_resource name path)
  cmake_parse_arguments(QV "" "TARGET" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_FILES "${name}=${path}")
  if(QV_TARGET)
    set_property(GLOBAL APPEND PROPERTY QV_RESOURCE_TARGETS ${QV_TARGET})
  endif()
endfunction()

# Packs an archive of every registered resource at OUTPUT; TARGET names the custom
# target that makes it.
function(qv_pack_resources target output)
  get_property(_files GLOBAL PROPERTY QV_RESOURCE_FILES)
  get_property(_targets GLOBAL PROPERTY QV_RESOURCE_TARGETS)
  set(_paths)
  foreach(_f ${_files})
    string(REGEX REPLACE "^[^=]*=" "" _p "${_f}")
    list(APPEND _paths ${_p})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND respack ${output} ${_files}
    DEPENDS respack ${_paths} ${_targets}
    COMMENT "Packing the resource archive ${output}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The program's side archive and start-up objects, attached once every directory has
# been read (the program's directory comes after this one, and other subsystems
# register their resources on the way).
function(qv_attach_program_data)
  if(NOT TARGET recover)
    return()
  endif()
  get_target_property(_dir recover BINARY_DIR)
  get_target_property(_out recover RUNTIME_OUTPUT_DIRECTORY)
  if(_out)
    set(_dir ${_out})
  endif()
  get_target_property(_name recover OUTPUT_NAME)
  if(NOT _name)
    set(_name recover)
  endif()
  qv_pack_resources(recover_archive ${_dir}/${_name}.dat)
  add_dependencies(recover recover_archive)
  get_target_property(_libs recover LINK_LIBRARIES)
  if(NOT "resources_program" IN_LIST _libs)
    target_link_libraries(recover PRIVATE resources_program)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qv_attach_program_data)
