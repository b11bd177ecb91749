# Sending: timers, chunk buffer, libcurl holders, upload and reply frame.
# (The transcript manager itself is listed with the entry sources.)
list(APPEND QUILLET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTChunkBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTCurlHolders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTResponseData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTCommunicator.cpp)
