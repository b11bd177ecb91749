# Entry: value objects, exception, lifecycle, facade, session transcript.
list(APPEND QUILLET_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTException.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTProductInfoImp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTUserInfoImp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/TessarinUserInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/UTLifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTFacade.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CMLSerializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTTranscript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTTranscriptHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CUTTranscriptManager.cpp)
