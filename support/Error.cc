// Diagnostics are one line each: prefix, message, line feed.
#include "support/Error.h"

#include <cstdarg>

GBool errQuiet = gFalse;
FILE *errFile = stderr;
int errCount = 0;

void errorInit() { errFile = errQuiet ? nullptr : stderr; }

void error(int pos, const char *msg, ...) {
  ++errCount;
  if (errQuiet || !errFile) return;
  if (pos >= 0)
    fprintf(errFile, "Error (%d): ", pos);
  else
    fprintf(errFile, "Error: ");
  va_list args;
  va_start(args, msg);
  vfprintf(errFile, msg, args);
  va_end(args);
  fprintf(errFile, "\n");
  fflush(errFile);
}
