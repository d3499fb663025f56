# The sources of each part, in one place for the three builds that take them: the
# native build (CMakeLists.txt), the fuzz build (fuzz/) and the page (web/). A file
# added to a folder is picked up at the next build; only the page's share of the run
# loop is a list.
get_filename_component(veldrift_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# veldrift_core_sources, veldrift_engine_sources, ... for each folder of src/;
# veldrift_host_web_sources, ... for each host; veldrift_program_veldrift-sweep_sources,
# ... for each program.
foreach(part core engine run image rules sweep)
  file(GLOB veldrift_${part}_sources CONFIGURE_DEPENDS ${veldrift_root}/src/${part}/*.cpp)
endforeach()
foreach(host headless terminal window web)
  file(GLOB veldrift_host_${host}_sources CONFIGURE_DEPENDS ${veldrift_root}/hosts/${host}/*.cpp)
endforeach()
foreach(program veldrift veldrift-render veldrift-rule veldrift-sweep)
  file(GLOB veldrift_program_${program}_sources CONFIGURE_DEPENDS ${veldrift_root}/programs/${program}/*.cpp)
endforeach()

# The run loop's parts that the page takes too: none waits for input or touches a file.
set(veldrift_run_page_sources)
foreach(name doskeys tick timeline status speeds)
  set(file ${veldrift_root}/src/run/${name}.cpp)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "cmake/sources.cmake: the page takes ${file}, which is not there")
  endif()
  list(APPEND veldrift_run_page_sources ${file})
endforeach()

# The version, from the main project's project() line, for the builds that are
# projects of their own (fuzz/, web/); texts.cpp alone is compiled with it.
file(STRINGS ${veldrift_root}/CMakeLists.txt veldrift_projectline REGEX "^project\\(veldrift VERSION ")
string(REGEX MATCH "VERSION ([0-9.]+)" veldrift_projectline "${veldrift_projectline}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "${veldrift_root}/CMakeLists.txt: project() gives no version")
endif()
set(veldrift_version ${CMAKE_MATCH_1})
