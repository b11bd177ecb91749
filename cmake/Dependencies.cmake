# Debian's packages of the outside libraries.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem thread system date_time)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)

find_path(ACE_INCLUDE_DIR ace/ACE.h REQUIRED)
find_library(ACE_LIBRARY ACE REQUIRED)
add_library(ace::ace UNKNOWN IMPORTED)
set_target_properties(ace::ace PROPERTIES IMPORTED_LOCATION ${ACE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ACE_INCLUDE_DIR})

find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(tinyxml::tinyxml UNKNOWN IMPORTED)
# Debian's TinyXML is built with TIXML_USE_STL; the headers must agree.
set_target_properties(tinyxml::tinyxml PROPERTIES IMPORTED_LOCATION ${TINYXML_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TINYXML_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)

find_path(CRYPTOPP_INCLUDE_DIR crypto++/sha.h REQUIRED)
find_library(CRYPTOPP_LIBRARY crypto++ REQUIRED)
add_library(cryptopp::cryptopp UNKNOWN IMPORTED)
set_target_properties(cryptopp::cryptopp PROPERTIES IMPORTED_LOCATION ${CRYPTOPP_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${CRYPTOPP_INCLUDE_DIR})

find_path(DUKTAPE_INCLUDE_DIR duktape.h)
find_library(DUKTAPE_LIBRARY duktape)
if(DUKTAPE_INCLUDE_DIR AND DUKTAPE_LIBRARY)
  add_library(duktape::duktape UNKNOWN IMPORTED)
  set_target_properties(duktape::duktape PROPERTIES IMPORTED_LOCATION ${DUKTAPE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${DUKTAPE_INCLUDE_DIR})
endif()

if(TESSARIN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TESSARIN_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
endif()

set(TESSARIN_PYTHON /usr/bin/python3 CACHE FILEPATH "Python for the test peers (Debian's)")

# Qt 5 for the sign-in library, the dialog server and the wizard toolkit.
# Each library asks for the components it uses with find_package(Qt5 ...);
# this only checks once that the base is there.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core)
