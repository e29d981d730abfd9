// Diagnostics are one line each: prefix, message, line feed. The sink a
// report goes to is the calling thread's current one (set by ErrorScope), so
// nothing of a document's diagnostics is shared with another document.
#include "support/Error.h"

#include <mutex>
#include <vector>

// Turns error() calls into counted, flood-limited lines on a sink. The free functions use the
// thread's scoped sink without a lock, or defaultSink under defaultSinkLock. ErrorSink::report()
// then counts the report, copies it to the innermost recording, applies the silence, per-text and
// byte limits, and passes what remains to emit(). ErrorScope, ErrorSilence and ErrorRecording
// change that state in their constructors and undo it in their destructors, so their lifetimes
// must nest.
GBool errQuiet = gFalse;
FILE *errFile = stderr;

// Code outside every document (the command line before and after its
// document, unit tests of single readers) reports here; the lock keeps
// threads that do so at once apart.
static ErrorSink defaultSink;
// Not recursive: nothing that runs while it is held, such as report() on the default sink, may
// call error() again.
static std::mutex defaultSinkLock;

// Null in each new thread, so a thread started inside a scope reports to the default sink until it
// opens its own.
thread_local ErrorSink *ErrorScope::current = nullptr;

ErrorSink::ErrorSink()
    : followDefault(gTrue), file(nullptr), count(0), silenced(0), messageBytes(0),
      recording(nullptr) {}

ErrorSink::ErrorSink(FILE *f)
    : followDefault(gFalse), file(f), count(0), silenced(0), messageBytes(0), recording(nullptr) {}

// Passing the limit sets messageBytes to maxMessageBytes + 1, a closed state that refuses even
// short lines until resetCounts(). At 524,250 bytes a 50-byte line would make 524,300, over
// 524,288, so the notice replaces it; the notice itself is not charged.
GBool ErrorSink::roomFor(long long n) {
  if (messageBytes > maxMessageBytes) return gFalse;
  if (messageBytes + n <= maxMessageBytes) {
    messageBytes += n;
    return gTrue;
  }
  messageBytes = maxMessageBytes + 1;
  char line[96];
  snprintf(line, sizeof(line), "more than %d bytes of messages; further messages are suppressed",
           maxMessageBytes);
  emit(-1, line);
  return gFalse;
}

// Bytes of the line emit() prints for a message of n bytes.
static long long lineBytes(FileOffset pos, long long n) {
  // Room for a 19-digit position: 7 + 19 + 3 characters and the terminator make 30.
  char prefix[32];
  int k = pos >= 0 ? snprintf(prefix, sizeof(prefix), "Error (%lld): ", pos)
                   : snprintf(prefix, sizeof(prefix), "Error: ");
  return k + n + 1;
}

FILE *ErrorSink::outFile() {
  if (!followDefault) return file;
  return errQuiet ? nullptr : errFile;
}

void ErrorSink::report(FileOffset pos, const char *msg, va_list args) {
  ++count;
  // Recording comes before the silence and flood checks, so the log holds reports that were not
  // printed; replay() puts them through the limits of the sink current then. Each vsnprintf uses
  // up a va_list, hence a fresh copy for measuring and for writing.
  if (recording) {
    va_list args3;
    va_copy(args3, args);
    int k = vsnprintf(nullptr, 0, msg, args3);
    va_end(args3);
    std::vector<char> whole((size_t)(k > 0 ? k : 0) + 1);
    va_copy(args3, args);
    vsnprintf(whole.data(), whole.size(), msg, args3);
    va_end(args3);
    recording->entries.push_back({pos, whole.data(), silenced > 0});
  }
  // Leaving here keeps silenced reports from using up the allowance of their text.
  if (silenced || !outFile() || messageBytes > maxMessageBytes) return;
  va_list args2;
  va_copy(args2, args);
  // The text as counted: the first bytes of the message.
  char text[512];
  int n = vsnprintf(text, sizeof(text), msg, args);
  // The key is at most 511 bytes, so long messages that differ only further on share one count.
  auto it = reportCounts.find(text);
  if (it == reportCounts.end() && (int)reportCounts.size() < maxCountedMessages)
    it = reportCounts.emplace(text, 0).first;
  if (it != reportCounts.end()) {
    int k = ++it->second;
    // Reports 1 to 100 of a text print, the 101st prints the suppression notice, and later ones
    // stop here.
    if (k > maxReportsPerMessage + 1) {
      va_end(args2);
      return;
    }
    if (k == maxReportsPerMessage + 1) {
      va_end(args2);
      std::string line = std::string("further reports of this message are suppressed: ") + text;
      if (roomFor(lineBytes(-1, (long long)line.size()))) emit(-1, line.c_str());
      return;
    }
  }
  if (!roomFor(lineBytes(pos, n > 0 ? n : 0))) {
    va_end(args2);
    return;
  }
  // n is the full length, even when text was cut; from 512 on, the message is formatted again from
  // args2.
  if (n < (int)sizeof(text)) {
    va_end(args2);
    emit(pos, text);
    return;
  }
  // A long message is printed whole.
  std::vector<char> whole((size_t)n + 1);
  vsnprintf(whole.data(), whole.size(), msg, args2);
  va_end(args2);
  emit(pos, whole.data());
}

