// Per-user configuration read at start-up from a file in the home directory:
// the directories searched for external font files and the device-font map.
#ifndef PARAMS_H
#define PARAMS_H

struct DevFontMapEntry {
  char *pdfFont; // font name as a PDF file gives it
  char *devFont; // name of the font to use instead (may hold spaces)
};

// Font directories in file order, ended by a null pointer.
extern char **fontPath;
// Map entries in file order, ended by an entry whose pdfFont is null.
extern DevFontMapEntry *devFontMap;

// Builds both tables (empty when the file is missing) from configFile in the
// home directory.
void initParams(const char *configFile);
void freeParams();

#endif
