# lumaro_host_library(<name> SOURCES <file>... DEPENDS <target>...)
# A static library of the host: the calling folder's sources, the folder itself on the include
# path of every user, and the libraries it builds on passed on to its users.
function(lumaro_host_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
endfunction()
