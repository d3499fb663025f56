# What `cmake --install` puts where: the programs, their manual pages, the
# examples, a desktop entry with its icon and file type, and bash completion.
# The Debian package (scripts/package) is made from the same rules.
include(GNUInstallDirs)

install(TARGETS veldrift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VELDRIFT_RENDER)
  install(TARGETS veldrift-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(VELDRIFT_RULE)
  install(TARGETS veldrift-rule RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/veldrift-rule.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME veldrift-rule)
endif()
if(VELDRIFT_SWEEP)
  install(TARGETS veldrift-sweep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/veldrift-sweep.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME veldrift-sweep)
  install(PROGRAMS scripts/sweep.sbatch DESTINATION ${CMAKE_INSTALL_DATADIR}/veldrift)
endif()
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/veldrift/examples
        FILES_MATCHING PATTERN "*.tm")

# Manual pages: scdoc sources, turned into roff and gzipped as Debian keeps them.
set(veldrift_manpages)
set(pages)
if(VELDRIFT_MANPAGES)
  set(pages veldrift.1 veldrift.5)
  if(VELDRIFT_RENDER)
    list(APPEND pages veldrift-render.1)
  endif()
  if(VELDRIFT_RULE)
    list(APPEND pages veldrift-rule.1)
  endif()
  if(VELDRIFT_SWEEP)
    list(APPEND pages veldrift-sweep.1)
  endif()
endif()
foreach(page ${pages})
  set(src ${PROJECT_SOURCE_DIR}/man/${page}.scd)
  set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "'${SCDOC}' < '${src}' | '${GZIP}' -9n > '${out}.tmp' && mv '${out}.tmp' '${out}'"
    DEPENDS ${src}
    COMMENT "Manual page ${page}"
    VERBATIM)
  list(APPEND veldrift_manpages ${out})
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The icon: the four-colour ant of examples/rllr.tm after 300,000 steps, when its
# figure just fits a 128 x 128 square, cut out of the rendered screen.
set(icon)
if(VELDRIFT_RENDER)
  add_executable(iconcrop tools/iconcrop.cpp)
  target_link_libraries(iconcrop PRIVATE PkgConfig::SPNG)
  set(icon ${PROJECT_BINARY_DIR}/icon/veldrift.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icon
    COMMAND veldrift-render --steps 300000 --png ${PROJECT_BINARY_DIR}/icon/screen.png
            ${PROJECT_SOURCE_DIR}/examples/rllr.tm
    COMMAND iconcrop ${PROJECT_BINARY_DIR}/icon/screen.png ${icon} 103 37 128
    DEPENDS veldrift-render iconcrop ${PROJECT_SOURCE_DIR}/examples/rllr.tm
    COMMENT "Icon from examples/rllr.tm"
    VERBATIM)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
  install(FILES data/veldrift-render.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME veldrift-render)
endif()
# The palette chart in docs/ (scripts/palette draws it again).
if(VELDRIFT_IMAGES)
  add_executable(palettechart EXCLUDE_FROM_ALL tools/palettechart.cpp)
  target_link_libraries(palettechart PRIVATE veldrift_image)
endif()

add_custom_target(veldrift_data ALL DEPENDS ${veldrift_manpages} ${icon})

install(FILES docs/palette.png DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/veldrift.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/veldrift-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME veldrift.xml)

# The Debian package. Its dependencies are found by dpkg-shlibdeps from the
# libraries the programs link, so they follow whatever the build links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldrift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the VELDRIFT developers")
set(CPACK_PACKAGE_CONTACT "the VELDRIFT developers <veldrift@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-dimensional Turing machine animator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "VELDRIFT animates a two-dimensional Turing machine on a 320 x 200,
256-colour screen, in a window, in a terminal, or with no display at all.
The screen is the machine's tape, each pixel's colour a symbol on it. A text
program file sets the machine's rules and paints its starting picture; the
keyboard pauses, single-steps and ends the run. veldrift-render runs program
files without a display and writes PNG pictures, animated GIFs, raw screens
and the machine's state. veldrift-rule writes program files from ant strings
and turmite notation, reads them back, and exports worlds for Golly.
veldrift-sweep classifies whole spaces of rules, a thread per core, and
splits the work for GNU parallel or a Slurm job array.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
