// Diagnostics are one line each: prefix, message, line feed.
#include "support/Error.h"

#include <cstdarg>
#include <string>
#include <unordered_map>

// Counts each diagnostic by its formatted text and prints it until that text has used up its
// allowance. errQuiet has to be set before errorInit runs, because that call picks the stream from
// it. errorResetCounts empties the table but leaves errCount running.
GBool errQuiet = gFalse;
FILE *errFile = stderr;
int errCount = 0;

// Reports so far of each message text.
static std::unordered_map<std::string, int> reportCounts;

void errorInit() { errFile = errQuiet ? nullptr : stderr; }

void errorResetCounts() { reportCounts.clear(); }

void error(int pos, const char *msg, ...) {
  ++errCount;
  if (errQuiet || !errFile) return;
  char text[512];
  va_list args;
  va_start(args, msg);
  // The key is cut at 511 characters, so longer messages that agree up to there share one count.
  vsnprintf(text, sizeof(text), msg, args);
  va_end(args);
  auto it = reportCounts.find(text);
  if (it == reportCounts.end() && (int)reportCounts.size() < maxCountedMessages)
    it = reportCounts.emplace(text, 0).first;
  if (it != reportCounts.end()) {
    int n = ++it->second;
    // With the limit at 100, report 101 prints the notice and report 102 returns here.
    if (n > maxReportsPerMessage + 1) return;
    if (n == maxReportsPerMessage + 1) {
      fprintf(errFile, "Error: further reports of this message are suppressed: %s\n", text);
      fflush(errFile);
      return;
    }
  }
  if (pos >= 0)
    fprintf(errFile, "Error (%d): ", pos);
  else
    fprintf(errFile, "Error: ");
  va_start(args, msg);
  vfprintf(errFile, msg, args);
  va_end(args);
  fprintf(errFile, "\n");
  fflush(errFile);
}
