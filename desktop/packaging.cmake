# The Debian package of the installation: `cpack -G DEB` in a release build folder. Its library
# dependencies come from dpkg-shlibdeps; libcurl is opened by name at the first remote request,
# which dpkg-shlibdeps cannot see, so it is named here.
set(KORVATA_MAINTAINER "Korvata Designer developers <developers@korvata.org>"
    CACHE STRING "The Debian package's maintainer")

set(CPACK_PACKAGE_NAME korvata-designer)
set(CPACK_PACKAGE_VENDOR "Korvata Designer developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KORVATA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "learning path designer for courses and learners' plans")
set(CPACK_PACKAGE_DESCRIPTION
    "Course authors and tutors open a course from its baggage files, see its\n\
learning path as a tree, review learners' learning plans, edit and save\n\
them, and print the tree. Headless commands export, edit and print plan\n\
archives; korvata-bag lists, extracts and serves baggage containers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME korvata-designer)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KORVATA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libcurl4)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The Debian copyright file and the package's changelog, compressed as Debian keeps them.
set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
configure_file(changelog.Debian.in ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY)
configure_file(copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
add_custom_command(
    OUTPUT ${_changelog}
    COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian > ${_changelog}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian
    COMMENT "Compressing the package's changelog")
add_custom_target(korvata_changelog ALL DEPENDS ${_changelog})
add_dependencies(korvata_installables korvata_changelog)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
