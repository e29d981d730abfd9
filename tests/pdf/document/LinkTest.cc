// Link annotations, actions and destinations, read from objects parsed out
// of PDF syntax the way the document hands them over.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "document/Link.h"
#include "syntax/Parser.h"
#include "SyntaxTestUtil.h"

namespace {

// One object parsed from text; freed with the holder.
class Parsed {
public:
  // The parser, with the lexer handed to it, is gone when the constructor ends; `obj` and the
  // stream behind it stay for as long as the holder.
  explicit Parsed(const std::string &text) : file(text) {
    Parser parser(new Lexer(file.stream()));
    parser.getObj(&obj);
  }
  // The body runs before the members are destroyed, so `obj` is released while `file` still
  // exists.
  ~Parsed() { obj.free(); }
  // A copy would hold the same object contents, and both destructors would free them.
  Parsed(const Parsed &) = delete;
  Parsed &operator=(const Parsed &) = delete;

  MemStream file;
  Object obj;
};

// Turns a null string into "(null)", so that a missing value fails a comparison instead of
// crashing it.
std::string str(GString *s) { return s ? std::string(s->getCString(), s->getLength()) : "(null)"; }

// Annotation array with one link dictionary holding `entries`.
std::string oneLink(const std::string &entries) {
  // Returns an array, as Links expects; tests of a single Link parse a bare dictionary instead.
  return "[<< /Type /Annot /Subtype /Link " + entries + " >>]";
}

} // namespace

TEST(LinkDest, XYZWithNulls) {
  Parsed p("[3 0 R /XYZ 100 null 2]");
  ASSERT_TRUE(p.obj.isArray());
  // gTrue says that the page must be an indirect reference, as in a link within the same document;
  // gFalse asks for a page number.
  LinkDest d(p.obj.getArray(), gTrue);
  ASSERT_TRUE(d.isOk());
  EXPECT_EQ(d.getKind(), destXYZ);
  EXPECT_TRUE(d.isPageRef());
  EXPECT_EQ(d.getPageRef().num, 3);
  EXPECT_EQ(d.getPageRef().gen, 0);
  EXPECT_EQ(d.getLeft(), 100);
  EXPECT_TRUE(d.getChangeLeft());
  // A null coordinate means "keep the current one": the flag is off and the value itself stays 0,
  // so a caller has to look at the flag before using the value.
  EXPECT_FALSE(d.getChangeTop());
  EXPECT_EQ(d.getTop(), 0);
  EXPECT_EQ(d.getZoom(), 2);
  EXPECT_TRUE(d.getChangeZoom());
  // The copy has to carry the change flags as well as the numbers, and the caller deletes it.
  LinkDest *c = d.copy();
  EXPECT_TRUE(c->isOk());
  EXPECT_EQ(c->getKind(), destXYZ);
  EXPECT_EQ(c->getPageRef().num, 3);
  EXPECT_EQ(c->getLeft(), 100);
  EXPECT_FALSE(c->getChangeTop());
  EXPECT_TRUE(c->getChangeZoom());
  delete c;
}

// The array holds a page index counted from 0 while getPageNum counts from 1, so 4 in the file is
// page 5.
TEST(LinkDest, RemotePagesCountFromZero) {
  Parsed p("[4 /Fit]");
  LinkDest d(p.obj.getArray(), gFalse);
  ASSERT_TRUE(d.isOk());
  EXPECT_FALSE(d.isPageRef());
  EXPECT_EQ(d.getPageNum(), 5);
  EXPECT_EQ(d.getKind(), destFit);
}

