# Embedded trees for the serving tests: a fixture of awkward bytes and the fallback page.
lumaro_folder_files(serving_tree_files ${CMAKE_CURRENT_LIST_DIR}/serving_tree)
lumaro_add_embedded_tree(lumaro_serving_fixture_tree ${CMAKE_CURRENT_LIST_DIR}/serving_tree
                         servingFixtureTree DEPENDS ${serving_tree_files})
set(serving_fallback_dir ${CMAKE_SOURCE_DIR}/host/page-fallback)
lumaro_folder_files(serving_fallback_files ${serving_fallback_dir})
lumaro_add_embedded_tree(lumaro_serving_fallback_tree ${serving_fallback_dir}
                         servingFallbackTree DEPENDS ${serving_fallback_files})
if(TARGET embedded_files_test)
  target_link_libraries(embedded_files_test PRIVATE lumaro_serving_fixture_tree
                                                    lumaro_serving_fallback_tree)
  target_compile_definitions(embedded_files_test PRIVATE
    SERVING_TREE_DIR="${CMAKE_CURRENT_LIST_DIR}/serving_tree"
    SERVING_FALLBACK_DIR="${serving_fallback_dir}")
endif()
