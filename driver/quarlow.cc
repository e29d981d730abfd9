// Entry point: parses the command line against the option table, reads the
// per-user configuration, opens the PDF file named on the command line and
// writes the text of the selected pages to the output file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>
#include "support/Error.h"
#include "support/GString.h"
#include "document/PDFDoc.h"
#include "font/Params.h"
#include "text/TextOutputDev.h"
#include "stream/Stream.h"
#include "syntax/Object.h"
#include "support/gfile.h"
#include "support/gmem.h"
#include "support/gtypes.h"
#include "support/parseargs.h"
#include "api/PageWords.h"

// Exit statuses. Failures to read the input or write the output are real
// failures and say so, unlike a bare 0.
static const int exitOk = 0;
static const int exitUsage = 1;     // rejected command line, -v, -h, -help (also out of memory)
static const int exitBadInput = 2;  // the PDF file cannot be opened or read
static const int exitBadOutput = 3; // the text file cannot be created
// A write or the close of the text failed (a full disk, say): the text is
// not all there, which is as much a failure as an unreadable input.
static const int exitWriteFailed = 2;

// The text file, opened for writing ("-": standard output); null when it
// cannot be, which has been reported. A regular file is removed if memory
// runs out, leaving no half-written text (a device such as /dev/null is not).
static FILE *openText(const char *name) {
  GBool toStdout = !strcmp(name, "-");
  FILE *f = toStdout ? stdout : fopen(name, "w");
  if (!f) {
    error(-1, "Couldn't open text file '%s'", name);
    return nullptr;
  }
  struct stat st;
  if (!toStdout && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) gmemRemoveOnOutOfMemory(name);
  return f;
}

// Whether everything written to f so far reached it; reported when not.
static GBool textWritten(FILE *f, const char *name) {
  if (fflush(f) == 0 && !ferror(f)) return gTrue;
  int err = errno;
  if (f == stdout)
    error(-1, "Couldn't write the text to standard output (%s)", strerror(err));
  else
    error(-1, "Couldn't write text file '%s' (%s)", name, strerror(err));
  return gFalse;
}

// Ends the text: flushes standard output or closes the file. A failed write
// (failed: already reported) or close leaves no partial text file behind.
// Returns the exit status.
static int closeText(FILE *f, const char *name, GBool failed) {
  GBool ok = !failed && textWritten(f, name);
  if (f != stdout && fclose(f) != 0 && ok) {
    error(-1, "Couldn't write text file '%s' (%s)", name, strerror(errno));
    ok = gFalse;
  }
  gmemRemoveOnOutOfMemory(nullptr);
  if (ok) return exitOk;
  struct stat st;
  if (f != stdout && stat(name, &st) == 0 && S_ISREG(st.st_mode)) remove(name);
  return exitWriteFailed;
}

static int firstPage = 1;
static int lastPage = 0;
static GBool useASCII7 = gFalse;
static GBool useLatin2 = gFalse;
static GBool useLatin5 = gFalse;
static GBool useUTF8 = gFalse;
static GBool rawOrder = gFalse;
static GBool columnOrder = gFalse;
static GBool noCrop = gFalse;
static GBool jsonWords = gFalse;
// Room for the longest password any revision reads (127 bytes); revisions
// 2 to 4 use the first 32.
static char ownerPassword[128] = "";
static char userPassword[128] = "";
static int ownerPasswordLength = -1; // from a password file: may hold any byte
static int userPasswordLength = -1;
// Room for any path the system can open.
static char passwordFile[4096] = "";
static GBool printVersion = gFalse;
static GBool printHelp = gFalse;

static ArgDesc argDesc[] = {
    {"-f", argInt, &firstPage, 0, "first page to convert"},
    {"-l", argInt, &lastPage, 0, "last page to convert"},
    {"-ascii7", argFlag, &useASCII7, 0, "convert to 7-bit ASCII (default is 8-bit ISO Latin-1)"},
    {"-latin2", argFlag, &useLatin2, 0, "convert to ISO Latin-2 character set"},
    {"-latin5", argFlag, &useLatin5, 0, "convert to ISO Latin-5 character set"},
    {"-utf8", argFlag, &useUTF8, 0, "convert to UTF-8"},
    {"-raw", argFlag, &rawOrder, 0, "keep strings in content stream order"},
    {"-columns", argFlag, &columnOrder, 0, "write multi-column text one column after another"},
    {"-nocrop", argFlag, &noCrop, 0, "keep text outside the page's crop box"},
    {"-json", argFlag, &jsonWords, 0, "write words and their boxes as JSON"},
    {"-upw", argString, userPassword, sizeof(userPassword), "user password (for encrypted files)"},
    {"-opw", argString, ownerPassword, sizeof(ownerPassword),
     "owner password (for encrypted files)"},
    {"-pwfile", argString, passwordFile, sizeof(passwordFile),
     "read the user and owner passwords from a file"},
    {"-q", argFlag, &errQuiet, 0, "don't print any messages or errors"},
    {"-v", argFlag, &printVersion, 0, "print copyright and version info"},
    {"-h", argFlag, &printHelp, 0, "print usage information"},
    {"-help", argFlag, &printHelp, 0, "print usage information"},
    {nullptr, argFlag, nullptr, 0, nullptr}};

