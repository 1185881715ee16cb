# Writes the man page INPUT to OUTPUT with the line that tells man it is
# UTF-8 first:
#   cmake -DINPUT=page.help2man -DOUTPUT=page.1 -P man_coding.cmake
file(READ ${INPUT} page)
file(WRITE ${OUTPUT} ".\\\" -*- coding: UTF-8 -*-\n${page}")
