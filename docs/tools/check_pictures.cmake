# Draws the pictures into OUT and compares them byte for byte with DOCS.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TOOL} ${LIST} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "addwords_screenshot failed: ${rc}")
endif()
foreach(picture main-screen.png help-panel.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${picture} ${DOCS}/${picture}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "docs/${picture} is not what the program draws now: run 'make pictures'")
  endif()
endforeach()
