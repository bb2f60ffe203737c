# The installed program folder (cmake --install): what a user is handed.
#
#   Lumidor.exe                        the program
#   data/categories.dat, data/vemo.ini the shipped catalogue and the settings' defaults
#   imc.exe, imc64.exe                 the converter, both bitnesses
#   imagecore32.exe, imagecore64.exe   the resize tool, both bitnesses
#   nyro_depend.dll, nyro_crash.dll    the suite's dependency loader and crash monitor
#   zazavi.exe, rizuvo.exe             the suite's feedback tool and main program
#   components/vemo32.zip, vemo64.zip  the engine component, installed on first use
#   licenses/                          licence texts of what the folder carries
#                                      (cmake/Licenses.cmake)
#
# The engines and archives of the other bitness come from the sibling build
# tree (LUMIDOR_TREE32 / LUMIDOR_TREE64, cmake/Testing.cmake), which
# scripts/build.sh builds beside this one. The engine component folders
# (vemo32/, vemo64/) are not installed: the loader makes them on first use.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/install CACHE PATH "The program folder" FORCE)
endif()

# The program and its data folder; the suite's libraries and sibling
# programs (our stand-ins), of this tree's bitness.
set(program_targets Lumidor nyro_depend nyro_crash zazavi rizuvo)
install(TARGETS ${program_targets} RUNTIME DESTINATION .)
install(FILES ${LUMIDOR_SHIPPED_CATALOG} ${CMAKE_SOURCE_DIR}/res/data/vemo.ini DESTINATION data)

# Resize tool and converter of both bitnesses; the engine component's
# archives of both bitnesses, where the loader takes them from.
install(PROGRAMS ${LUMIDOR_ENGINES32_DIR}/imc.exe ${LUMIDOR_ENGINES32_DIR}/imagecore32.exe
                 ${LUMIDOR_ENGINES64_DIR}/imc64.exe ${LUMIDOR_ENGINES64_DIR}/imagecore64.exe
        DESTINATION .)
install(FILES ${LUMIDOR_COMPONENT32_ZIP} ${LUMIDOR_COMPONENT64_ZIP} DESTINATION components)

# What the folder ships carries no symbols: the build trees keep them, for
# reading crash reports (the engines' in <file>.debug beside each). The
# 64-bit binutils read the files of both bitnesses.
find_program(LUMIDOR_STRIP x86_64-w64-mingw32-strip REQUIRED)
install(CODE "set(LUMIDOR_STRIP \"${LUMIDOR_STRIP}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/StripShipped.cmake\")")

# Licence texts, added by the parts that ship outside code
# (lumidor_add_license, cmake/Licenses.cmake).
get_property(licenses GLOBAL PROPERTY LUMIDOR_LICENSES)
while(licenses)
  list(POP_FRONT licenses file name)
  install(FILES ${file} DESTINATION licenses RENAME ${name})
endwhile()

# What the program folder takes from this tree, and what the sibling tree's
# tests and install take from it (the engines and the component archive):
# built alone where this tree's tests cannot run (scripts/build.sh).
add_custom_target(product)
add_dependencies(product ${program_targets} catalog_data inference imagecore imc
                 engine_component_archive)
