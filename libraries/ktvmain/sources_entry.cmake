# Application objects, the plain "vorq" facility, load-time set-up.
list(APPEND KTVMAIN_SOURCES
  entry/KTVApplication.cpp
  entry/KTVQtApplication.cpp
  entry/KTVVorqFacility.cpp
  entry/KTVModuleEntry.cpp
  entry/SslConfiguration.cpp
)
list(APPEND KTVMAIN_INCLUDE_DIRS entry)
