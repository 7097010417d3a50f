# The hardening a Debian package is built with (dpkg-buildflags with hardening=+all on Debian 12), for
# what the package ships: fortified string and memory calls, the strong stack protector, format strings
# checked, position-independent executables and relocations made read-only before main (full RELRO
# with bind-now). Tests, benchmarks and fuzz targets link the same hardened libraries but are built
# without it themselves. Sanitizer builds go without by default: fortified calls bypass the
# sanitizers' own checks of the same functions.
string(FIND "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" "-fsanitize" sanitizerFlagAt)
if(sanitizerFlagAt EQUAL -1)
  set(hardeningByDefault ON)
else()
  set(hardeningByDefault OFF)
endif()
option(TRASOBOT_HARDENING "Build the installed programs with the distribution's hardening flags"
       ${hardeningByDefault})

# Our own targets that <target> is built from, <target> included: its link closure without the
# imported libraries (Qt, the share client) and the header-only ones.
function(trasobot_built_from target result)
  set(found ${${result}})
  if(NOT TARGET "${target}" OR "${target}" IN_LIST found)
    set(${result} ${found} PARENT_SCOPE)
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(imported OR type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  list(APPEND found ${target})
  get_target_property(linked ${target} LINK_LIBRARIES)
  foreach(library IN LISTS linked)
    trasobot_built_from("${library}" found)
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# trasobot_harden(<program>...): the programs and every library of ours they link.
function(trasobot_harden)
  if(NOT TRASOBOT_HARDENING)
    return()
  endif()
  include(CheckPIESupported)
  check_pie_supported()
  set(targets "")
  foreach(program IN LISTS ARGN)
    if(TARGET ${program})
      trasobot_built_from(${program} targets)
      target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
  endforeach()
  # Fortifying needs the optimiser's object sizes, and glibc warns without one; a toolchain that
  # already defines a level gets ours instead of a redefinition warning.
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  foreach(target IN LISTS targets)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat -Werror=format-security
                                             "$<${optimised}:-U_FORTIFY_SOURCE>"
                                             "$<${optimised}:-D_FORTIFY_SOURCE=2>")
  endforeach()
  message(STATUS "Hardened: ${targets}")
endfunction()
