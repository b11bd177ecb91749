# The exported in-process client calls: a dialog asked for and its chosen
# button returned, without a pipe.
list(APPEND KTVMAIN_SOURCES
  client/KTVClientCalls.cpp
)
list(APPEND KTVMAIN_INCLUDE_DIRS client)
