# Core of the library, one list per area.
list(APPEND QUILLET_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/CUTSingleton.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/sources_base.cmake OPTIONAL)    # utilities, log, system information
include(${CMAKE_CURRENT_LIST_DIR}/sources_config.cmake OPTIONAL)  # stores, configuration manager
include(${CMAKE_CURRENT_LIST_DIR}/sources_entry.cmake OPTIONAL)   # value objects, facade, transcript
