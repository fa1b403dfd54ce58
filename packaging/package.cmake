# Installation and the Debian package (`cpack -G DEB` in a build folder,
# `make package`). Everything here takes the version and the release date
# from the project (top-level CMakeLists.txt).
include(GNUInstallDirs)

# Who the package names as its maintainer. Packagers set this; otherwise
# DEBFULLNAME and DEBEMAIL are taken, as Debian's own tools do, and without
# them an address under the reserved .invalid domain says that nobody was
# named.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(default_maintainer "addwords developers <maintainer@addwords.invalid>")
endif()
set(ADDWORDS_PACKAGE_MAINTAINER "${default_maintainer}"
    CACHE STRING "Maintainer named in the Debian package: \"Name <address>\"")

# The release date, in the form a Debian changelog wants
# ("Tue, 22 Dec 2026 00:00:00 +0000"). Days since 1970 by the civil calendar
# (Howard Hinnant's days_from_civil), and 1 January 1970 was a Thursday.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date_ok "${ADDWORDS_RELEASE_DATE}")
if(NOT date_ok)
  message(FATAL_ERROR "ADDWORDS_RELEASE_DATE must be YYYY-MM-DD, not '${ADDWORDS_RELEASE_DATE}'")
endif()
math(EXPR year "${CMAKE_MATCH_1}")
math(EXPR month "${CMAKE_MATCH_2}")
math(EXPR day "${CMAKE_MATCH_3}")
if(month LESS_EQUAL 2)
  math(EXPR y "${year} - 1")
  math(EXPR mp "${month} + 9")
else()
  set(y ${year})
  math(EXPR mp "${month} - 3")
endif()
math(EXPR era "${y} / 400")
math(EXPR yoe "${y} - ${era} * 400")
math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
math(EXPR days "${era} * 146097 + ${doe} - 719468")
math(EXPR weekday "(${days} + 4) % 7")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET weekdays ${weekday} weekday_name)
math(EXPR month_index "${month} - 1")
list(GET months ${month_index} month_name)
set(ADDWORDS_RELEASE_DATE_RFC2822 "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000")

# The manual page carries the version and the release date; it is installed
# compressed, as Debian's policy asks (-n: no name or time stamp inside).
set(ADDWORDS_MANUAL ${PROJECT_BINARY_DIR}/docs/addwords.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/addwords.1.in ${ADDWORDS_MANUAL} @ONLY)

# The copyright file, in Debian's machine-readable format, holds the licence
# text of LICENSE; the changelog is Debian's format too. Each paragraph of
# the licence is indented by one space, blank lines written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" ADDWORDS_COPYRIGHT_HOLDERS "${ADDWORDS_COPYRIGHT}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " ADDWORDS_LICENSE_TEXT " ${license}")
set(docs ${PROJECT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${docs}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${docs}/changelog @ONLY)

find_program(ADDWORDS_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${ADDWORDS_MANUAL}.gz ${docs}/changelog.gz
  COMMAND ${ADDWORDS_GZIP} -9nkf ${ADDWORDS_MANUAL} ${docs}/changelog
  DEPENDS ${ADDWORDS_MANUAL} ${docs}/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(addwords_docs ALL DEPENDS ${ADDWORDS_MANUAL}.gz ${docs}/changelog.gz)

install(FILES ${ADDWORDS_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/copyright ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The bash completion, where bash-completion looks for a command's own:
# share/bash-completion/completions of the prefix (/usr in the package; for
# --prefix ~/.local, the folder it looks in for the user's own).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/addwords.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME addwords)

# `cmake --install --strip` and the package: strip leaves the compiler's
# .comment and the .note section, which an installed program does not need.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/addwords\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

set(CPACK_PACKAGE_NAME addwords)
set(CPACK_PACKAGE_VENDOR "the addwords developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${ADDWORDS_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ADDWORDS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A full-screen, keyboard-driven terminal program that appends entries, a
word and its definition, to a list file: the one named on the command line,
or vocab.lst in the current directory. Words already in the list are refused
with the line number of each match. It draws the 80x25 PC text screen of the
DOS utility it ports, in colour or monochrome, in any terminal of 80x24 or
larger.")
include(CPack)
