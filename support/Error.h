// The one diagnostic channel: a line on standard error per problem, with the
// file position when there is one, silenced by -q.
#ifndef ERROR_H
#define ERROR_H

#include <cstdio>
#include "support/gtypes.h"

extern GBool errQuiet;
extern FILE *errFile;
// Diagnostics issued so far, counted under -q as well: lets a cache tell a
// clean result from one that came with messages.
extern int errCount;

void errorInit();
void error(int pos, const char *msg, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#endif