static const char *versionText = "0.91";
static const char *noticeText =
    "Copyright 2026 the quarlow developers; free software, no warranty.";

// Bytes read from a password file at most: two lines of passwords need far
// less, and a file without line ends (a device, say) must not be read forever.
static const int passwordFileMaxBytes = 65536;

// Reads one line of a password file into buf (bytes past its size less one
// dropped, as -upw cuts them) and sets *len; the line end ("\n" or "\r\n")
// is not part of the password. False at the end of the file.
static GBool readPasswordLine(FILE *f, char *buf, int size, int *len, int *budget) {
  int n = 0, c = EOF;
  GBool any = gFalse;
  while (*budget > 0 && (c = fgetc(f)) != EOF) {
    --*budget;
    any = gTrue;
    if (c == '\n') break;
    if (n < size - 1) buf[n++] = (char)c;
  }
  if (c == '\n' && n > 0 && n < size - 1 && buf[n - 1] == '\r') --n;
  buf[n] = '\0';
  *len = n;
  return any;
}

// The user password from the first line of the password file, the owner
// password from the second; "-" is standard input. False, reported, when the
// file cannot be read.
static GBool readPasswordFile(const char *name) {
  GBool fromStdin = !strcmp(name, "-");
  FILE *f = fromStdin ? stdin : fopen(name, "rb");
  if (!f) {
    error(-1, "Couldn't open password file '%s': %s", name, strerror(errno));
    return gFalse;
  }
  int budget = passwordFileMaxBytes;
  userPassword[0] = ownerPassword[0] = '\0';
  userPasswordLength = ownerPasswordLength = 0;
  if (readPasswordLine(f, userPassword, sizeof(userPassword), &userPasswordLength, &budget))
    readPasswordLine(f, ownerPassword, sizeof(ownerPassword), &ownerPasswordLength, &budget);
  GBool ok = !ferror(f);
  if (!ok) error(-1, "Couldn't read password file '%s': %s", name, strerror(errno));
  if (!fromStdin) fclose(f);
  return ok;
}

// A password as given: by -upw/-opw up to its first NUL, from a password file
// as its bytes; null when there is none.
static GString *makePassword(const char *pw, int length) {
  if (length < 0) length = (int)strlen(pw);
  return length > 0 ? new GString(pw, length) : nullptr;
}

// The banner of -v, -h and of a rejected command line.
static void printBanner(FILE *f) {
  fprintf(f, "quarlow version %s\n", versionText);
  fprintf(f, "%s\n", noticeText);
}

// The output name when none is given: the input name without an exact
// ".pdf" or ".PDF" suffix, plus ".txt" (".jsonl" for words as JSON).
static GString *makeOutputName(GString *pdfName) {
  GString *name = new GString(pdfName);
  int n = name->getLength();
  if (n >= 4 &&
      (!strcmp(name->getCString() + n - 4, ".pdf") || !strcmp(name->getCString() + n - 4, ".PDF")))
    name->del(n - 4, 4);
  return name->append(jsonWords ? ".jsonl" : ".txt");
}

// One JSON object per page and line: the page's size, rotation and words in
// the order of the chosen mode.
static int writeJson(PDFDoc *doc, const char *textFileName) {
  FILE *f = openText(textFileName);
  if (!f) return exitBadOutput;
  GBool failed = gFalse;
  quarlow::Mode mode = rawOrder      ? quarlow::Mode::Raw
                       : columnOrder ? quarlow::Mode::Columns
                                     : quarlow::Mode::Layout;
  std::vector<quarlow::Word> words;
  std::string line;
  for (int page = firstPage; page <= lastPage && !failed; ++page) {
    quarlow::pageWords(doc, page, mode, words, noCrop);
    line.clear();
    quarlow::appendJsonLine(doc, page, words, line);
    fwrite(line.data(), 1, line.size(), f);
    failed = !textWritten(f, textFileName);
  }
  return closeText(f, textFileName, failed);
}

// Clamps the page range to a document of numPages pages; a first page
// beyond the last selects nothing.
static void clampPageRange(int numPages) {
  if (firstPage < 1) firstPage = 1;
  if (lastPage < 1 || lastPage > numPages) lastPage = numPages;
}

