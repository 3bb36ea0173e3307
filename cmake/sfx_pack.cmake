# bookshelf_pack_program(NAME target TARGET program OUTPUT file FILES payload...)
# Builds OUTPUT from the built PROGRAM with the payload files and their table
# appended (tools/sfx_pack). The packed file is a copy: the program target
# stays as linked, and nothing strips the packed file afterwards, which
# would cut its payload off.
function(bookshelf_pack_program)
  cmake_parse_arguments(P "" "NAME;TARGET;OUTPUT" "FILES" ${ARGN})
  add_custom_command(OUTPUT ${P_OUTPUT}
    COMMAND sfx_pack --program $<TARGET_FILE:${P_TARGET}> --output ${P_OUTPUT} ${P_FILES}
    DEPENDS ${P_TARGET} sfx_pack ${P_FILES}
    COMMENT "Packing ${P_OUTPUT}"
    VERBATIM)
  add_custom_target(${P_NAME} ALL DEPENDS ${P_OUTPUT})
endfunction()
