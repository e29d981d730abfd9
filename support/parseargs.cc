// Option parser over an ArgDesc table; depends on the C library only.
#include "support/parseargs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Exact match, first entry wins. The kind test relies on the Dummy kinds coming last in ArgKind.
static ArgDesc *findArg(ArgDesc *args, const char *arg) {
  for (ArgDesc *p = args; p->arg; ++p) {
    if (p->kind < argFlagDummy && !strcmp(p->arg, arg)) return p;
  }
  return nullptr;
}

// Stores the value of the option at argv[i] and removes the option and its
// value word; a missing or malformed value leaves the next word in place.
static GBool grabArg(ArgDesc *arg, int i, int *argc, char *argv[]) {
  // Words to remove: the option alone, or 2 once a value has been accepted.
  int n = 1;
  GBool ok = gTrue;
  switch (arg->kind) {
  case argFlag:
    *(GBool *)arg->val = gTrue;
    break;
  case argInt:
    if (i + 1 < *argc && isInt(argv[i + 1])) {
      *(int *)arg->val = atoi(argv[i + 1]);
      n = 2;
    } else {
      ok = gFalse;
    }
    break;
  case argFP:
    if (i + 1 < *argc && isFP(argv[i + 1])) {
      *(double *)arg->val = atof(argv[i + 1]);
      n = 2;
    } else {
      ok = gFalse;
    }
    break;
  case argString:
    // Any following word is taken as the value, even one that begins with "-".
    if (i + 1 < *argc) {
      if (arg->size > 0) {
        char *dest = (char *)arg->val;
        // strncpy writes no NUL when the value fills the space, hence the explicit one: size 4
        // stores "abcdef" as "abc".
        strncpy(dest, argv[i + 1], arg->size - 1);
        dest[arg->size - 1] = '\0';
      }
      n = 2;
    } else {
      ok = gFalse;
    }
    break;
  default:
    fprintf(stderr, "Internal error in arg table\n");
    break;
  }
  *argc -= n;
  // Closes the gap and keeps argv null-terminated: with 5 words, i = 1 and n = 2, words 3 and 4
  // move to 1 and 2, and argv[3] becomes null.
  for (int j = i; j < *argc; ++j)
    argv[j] = argv[j + n];
  argv[*argc] = nullptr;
  return ok;
}

// Takes out the word at argv[i].
static void dropWord(int i, int *argc, char *argv[]) {
  --*argc;
  for (int j = i; j < *argc; ++j)
    argv[j] = argv[j + 1];
  argv[*argc] = nullptr;
}

// The index i moves only past words that stay. After a removal the next word already sits at i, so
// advancing there would skip it.
static GBool parse(ArgDesc *args, int *argc, char *argv[], char *unknown[], int *numUnknown) {
  GBool ok = gTrue;
  int i = 1;
  while (i < *argc) {
    // The "--" itself is removed; the words after it stay in argv even when they match an option.
    if (!strcmp(argv[i], "--")) {
      dropWord(i, argc, argv);
      break;
    }
    ArgDesc *arg = findArg(args, argv[i]);
    if (arg) {
      if (!grabArg(arg, i, argc, argv)) ok = gFalse;
    } else if (unknown && argv[i][0] == '-' && argv[i][1] != '\0') {
      // Saved before dropWord, which overwrites this slot.
      unknown[(*numUnknown)++] = argv[i];
      dropWord(i, argc, argv);
    } else {
      // Positional words and a lone "-" stay, as do unrecognised options when unknown is null.
      ++i;
    }
  }
  return ok;
}

extern "C" GBool parseArgs(ArgDesc *args, int *argc, char *argv[]) {
  // With unknown null, parse never touches numUnknown, so null is fine for both.
  return parse(args, argc, argv, nullptr, nullptr);
}

extern "C" GBool parseArgsUnknown(ArgDesc *args, int *argc, char *argv[], char *unknown[],
                                  int *numUnknown) {
  *numUnknown = 0;
  return parse(args, argc, argv, unknown, numUnknown);
}

extern "C" void printUsage(const char *program, const char *otherArgs, ArgDesc *args) {
  printUsageTo(stderr, program, otherArgs, args);
}

extern "C" void printUsageTo(FILE *f, const char *program, const char *otherArgs, ArgDesc *args) {
  int w = 0;
  for (ArgDesc *p = args; p->arg; ++p) {
    int len = (int)strlen(p->arg);
    if (len > w) w = len;
  }
  fprintf(f, "Usage: %s [options]", program);
  if (otherArgs) fprintf(f, " %s", otherArgs);
  fprintf(f, "\n");
  for (ArgDesc *p = args; p->arg; ++p) {
    fprintf(f, "  %s", p->arg);
    const char *typ;
    switch (p->kind) {
    case argInt:
    case argIntDummy:
      typ = " <int>";
      break;
    case argFP:
    case argFPDummy:
      typ = " <fp>";
      break;
    case argString:
    case argStringDummy:
      typ = " <string>";
      break;
    default:
      typ = "";
      break;
    }
    // Nine is the length of " <string>", the longest type text, so the colons line up: with w = 7,
    // "-f" is padded by 14 and ends at column 16 like the rest.
    fprintf(f, "%-*s", w + 9 - (int)strlen(p->arg), typ);
    if (p->usage) fprintf(f, ": %s", p->usage);
    fprintf(f, "\n");
  }
}

extern "C" GBool isInt(const char *s) {
  if (*s == '-' || *s == '+') ++s;
  while (isdigit((unsigned char)*s))
    ++s;
  return *s == '\0';
}

extern "C" GBool isFP(const char *s) {
  // Counts mantissa digits on both sides of the point. With none, as in ".e5", the exponent is not
  // consumed and the final test fails.
  int n = 0;
  if (*s == '-' || *s == '+') ++s;
  while (isdigit((unsigned char)*s)) {
    ++s;
    ++n;
  }
  if (*s == '.') ++s;
  while (isdigit((unsigned char)*s)) {
    ++s;
    ++n;
  }
  if (n > 0 && (*s == 'e' || *s == 'E')) {
    ++s;
    if (*s == '-' || *s == '+') ++s;
    if (!isdigit((unsigned char)*s)) return gFalse;
    while (isdigit((unsigned char)*s))
      ++s;
  }
  return *s == '\0';
}