TEST(LinkDest, EveryKindTakesItsParameters) {
  const struct {
    const char *text;
    LinkDestKind kind;
    // Values that a kind does not take stay 0: /FitH sets only the top, /FitV only the left, /FitR
    // all four. The 9 after /FitB is surplus and is ignored.
    double left, bottom, right, top;
  } cases[] = {{"[1 0 R /Fit]", destFit, 0, 0, 0, 0},
               {"[1 0 R /FitB 9]", destFitB, 0, 0, 0, 0},
               {"[1 0 R /FitH 7]", destFitH, 0, 0, 0, 7},
               {"[1 0 R /FitBH 7.5]", destFitBH, 0, 0, 0, 7.5},
               {"[1 0 R /FitV -3]", destFitV, -3, 0, 0, 0},
               {"[1 0 R /FitBV 3]", destFitBV, 3, 0, 0, 0},
               {"[1 0 R /FitR 1 2.5 3 4]", destFitR, 1, 2.5, 3, 4},
               {"[1 0 R /XYZ null null null]", destXYZ, 0, 0, 0, 0}};
  for (auto &c : cases) {
    Parsed p(c.text);
    LinkDest d(p.obj.getArray(), gTrue);
    ASSERT_TRUE(d.isOk()) << c.text;
    EXPECT_EQ(d.getKind(), c.kind) << c.text;
    EXPECT_EQ(d.getLeft(), c.left) << c.text;
    EXPECT_EQ(d.getBottom(), c.bottom) << c.text;
    EXPECT_EQ(d.getRight(), c.right) << c.text;
    EXPECT_EQ(d.getTop(), c.top) << c.text;
    // The flags matter for XYZ only. The other kinds leave them off even when they set a
    // coordinate, and XYZ with three nulls has nothing to change.
    EXPECT_FALSE(d.getChangeLeft() || d.getChangeTop() || d.getChangeZoom()) << c.text;
  }
}

TEST(LinkDest, BadArraysReportAndFail) {
  const struct {
    const char *text;
    // The form of the page decides too: "[3 /Fit]" fails where a reference is wanted, "[3 0 R
    // /Fit]" where a number is. 2147483647 is an integer but fails because the page number, one
    // higher, does not fit an int.
    GBool pageIsRef;
    // A position that is absent or not a number is an error, and null is accepted only for XYZ:
    // "/FitV null" fails although "/XYZ null null null" is good.
    const char *msg;
  } cases[] = {{"[3 0 R /FitR 10 20 30]", gTrue, "Bad annotation destination position"},
               {"[3 0 R /XYZ 1 2]", gTrue, "Bad annotation destination position"},
               {"[3 0 R /FitH]", gTrue, "Bad annotation destination position"},
               {"[3 0 R /FitH (x)]", gTrue, "Bad annotation destination position"},
               {"[3 0 R /FitV null]", gTrue, "Bad annotation destination position"},
               {"[3 0 R /XYZ 1 /a 2]", gTrue, "Bad annotation destination position"},
               {"[3 /Fit]", gTrue, "Bad annotation destination"},
               {"[3 0 R /Fit]", gFalse, "Bad annotation destination"},
               {"[1.5 /Fit]", gFalse, "Bad annotation destination"},
               {"[2147483647 /Fit]", gFalse, "Bad annotation destination"},
               {"[]", gTrue, "Bad annotation destination"},
               {"[]", gFalse, "Bad annotation destination"},
               {"[3 0 R]", gTrue, "Unknown annotation destination type"},
               {"[3 0 R /Fitt]", gTrue, "Unknown annotation destination type"},
               {"[3 0 R (Fit)]", gTrue, "Unknown annotation destination type"},
               {"[0 5]", gFalse, "Unknown annotation destination type"}};
  for (auto &c : cases) {
    ErrorCapture log;
    Parsed p(c.text);
    LinkDest d(p.obj.getArray(), c.pageIsRef);
    EXPECT_FALSE(d.isOk()) << c.text;
    // Compares the whole list, so a second message for the same array would fail as well.
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.msg}) << c.text;
  }
}

