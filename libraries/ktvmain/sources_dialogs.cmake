# The answer path every dialog shares: the facility base, the selection and
# icon tables, the scoped translator, the depth of nested waits.
list(APPEND KTVMAIN_SOURCES
  dialogs/KTVVorqQtBaseFacility.cpp
  dialogs/KTVDialogTables.cpp
  dialogs/ScopedTranslator.cpp
  dialogs/KTVNestedLoopGuard.cpp
)
list(APPEND KTVMAIN_INCLUDE_DIRS dialogs)
