# Run at install time (cmake/Install.cmake): strips the executables and
# libraries of the installed folder. Needs LUMIDOR_STRIP.
#
# One file per call: given several, strip lays out all but one of them with
# its default file alignment, which undoes the page-aligned layout the loader
# maps (cmake/Options.cmake). Each file keeps the time stamp its linker wrote:
# strip would write the time of the strip (or SOURCE_DATE_EPOCH), and two
# installs of one build, the zip's and a user's, would differ.

# The unsigned little-endian number of LIMIT bytes at OFFSET in FILE.
function(lumidor_read_le out file offset limit)
  file(READ "${file}" bytes OFFSET ${offset} LIMIT ${limit} HEX)
  set(hex "")
  string(LENGTH "${bytes}" length)
  while(length GREATER 0)
    math(EXPR length "${length} - 2")
    string(SUBSTRING "${bytes}" ${length} 2 byte)
    string(APPEND hex "${byte}")
  endwhile()
  math(EXPR value "0x${hex}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

file(GLOB shipped "${CMAKE_INSTALL_PREFIX}/*.exe" "${CMAKE_INSTALL_PREFIX}/*.dll")
foreach(file IN LISTS shipped)
  lumidor_read_le(pe "${file}" 60 4)  # e_lfanew: where the PE header starts
  math(EXPR stamp_at "${pe} + 8")     # the COFF header's TimeDateStamp
  lumidor_read_le(stamp "${file}" ${stamp_at} 4)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${stamp}
                          ${LUMIDOR_STRIP} --strip-all ${file}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
