# SPDX-License-Identifier: MIT
# What a release is called and when it was made. The version is the
# project's; the date is that of the newest entry of packaging/changelog.in,
# which must be for this version, so neither is written down twice.
#
# Sets PROJECT_COPYRIGHT (the copyright line of LICENSE) and RELEASE_DATE
# (YYYY-MM-DD).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE PROJECT_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} newest_entry REGEX "^${PROJECT_NAME} \\(" LIMIT_COUNT 1)
file(STRINGS ${changelog} newest_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in: the newest entry is not for ${PROJECT_VERSION}: "
                      "${newest_entry}")
endif()
if(NOT newest_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog.in: no date in ${newest_trailer}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
  message(FATAL_ERROR "packaging/changelog.in: no month in ${newest_trailer}")
endif()
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
if(month LESS 10)
  set(month 0${month})
endif()
set(RELEASE_DATE ${year}-${month}-${day})
