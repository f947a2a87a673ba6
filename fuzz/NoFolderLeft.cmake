# Runs a fuzz target with TMPDIR pointing into a fresh folder, once on each
# seed and then fuzzing a few hundred inputs, and fails when the target
# leaves anything there.
#   -DFUZZER=<target file> -DSEEDS=<seed folder> -DWORK=<scratch folder>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tmp ${WORK}/corpus)
file(GLOB seeds ${SEEDS}/*)
foreach(run IN ITEMS replay fuzz)
  if(run STREQUAL "replay")
    set(inputs ${seeds})
  else()
    # Short inputs: the run is about the folder, not about the findings.
    set(inputs -runs=300 -max_len=4096 ${WORK}/corpus ${SEEDS})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp ${FUZZER} ${inputs}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${run}: the target failed (${status}):\n${out}")
  endif()
  file(GLOB left ${WORK}/tmp/*)
  if(left)
    message(FATAL_ERROR "${run}: the target left ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
