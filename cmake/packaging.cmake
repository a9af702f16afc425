# SPDX-License-Identifier: MIT
# Installing and packaging. On Linux: the programs, their manual pages and
# the Debian documentation files, packaged as a .deb that lintian accepts.
# On Windows: a .zip with the programs, how to run them, the license and the
# notices of the runtime linked into them, all text with CRLF line ends.
include(GNUInstallDirs)

set(PACKAGE_MAINTAINER "phoneword-waterbill developers <developers@phoneword-waterbill.example.org>"
    CACHE STRING "The Maintainer of the .deb, as: name <address>")

# The manual pages, with the release's version and date.
foreach(page phoneword.1 waterbill.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()

if(WIN32)
  # A text of the .zip, with CRLF line ends for Windows' own editors.
  function(install_windows_text source name)
    configure_file(${source} ${PROJECT_BINARY_DIR}/windows/${name} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/windows/${name} DESTINATION .)
  endfunction()
  install(TARGETS phoneword waterbill RUNTIME DESTINATION .)
  install_windows_text(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt README.txt)
  install_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
  install_windows_text(${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt THIRD-PARTY-NOTICES.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  install(TARGETS phoneword waterbill RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (cpack, or cmake --install --strip) also drops the
  # compiler's .comment section, which strip keeps and Debian does not want.
  if(CMAKE_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        foreach(program $<TARGET_FILE_NAME:phoneword> $<TARGET_FILE_NAME:waterbill>)
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                          COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
      endif()")
  endif()

  # The Debian documentation files: the copyright in Debian's machine-readable
  # format, with the license text of LICENSE, and the changelog.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" license_text "${license}")
  string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
  string(REPLACE "\n" "\n " license_text " ${license_text}")
  string(REPLACE "\n \n" "\n .\n" license_text "${license_text}")
  string(REGEX REPLACE "^Copyright \\(c\\) " "" copyright_holders "${PROJECT_COPYRIGHT}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)

  # The pages and the changelog compressed as Debian wants them: gzip -9n,
  # so that the same text gives the same bytes. They are made here, as the
  # texts are, so that a package made right after configuring (a new
  # PACKAGE_MAINTAINER, say) has the changelog of that configuration.
  find_program(GZIP gzip REQUIRED)
  foreach(text man/phoneword.1 man/waterbill.1 debian/changelog)
    execute_process(COMMAND ${GZIP} -9n -c ${PROJECT_BINARY_DIR}/${text}
                    OUTPUT_FILE ${PROJECT_BINARY_DIR}/${text}.gz COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  install(FILES ${PROJECT_BINARY_DIR}/man/phoneword.1.gz ${PROJECT_BINARY_DIR}/man/waterbill.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_CONTACT ${PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "telephone words and water bills at the console")
set(CPACK_PACKAGE_DESCRIPTION
    "phoneword turns words into seven-digit telephone numbers by the letters on a\n"
    "telephone keypad. waterbill asks for an account, a service type and the\n"
    "gallons used, and prints one water bill.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# `cpack --config CPackSourceConfig.cmake` packs the sources, without the
# builds and the checkout's own files. CPack matches these against whole
# paths, so each is anchored at the source folder, which may itself lie in
# a folder called build.
set(CPACK_SOURCE_GENERATOR TGZ)
string(REGEX REPLACE "([][.*+?^$(){}|\\])" "\\\\\\1" source_folder "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_folder}/(\\.git|\\.cache|build)(/|$)" "/__pycache__/")

# Each package the same, byte for byte, from every build of one commit:
# cpack runs cmake/reproducible-packages.cmake before it installs what it
# packs, and once it has packed.
find_package(Git QUIET)
set(CPACK_PROJECT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_GIT_EXECUTABLE "${GIT_EXECUTABLE}")
set(CPACK_CMAKE_COMMAND ${CMAKE_COMMAND})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/reproducible-packages.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CPACK_PROJECT_CONFIG_FILE})
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
