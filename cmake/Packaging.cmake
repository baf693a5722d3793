# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 the Cyclora developers

# The Debian package, made by CPack's DEB generator from the install rules of
# the whole project. scripts/package builds it from a Release build under /usr
# and checks it; by hand:
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-package && (cd build-package && cpack)

set(CYCLORA_PACKAGE_DIR "${PROJECT_SOURCE_DIR}/data/package")
set(CYCLORA_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/cyclora")

find_program(CYCLORA_GZIP gzip REQUIRED)

# Installs a file gzipped as Debian wants manual pages and changelogs: at the
# highest level, and without the name and time stamp that would make two builds
# of the same source differ.
function(cyclora_install_gzipped source destination)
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
    install(FILES "${copy}.gz" DESTINATION "${destination}")
endfunction()

set(CPACK_PACKAGE_NAME cyclora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Cyclora developers")
set(CPACK_PACKAGE_CONTACT "The Cyclora developers <support@cyclora.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.cyclora.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "controller for small USB PCR thermal cyclers")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${CYCLORA_PACKAGE_DIR}/description")
# The package holds what `cmake --install` puts in place for this build's prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and the simulator link come from dpkg-shlibdeps;
# Phonon loads its backend at run time, and without the GStreamer one the
# alarm stays silent.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# QtKeychain opens libsecret at run time, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "phonon4qt5-backend-gstreamer, libsecret-1-0")
# The alarm is a WAV file, which GStreamer reads with a plugin of the "good"
# set; the forms are laid out for Arial, whose metrics Liberation Sans shares.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CYCLORA_PACKAGE_DIR}/postinst;${CYCLORA_PACKAGE_DIR}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

install(FILES "${CYCLORA_PACKAGE_DIR}/copyright" DESTINATION "${CYCLORA_DOC_DIR}")
configure_file("${CYCLORA_PACKAGE_DIR}/changelog.in" "${PROJECT_BINARY_DIR}/package/changelog" @ONLY)
cyclora_install_gzipped("${PROJECT_BINARY_DIR}/package/changelog" "${CYCLORA_DOC_DIR}")

include(CPack)
