# The optional parts of the build. Each is a cache setting, AUTO by default: on
# when what it needs is found, looked for again at every configure (so a package
# installed after the first configure is picked up); ON asked for without it
# fails and says what is missing; OFF leaves it out. veldrift_summary() prints what
# is in and what was left out.
find_package(PkgConfig QUIET)

set(veldrift_features "")

# feature(NAME "what it is" "why it is off" CONDITION...)
macro(veldrift_feature name what missing)
  if(${ARGN})
    set(found ON)
  else()
    set(found OFF)
  endif()
  # A build folder configured when these were plain options holds the value found
  # then, not a choice: back to AUTO.
  get_property(type CACHE VELDRIFT_${name} PROPERTY TYPE)
  if(type STREQUAL "BOOL")
    set(VELDRIFT_${name} AUTO CACHE STRING "${what}: AUTO, ON or OFF" FORCE)
  endif()
  set(VELDRIFT_${name} AUTO CACHE STRING "${what}: AUTO, ON or OFF")
  set_property(CACHE VELDRIFT_${name} PROPERTY STRINGS AUTO ON OFF)
  # From here on a plain ON or OFF, which the cached setting stays behind.
  if(VELDRIFT_${name} STREQUAL "AUTO")
    set(VELDRIFT_${name} ${found})
  elseif(VELDRIFT_${name})
    if(NOT found)
      message(FATAL_ERROR "VELDRIFT_${name} (${what}) needs ${missing}")
    endif()
    set(VELDRIFT_${name} ON)
  else()
    set(VELDRIFT_${name} OFF)
  endif()
  list(APPEND veldrift_features ${name})
  set(veldrift_${name}_what "${what}")
  set(veldrift_${name}_missing "${missing}")
  set(veldrift_${name}_found ${found})
endmacro()

macro(veldrift_pkg var module)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(${var} QUIET IMPORTED_TARGET ${module})
  endif()
endmacro()

veldrift_pkg(SDL2 sdl2)
veldrift_pkg(X11 x11)
veldrift_pkg(CHAFA chafa)
veldrift_pkg(SPNG spng)
veldrift_pkg(GIF libgif)
find_package(CLI11 QUIET)
find_package(GTest QUIET)
find_package(benchmark QUIET)
find_program(SCDOC scdoc)
find_program(GZIP gzip)

veldrift_feature(WINDOW "the window host" "SDL2 and X11 (libsdl2-dev, libx11-dev)" SDL2_FOUND AND X11_FOUND)
veldrift_feature(TERMINAL "the terminal host" "chafa (libchafa-dev)" CHAFA_FOUND)
veldrift_feature(IMAGES "the PNG and GIF writers" "libspng and giflib (libspng-dev, libgif-dev)"
  SPNG_FOUND AND GIF_FOUND)
veldrift_feature(RENDER "veldrift-render, the batch renderer" "the PNG and GIF writers and CLI11 (libcli11-dev)"
  VELDRIFT_IMAGES AND CLI11_FOUND)
veldrift_feature(RULE "veldrift-rule, the rule strings and the Golly export" "CLI11 (libcli11-dev)" CLI11_FOUND)
veldrift_feature(SWEEP "veldrift-sweep, the search over rule space" "the PNG and GIF writers and CLI11 (libcli11-dev)"
  VELDRIFT_IMAGES AND CLI11_FOUND)
veldrift_feature(TESTS "the tests" "GoogleTest (libgtest-dev, libgmock-dev)" GTest_FOUND)
veldrift_feature(BENCH "the benchmarks" "Google Benchmark (libbenchmark-dev)" benchmark_FOUND)
veldrift_feature(MANPAGES "the manual pages" "scdoc and gzip" SCDOC AND GZIP)

function(veldrift_summary)
  message(STATUS "VELDRIFT ${PROJECT_VERSION}: the core, the engine and headless veldrift")
  foreach(name ${veldrift_features})
    if(VELDRIFT_${name})
      message(STATUS "  + ${veldrift_${name}_what}")
    elseif(veldrift_${name}_found)
      message(STATUS "  - ${veldrift_${name}_what}: turned off (VELDRIFT_${name}=OFF)")
    else()
      message(STATUS "  - ${veldrift_${name}_what}: left out, needs ${veldrift_${name}_missing}")
    endif()
  endforeach()
endfunction()
