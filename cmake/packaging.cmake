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
  set(text_files README-windows.txt:README.txt THIRD-PARTY-NOTICES.txt:THIRD-PARTY-NOTICES.txt)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/windows/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  foreach(pair ${text_files})
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 source)
    list(GET pair 1 installed)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${source} ${PROJECT_BINARY_DIR}/windows/${installed}
                   @ONLY NEWLINE_STYLE CRLF)
  endforeach()
  install(TARGETS phoneword waterbill RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/windows/README.txt ${PROJECT_BINARY_DIR}/windows/LICENSE.txt
                ${PROJECT_BINARY_DIR}/windows/THIRD-PARTY-NOTICES.txt DESTINATION .)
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

  # Compressed as Debian wants them: gzip -9n, so the same pages give the
  # same bytes.
  find_program(GZIP gzip REQUIRED)
  set(compressed)
  foreach(page phoneword.1 waterbill.1)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
                       COMMAND ${GZIP} -9n -c ${page} > ${page}.gz
                       DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man)
    list(APPEND compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  endforeach()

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
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
                     COMMAND ${GZIP} -9n -c changelog > changelog.gz
                     DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
                     WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})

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
# builds and the checkout's own files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/\\.cache/" "/build/" "/__pycache__/")
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
