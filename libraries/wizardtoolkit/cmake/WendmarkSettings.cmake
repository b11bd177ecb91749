# Deployment settings of the wizard toolkit (Wendmark). Each is a cache
# variable with a default and is also read, at load, from the environment
# variable of the same name when that is set. Host defaults lie under
# .invalid so that an unconfigured build never reaches anyone.

# The toolkit's own version, also its shared library's.
set(WENDMARK_VERSION "10.0.37.0")
set(WENDMARK_DNS_PROBE_HOST_1 "www.probe.invalid" CACHE STRING
    "First start-up DNS probe host: a widely reachable outside host name")
set(WENDMARK_DNS_PROBE_HOST_2 "services.tessarin.invalid" CACHE STRING
    "Second start-up DNS probe host: a host of one of the maker's web services")
set(WENDMARK_WEB_DOMAIN "www.tessarin.invalid" CACHE STRING
    "The maker's web domain that the network probe connects to on port 80")
set(WENDMARK_PROXY_TEST_URL "http://www.tessarin.invalid/" CACHE STRING
    "HTTP URL handed to automatic proxy configuration at start-up")
set(WENDMARK_URI_DIRECTORY_URL "https://uri.tessarin.invalid/uri/resolve" CACHE STRING
    "The maker's URI-directory service; the query for the service ids is added to it")
set(WENDMARK_CA_BUNDLE "" CACHE STRING
    "CA certificates for the toolkit's own HTTPS requests; empty means the system's bundle")
set(WENDMARK_REPORT_NAMESPACE "http://schemas.tessarin.invalid/BackofficeErrorReporting" CACHE STRING
    "Namespace URI of the XML error report")

string(REPLACE "." ";" _wendmark_version_parts "${WENDMARK_VERSION}")
list(LENGTH _wendmark_version_parts _wendmark_version_count)
if(NOT _wendmark_version_count EQUAL 4)
  message(FATAL_ERROR "WENDMARK_VERSION must have four parts (got ${WENDMARK_VERSION})")
endif()
list(GET _wendmark_version_parts 0 WENDMARK_VERSION_MAJOR)
list(GET _wendmark_version_parts 1 WENDMARK_VERSION_MINOR)
list(GET _wendmark_version_parts 2 WENDMARK_VERSION_PATCH)

configure_file(${CMAKE_CURRENT_LIST_DIR}/WendmarkSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/WendmarkSettings.h @ONLY)