// Exactly one separator ends up between the two parts. A base ending in "/" or "?" gets none added
// and a leading "/" of the URI is dropped; after any other base a "/" is put in unless the URI
// brings one. So ".../q?" with "/k=1" gives ".../q?k=1".
TEST(LinkURI, JoinsRelativeURIsToTheBase) {
  const struct {
    const char *base, *uri, *result;
  } cases[] = {{"http://x.org/dir/", "a.html", "http://x.org/dir/a.html"},
               {"http://x.org/dir/", "/a.html", "http://x.org/dir/a.html"},
               {"http://x.org/dir", "a.html", "http://x.org/dir/a.html"},
               {"http://x.org/dir", "/a.html", "http://x.org/dir/a.html"},
               {"http://x.org/q?", "/k=1", "http://x.org/q?k=1"},
               {"http://x.org/q?", "k=1", "http://x.org/q?k=1"},
               {"http://x.org/", "mailto:me@x.org", "mailto:me@x.org"},
               {"http://x.org/", "ftp://y.org/f", "ftp://y.org/f"},
               {"http://x.org", "dir/a:b", "http://x.org/dir/a:b"},
               {"", "a", "/a"},
               {nullptr, "a.html", "a.html"},
               {nullptr, "/a.html", "/a.html"}};
  for (auto &c : cases) {
    // Parentheses make it a PDF string; the URIs in the table contain none themselves, so no
    // escaping is needed.
    Parsed p(std::string("(") + c.uri + ")");
    GString *base = c.base ? new GString(c.base) : nullptr;
    LinkURI u(&p.obj, base);
    EXPECT_TRUE(u.isOk());
    EXPECT_EQ(u.getKind(), actionURI);
    EXPECT_EQ(str(u.getURI()), c.result) << (c.base ? c.base : "(none)") << " + " << c.uri;
    // The base stays the caller's. It is deleted while `u` is still alive, so the action must not
    // go back to it later.
    delete base;
  }
  ErrorCapture log;
  // A name in place of the string: the action is built but not ok, with a single message.
  Parsed p("/NotAString");
  LinkURI u(&p.obj, nullptr);
  EXPECT_FALSE(u.isOk());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Illegal URI-type link"});
}

TEST(Links, RectangleIsNormalisedWithEdgesInside) {
  // The rectangle runs from (200, 100) to (50, 10), so both pairs have to be swapped before any
  // point test can succeed.
  Parsed p(oneLink("/Rect [200 100 50 10] /Border [0 0 2] /Dest [7 0 R /Fit]"));
  Links links(&p.obj, nullptr);
  ASSERT_EQ(links.getNumLinks(), 1);
  Link *l = links.getLink(0);
  double x1, y1, x2, y2, w;
  l->getBorder(&x1, &y1, &x2, &y2, &w);
  EXPECT_EQ(x1, 50);
  EXPECT_EQ(y1, 10);
  EXPECT_EQ(x2, 200);
  EXPECT_EQ(y2, 100);
  EXPECT_EQ(w, 2);
  // Both corners count as inside, and a hundredth of a unit beyond an edge is outside.
  EXPECT_TRUE(l->inRect(50, 10));
  EXPECT_TRUE(l->inRect(200, 100));
  EXPECT_FALSE(l->inRect(49.99, 50));
  EXPECT_FALSE(l->inRect(100, 100.01));
  EXPECT_TRUE(links.onLink(120, 50));
  EXPECT_FALSE(links.onLink(0, 0));
  // Uses the lower left corner, so the inclusive edges hold for the search through the list as
  // well as for inRect.
  LinkAction *a = links.find(50, 10);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->getKind(), actionGoTo);
  LinkDest *d = ((LinkGoTo *)a)->getDest();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getPageRef().num, 7);
  EXPECT_EQ(links.find(0, 0), nullptr);
}

