# Helpers shared by the four deliverables' shared libraries.

# The library exports only the names of its linker version script; every
# other symbol, the standard library's and Boost's template copies
# included, becomes local (so none stays STB_GNU_UNIQUE and the library can
# be unloaded).
function(tessarin_library_exports target map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
