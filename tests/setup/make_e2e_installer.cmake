# Packs the real setup program with the shipped configuration and the launcher payload,
# as a release is made, for the end-to-end tests.
# -DGCPACK= -DIMAGE= -DCONFIG= -DPAYLOAD= -DOUT=
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
if(NOT EXISTS ${PAYLOAD}/zembraGC.exe)
  message(FATAL_ERROR "no launcher payload in ${PAYLOAD}")
endif()
execute_process(COMMAND ${GCPACK} --image ${IMAGE} --config ${CONFIG} --folder ${PAYLOAD}
                        --output ${OUT}/gcsetup.exe
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gcpack failed (${rc})")
endif()
