// Per-user configuration, read from a file in the home directory by the
// command line (or set up by a program): the directories searched for
// external font files and the device-font map. A document is given one and
// only reads it, so documents may share one.
#ifndef PARAMS_H
#define PARAMS_H

struct DevFontMapEntry {
  char *pdfFont; // font name as a PDF file gives it
  char *devFont; // name of the font to use instead (may hold spaces)
};

class Params {
public:
  // Both tables empty.
  Params();
  ~Params();
  Params(const Params &) = delete;
  Params &operator=(const Params &) = delete;

  // Replaces both tables by those of configFile in the home directory
  // (empty when the file is missing).
  void read(const char *configFile);
  // Adds a font directory after the others.
  void addFontDir(const char *dir);

  // Font directories in file order, ended by a null pointer.
  char **getFontPath() const { return fontPath; }
  // Map entries in file order, ended by an entry whose pdfFont is null.
  DevFontMapEntry *getDevFontMap() const { return devFontMap; }

private:
  void clear();
  void growFontPath();
  void growDevFontMap();

  char **fontPath;
  int fontPathLen, fontPathSize;
  DevFontMapEntry *devFontMap;
  int devFontMapLen, devFontMapSize;
};

#endif
