# Writes, for help2man's --include, a COMMANDS section that holds each
# subcommand's own --help, so that the man page covers all of them:
#   cmake -DPROGRAM=quivelle -DOUTPUT=commands.h2m -P man_commands.cmake
# The subcommands are those `quivelle --help` lists.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ".*\nSubcommands:\n" "" listed "${help}")
string(REGEX MATCHALL "(^|\n)  [a-z]+ " names "${listed}")
set(text "[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE usage
    COMMAND_ERROR_IS_FATAL ANY)
  # roff: a backslash is written doubled, and a line may not begin with a
  # dot or an apostrophe.
  string(REPLACE "\\" "\\\\" usage "${usage}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" usage "${usage}")
  string(APPEND text ".SS \"quivelle ${name}\"\n.nf\n${usage}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
