# GoogleTest for the suite: GTest::gtest and GTest::gtest_main, and
# SOLIDS_HAVE_GTEST saying whether there are any. A native build takes the
# installed package (libgtest-dev); a cross build cannot (its libraries are
# for the build machine), and builds the sources Debian's googletest package
# ships in /usr/src/googletest with the target's compiler, as does a native
# build where the package is missing and the sources are there.
set(SOLIDS_GTEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources, built where no package fits")

macro(solids_find_googletest)
  set(SOLIDS_HAVE_GTEST OFF)
  if(TARGET GTest::gtest)
    set(SOLIDS_HAVE_GTEST ON)
  else()
    if(NOT CMAKE_CROSSCOMPILING)
      find_package(GTest CONFIG QUIET)
    endif()
    if(GTest_FOUND)
      set(SOLIDS_HAVE_GTEST ON)
    elseif(EXISTS ${SOLIDS_GTEST_SOURCES}/CMakeLists.txt)
      solids_add_googletest_sources()
      set(SOLIDS_HAVE_GTEST ON)
    endif()
  endif()
endmacro()

function(solids_add_googletest_sources)
  message(STATUS "GoogleTest: built from ${SOLIDS_GTEST_SOURCES}")
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${SOLIDS_GTEST_SOURCES} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main)
    # Its code is not ours to keep warning-free: no -Werror for it, and its
    # headers are system headers to the tests, as an installed package's are.
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
      list(REMOVE_ITEM options -Werror)
      set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
    get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}")
  endforeach()
endfunction()
