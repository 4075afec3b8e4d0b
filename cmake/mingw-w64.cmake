# Cross build of the Windows executable with Debian's mingw-w64 (POSIX threads), linked
# statically so that Tarsilo.exe needs nothing beside the system's own DLLs:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake && cmake --build build-win -j
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release builds carry no symbols, which halves the size of the statically linked executable.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Boost and nlohmann/json are header-only, so the host's copies serve the cross build too; they
# are reached through a folder of their own, because the rest of /usr/include holds Linux
# headers that must never shadow mingw's.
if(NOT TARSILO_HEADERS)
  set(TARSILO_HEADERS "${CMAKE_BINARY_DIR}/cross-headers")
endif()
if(NOT EXISTS "${TARSILO_HEADERS}/include/nlohmann")
  file(MAKE_DIRECTORY "${TARSILO_HEADERS}/include" "${TARSILO_HEADERS}/share/cmake/nlohmann_json")
  file(CREATE_LINK /usr/include/boost "${TARSILO_HEADERS}/include/boost" SYMBOLIC)
  file(CREATE_LINK /usr/include/nlohmann "${TARSILO_HEADERS}/include/nlohmann" SYMBOLIC)
  # The package files find their headers relative to where they are read from: here.
  foreach(f nlohmann_jsonConfig.cmake nlohmann_jsonConfigVersion.cmake nlohmann_jsonTargets.cmake)
    file(CREATE_LINK "/usr/share/cmake/nlohmann_json/${f}"
         "${TARSILO_HEADERS}/share/cmake/nlohmann_json/${f}" SYMBOLIC)
  endforeach()
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} "${TARSILO_HEADERS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(nlohmann_json_DIR "${TARSILO_HEADERS}/share/cmake/nlohmann_json" CACHE PATH "")
set(Boost_NO_BOOST_CMAKE ON)
set(BOOST_INCLUDEDIR "${TARSILO_HEADERS}/include")
# libz-mingw-w64-dev has both an import library and a static one; the static one is wanted.
set(ZLIB_INCLUDE_DIR /usr/${MINGW_TRIPLE}/include CACHE PATH "")
set(ZLIB_LIBRARY /usr/${MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "")
