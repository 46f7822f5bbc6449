# gc_delay_load(<target> <import library name>...)
# Links <target> against delay-load twins of the named import libraries: each twin is
# made from the toolchain's lib<name>.a and found first through a -L folder of the
# target's own, so every "-l<name>" of the target and its libraries resolves to it.
function(gc_delay_load target)
  string(REGEX REPLACE "windres$" "" prefix "${CMAKE_RC_COMPILER}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-delayload)
  set(outputs)
  foreach(name ${ARGN})
    set(import_lib ${CMAKE_FIND_ROOT_PATH}/lib/lib${name}.a)
    if(NOT EXISTS ${import_lib})
      message(FATAL_ERROR "no import library ${import_lib} to delay-load")
    endif()
    add_custom_command(OUTPUT ${dir}/lib${name}.a
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/scripts/make_delay_lib.py --tool-prefix ${prefix}
              --import-lib ${import_lib} --out ${dir}/lib${name}.a
      DEPENDS ${import_lib} ${CMAKE_SOURCE_DIR}/scripts/make_delay_lib.py
      COMMENT "Delay-load library for ${name}"
      VERBATIM)
    list(APPEND outputs ${dir}/lib${name}.a)
  endforeach()
  add_custom_target(${target}_delayload DEPENDS ${outputs})
  add_dependencies(${target} ${target}_delayload)
  target_link_directories(${target} BEFORE PRIVATE ${dir})
  # Relinks when a twin changes.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${outputs})
endfunction()
