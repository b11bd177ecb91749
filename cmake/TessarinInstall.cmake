# What cmake --install puts where (GNUInstallDirs layout), one install
# component per library (its shared library, programs and run-time files)
# and one "Development" component (headers, the unversioned library links,
# the CMake package and the pkg-config files).
#
# Run-time files lie where the libraries and programs look for them relative
# to their own installed location, so the installed tree can be moved as a
# whole: the proxy prompt in libexec/tessarin/, the dialog server's
# translations and the sample wizard's pages under share/tessarin/.
include(CMakePackageConfigHelpers)

set(TESSARIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessarin)
set(TESSARIN_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tessarin)
# Libraries find each other beside themselves, programs one folder over.
file(RELATIVE_PATH _tessarin_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(TESSARIN_LIBRARY_RPATH "$ORIGIN")
set(TESSARIN_PROGRAM_RPATH "$ORIGIN/${_tessarin_bin_to_lib}")
file(RELATIVE_PATH TESSARIN_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TESSARIN_PC_TO_PREFIX "${TESSARIN_PC_TO_PREFIX}")

# tessarin_install_library(TARGET COMPONENT FOLDER HEADERS... [REQUIRES pkg...])
# installs the shared library with its SONAME link into COMPONENT, the
# headers into include/FOLDER, its CMake export and FOLDER.pc.
function(tessarin_install_library target component folder)
  cmake_parse_arguments(PARSE_ARGV 3 _arg "" "DESCRIPTION" "HEADERS;REQUIRES")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${TESSARIN_LIBRARY_RPATH}")
  install(TARGETS ${target} EXPORT Tessarin${component}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component} NAMELINK_COMPONENT Development)
  install(FILES ${_arg_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder} COMPONENT Development)
  install(EXPORT Tessarin${component}Targets NAMESPACE Tessarin:: DESTINATION ${TESSARIN_CMAKE_DIR}
    COMPONENT Development)

  set(TESSARIN_PC_NAME ${target})
  set(TESSARIN_PC_DESCRIPTION "${_arg_DESCRIPTION}")
  get_target_property(TESSARIN_PC_VERSION ${target} VERSION)
  list(JOIN _arg_REQUIRES " " TESSARIN_PC_REQUIRES)
  set(TESSARIN_PC_LIBRARY ${target})
  set(TESSARIN_PC_FOLDER ${folder})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/library.pc.in
    ${PROJECT_BINARY_DIR}/package/${folder}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${folder}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT Development)
endfunction()

function(tessarin_install_programs component)
  foreach(_program IN LISTS ARGN)
    set_target_properties(${_program} PROPERTIES INSTALL_RPATH "${TESSARIN_PROGRAM_RPATH}")
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  endforeach()
endfunction()

# The usage library, its proxy prompt and the usage reporter.
set(_quillet ${PROJECT_SOURCE_DIR}/libraries/Quillet/UTComponent/include)
tessarin_install_library(Quillet Quillet quillet
  DESCRIPTION "Tessarin usage reporting library"
  HEADERS ${_quillet}/CUTFacade.h ${_quillet}/CUTObject.h ${_quillet}/CUTProductInfo.h ${_quillet}/CUTUserInfo.h
          ${_quillet}/QuilletExport.h)
install(TARGETS quillet-proxy-prompt RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tessarin COMPONENT Quillet)
tessarin_install_programs(Quillet quillet-session)

# The sign-in library and its sign-in program.
set(_miravane ${PROJECT_SOURCE_DIR}/libraries/signin/include)
tessarin_install_library(Miravane Miravane miravane
  DESCRIPTION "Tessarin account sign-in library"
  HEADERS ${_miravane}/Miravane.h ${_miravane}/MiravaneExport.h
  REQUIRES Qt5Core)
tessarin_install_programs(Miravane miravane-signin)

