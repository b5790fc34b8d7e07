# What `cmake --install` puts in place, and `cpack -G DEB`: a Debian package of the same.

# Every file is of one component, which the package installs by name: its staging then
# writes install_manifest_trackdup.txt, and install_manifest.txt stays the list of what
# `cmake --install` put on this system, for the uninstall target.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME trackdup)

# The man page names the project's version itself, so that it reads whole without a build;
# the build only holds the two together. Man pages and the changelog go in compressed,
# without a timestamp, as Debian packages have them.
file(STRINGS docs/trackdup.1 man_title REGEX "^\\.TH ")
if(NOT man_title MATCHES "\"Trackdup ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "docs/trackdup.1 names another version than ${PROJECT_VERSION}: ${man_title}")
endif()
configure_file(docs/trackdup.1 trackdup.1 COPYONLY)
configure_file(packaging/changelog changelog COPYONLY)
find_program(GZIP gzip REQUIRED)
foreach(file trackdup.1 changelog)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${GZIP} -9nkf ${file}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS trackdup.1.gz changelog.gz)

install(TARGETS trackdup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/trackdup.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Loaded by bash-completion when trackdup is first completed.
install(FILES packaging/trackdup.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME trackdup COMPONENT trackdup)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz docs/report.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME trackdup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Trackdup developer <dev@trackdup.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "track-by-track diskette copier for MS-DOS, on an emulated PC")
set(CPACK_PACKAGE_DESCRIPTION [[Trackdup copies 360K, 720K, 1.2M and 1.44M diskettes track by track,
saves a disk to an image file and back, formats blank target tracks on the
fly and shows a live track map and timers. It runs on an IBM PC AT with
MS-DOS emulated in the same process, whose drives hold raw, ImageDisk or
other LibDsk disk images, or a real floppy drive.]])
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};trackdup;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
# The dependencies are those of the libraries the binary links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS mtools)
include(CPack)

# `cmake --build build --target uninstall` removes what `cmake --install build` installed.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P ${PROJECT_SOURCE_DIR}/packaging/uninstall.cmake
  VERBATIM)

# The package's own check; the sanitizer build's binary is not what gets packaged.
find_program(LINTIAN lintian)
find_program(HARDENING_CHECK hardening-check)
if(TRACKDUP_TESTS AND GTest_FOUND AND NOT TRACKDUP_SANITIZE)
  add_test(NAME Package.DebHasOneVersionIsHardenedAndPassesLintian
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/check_deb.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
            "$<$<BOOL:${HARDENING_CHECK}>:${HARDENING_CHECK}>" "$<$<BOOL:${LINTIAN}>:${LINTIAN}>")
  # cpack builds the tree before it installs it, as the layering probes build in it.
  set_tests_properties(Package.DebHasOneVersionIsHardenedAndPassesLintian PROPERTIES RESOURCE_LOCK build_tree)
  add_test(NAME Package.InstallIsStrippedAndUninstallRemovesIt
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/check_install.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Package.InstallIsStrippedAndUninstallRemovesIt PROPERTIES RESOURCE_LOCK build_tree)
endif()

# The man page as man and mandoc read it: nothing from mandoc's lint at its own level, down
# to its style notes (a source line over 80 bytes is one).
if(TRACKDUP_TESTS AND GTest_FOUND)
  find_program(MANDOC mandoc)
  add_test(NAME Package.ManPagePassesMandocLint
    COMMAND ${MANDOC} -Tlint ${CMAKE_CURRENT_BINARY_DIR}/trackdup.1)
endif()
