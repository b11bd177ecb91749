# Debian packages from the install components (cpack -G DEB in the build
# tree): one runtime package per library, holding its programs and run-time
# files, and libtessarin-dev with the headers, the CMake package and the
# pkg-config files. Dependencies on Debian's packages come from
# dpkg-shlibdeps; the libraries' own packages get shlibs files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarin)
set(CPACK_PACKAGE_VENDOR "Tessarin")
set(CPACK_PACKAGE_CONTACT "Tessarin maintainers <maintainers@tessarin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tessarin libraries for desktop applications")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# The libraries of this build are found here, not in an installed package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)

set(_tessarin_version_dependency "(= ${PROJECT_VERSION})")
# Runtime packages are named after the libraries' SONAME versions.
foreach(_library Quillet Miravane ktvmain Wendmark)
  if(TARGET ${_library})
    get_target_property(_tessarin_so_${_library} ${_library} SOVERSION)
  endif()
endforeach()
set(CPACK_COMPONENTS_ALL Quillet Miravane ktvmain Development)
set(CPACK_DEBIAN_QUILLET_PACKAGE_NAME libquillet${_tessarin_so_Quillet})
set(CPACK_COMPONENT_QUILLET_DESCRIPTION "Tessarin usage reporting library
 libQuillet, its proxy credential prompt and the quillet-session program.")
set(CPACK_DEBIAN_MIRAVANE_PACKAGE_NAME libmiravane${_tessarin_so_Miravane})
set(CPACK_COMPONENT_MIRAVANE_DESCRIPTION "Tessarin account sign-in library
 libMiravane and the miravane-signin program.")
set(CPACK_DEBIAN_KTVMAIN_PACKAGE_NAME libktvmain${_tessarin_so_ktvmain})
set(CPACK_DEBIAN_KTVMAIN_PACKAGE_DEPENDS "libmiravane${_tessarin_so_Miravane} ${_tessarin_version_dependency}")
set(CPACK_COMPONENT_KTVMAIN_DESCRIPTION "Tessarin dialog server library
 libktvmain with its translations, the ktvhost dialog server and the ktvsend pipe client.")
set(_tessarin_dev_depends
  "libquillet${_tessarin_so_Quillet} ${_tessarin_version_dependency}"
  "libmiravane${_tessarin_so_Miravane} ${_tessarin_version_dependency}"
  "libktvmain${_tessarin_so_ktvmain} ${_tessarin_version_dependency}"
  "qtbase5-dev")
if(TARGET Wendmark)
  list(APPEND CPACK_COMPONENTS_ALL Wendmark)
  set(CPACK_DEBIAN_WENDMARK_PACKAGE_NAME libwendmark${_tessarin_so_Wendmark})
  set(CPACK_COMPONENT_WENDMARK_DESCRIPTION "Tessarin web-page wizard toolkit
 libWendmark and the wizard-sample program with its pages.")
  list(APPEND _tessarin_dev_depends "libwendmark${_tessarin_so_Wendmark} ${_tessarin_version_dependency}")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtessarin-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)

list(JOIN _tessarin_dev_depends ", " CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Tessarin libraries: development files
 Headers, the Tessarin CMake package and the pkg-config files quillet, miravane, ktvmain and wendmark.")
include(CPack)
