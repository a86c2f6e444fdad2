# The browser build with Debian's emscripten (emcmake puts its own toolchain
# file in front of this one when it is used; either way the same settings):
#   emcmake cmake -S . -B build-web -DSOLIDS_HEADLESS_ONLY=ON
# or cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DSOLIDS_HEADLESS_ONLY=ON
# Its optimizer (binaryen's and the JavaScript minifier) runs under node with
# Debian's modules: NODE_PATH=/usr/share/nodejs.
if(NOT EMSCRIPTEN)
  include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
endif()
