# The installed package: every deliverable library joins it through orvex_add_library (or
# orvex_export_library for a target made otherwise), which gives it the alias Orvex::<name>,
# its versioned shared-library names, its public headers under <prefix>/include/orvex/ and
# its place in find_package(OrvexSpreadsheet) and orvex-spreadsheet.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVEX_PACKAGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvexSpreadsheet)

# orvex_export_library(<target> [INCLUDE_DIRS dir...]): each dir holds an orvex/ tree of
# public headers, used from the source tree while building and installed under the one
# include prefix.
function(orvex_export_library target)
  cmake_parse_arguments(L "" "" "INCLUDE_DIRS" ${ARGN})
  if(NOT TARGET Orvex::${target})
    add_library(Orvex::${target} ALIAS ${target})
  endif()
  foreach(dir IN LISTS L_INCLUDE_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
    install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
            FILES_MATCHING PATTERN "*.hpp")
  endforeach()
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} EXPORT OrvexSpreadsheetTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
            NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  set_property(GLOBAL APPEND PROPERTY ORVEX_PACKAGE_LIBRARIES ${target})
endfunction()

# orvex_install_program(<target>): a program installed in the binary folder that finds the
# libraries by its own place ($ORIGIN), from the full folders, so that an absolute library
# folder (as some distributions pass it) works as a relative one, and a relative layout
# stays relocatable.
function(orvex_install_program target)
  file(RELATIVE_PATH to_libraries ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(rpath "$ORIGIN")
  if(to_libraries)
    string(APPEND rpath "/${to_libraries}")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endfunction()

# orvex_stay_loaded(<target>): the engine's libraries are never unloaded (-z nodelete): its
# threads, kept for the process, wait inside their code, and a module that loads them (the
# automation server) may itself be unloaded and loaded again.
function(orvex_stay_loaded target)
  target_link_options(${target} PRIVATE -Wl,-z,nodelete)
endfunction()

# orvex_add_part(<name> SOURCES src... INCLUDE_DIRS dir... [USES part...] [PRIVATE lib...]):
# one part of a library, an object library compiled into it (orvex_add_library's PARTS, or
# linked privately), so the library's globals stay single. A part sees its own headers and those of the parts it
# USES, which are below it: an include of a higher part does not build.
function(orvex_add_part name)
  cmake_parse_arguments(L "" "" "SOURCES;INCLUDE_DIRS;USES;PRIVATE" ${ARGN})
  add_library(${name} OBJECT ${L_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  set(dirs)
  foreach(dir IN LISTS L_INCLUDE_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND dirs ${dir})
  endforeach()
  target_include_directories(${name} PUBLIC ${dirs})
  set_target_properties(${name} PROPERTIES ORVEX_PART_INCLUDE_DIRS "${dirs}")
  foreach(below IN LISTS L_USES)
    if(NOT TARGET ${below})
      message(FATAL_ERROR "${name} uses ${below}, which is not below it")
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE ${L_USES} ${L_PRIVATE} orvex_options orvex_library_options)
endfunction()

# orvex_add_library(<name> [SOURCES src...] [INCLUDE_DIRS dir...] [PARTS part...]
#                   [PUBLIC lib...] [PRIVATE lib...]): a deliverable shared library in the
# package; the public headers of its PARTS (orvex_add_part) are its own.
function(orvex_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;INCLUDE_DIRS;PARTS;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  orvex_stay_loaded(${name})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE} ${L_PARTS} orvex_options
                        orvex_library_options)
  set(dirs ${L_INCLUDE_DIRS})
  foreach(part IN LISTS L_PARTS)
    get_target_property(part_dirs ${part} ORVEX_PART_INCLUDE_DIRS)
    list(APPEND dirs ${part_dirs})
  endforeach()
  orvex_export_library(${name} INCLUDE_DIRS ${dirs})
endfunction()

# orvex_install_package(): the CMake package and the pkg-config file, once every library
# has joined.
function(orvex_install_package)
  install(EXPORT OrvexSpreadsheetTargets NAMESPACE Orvex::
          DESTINATION ${ORVEX_PACKAGE_CMAKE_DIR} COMPONENT Development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvexSpreadsheetConfig.cmake.in
    ${PROJECT_BINARY_DIR}/OrvexSpreadsheetConfig.cmake
    INSTALL_DESTINATION ${ORVEX_PACKAGE_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvexSpreadsheetConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/OrvexSpreadsheetConfig.cmake
                ${PROJECT_BINARY_DIR}/OrvexSpreadsheetConfigVersion.cmake
          DESTINATION ${ORVEX_PACKAGE_CMAKE_DIR} COMPONENT Development)

  # A library before the ones it links, as a static linker wants them.
  get_property(libraries GLOBAL PROPERTY ORVEX_PACKAGE_LIBRARIES)
  list(REVERSE libraries)
  set(ORVEX_PC_LIBS "")
  foreach(library IN LISTS libraries)
    string(APPEND ORVEX_PC_LIBS " -l${library}")
  endforeach()
  # Under a relative library folder the file names the prefix from where it stands
  # (${pcfiledir}, as many folders up as it lies below the prefix), so that a tree installed
  # and then moved names its own folders. Otherwise the prefix is the one installed into
  # (`cmake --install --prefix` chooses it then): the file is finished at install time. A
  # folder given as an absolute path (GNUInstallDirs takes one) stands as it is, a relative
  # one under the prefix.
  set(ORVEX_PC_PREFIX "@ORVEX_INSTALLED_PREFIX@")
  if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    cmake_path(SET pc_place NORMALIZE "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
    file(RELATIVE_PATH up "${pc_place}" "/prefix")
    if(up MATCHES "^(\\.\\./)*\\.\\./?$")
      string(REGEX REPLACE "/$" "" up "${up}")
      set(ORVEX_PC_PREFIX "\${pcfiledir}/${up}")
    endif()
  endif()
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(ORVEX_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(ORVEX_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/orvex-spreadsheet.pc.in
                 ${PROJECT_BINARY_DIR}/orvex-spreadsheet.pc.in @ONLY)
  set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  if(NOT IS_ABSOLUTE "${pc_dir}")
    set(pc_dir "\${ORVEX_INSTALLED_PREFIX}/${pc_dir}")
  endif()
  install(CODE "
    get_filename_component(ORVEX_INSTALLED_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    set(pc \"\$ENV{DESTDIR}${pc_dir}/orvex-spreadsheet.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${PROJECT_BINARY_DIR}/orvex-spreadsheet.pc.in\" \"\${pc}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")"
    COMPONENT Development)
endfunction()
