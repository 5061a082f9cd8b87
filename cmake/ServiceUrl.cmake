# Checks the service origin: scheme and host with an optional port, nothing else.
# Plain http is allowed only to the loopback address, so a sign-in token never
# crosses a network in the clear.
function(lumaro_check_service_url url)
  if(NOT url MATCHES "^(https?)://([^/:?#@]+)(:[0-9]+)?(.*)$")
    message(FATAL_ERROR "LUMARO_SERVICE_URL '${url}' is not an origin of the form scheme://host[:port]")
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  set(host "${CMAKE_MATCH_2}")
  set(rest "${CMAKE_MATCH_4}")
  if(rest STREQUAL "/")
    message(FATAL_ERROR "LUMARO_SERVICE_URL '${url}' must not end with a slash")
  elseif(NOT rest STREQUAL "")
    message(FATAL_ERROR "LUMARO_SERVICE_URL '${url}' must be an origin without a path, query or fragment")
  endif()
  if(scheme STREQUAL "http" AND NOT host MATCHES "^(127\\.0\\.0\\.1|localhost)$")
    message(FATAL_ERROR "LUMARO_SERVICE_URL '${url}' uses plain http to a host other than 127.0.0.1 or localhost; use https")
  endif()
endfunction()
