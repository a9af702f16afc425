# SPDX-License-Identifier: MIT
# The source package written again from what cpack staged
# (cmake/reproducible-packages.cmake includes this file once cpack has packed,
# with staging, package, epoch and tar_pinned set). It keeps its time in the
# file SOURCE_DATE_EPOCH, for a build that has no git.
get_filename_component(parent ${staging} DIRECTORY)
get_filename_component(name ${staging} NAME)
file(WRITE ${staging}/SOURCE_DATE_EPOCH "${epoch}\n")
execute_process(COMMAND tar ${tar_pinned} ${name} COMMAND gzip -9n
                WORKING_DIRECTORY ${parent} OUTPUT_FILE ${package}
                COMMAND_ERROR_IS_FATAL ANY)