TEST(Links, OtherAnnotationsAndBadLinksAreDropped) {
  ErrorCapture log;
  // Only the second entry is treated as a link, and it lacks a /Rect, which gives the one message.
  // The Text annotation, the integer, the string and the dictionary without a /Subtype are passed
  // over in silence.
  Parsed p("[<< /Subtype /Text /Rect [0 0 10 10] >> << /Subtype /Link /Dest [1 0 R /Fit] >> "
           "5 (x) << /Rect [0 0 10 10] /Dest [1 0 R /Fit] >>]");
  Links links(&p.obj, nullptr);
  EXPECT_EQ(links.getNumLinks(), 0);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Annotation rectangle is wrong type"});
  EXPECT_EQ(links.find(5, 5), nullptr);
  // A dictionary where the array should be gives an empty list; its own /Subtype /Link does not
  // make it a link.
  Parsed notArray("<< /Subtype /Link >>");
  Links none(&notArray.obj, nullptr);
  EXPECT_EQ(none.getNumLinks(), 0);
}

TEST(Links, FirstLinkInOrderWinsAndListGrows) {
  std::string annots = "[";
  // Link i spans 0 to 100 - i, so link 0 is the widest and link 39, at 61, the narrowest; all 40
  // overlap near the origin.
  for (int i = 0; i < 40; ++i)
    annots += "<< /Subtype /Link /Rect [0 0 " + std::to_string(100 - i) + " 10] /Dest /d" +
              std::to_string(i) + " >> ";
  annots += "]";
  Parsed p(annots);
  Links links(&p.obj, nullptr);
  ASSERT_EQ(links.getNumLinks(), 40);
  LinkAction *a = links.find(5, 5);
  ASSERT_NE(a, nullptr);
  // All 40 links contain (5, 5), so the answer shows the search order: starting from the end would
  // give d39.
  EXPECT_EQ(str(((LinkGoTo *)a)->getNamedDest()), "d0");
  // At x = 95 only links 0 to 5 are wide enough, and the first of them still wins.
  a = links.find(95, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(str(((LinkGoTo *)a)->getNamedDest()), "d0");
  EXPECT_EQ(links.find(100.5, 5), nullptr);
  // The last entry must have kept its place while the list grew.
  EXPECT_EQ(str(((LinkGoTo *)links.getLink(39)->getAction())->getNamedDest()), "d39");
}

TEST(Link, ActionsAndTheirFailures) {
  struct Expect {
    const char *entries;
    // Separate from `kind`: an action that fails its own checks is still attached to the link, so
    // getAction() being non-null does not mean that the link is ok.
    bool ok;
    int kind; // -1: no action
    std::vector<std::string> msgs;
  };
  // Rules the table pins down: /Dest wins over /A; /S has to be a name, so (GoTo) is refused; an
  // action type that is not handled gives an ok actionUnknown; a launch needs /F or a /Unix
  // dictionary, and /Win alone is not enough; a remote destination wants a page number, not a
  // reference; a bad border is reported but leaves the link usable.
  const Expect cases[] = {
      {"/Dest /chap1", true, actionGoTo, {}},
      {"/Dest (chap1)", true, actionGoTo, {}},
      {"/Dest [1 0 R /XYZ 0 0 0]", true, actionGoTo, {}},
      {"/Dest 5", false, actionGoTo, {"Illegal annotation destination"}},
      {"/Dest [1 0 R /Nope]", false, actionGoTo, {"Unknown annotation destination type"}},
      {"/Dest /d /A << /S /URI /URI (u) >>", true, actionGoTo, {}},
      {"/A << /S /GoTo /D (n) >>", true, actionGoTo, {}},
      {"/A << /S /GoTo >>", false, actionGoTo, {"Illegal annotation destination"}},
      {"/A << /S /GoToR /F (other.pdf) /D [4 /Fit] >>", true, actionGoToR, {}},
      {"/A << /S /GoToR /F (other.pdf) /D /n >>", true, actionGoToR, {}},
      {"/A << /S /GoToR /D /n >>", false, actionGoToR, {"Illegal file spec in link"}},
      {"/A << /S /GoToR /F (f.pdf) /D [1 0 R /Fit] >>",
       false,
       actionGoToR,
       {"Bad annotation destination"}},
      {"/A << /S /Launch /F (prog) >>", true, actionLaunch, {}},
      {"/A << /S /Launch /Unix << /F (prog) /P (-x) >> >>", true, actionLaunch, {}},
      {"/A << /S /Launch /Win << /F (prog.exe) >> >>",
       false,
       actionLaunch,
       {"Bad launch-type link action"}},
      {"/A << /S /Launch /F 3 >>", false, actionLaunch, {"Illegal file spec in link"}},
      {"/A << /S /URI /URI (http://x.org/) >>", true, actionURI, {}},
      {"/A << /S /URI /URI /x >>", false, actionURI, {"Illegal URI-type link"}},
      {"/A << /S /Named /N /NextPage >>", true, actionUnknown, {}},
      {"/A << /S (GoTo) /D /n >>", false, -1, {"Bad annotation action"}},
      {"/A << /D /n >>", false, -1, {"Bad annotation action"}},
      {"/A /GoTo", false, -1, {"Missing annotation destination/action"}},
      {"", false, -1, {"Missing annotation destination/action"}},
      {"/Border [0 0 1.5] /Dest /d", true, actionGoTo, {}},
      {"/Border [0 0] /Dest /d", true, actionGoTo, {"Bad annotation border"}},
      {"/Border 1 /Dest /d", true, actionGoTo, {"Bad annotation border"}},
      {"/Border [0 0 /w] /Dest /d", true, actionGoTo, {"Bad annotation border"}},
  };
  for (const Expect &c : cases) {
    ErrorCapture log;
    // The rectangle is fixed and valid, so whatever fails or is logged comes from the entries
    // under test.
    Parsed p(std::string("<< /Subtype /Link /Rect [0 0 1 1] ") + c.entries + " >>");
    Link l(p.obj.getDict(), nullptr);
    // isOk() returns a GBool; comparing with 0 turns it into a bool that can be set against the
    // expected one.
    EXPECT_EQ(l.isOk() != 0, c.ok) << c.entries;
    if (c.kind < 0) {
      EXPECT_EQ(l.getAction(), nullptr) << c.entries;
    } else {
      ASSERT_NE(l.getAction(), nullptr) << c.entries;
      EXPECT_EQ(l.getAction()->getKind(), c.kind) << c.entries;
    }
    // Also checks the good cases: an empty list means that nothing may be logged.
    EXPECT_EQ(log.messages(), c.msgs) << c.entries;
  }
}

TEST(Link, ActionContents) {
  {
    // With both names present, /Unix is preferred to /F. The 4 in /D is a remote page index, hence
    // page 5 below.
    Parsed p("<< /Rect [0 0 1 1] /A << /S /GoToR /F << /Unix (u.pdf) /F (f.pdf) >> "
             "/D [4 /FitH 20] >> >>");
    Link l(p.obj.getDict(), nullptr);
    ASSERT_TRUE(l.isOk());
    LinkGoToR *a = (LinkGoToR *)l.getAction();
    EXPECT_EQ(str(a->getFileName()), "u.pdf");
    ASSERT_NE(a->getDest(), nullptr);
    EXPECT_EQ(a->getDest()->getPageNum(), 5);
    EXPECT_EQ(a->getDest()->getTop(), 20);
    // An array destination fills getDest() and leaves the named one null; the next block shows a
    // string filling the named one.
    EXPECT_EQ(a->getNamedDest(), nullptr);
  }
  {
    Parsed p("<< /Rect [0 0 1 1] /A << /S /GoToR /F << /F (f.pdf) >> /D (x) >> >>");
    Link l(p.obj.getDict(), nullptr);
    LinkGoToR *a = (LinkGoToR *)l.getAction();
    EXPECT_EQ(str(a->getFileName()), "f.pdf");
    EXPECT_EQ(str(a->getNamedDest()), "x");
  }
  {
    // There is no /F in the action itself, so both the file and the parameters come from the /Unix
    // dictionary.
    Parsed p("<< /Rect [0 0 1 1] /A << /S /Launch /Unix << /F (run.sh) /P (-a b) >> >> >>");
    Link l(p.obj.getDict(), nullptr);
    LinkLaunch *a = (LinkLaunch *)l.getAction();
    EXPECT_EQ(str(a->getFileName()), "run.sh");
    EXPECT_EQ(str(a->getParams()), "-a b");
  }
  {
    // An /F in the action itself comes first. The /Unix dictionary is then not used at all, so its
    // /P must not turn up as parameters for doc.txt.
    Parsed p("<< /Rect [0 0 1 1] /A << /S /Launch /F (doc.txt) /Unix << /F (x) /P (y) >> >> >>");
    Link l(p.obj.getDict(), nullptr);
    LinkLaunch *a = (LinkLaunch *)l.getAction();
    EXPECT_EQ(str(a->getFileName()), "doc.txt");
    EXPECT_EQ(a->getParams(), nullptr);
  }
  {
    Parsed p("<< /Rect [0 0 1 1] /A << /S /URI /URI (a.html) >> >>");
    // The base handed to the Link has to reach its URI action, where the two are joined.
    GString base("http://x.org/");
    Link l(p.obj.getDict(), &base);
    EXPECT_EQ(str(((LinkURI *)l.getAction())->getURI()), "http://x.org/a.html");
  }
  {
    Parsed p("<< /Rect [0 0 1 1] /A << /S /Named /N /NextPage >> >>");
    Link l(p.obj.getDict(), nullptr);
    ASSERT_TRUE(l.isOk());
    // The kept string is the action type from /S, not the /N value NextPage.
    EXPECT_EQ(str(((LinkUnknown *)l.getAction())->getAction()), "Named");
  }
}

TEST(Link, BadRectangles) {
  const struct {
    // Two different messages: "wrong type" when /Rect is absent or not an array, "Bad" when it is
    // an array without four numbers. Null is not accepted as a number here.
    const char *rect, *msg;
  } cases[] = {{"/Rect 5", "Annotation rectangle is wrong type"},
               {"/Rect << >>", "Annotation rectangle is wrong type"},
               {"", "Annotation rectangle is wrong type"},
               {"/Rect [1 2 3]", "Bad annotation rectangle"},
               {"/Rect []", "Bad annotation rectangle"},
               {"/Rect [1 2 (3) 4]", "Bad annotation rectangle"},
               {"/Rect [1 2 3 null]", "Bad annotation rectangle"}};
  for (auto &c : cases) {
    ErrorCapture log;
    Parsed p(std::string("<< /Subtype /Link ") + c.rect + " /Dest /d >>");
    Link l(p.obj.getDict(), nullptr);
    EXPECT_FALSE(l.isOk()) << c.rect;
    // The /Dest /d is valid in every case, yet no action exists: a link with a bad rectangle is
    // given up before its action is read.
    EXPECT_EQ(l.getAction(), nullptr) << c.rect;
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.msg}) << c.rect;
  }
}

TEST(Link, FileSpecNames) {
  const struct {
    // /Unix is tried before /F, but only a string counts: "/Unix 5" falls through to /F.
    const char *fileSpec, *name;
  } cases[] = {{"(plain.pdf)", "plain.pdf"},
               {"<< /Unix (u) /F (f) /DOS (d) >>", "u"},
               {"<< /Unix 5 /F (f) >>", "f"},
               {"<< /F (f) >>", "f"}};
  for (auto &c : cases) {
    Parsed p(c.fileSpec);
    // The name is a new string that the caller deletes.
    GString *s = getFileSpecName(&p.obj);
    EXPECT_EQ(str(s), c.name) << c.fileSpec;
    delete s;
  }
  // Names do not count as strings, not even under /F, and a dictionary with only /DOS has no
  // usable name. Each failure returns null with one message.
  for (const char *bad : {"5", "/Name", "<< /DOS (d) >>", "<< /F /f >>", "[(a)]"}) {
    ErrorCapture log;
    Parsed p(bad);
    EXPECT_EQ(getFileSpecName(&p.obj), nullptr) << bad;
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Illegal file spec in link"}) << bad;
  }
}
