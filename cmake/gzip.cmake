# lumeno_add_gzip(SOURCE OUTPUT): a build rule writing SOURCE gzip-compressed
# to OUTPUT, without the source's name and time (-n), so the output is the
# same for the same input and incremental builds stay incremental.
find_program(GZIP gzip REQUIRED)
function(lumeno_add_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${GZIP} ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