// A failed new ends the run as a failed gmalloc does, never with an
// exception that nothing catches.
static void newFailed() { gmemOutOfMemory(); }
// The document on standard input, over a private copy (PDF needs random
// access) that the caller closes after the document; null when no copy could
// be made, which has been reported.
static PDFDoc *openStdinDoc(FILE **copy, GString *password, GString *ownerPassword,
                            const Params *params) {
  if (!(*copy = spoolToTempFile(stdin))) return nullptr;
  Object nullObj;
  nullObj.initNull();
  return new PDFDoc(new FileStream(*copy, 0, -1, &nullObj), password, ownerPassword, nullptr,
                    params);
}

int main(int argc, char *argv[]) {
  gmemExitOnOutOfMemory();
  std::set_new_handler(newFailed);
  // Words that look like options but are none: a typo must not become a file
  // name. Only the GNU forms --help and --version are known among them.
  std::vector<char *> unknown(argc > 0 ? argc : 1);
  int numUnknown = 0;
  GBool ok = parseArgsUnknown(argDesc, &argc, argv, unknown.data(), &numUnknown);
  GBool gnuHelp = gFalse, gnuVersion = gFalse;
  for (int i = 0; i < numUnknown; ++i) {
    if (!strcmp(unknown[i], "--help")) {
      gnuHelp = gTrue;
    } else if (!strcmp(unknown[i], "--version")) {
      gnuVersion = gTrue;
    } else {
      ok = gFalse;
    }
  }
  if (ok && (gnuVersion || gnuHelp)) {
    printBanner(stdout);
    if (!gnuVersion) printUsageTo(stdout, "quarlow", "<PDF-file> [<text-file>]", argDesc);
    return exitOk;
  }
  if (!ok || argc < 2 || argc > 3 || printVersion || printHelp) {
    printBanner(stderr);
    if (!printVersion) printUsage("quarlow", "<PDF-file> [<text-file>]", argDesc);
    return exitUsage;
  }
  errorInit();
  GBool fromStdin = !strcmp(argv[1], "-");
  if (passwordFile[0]) {
    if (fromStdin && !strcmp(passwordFile, "-")) {
      error(-1, "Standard input can't hold both the PDF file and the passwords");
      return exitUsage;
    }
    if (!readPasswordFile(passwordFile)) return exitUsage;
  }
  GString *fileName = new GString(argv[1]);

  Params params;
  params.read(".tamselrc");

  GString *password = makePassword(userPassword, userPasswordLength);
  GString *ownerPw = makePassword(ownerPassword, ownerPasswordLength);
  FILE *stdinCopy = nullptr;
  PDFDoc *doc = fromStdin ? openStdinDoc(&stdinCopy, password, ownerPw, &params)
                          : new PDFDoc(fileName, password, ownerPw, nullptr, &params);
  if (fromStdin) delete fileName;
  delete ownerPw;
  delete password;

  int status = exitOk;
  if (!doc || !doc->isOk()) {
    // The document has said why; no output file is created.
    status = exitBadInput;
  } else {
    // From the name as typed: the document owns fileName and may have
    // opened the file under a case variant of it.
    GString typedName(argv[1]);
    GString *textFileName = argc == 3   ? new GString(argv[2])
                            : fromStdin ? new GString("-")
                                        : makeOutputName(&typedName);
    clampPageRange(doc->getNumPages());
    TextOutputCharSet charSet = useUTF8     ? textOutUTF8
                                : useASCII7 ? textOutASCII7
                                : useLatin2 ? textOutLatin2
                                : useLatin5 ? textOutLatin5
                                            : textOutLatin1;
    GBool toStdout = !strcmp(textFileName->getCString(), "-");
    if (!toStdout &&
        (fromStdin ? sameFileAsDescriptor(0, textFileName->getCString())
                   : sameFile(doc->getFileName()->getCString(), textFileName->getCString()))) {
      // Creating the text file would destroy the PDF file before it is read.
      error(-1, "Text file '%s' is the PDF file itself; nothing written",
            textFileName->getCString());
      status = exitBadOutput;
    } else if (jsonWords) {
      status = writeJson(doc, textFileName->getCString());
    } else {
      const char *name = textFileName->getCString();
      if (FILE *f = openText(name)) {
        TextOutputDev *textOut = new TextOutputDev(charSet, rawOrder, f);
        textOut->setColumnOrder(columnOrder);
        textOut->setKeepOutside(noCrop);
        // Pages after a failed write are not converted.
        GBool failed = gFalse;
        for (int page = firstPage; page <= lastPage && !failed; ++page) {
          doc->displayPage(textOut, page, 72, 0, gFalse);
          failed = !textWritten(f, name);
        }
        delete textOut;
        status = closeText(f, name, failed);
      } else {
        status = exitBadOutput;
      }
    }
    delete textFileName;
  }
  delete doc;
  if (stdinCopy) fclose(stdinCopy);

  return status;
}