# The dialog server, its host and pipe client, and its translations.
set(_ktvmain ${PROJECT_SOURCE_DIR}/libraries/ktvmain)
set(_ktv ${PROJECT_SOURCE_DIR}/platform/ktv)
tessarin_install_library(ktvmain ktvmain ktvmain
  DESCRIPTION "Tessarin dialog server library"
  HEADERS ${_ktvmain}/entry/KTVApplication.h ${_ktvmain}/entry/KTVQtApplication.h
          ${_ktvmain}/entry/KTVVorqFacility.h ${_ktvmain}/entry/KtvmainExport.h
          ${_ktvmain}/dialogs/KTVVorqQtBaseFacility.h ${_ktvmain}/facilities/KTVVorqQtFacility.h
          ${_ktvmain}/facilities/KTVQtFacility.h ${_ktvmain}/client/KTVClientCalls.h
          ${_ktv}/base/KTVBase.h ${_ktv}/base/KTVDictionary.h ${_ktv}/base/KTVDictionaryBase.h
          ${_ktv}/base/KTVValue.h ${_ktv}/base/KTVExport.h ${_ktv}/pipe/KTVPipe.h ${_ktv}/pipe/KTVPipeBase.h
          ${_ktv}/pipe/KTVPipeFacility.h ${_ktv}/pipe/KTVPipeServer.h
  REQUIRES Qt5Core Qt5Gui Qt5Widgets)
install(DIRECTORY ${CMAKE_BINARY_DIR}/lib/translations/ DESTINATION ${TESSARIN_DATA_DIR}/ktvmain/translations
  COMPONENT ktvmain)
tessarin_install_programs(ktvmain ktvhost ktvsend)

# The wizard toolkit and the sample wizard with its pages.
if(TARGET Wendmark)
  set(_wendmark ${PROJECT_SOURCE_DIR}/libraries/wizardtoolkit)
  tessarin_install_library(Wendmark Wendmark wendmark
    DESCRIPTION "Tessarin web-page wizard toolkit"
    HEADERS ${_wendmark}/report/CBERErrorLog.h ${_wendmark}/report/CBERErrorRecord.h
            ${_wendmark}/browser/CBrowserWidget.h ${_wendmark}/browser/IContentController.h
            ${_wendmark}/data/CInternalData.h ${_wendmark}/data/CPortalData.h
            ${_wendmark}/window/CPageHandler.h ${_wendmark}/window/CPortalWnd.h
            ${_wendmark}/window/WDPageNavigation.h
            ${_wendmark}/directory/CWDURIDiscoveryWebService.h ${_wendmark}/network/CWDWebServiceQuery.h
            ${_wendmark}/entry/WDModuleState.h ${_wendmark}/entry/WendmarkExport.h
            ${_wendmark}/text/WDTextUtilities.h
    REQUIRES Qt5Core Qt5Gui Qt5Widgets)
  tessarin_install_programs(Wendmark wizard-sample)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/programs/wizard-sample/Webdepot
    DESTINATION ${TESSARIN_DATA_DIR}/wizard-sample COMPONENT Wendmark)
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/TessarinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TessarinConfig.cmake INSTALL_DESTINATION ${TESSARIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TessarinConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TessarinConfig.cmake
  ${PROJECT_BINARY_DIR}/package/TessarinConfigVersion.cmake
  DESTINATION ${TESSARIN_CMAKE_DIR} COMPONENT Development)

# An application outside the tree builds against a fresh installation of
# this build, once through the CMake package and once through pkg-config,
# and runs one call of each library; the installed programs run too. Not in
# a sanitizer build, whose libraries only load into instrumented programs.
if(TESSARIN_BUILD_TESTS AND NOT TESSARIN_SANITIZE)
  set(_consumer_options --build ${CMAKE_BINARY_DIR})
  if(NOT TARGET Wendmark)
    list(APPEND _consumer_options --no-wendmark)
  endif()
  foreach(_mode cmake pkg-config)
    add_test(NAME Install.Consumer.${_mode}
      COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/consumer/run-consumer.sh ${_mode} ${_consumer_options})
    set_tests_properties(Install.Consumer.${_mode} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
