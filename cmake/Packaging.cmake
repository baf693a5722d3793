# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 the Cyclora developers

# The Debian packages, made by CPack's DEB generator from the install rules of
# the whole project, one package per install component:
#   cyclora      the desktop program, its simulated thermal cycler and their data
#                (every install rule that names no component)
#   lab          cyclora-lab, the lab service for a server without a desktop:
#                the program, its systemd unit and its config file
# scripts/package builds them from a Release build under /usr and checks them;
# by hand:
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-package && (cd build-package && cpack)

set(CYCLORA_PACKAGE_DIR "${PROJECT_SOURCE_DIR}/data/package")
set(CYCLORA_LAB_PACKAGE_DIR "${CYCLORA_PACKAGE_DIR}/lab")
set(CYCLORA_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/cyclora")
set(CYCLORA_LAB_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/cyclora-lab")
set(CYCLORA_LAB_COMPONENT lab)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME cyclora)

find_program(CYCLORA_GZIP gzip REQUIRED)

# Installs a file gzipped as Debian wants manual pages and changelogs: at the
# highest level, and without the name and time stamp that would make two builds
# of the same source differ. Into the desktop's package unless COMPONENT names
# another.
function(cyclora_install_gzipped source destination)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMPONENT" "")
    if(NOT arg_COMPONENT)
        set(arg_COMPONENT "${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME}")
    endif()
    get_filename_component(name "${source}" NAME)
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name}")
    add_custom_command(
        OUTPUT "${copy}.gz"
        COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${copy}"
        COMMAND "${CYCLORA_GZIP}" -9nf "${copy}"
        DEPENDS "${source}"
        COMMENT "Compressing ${name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "cyclora_gzip_${name}" target)
    add_custom_target(${target} ALL DEPENDS "${copy}.gz")
    install(FILES "${copy}.gz" DESTINATION "${destination}" COMPONENT "${arg_COMPONENT}")
endfunction()

set(CPACK_PACKAGE_NAME cyclora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Cyclora developers")
set(CPACK_PACKAGE_CONTACT "The Cyclora developers <support@cyclora.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.cyclora.example/")
# The packages' own summaries are the first lines of their descriptions, so
# that CPack does not put the desktop's summary in front of the lab service's.
file(READ "${CYCLORA_PACKAGE_DIR}/description" CYCLORA_PACKAGE_DESCRIPTION)
file(READ "${CYCLORA_LAB_PACKAGE_DIR}/description" CYCLORA_LAB_PACKAGE_DESCRIPTION)
# The package holds what `cmake --install` puts in place for this build's prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cyclora ${CYCLORA_LAB_COMPONENT})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The desktop program and the simulator. Phonon loads its backend at run time,
# and without the GStreamer one the alarm stays silent.
set(CPACK_DEBIAN_CYCLORA_PACKAGE_NAME cyclora)
set(CPACK_DEBIAN_CYCLORA_DESCRIPTION
    "controller for small USB PCR thermal cyclers\n${CYCLORA_PACKAGE_DESCRIPTION}")
# QtKeychain opens libsecret, and Qt the SQLite driver of the run history, at
# run time, so dpkg-shlibdeps sees neither.
set(CPACK_DEBIAN_CYCLORA_PACKAGE_DEPENDS "phonon4qt5-backend-gstreamer, libsecret-1-0, libqt5sql5-sqlite")
# The alarm is a WAV file, which GStreamer reads with a plugin of the "good"
# set; the forms are laid out for Arial, whose metrics Liberation Sans shares.
set(CPACK_DEBIAN_CYCLORA_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, fonts-liberation2")
set(CPACK_DEBIAN_CYCLORA_PACKAGE_CONTROL_EXTRA "${CYCLORA_PACKAGE_DIR}/postinst;${CYCLORA_PACKAGE_DIR}/postrm")

# The lab service, on its own so that a lab server needs no desktop library.
# Its pages draw their plots with Debian's Chart.js, which it serves from
# /usr/share/javascript/chart.js; Qt loads the SQLite driver of its default
# database at run time, unseen by dpkg-shlibdeps; its maintainer scripts make
# its system user with adduser. PostgreSQL's driver is for a large lab only.
string(TOUPPER "${CYCLORA_LAB_COMPONENT}" CYCLORA_LAB_COMPONENT_VAR)
set(CPACK_DEBIAN_${CYCLORA_LAB_COMPONENT_VAR}_PACKAGE_NAME cyclora-lab)
set(CPACK_DEBIAN_${CYCLORA_LAB_COMPONENT_VAR}_DESCRIPTION
    "lab service for Cyclora: every PC's runs in one database\n${CYCLORA_LAB_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_${CYCLORA_LAB_COMPONENT_VAR}_PACKAGE_DEPENDS "libjs-chart.js, libqt5sql5-sqlite, adduser")
# Qt's own texts of the command line in the user's language come from Debian's
# Qt catalogues.
set(CPACK_DEBIAN_${CYCLORA_LAB_COMPONENT_VAR}_PACKAGE_SUGGESTS "mosquitto, libqt5sql5-psql, qttranslations5-l10n")
set(CPACK_DEBIAN_${CYCLORA_LAB_COMPONENT_VAR}_PACKAGE_CONTROL_EXTRA
    "${CYCLORA_LAB_PACKAGE_DIR}/postinst;${CYCLORA_LAB_PACKAGE_DIR}/postrm;${CYCLORA_LAB_PACKAGE_DIR}/conffiles")

install(FILES "${CYCLORA_PACKAGE_DIR}/copyright" DESTINATION "${CYCLORA_DOC_DIR}")
install(FILES "${CYCLORA_PACKAGE_DIR}/copyright" DESTINATION "${CYCLORA_LAB_DOC_DIR}"
        COMPONENT ${CYCLORA_LAB_COMPONENT})
configure_file("${CYCLORA_PACKAGE_DIR}/changelog.in" "${PROJECT_BINARY_DIR}/package/changelog" @ONLY)
cyclora_install_gzipped("${PROJECT_BINARY_DIR}/package/changelog" "${CYCLORA_DOC_DIR}")
install(FILES "${PROJECT_BINARY_DIR}/gzipped/changelog.gz" DESTINATION "${CYCLORA_LAB_DOC_DIR}"
        COMPONENT ${CYCLORA_LAB_COMPONENT})

include(CPack)
