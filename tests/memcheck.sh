#!/bin/sh
# Runs a test program under valgrind's memcheck: any memory error or leak
# makes it fail.  The valgrind preset runs every test program through this.
exec valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect "$@"
