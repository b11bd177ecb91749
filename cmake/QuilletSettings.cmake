# Deployment settings of the usage library (Quillet). Each is a cache variable
# with a default; the defaults name hosts under .invalid so that an
# unconfigured build never reaches anyone.

set(QUILLET_VERSION "1.0.0.1" CACHE STRING "Four-part version of the usage library")
set(QUILLET_RECEIVING_HOST "https://usage.quillet.invalid/UT" CACHE STRING
    "Default ReceivingHost: base URL of the production collection service")
set(QUILLET_RECEIVING_HOST_BETA "https://usage-beta.quillet.invalid/UT" CACHE STRING
    "Default ReceivingHostBeta: base URL of the beta collection service")
# Transcripts and stores are scrambled with this key; the collection service
# must use the same one. 17 bytes, none of them zero. Test value.
set(QUILLET_FILE_KEY "Qv7#Lp2!Tz9@Wm4$K" CACHE STRING
    "File key (exactly 17 bytes, no zero byte) shared with the collection service")
set(QUILLET_CA_BUNDLE "" CACHE STRING
    "CA bundle for the upload's TLS peer verification; empty means the system's bundle")
set(QUILLET_PROXY_TEST_URL "http://www.tessarin.invalid/" CACHE STRING
    "HTTP URL handed to automatic proxy configuration when looking up the upload proxy")
set(QUILLET_PROXY_PROMPT "" CACHE STRING
    "Path of the proxy credential prompt program; empty means the one installed beside the library")
# Where cmake --install puts the prompt, relative to the library's folder.
file(RELATIVE_PATH QUILLET_INSTALLED_PROXY_PROMPT /${CMAKE_INSTALL_LIBDIR}
  /${CMAKE_INSTALL_LIBEXECDIR}/tessarin/quillet-proxy-prompt)

string(LENGTH "${QUILLET_FILE_KEY}" _quillet_key_len)
if(NOT _quillet_key_len EQUAL 17)
  message(FATAL_ERROR "QUILLET_FILE_KEY must be exactly 17 bytes (got ${_quillet_key_len})")
endif()

string(REPLACE "." ";" _quillet_version_parts "${QUILLET_VERSION}")
list(LENGTH _quillet_version_parts _quillet_version_count)
if(NOT _quillet_version_count EQUAL 4)
  message(FATAL_ERROR "QUILLET_VERSION must have four parts (got ${QUILLET_VERSION})")
endif()
list(GET _quillet_version_parts 0 QUILLET_VERSION_MAJOR)
list(GET _quillet_version_parts 1 QUILLET_VERSION_MINOR)
list(GET _quillet_version_parts 2 QUILLET_VERSION_PATCH)
list(GET _quillet_version_parts 3 QUILLET_VERSION_BUILD)

# Emit the key as escaped bytes so that any byte value survives.
set(QUILLET_FILE_KEY_C "")
string(LENGTH "${QUILLET_FILE_KEY}" _n)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE ${_last})
  string(SUBSTRING "${QUILLET_FILE_KEY}" ${_i} 1 _c)
  string(HEX "${_c}" _h)
  string(APPEND QUILLET_FILE_KEY_C "\\x${_h}")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/QuilletSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/QuilletSettings.h @ONLY)
