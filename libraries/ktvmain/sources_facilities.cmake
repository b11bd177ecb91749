# The request facilities of the Qt application.
list(APPEND KTVMAIN_SOURCES
  facilities/KTVVorqQtFacility.cpp
  facilities/KTVVorqQtFacilityPrivacy.cpp
  facilities/KTVQtFacility.cpp
  facilities/KTVSelectDictionaries.cpp
)
list(APPEND KTVMAIN_INCLUDE_DIRS facilities)
