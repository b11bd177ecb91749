# Payload archive: deflate compressor, zip writer and the send pass's zipper.
list(APPEND QUILLET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CompressorState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTZipWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTZipper.cpp
)
