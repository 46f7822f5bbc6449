# Stages the test payload (fixture files, an empty folder, the helper as the launcher)
# and packs an installer with the native packaging tool, the helper as program image.
# -DGCPACK= -DHELPER= -DDATA= -DOUT=
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY ${DATA}/payload DESTINATION ${OUT})
file(MAKE_DIRECTORY ${OUT}/payload/sub/empty)
file(COPY_FILE ${HELPER} ${OUT}/payload/zembraGC.exe)
execute_process(COMMAND ${GCPACK} --image ${HELPER} --config ${DATA}/install_config.json
                        --folder ${OUT}/payload --output ${OUT}/installer.exe
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gcpack failed (${rc})")
endif()
