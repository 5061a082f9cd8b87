# The page bundle carried inside the programs.
#
# lumaro_page_bundle is a static library that defines lumaro::embeddedPageBundle() over:
#   - LUMARO_PAGE_DIST, when set: a page folder built elsewhere, embedded as it is;
#   - otherwise, when frontend/package.json exists: the page built from frontend/ at build
#     time into <build>/page-dist, with VITE_API_BASE_URL set to LUMARO_SERVICE_URL and rebuilt
#     whenever the page sources change; builds with tests (LUMARO_BUILD_TESTS) set
#     VITE_LUMARO_TEST_HOOKS=1, which hands the page's router to test automation, and builds
#     for a loopback service origin set VITE_LUMARO_STAND_IN_HINT=1 (the login form shows the
#     local stand-in's account);
#   - otherwise host/page-fallback/, a minimal page.
# Only the programs link it (it is not part of "all"): the core library and its tests never
# wait for, or change with, the page.

set(LUMARO_PAGE_DIST "" CACHE PATH "A built page folder to embed instead of building frontend/")

add_executable(lumaro_embed_tree ${CMAKE_SOURCE_DIR}/host/tools/embed_tree.cpp)
set_target_properties(lumaro_embed_tree PROPERTIES EXCLUDE_FROM_ALL ON)

# lumaro_add_embedded_tree(<target> <folder> <function> [DEPENDS <file>...])
# Creates the static library <target> defining lumaro::<function>() over the files below
# <folder>. DEPENDS names what the folder is made from: its files, or the stamp of the step
# that fills it.
function(lumaro_add_embedded_tree target folder function)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND lumaro_embed_tree ${folder} ${source} ${function}
    DEPENDS lumaro_embed_tree ${ARG_DEPENDS}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  add_library(${target} STATIC ${source})
  target_link_libraries(${target} PUBLIC lumaro_core)
endfunction()

# lumaro_folder_files(<variable> <folder>): the files below <folder>, re-globbed on each build.
function(lumaro_folder_files variable folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

set(LUMARO_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
if(NOT LUMARO_PAGE_DIST STREQUAL "")
  get_filename_component(page_dist "${LUMARO_PAGE_DIST}" ABSOLUTE)
  if(NOT EXISTS ${page_dist}/index.html)
    message(FATAL_ERROR "LUMARO_PAGE_DIST '${LUMARO_PAGE_DIST}' has no index.html")
  endif()
  lumaro_folder_files(page_files ${page_dist})
  lumaro_add_embedded_tree(lumaro_page_bundle ${page_dist} embeddedPageBundle DEPENDS ${page_files})
  message(STATUS "Page bundle: ${page_dist}")
elseif(EXISTS ${LUMARO_FRONTEND_DIR}/package.json)
  find_program(LUMARO_NPM npm REQUIRED)
  set(page_dist ${CMAKE_BINARY_DIR}/page-dist)
  set(page_stamp ${CMAKE_BINARY_DIR}/page-dist.stamp)
  file(GLOB_RECURSE page_sources CONFIGURE_DEPENDS
       ${LUMARO_FRONTEND_DIR}/src/* ${LUMARO_FRONTEND_DIR}/public/*)
  # The router plugin writes its generated route tree during the build.
  list(FILTER page_sources EXCLUDE REGEX "\\.gen\\.ts$")
  file(GLOB page_config CONFIGURE_DEPENDS
       ${LUMARO_FRONTEND_DIR}/index.html ${LUMARO_FRONTEND_DIR}/package.json
       ${LUMARO_FRONTEND_DIR}/package-lock.json ${LUMARO_FRONTEND_DIR}/vite.config.*
       ${LUMARO_FRONTEND_DIR}/tsconfig*.json)
  if(LUMARO_BUILD_TESTS)
    set(page_test_hooks 1)
  else()
    set(page_test_hooks 0)
  endif()
  if(LUMARO_SERVICE_URL MATCHES "^https?://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?$")
    set(page_stand_in_hint 1)
  else()
    set(page_stand_in_hint 0)
  endif()
  # Rewritten only when a setting changes, so that the page is rebuilt for new settings.
  set(page_settings ${CMAKE_BINARY_DIR}/page-dist.settings)
  file(CONFIGURE OUTPUT ${page_settings}
       CONTENT "VITE_API_BASE_URL=${LUMARO_SERVICE_URL}\nVITE_LUMARO_TEST_HOOKS=${page_test_hooks}\nVITE_LUMARO_STAND_IN_HINT=${page_stand_in_hint}\n")
  add_custom_command(
    OUTPUT ${page_stamp}
    COMMAND ${CMAKE_COMMAND} -E env VITE_API_BASE_URL=${LUMARO_SERVICE_URL}
            VITE_LUMARO_TEST_HOOKS=${page_test_hooks} VITE_LUMARO_STAND_IN_HINT=${page_stand_in_hint}
            ${LUMARO_NPM} run build -- --outDir ${page_dist} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    WORKING_DIRECTORY ${LUMARO_FRONTEND_DIR}
    DEPENDS ${page_sources} ${page_config} ${page_settings}
    COMMENT "Building the page into ${page_dist}"
    VERBATIM)
  lumaro_add_embedded_tree(lumaro_page_bundle ${page_dist} embeddedPageBundle DEPENDS ${page_stamp})
  message(STATUS "Page bundle: built from ${LUMARO_FRONTEND_DIR}")
else()
  set(page_dist ${CMAKE_SOURCE_DIR}/host/page-fallback)
  lumaro_folder_files(page_files ${page_dist})
  lumaro_add_embedded_tree(lumaro_page_bundle ${page_dist} embeddedPageBundle DEPENDS ${page_files})
  message(STATUS "Page bundle: ${page_dist} (no frontend/package.json)")
endif()
set_target_properties(lumaro_page_bundle PROPERTIES EXCLUDE_FROM_ALL ON)
