# lumidor_add_license(<file> <name>): a licence text that the installed
# program folder carries as licenses/<name> (see cmake/Install.cmake). Every
# part that ships code or data from elsewhere adds its own.
function(lumidor_add_license file name)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Licence text not found: ${file}")
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMIDOR_LICENSES ${file} ${name})
endfunction()
