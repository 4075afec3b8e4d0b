# The Windows build's own parts: the resources of Tarsilo.exe (manifest, icon group and version
# record, compiled with windres into WIN_RESOURCES), the system libraries the platform file uses,
# and the installer.
enable_language(RC)

# Seven PNG images of the logo, drawn at build time, packed as one icon group: the large sizes
# from the logo itself, 20 and 16 pixels (the taskbar, Explorer's lists, the title bar) from
# drawings of their own on whole pixels.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(res_dir "${CMAKE_BINARY_DIR}/res")
set(TARSILO_ICO "${res_dir}/logo.ico")
set(icon_pngs "")
set(icon_args "")
foreach(px 256 64 48 32 24 20 16)
  set(png "${res_dir}/logo-${px}.png")
  set(svg "${CMAKE_SOURCE_DIR}/res/logo.svg")
  if(EXISTS "${CMAKE_SOURCE_DIR}/res/logo-${px}.svg")
    set(svg "${CMAKE_SOURCE_DIR}/res/logo-${px}.svg")
  endif()
  add_custom_command(
    OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${res_dir}"
    COMMAND ${RSVG_CONVERT} -w ${px} -h ${px} -f png -o "${png}" "${svg}"
    DEPENDS "${svg}"
    VERBATIM)
  list(APPEND icon_pngs "${png}")
  list(APPEND icon_args "--raw=${png}")
endforeach()
# --raw keeps each image as PNG inside the icon file instead of turning it into a bitmap.
add_custom_command(
  OUTPUT "${TARSILO_ICO}"
  COMMAND ${ICOTOOL} -c -o "${TARSILO_ICO}" ${icon_args}
  DEPENDS ${icon_pngs}
  COMMENT "Packing the logo into the icon group"
  VERBATIM)

# The version record: 1.0.0 of the project becomes 1.0.0.0.
set(RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(TARSILO_MANIFEST "${res_dir}/tarsilo.manifest")
configure_file("${CMAKE_SOURCE_DIR}/res/tarsilo.manifest.in" "${TARSILO_MANIFEST}" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/res/tarsilo.rc.in" "${res_dir}/tarsilo.rc" @ONLY)
set_source_files_properties("${res_dir}/tarsilo.rc" PROPERTIES OBJECT_DEPENDS "${TARSILO_ICO};${TARSILO_MANIFEST}")
set(WIN_RESOURCES "${res_dir}/tarsilo.rc")

# Windows 10 and later: the systems on which current Edge runs.
target_compile_definitions(tarsilo_lib PUBLIC _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
# Boost.Beast units pass the section count of a plain COFF object.
target_compile_options(tarsilo_lib PUBLIC -Wa,-mbig-obj)
# Only the system's core is linked: every other library is bound by name from the system folder
# (see platform_windows.cpp), and tests/wine/pe.mjs holds the import list to that.
target_link_libraries(tarsilo_lib PUBLIC ws2_32)
# Address-space randomisation (high-entropy), no execution from data pages, and no compatibility
# shims of a terminal server: what the linker gives today, said here so that no default can drop it.
target_link_options(tarsilo_lib INTERFACE -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--tsaware)

# The platform services checked on the Windows side, under Wine (tests/wine/platform.mjs).
if(TARSILO_TESTS)
  add_executable(platform_check tests/wine/platform_check.cpp)
  # The checks write registry entries themselves, which the program never does.
  target_link_libraries(platform_check PRIVATE tarsilo_lib advapi32)
endif()

# The installer, made by Debian's makensis from installer/tarsilo.nsi beside the program
# (tests/wine/installer.mjs installs and uninstalls it under Wine), with the picture of its last
# page drawn from res/finish.svg into the BMP its pages take. Without makensis the build still
# makes the program, which also runs as a bare file.
find_program(MAKENSIS makensis)
find_program(PYTHON3 python3)
if(MAKENSIS AND PYTHON3)
  set(finish_png "${res_dir}/finish.png")
  set(TARSILO_FINISH "${res_dir}/finish.bmp")
  add_custom_command(
    OUTPUT "${TARSILO_FINISH}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${res_dir}"
    COMMAND ${RSVG_CONVERT} -w 164 -h 314 -f png -o "${finish_png}" "${CMAKE_SOURCE_DIR}/res/finish.svg"
    COMMAND ${PYTHON3} "${CMAKE_SOURCE_DIR}/cmake/bmp.py" "${finish_png}" "${TARSILO_FINISH}"
    DEPENDS "${CMAKE_SOURCE_DIR}/res/finish.svg" "${CMAKE_SOURCE_DIR}/res/logo.svg" "${CMAKE_SOURCE_DIR}/cmake/bmp.py"
    VERBATIM)
  set(TARSILO_SETUP "${CMAKE_BINARY_DIR}/Tarsilo-setup-${PROJECT_VERSION}.exe")
  add_custom_command(
    OUTPUT "${TARSILO_SETUP}"
    COMMAND ${MAKENSIS} -V2 -WX -NOCD "-DVERSION=${PROJECT_VERSION}" "-DVERSION4=${RC_VERSION_DOTS}"
            "-DEXE=$<TARGET_FILE:tarsilo>" "-DICON=${TARSILO_ICO}" "-DFINISH=${TARSILO_FINISH}"
            "-DOUTFILE=${TARSILO_SETUP}" "${CMAKE_SOURCE_DIR}/installer/tarsilo.nsi"
    DEPENDS tarsilo "${CMAKE_SOURCE_DIR}/installer/tarsilo.nsi" "${TARSILO_ICO}" "${TARSILO_FINISH}"
    COMMENT "Making the installer"
    VERBATIM)
  add_custom_target(installer ALL DEPENDS "${TARSILO_SETUP}")
else()
  message(STATUS "makensis or python3 not found: no installer (Debian's nsis package has makensis)")
endif()
