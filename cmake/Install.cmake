# SPDX-License-Identifier: GPL-3.0-or-later
# Installation (cmake --install) and the Debian package made from it (cpack -G DEB): the two
# programs, the menu entry offering the editor for JSON and JSON Lines files (and the JSON
# Lines MIME type), the icon, the AppStream
# metainfo, the man pages, the bash completion of quillnode-cli and the licence.
include(GNUInstallDirs)

# Folders get their mode from here, not from the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(qn_data ${PROJECT_SOURCE_DIR}/data)
install(TARGETS quillnode quillnode-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${qn_data}/quillnode.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${qn_data}/io.quillnode.Quillnode.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# JSON Lines for systems whose MIME database does not know it, so that the menu entry's
# types reach *.jsonl and *.ndjson files.
install(FILES ${qn_data}/quillnode-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME quillnode.xml)
set(qn_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${qn_data}/quillnode.svg DESTINATION ${qn_icons}/scalable/apps)
foreach(size 256 64)
    install(FILES ${qn_data}/quillnode-${size}.png
            DESTINATION ${qn_icons}/${size}x${size}/apps RENAME quillnode.png)
endforeach()
install(FILES ${qn_data}/completion/quillnode-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The licence, where Debian looks for a package's copyright.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillnode
        RENAME copyright)

# Man pages go out compressed, as Debian wants them; gzip -n leaves out the name and time,
# so the same page always gives the same bytes. Done at configure time (a change of a page
# configures again), so that installing needs nothing built besides the programs.
find_program(QN_GZIP gzip)
foreach(page quillnode.1 quillnode-cli.1)
    set(source ${qn_data}/man/${page})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    if(QN_GZIP)
        file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
        execute_process(COMMAND ${QN_GZIP} -9 -n -c ${source}
                        OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/${page}.gz
                        COMMAND_ERROR_IS_FATAL ANY)
        set(source ${PROJECT_BINARY_DIR}/man/${page}.gz)
    endif()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The Debian package. dpkg-shlibdeps (dpkg-dev) finds the libraries the programs need and
# names their packages as the dependencies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillnode)
set(CPACK_PACKAGE_VENDOR "The Quillnode developers")
set(CPACK_PACKAGE_CONTACT "The Quillnode developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "JSON editor with a tree view and a text view")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quillnode edits JSON documents as a tree of values or as highlighted text, in tabs.\n"
    "Numbers and strings are written back exactly as they were read, documents of\n"
    "hundreds of megabytes open in seconds, and a save never destroys the file it\n"
    "replaces. The package also holds quillnode-cli, which checks, formats, lists and\n"
    "filters JSON files with the same engine from a shell.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
