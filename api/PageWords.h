// The layer between the library's interface and the reader: a page's text
// and words taken through the text device, and a page written as one line
// of JSON (the command line's -json and the library share it).
#ifndef PAGEWORDS_H
#define PAGEWORDS_H

#include <string>
#include <vector>
#include "quarlow/quarlow.h"

class PDFDoc;

namespace quarlow {

// The words of page (1 to doc->getNumPages()) in the order of mode; with
// keepOutside also those outside the page's crop box.
void pageWords(PDFDoc *doc, int page, Mode mode, std::vector<Word> &words,
               bool keepOutside = false);
// The text of the page as the command line writes it.
std::string pageText(PDFDoc *doc, int page, Mode mode, CharSet charSet);
// The page and its words as one JSON object and a line feed.
void appendJsonLine(PDFDoc *doc, int page, const std::vector<Word> &words, std::string &out);
// Version of the JSON lines' format, written in each.
const int jsonVersion = 1;

} // namespace quarlow

#endif
