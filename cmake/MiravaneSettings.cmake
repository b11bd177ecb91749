# Deployment settings of the sign-in library (Miravane). Each is a cache
# variable with a default; the hosts lie under .invalid so that an
# unconfigured build never reaches anyone. The consumer credentials and the
# pass phrase below are test values (the tests sign with them): a real
# deployment sets its own. Enciphered secrets are made with
# libraries/signin/tools/encipher-secret.sh.

set(MIRAVANE_VERSION "1.0.0" CACHE STRING "Version of the sign-in library")
set(MIRAVANE_PRODUCTION_HOST "accounts.miravane.invalid" CACHE STRING
    "HTTPS host (and optional :port) of the production account service")
set(MIRAVANE_STAGING_HOST "accounts-staging.miravane.invalid" CACHE STRING
    "HTTPS host (and optional :port) of the staging account service")
set(MIRAVANE_PRODUCTION_CONSUMER_KEY "6f1c2a9e-3b7d-4e58-9a0c-d4e2b1f7a385" CACHE STRING
    "OAuth consumer key for production (test value)")
set(MIRAVANE_PRODUCTION_CONSUMER_SECRET_ENCIPHERED
    "455401631C90100A06290D32AA24F0291B795259F78EF495F7B3C48DEF63B01013AD62F44C5DCC3503669423451CFBE93DBB59999E2AC83FC135D009A29593C57EF7E144DC580DF82610B5315C22037B"
    CACHE STRING "Enciphered OAuth consumer secret for production (test value)")
set(MIRAVANE_STAGING_CONSUMER_KEY "c83e5b07-91fa-4d26-b3e8-0a5f6c9d2e14" CACHE STRING
    "OAuth consumer key for staging (test value)")
set(MIRAVANE_STAGING_CONSUMER_SECRET_ENCIPHERED
    "E780638B6962F9A1C59F5C2C17ED092CA1F707B9955AB2FAC997940EEBE73750599BB5E38AA41DD971857917A3F900EBBC06A04A0C5E69AA2EADA292A69B40BA86487159C2D579584CD091455E89109C"
    CACHE STRING "Enciphered OAuth consumer secret for staging (test value)")
set(MIRAVANE_PASS_PHRASE "Miravane-Test-PassPhrase/not.for.production:7Kq2Vx9Lm4Rt8" CACHE STRING
    "Pass phrase (57 printable characters) that deciphers the consumer secrets (test value)")
set(MIRAVANE_CA_BUNDLE "" CACHE STRING
    "CA bundle (PEM) that replaces the system's CAs for the sign-in; empty means the system's")

string(LENGTH "${MIRAVANE_PASS_PHRASE}" _miravane_pass_len)
if(NOT _miravane_pass_len EQUAL 57 OR NOT MIRAVANE_PASS_PHRASE MATCHES "^[ -~]+$")
  message(FATAL_ERROR "MIRAVANE_PASS_PHRASE must be 57 printable characters (got ${_miravane_pass_len})")
endif()
foreach(_env PRODUCTION STAGING)
  if(NOT MIRAVANE_${_env}_CONSUMER_KEY MATCHES
     "^[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+$")
    message(FATAL_ERROR "MIRAVANE_${_env}_CONSUMER_KEY must be lower-case GUID text")
  endif()
  string(LENGTH "${MIRAVANE_${_env}_CONSUMER_KEY}" _len)
  if(NOT _len EQUAL 36)
    message(FATAL_ERROR "MIRAVANE_${_env}_CONSUMER_KEY must be 36 characters")
  endif()
  if(NOT MIRAVANE_${_env}_CONSUMER_SECRET_ENCIPHERED MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "MIRAVANE_${_env}_CONSUMER_SECRET_ENCIPHERED must be hexadecimal text")
  endif()
endforeach()

# Texts go into the header as escaped bytes so that any printable character survives.
function(miravane_c_string out text)
  set(_c "")
  string(LENGTH "${text}" _n)
  if(_n GREATER 0)
    math(EXPR _last "${_n} - 1")
    foreach(_i RANGE ${_last})
      string(SUBSTRING "${text}" ${_i} 1 _ch)
      string(HEX "${_ch}" _h)
      string(APPEND _c "\\x${_h}")
    endforeach()
  endif()
  set(${out} "${_c}" PARENT_SCOPE)
endfunction()
miravane_c_string(MIRAVANE_PASS_PHRASE_C "${MIRAVANE_PASS_PHRASE}")
miravane_c_string(MIRAVANE_CA_BUNDLE_C "${MIRAVANE_CA_BUNDLE}")
miravane_c_string(MIRAVANE_PRODUCTION_HOST_C "${MIRAVANE_PRODUCTION_HOST}")
miravane_c_string(MIRAVANE_STAGING_HOST_C "${MIRAVANE_STAGING_HOST}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/MiravaneSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/MiravaneSettings.h @ONLY)
