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

// Reports of one message text (position apart) printed per document; the
// next one says that further reports of it are suppressed, which keeps a
// small file from writing gigabytes of one message.
const int maxReportsPerMessage = 100;
// Distinct message texts counted per document; texts beyond them are printed
// uncounted, which bounds the memory the counts take.
const int maxCountedMessages = 10000;

void errorInit();
// Starts counting reports afresh (for a new document).
void errorResetCounts();
void error(int pos, const char *msg, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#endif
