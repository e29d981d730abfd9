// Configuration file reader: "fontpath DIR" and "fontmap PDFFONT DEVICE FONT"
// lines; anything else is ignored without a word.
#include "font/Params.h"

#include <cstdio>
#include <cstring>
#include "support/GString.h"
#include "support/gfile.h"
#include "support/gmem.h"

// Tables start with this many entries and grow by as many.
static const int tableStep = 8;
// Bytes read per piece; a longer line is handled as several lines.
static const int lineBufSize = 256;

static const char *blanks = " \t\r\n";

// Returns the next word of *p (ended by one of delims) and moves *p past it
// and its delimiter; null when only delimiters remain.
static char *nextWord(char **p, const char *delims) {
  char *s = *p + strspn(*p, delims);
  if (!*s) return nullptr;
  char *e = s + strcspn(s, delims);
  if (*e) *e++ = '\0';
  *p = e;
  return s;
}

Params::Params() {
  fontPathSize = devFontMapSize = tableStep;
  fontPathLen = devFontMapLen = 0;
  fontPath = (char **)gmalloc(gmulSize(fontPathSize, (int)sizeof(char *)));
  fontPath[0] = nullptr;
  devFontMap = (DevFontMapEntry *)gmalloc(gmulSize(devFontMapSize, (int)sizeof(DevFontMapEntry)));
  devFontMap[0].pdfFont = devFontMap[0].devFont = nullptr;
}

Params::~Params() {
  clear();
  gfree(fontPath);
  gfree(devFontMap);
}

void Params::clear() {
  for (int i = 0; i < fontPathLen; ++i)
    gfree(fontPath[i]);
  for (int i = 0; i < devFontMapLen; ++i) {
    gfree(devFontMap[i].pdfFont);
    gfree(devFontMap[i].devFont);
  }
  fontPathLen = devFontMapLen = 0;
  fontPath[0] = nullptr;
  devFontMap[0].pdfFont = devFontMap[0].devFont = nullptr;
}

void Params::growFontPath() {
  if (fontPathLen + 2 <= fontPathSize) return;
  fontPathSize += tableStep;
  fontPath = (char **)grealloc(fontPath, gmulSize(fontPathSize, (int)sizeof(char *)));
}

void Params::growDevFontMap() {
  if (devFontMapLen + 2 <= devFontMapSize) return;
  devFontMapSize += tableStep;
  devFontMap = (DevFontMapEntry *)grealloc(devFontMap,
                                           gmulSize(devFontMapSize, (int)sizeof(DevFontMapEntry)));
}

void Params::addFontDir(const char *dir) {
  growFontPath();
  fontPath[fontPathLen++] = copyString(dir);
  fontPath[fontPathLen] = nullptr;
}

void Params::read(const char *configFile) {
  clear();

  GString *fileName = appendToPath(getHomeDir(), configFile);
  FILE *f = fopen(fileName->getCString(), "r");
  delete fileName;
  if (!f) return;
  char buf[lineBufSize];
  while (fgets(buf, lineBufSize - 1, f)) {
    char *p = buf;
    char *cmd = nextWord(&p, blanks);
    if (!cmd) continue;
    if (!strcmp(cmd, "fontpath")) {
      char *dir = nextWord(&p, blanks);
      if (!dir) continue;
      growFontPath();
      fontPath[fontPathLen++] = copyString(dir);
    } else if (!strcmp(cmd, "fontmap")) {
      char *pdfFont = nextWord(&p, blanks);
      if (!pdfFont) continue;
      // The device name runs to the next tab or the line end, spaces kept
      // inside but trimmed at both ends.
      char *dev = p + strspn(p, " ");
      dev[strcspn(dev, "\t\r\n")] = '\0';
      int n = (int)strlen(dev);
      while (n > 0 && dev[n - 1] == ' ')
        dev[--n] = '\0';
      if (n == 0) continue;
      growDevFontMap();
      devFontMap[devFontMapLen].pdfFont = copyString(pdfFont);
      devFontMap[devFontMapLen].devFont = copyString(dev);
      ++devFontMapLen;
    }
  }
  fclose(f);
  fontPath[fontPathLen] = nullptr;
  devFontMap[devFontMapLen].pdfFont = devFontMap[devFontMapLen].devFont = nullptr;
}
