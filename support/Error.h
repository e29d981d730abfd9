// The one diagnostic channel: a line per problem, with the file position when
// there is one. Each document reports to its own sink, which counts and cuts
// floods; code outside any document reports to the process's default sink,
// which prints on errFile unless errQuiet (the command line's -q).
#ifndef ERROR_H
#define ERROR_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <atomic>
#include <unordered_map>
#include <vector>
#include "support/gtypes.h"

// Where the default sink, and every sink made without a file, prints: set by
// the command line (or a test) before any document is opened.
extern GBool errQuiet;
extern FILE *errFile;

// Reports of one message text (position apart) printed per sink; the next
// one says that further reports of it are suppressed, which keeps a small
// file from writing gigabytes of one message.
const int maxReportsPerMessage = 100;
// Distinct message texts counted per sink; texts beyond them are printed
// uncounted, which bounds the memory the counts take.
const int maxCountedMessages = 10000;
// Bytes of messages printed per sink (about 7,000 lines); the line that
// would pass it says that further messages are suppressed. Distinct texts
// escape maxReportsPerMessage.
const int maxMessageBytes = 512 * 1024;

class ErrorSink;

// Reports recorded while an ErrorRecording was in force, so that a result
// kept for reuse (a built font) can give again what building it printed.
class ErrorLog {
public:
  int size() const { return (int)entries.size(); }
  // Forgets the reports from the n-th on (those a later build would not
  // make again, such as those of a map kept for the document).
  void truncate(int n) {
    if (n < size()) entries.resize((size_t)n);
  }
  // Reports each again through error(), silenced where it was.
  void replay() const;

private:
  struct Entry {
    FileOffset pos;
    std::string text;
    GBool silenced;
  };
  std::vector<Entry> entries;
  friend class ErrorSink;
  friend class ErrorRecording;
};

// The diagnostics of one document. Not shared between threads: a document is
// used by one thread at a time, and so is its sink.
class ErrorSink {
public:
  // Prints where errFile and errQuiet say at the time of each report.
  ErrorSink();
  // Prints on f (null: counts only).
  explicit ErrorSink(FILE *f);
  virtual ~ErrorSink() {}
  ErrorSink(const ErrorSink &) = delete;
  ErrorSink &operator=(const ErrorSink &) = delete;

  // Reports made so far, printed or not: lets a cache tell a clean result
  // from one that came with messages.
  int getCount() { return count.load(std::memory_order_relaxed); }
  // Starts counting reports of each text afresh.
  // The log of the innermost ErrorRecording in force, or null.
  ErrorLog *getRecording() { return recording; }
  void resetCounts() {
    reportCounts.clear();
    messageBytes = 0;
  }

  // What error() does with a report: counts it, then prints it unless the
  // sink is quiet or silenced, or the text has been reported too often.
  void report(FileOffset pos, const char *msg, va_list args);
  // A line of advice, printed as it is unless quiet; not counted.
  void note(const char *line);

protected:
  // One formatted report (pos -1: none); the default prints "Error: msg" or
  // "Error (pos): msg" and a line end on the sink's file.
  virtual void emit(FileOffset pos, const char *msg);
  // One note line without its line end.
  virtual void emitNote(const char *line);

private:
  FILE *outFile(); // null when nothing is printed
  GBool followDefault;
  FILE *file;
  // Atomic so that the count is read without the default sink's lock: the
  // interpreter reads it around every token.
  std::atomic<int> count;
  int silenced; // depth of ErrorSilence scopes
  // Reports so far of each message text, and bytes of messages printed.
  std::unordered_map<std::string, int> reportCounts;
  long long messageBytes;
  ErrorLog *recording; // innermost ErrorRecording's log, or null
  // Whether a line of n bytes may still be printed; the first that may not
  // is replaced by a line that says so.
  GBool roomFor(long long n);

  friend class ErrorSilence;
  friend class ErrorRecording;
};

// Records the reports made to the current sink in log, as well as counting
// and printing them, until the scope ends; an enclosing recording gets them
// too.
class ErrorRecording {
public:
  explicit ErrorRecording(ErrorLog *log);
  ~ErrorRecording();
  ErrorRecording(const ErrorRecording &) = delete;
  ErrorRecording &operator=(const ErrorRecording &) = delete;

private:
  ErrorSink *sink;
  ErrorLog *log;
  ErrorLog *saved;
};

// The log of the innermost recording of the current sink, or null.
ErrorLog *errorRecordingLog();

// Makes sink the one error() reports to in this thread, until the scope ends
// (then the one before it is current again). Documents open one at each of
// their entry points, so documents used by turns in one thread, or by
// different threads at once, each report to their own sink.
class ErrorScope {
public:
  explicit ErrorScope(ErrorSink *sink);
  ~ErrorScope();
  ErrorScope(const ErrorScope &) = delete;
  ErrorScope &operator=(const ErrorScope &) = delete;

private:
  ErrorSink *saved;
  // The current sink of this thread; null for the default one.
  static thread_local ErrorSink *current;

  friend ErrorSink *errorSink();
  friend int errorCount();
  friend void error(FileOffset pos, const char *msg, ...);
  friend void errorNote(const char *line);
  friend void errorResetCounts();
};

// Reports in this scope are counted by the current sink but not printed
// (a reader that sums up its many small faults in one message).
class ErrorSilence {
public:
  ErrorSilence();
  ~ErrorSilence();
  ErrorSilence(const ErrorSilence &) = delete;
  ErrorSilence &operator=(const ErrorSilence &) = delete;

private:
  ErrorSink *sink;
};

// The sink error() reports to in this thread now.
ErrorSink *errorSink();
// Reports made to the current sink so far. Inline: the interpreter asks
// once per operator.
int errorDefaultCount();
inline int errorCount() {
  ErrorSink *sink = ErrorScope::current;
  return sink ? sink->getCount() : errorDefaultCount();
}

// Points errFile at standard error, or at nothing under errQuiet.
void errorInit();
// Starts counting the current sink's reports afresh.
void errorResetCounts();
void error(FileOffset pos, const char *msg, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// A line of advice through the current sink (printed unless quiet).
void errorNote(const char *line);

#endif