// Looks at neither silenced nor messageBytes, so advice still prints inside an ErrorSilence or
// after the byte limit.
void ErrorSink::note(const char *line) {
  if (outFile()) emitNote(line);
}

void ErrorSink::emit(FileOffset pos, const char *msg) {
  FILE *f = outFile();
  if (!f) return;
  if (pos >= 0)
    fprintf(f, "Error (%lld): %s\n", pos, msg);
  else
    fprintf(f, "Error: %s\n", msg);
  fflush(f);
}

void ErrorSink::emitNote(const char *line) {
  FILE *f = outFile();
  if (!f) return;
  fprintf(f, "%s\n", line);
  fflush(f);
}

ErrorScope::ErrorScope(ErrorSink *sink) : saved(ErrorScope::current) {
  // The default sink is stored as null because error() takes the lock only on null; its plain
  // address would bypass defaultSinkLock.
  ErrorScope::current = sink == &defaultSink ? nullptr : sink;
}

ErrorScope::~ErrorScope() { ErrorScope::current = saved; }

ErrorSilence::ErrorSilence() : sink(errorSink()) {
  if (sink == &defaultSink) {
    std::lock_guard<std::mutex> lock(defaultSinkLock);
    ++sink->silenced;
  } else {
    ++sink->silenced;
  }
}

ErrorSilence::~ErrorSilence() {
  if (sink == &defaultSink) {
    std::lock_guard<std::mutex> lock(defaultSinkLock);
    --sink->silenced;
  } else {
    --sink->silenced;
  }
}

// Must not run while this same log is recording on the current sink: report() would append to
// entries during the loop. The "%s" keeps percent signs in stored text from being read as formats.
void ErrorLog::replay() const {
  for (const Entry &e : entries) {
    if (e.silenced) {
      ErrorSilence silence;
      error(e.pos, "%s", e.text.c_str());
    } else {
      error(e.pos, "%s", e.text.c_str());
    }
  }
}

ErrorRecording::ErrorRecording(ErrorLog *logA) : sink(errorSink()), log(logA) {
  std::unique_lock<std::mutex> lock(defaultSinkLock, std::defer_lock);
  if (sink == &defaultSink) lock.lock();
  saved = sink->recording;
  sink->recording = log;
}

ErrorRecording::~ErrorRecording() {
  std::unique_lock<std::mutex> lock(defaultSinkLock, std::defer_lock);
  if (sink == &defaultSink) lock.lock();
  sink->recording = saved;
  // report() writes to the innermost log alone, so the enclosing one receives the entries here, in
  // order. Entries truncated from log before this point do not reach it.
  if (saved) saved->entries.insert(saved->entries.end(), log->entries.begin(), log->entries.end());
}

ErrorLog *errorRecordingLog() {
  ErrorSink *sink = errorSink();
  std::unique_lock<std::mutex> lock(defaultSinkLock, std::defer_lock);
  if (sink == &defaultSink) lock.lock();
  return sink->getRecording();
}

ErrorSink *errorSink() { return ErrorScope::current ? ErrorScope::current : &defaultSink; }

// The count is atomic: no lock is taken for it.
int errorDefaultCount() { return defaultSink.getCount(); }

void errorInit() { errFile = errQuiet ? nullptr : stderr; }

void errorResetCounts() {
  if (ErrorScope::current) {
    ErrorScope::current->resetCounts();
  } else {
    std::lock_guard<std::mutex> lock(defaultSinkLock);
    defaultSink.resetCounts();
  }
}

void error(FileOffset pos, const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  if (ErrorScope::current) {
    ErrorScope::current->report(pos, msg, args);
  } else {
    std::lock_guard<std::mutex> lock(defaultSinkLock);
    defaultSink.report(pos, msg, args);
  }
  va_end(args);
}

void errorNote(const char *line) {
  if (ErrorScope::current) {
    ErrorScope::current->note(line);
  } else {
    std::lock_guard<std::mutex> lock(defaultSinkLock);
    defaultSink.note(line);
  }
}
