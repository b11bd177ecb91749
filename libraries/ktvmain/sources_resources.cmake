# Forms, stylesheets and images compiled into the library (folders forms,
# css, images of ktvmain.qrc); translations built per locale from
# resources/translations/ktvmain_<locale>.ts into translations/<locale>/ktvmain.qm
# beside the library.
list(APPEND KTVMAIN_SOURCES resources/ktvmain.qrc)

find_program(KTVMAIN_LRELEASE NAMES lrelease lrelease-qt5 PATHS /usr/lib/qt5/bin REQUIRED)
file(GLOB KTVMAIN_TS_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/translations/ktvmain_*.ts)
set(KTVMAIN_QM_FILES "")
foreach(_ts IN LISTS KTVMAIN_TS_FILES)
  get_filename_component(_name ${_ts} NAME_WE)
  string(REGEX REPLACE "^ktvmain_" "" _locale ${_name})
  set(_qm ${CMAKE_BINARY_DIR}/lib/translations/${_locale}/ktvmain.qm)
  add_custom_command(OUTPUT ${_qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib/translations/${_locale}
    COMMAND ${KTVMAIN_LRELEASE} -silent ${_ts} -qm ${_qm}
    DEPENDS ${_ts} VERBATIM)
  list(APPEND KTVMAIN_QM_FILES ${_qm})
endforeach()
add_custom_target(ktvmain_translations ALL DEPENDS ${KTVMAIN_QM_FILES})
