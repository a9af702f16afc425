# SPDX-License-Identifier: MIT
# add_program(NAME DESCRIPTION): a program of the project, built from main.cpp
# in the calling folder with the project's flags. On Windows it carries a
# version resource that says what it is (packaging/version.rc.in).
function(add_program name description)
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE project_flags)
  if(WIN32)
    set(PROGRAM_NAME ${name})
    set(PROGRAM_DESCRIPTION ${description})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${name}.rc @ONLY)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  endif()
endfunction()
