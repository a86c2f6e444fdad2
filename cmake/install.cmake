# What cmake --install puts in besides the binary, and the Debian package that
# CPack makes of it (make package). The sources are in dist/; made here, in
# the build's dist/: the gzipped manual page, and from CHANGELOG.md and
# LICENSE the Debian changelog and the machine-readable copyright file.
set(SOLIDS_MAINTAINER "The solids developers <solids-developers@users.noreply.github.com>"
    CACHE STRING "The package's Maintainer field: a name and an address")
set(solids_dist ${PROJECT_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${solids_dist})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)

# Writes content to path only when it differs, so that what depends on the
# file is not made again at every configuration.
function(solids_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

# "Tue, 22 Dec 2026 09:30:00 +0000" for "2026-12-22 09:30 UTC": the day of
# the week by Sakamoto's method.
function(solids_rfc2822_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ([0-9][0-9]:[0-9][0-9]) UTC$"
               match "${iso}")
  if(NOT match)
    message(FATAL_ERROR "CHANGELOG.md: '${iso}' is not a time YYYY-MM-DD HH:MM UTC")
  endif()
  set(clock ${CMAKE_MATCH_4})
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${CMAKE_MATCH_3} - 100")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${m} - 1")
  list(GET offsets ${i} offset)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR dow "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${dow} day)
  list(GET months ${i} month)
  set(${out} "${day}, ${CMAKE_MATCH_3} ${month} ${CMAKE_MATCH_1} ${clock}:00 +0000" PARENT_SCOPE)
endfunction()

# CHANGELOG.md's "## VERSION (YYYY-MM-DD HH:MM UTC)" entries and their "- " items as a
# Debian changelog, newest first as there.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog_lines)
set(debian_changelog "")
set(entry_date "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([^ ]+) \\(([^)]+)\\)$")
    if(entry_date)
      string(APPEND debian_changelog "\n -- ${SOLIDS_MAINTAINER}  ${entry_date}\n\n")
    endif()
    solids_rfc2822_date(${CMAKE_MATCH_2} entry_date)
    string(APPEND debian_changelog "solids (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
  elseif(entry_date AND line MATCHES "^- (.*)$")
    string(APPEND debian_changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(entry_date AND line MATCHES "^  (.*)$")
    string(APPEND debian_changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT entry_date)
  message(FATAL_ERROR "CHANGELOG.md has no entry '## VERSION (YYYY-MM-DD HH:MM UTC)'")
endif()
string(APPEND debian_changelog "\n -- ${SOLIDS_MAINTAINER}  ${entry_date}\n")
solids_write_if_changed(${solids_dist}/changelog "${debian_changelog}")

# LICENSE as Debian's machine-readable copyright file: its copyright line,
# and its text as the licence's, each line indented, blank ones as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(license_text "")
set(copyright_line "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$" AND NOT copyright_line)
    set(copyright_line "${CMAKE_MATCH_1}")
  endif()
  if(line STREQUAL "")
    string(APPEND license_text " .\n")
  else()
    string(APPEND license_text " ${line}\n")
  endif()
endforeach()
solids_write_if_changed(${solids_dist}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: solids
Upstream-Contact: ${SOLIDS_MAINTAINER}

Files: *
Copyright: ${copyright_line}
License: Expat
${license_text}")

# Compressed as Debian ships them: gzip -9, without name or time, so the same
# source gives the same bytes.
set(solids_gzipped)
foreach(pair "${PROJECT_SOURCE_DIR}/dist/solids.1|solids.1.gz" "${solids_dist}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(OUTPUT ${solids_dist}/${name}
                     COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${solids_dist}/${name}
                     DEPENDS ${source} VERBATIM)
  list(APPEND solids_gzipped ${solids_dist}/${name})
endforeach()
add_custom_target(solids_dist ALL DEPENDS ${solids_gzipped})

install(FILES ${solids_dist}/solids.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${solids_dist}/changelog.gz ${solids_dist}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/${SOLIDS_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/${SOLIDS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The types of the formats Debian's shared-mime-info lacks (PLY, OFF), which
# the desktop entry names beside the others; Debian's trigger on the folder
# brings the database up to date (after cmake --install elsewhere:
# update-mime-database PREFIX/share/mime).
install(FILES ${PROJECT_SOURCE_DIR}/dist/solids.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The example solids, as data the program opens (the manual page's examples
# name them there): not under doc/, which a minimal system may leave out.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/solids/examples)
install(FILES ${PROJECT_SOURCE_DIR}/dist/solids.bash RENAME solids
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The Debian package: solids_VERSION_ARCH.deb in the build folder, its
# dependencies worked out from the binary by dpkg-shlibdeps. Inside another
# project (add_subdirectory) packaging is that project's business.
if(NOT solids_top_level)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME solids)
set(CPACK_PACKAGE_VENDOR "The solids developers")
set(CPACK_PACKAGE_CONTACT "${SOLIDS_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four solids turning in perspective on an EGA screen")
# The extended description; CPack indents it and writes the empty line as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Solids spins a cube, an octahedron, a hexagonal bipyramid or a hexagonal
prism with pyramid caps in perspective on a 640x350, 16-colour, two-page
screen, as a PC with an EGA card showed it, with hidden faces removed:
filled, as outlines, or with the hidden faces dashed. Single keys steer it.

It runs in a window, in a terminal (kitty graphics, sixel or Unicode half
blocks), or headless for screenshots, GIF recordings and per-frame traces.")
include(CPack)
