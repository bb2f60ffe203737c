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
#
# The engines of the other bitness come from the other build tree, which
# scripts/build.sh builds beside this one. The engine component folders
# (vemo32/, vemo64/) are not installed: the loader makes them on first use.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(bits 64)
  set(other_arch i686)
  set(other_bits 32)
else()
  set(bits 32)
  set(other_arch x86_64)
  set(other_bits 64)
endif()
set(LUMIDOR_OTHER_TREE ${CMAKE_BINARY_DIR}/../${other_arch}
    CACHE PATH "The build tree of the other bitness, source of its engines")
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/install CACHE PATH "The program folder" FORCE)
endif()

# The program and its data folder.
if(TARGET Lumidor)
  install(TARGETS Lumidor RUNTIME DESTINATION .)
  install(FILES ${LUMIDOR_SHIPPED_CATALOG} ${CMAKE_SOURCE_DIR}/res/data/vemo.ini DESTINATION data)
endif()

# The suite's libraries and sibling programs (our stand-ins).
foreach(target nyro_depend nyro_crash)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION .)
  endif()
endforeach()
foreach(target zazavi rizuvo)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION .)
  endif()
endforeach()

# Resize tool and converter of both bitnesses; the engine component's
# archives of both bitnesses, where the loader takes them from.
install(TARGETS imc imagecore RUNTIME DESTINATION .)
set(other_engines ${LUMIDOR_OTHER_TREE}/standins/engines)
if(other_bits EQUAL 64)
  install(PROGRAMS ${other_engines}/imc64.exe ${other_engines}/imagecore64.exe DESTINATION .)
else()
  install(PROGRAMS ${other_engines}/imc.exe ${other_engines}/imagecore32.exe DESTINATION .)
endif()
install(FILES ${CMAKE_BINARY_DIR}/standins/depend/vemo${bits}.zip
              ${LUMIDOR_OTHER_TREE}/standins/depend/vemo${other_bits}.zip
        DESTINATION components)

# Licence texts, added by the parts that ship outside code
# (lumidor_add_license, cmake/Licenses.cmake).
get_property(licenses GLOBAL PROPERTY LUMIDOR_LICENSES)
while(licenses)
  list(POP_FRONT licenses file name)
  install(FILES ${file} DESTINATION licenses RENAME ${name})
endwhile()
