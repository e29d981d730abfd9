// Link annotations of a page and what following them does: explicit
// destinations, go-to / remote go-to / launch / URI actions. Read from the
// page's Annots array and from the catalog's named destinations.
#ifndef LINK_H
#define LINK_H

#include "syntax/Object.h"

class GString;
class Array;
class Dict;

// A file name from a file specification (a string, or a dictionary with a
// string Unix or F entry); new string owned by the caller, null on error.
GString *getFileSpecName(Object *fileSpecObj);

enum LinkDestKind {
  destXYZ,
  destFit,
  destFitH,
  destFitV,
  destFitR,
  destFitB,
  destFitBH,
  destFitBV
};

// An explicit destination: a page and how to show it.
class LinkDest {
public:
  // Page by reference (this document) or by 0-based number (another one).
  LinkDest(Array *a, GBool pageIsRefA);
  LinkDest(LinkDest *dest);
  LinkDest *copy() { return new LinkDest(this); }

  GBool isOk() { return ok; }
  LinkDestKind getKind() { return kind; }
  GBool isPageRef() { return pageIsRef; }
  int getPageNum() { return pageNum; }
  Ref getPageRef() { return pageRef; }
  double getLeft() { return left; }
  double getBottom() { return bottom; }
  double getRight() { return right; }
  double getTop() { return top; }
  double getZoom() { return zoom; }
  GBool getChangeLeft() { return changeLeft; }
  GBool getChangeTop() { return changeTop; }
  GBool getChangeZoom() { return changeZoom; }

private:
  LinkDestKind kind;
  GBool pageIsRef;
  Ref pageRef;
  int pageNum; // counting from 1
  double left, bottom, right, top, zoom;
  GBool changeLeft, changeTop, changeZoom;
  GBool ok;
};

enum LinkActionKind { actionGoTo, actionGoToR, actionLaunch, actionURI, actionUnknown };

class LinkAction {
public:
  virtual ~LinkAction() {}
  virtual GBool isOk() = 0;
  virtual LinkActionKind getKind() = 0;
};

class LinkGoTo : public LinkAction {
public:
  LinkGoTo(Object *destObj);
  ~LinkGoTo() override;
  GBool isOk() override { return dest || namedDest; }
  LinkActionKind getKind() override { return actionGoTo; }
  LinkDest *getDest() { return dest; }
  GString *getNamedDest() { return namedDest; }

private:
  LinkDest *dest;
  GString *namedDest;
};

class LinkGoToR : public LinkAction {
public:
  LinkGoToR(Object *fileSpecObj, Object *destObj);
  ~LinkGoToR() override;
  GBool isOk() override { return fileName && (dest || namedDest); }
  LinkActionKind getKind() override { return actionGoToR; }
  GString *getFileName() { return fileName; }
  LinkDest *getDest() { return dest; }
  GString *getNamedDest() { return namedDest; }

private:
  GString *fileName;
  LinkDest *dest;
  GString *namedDest;
};

// Only describes the command a document names; nothing here runs it.
class LinkLaunch : public LinkAction {
public:
  LinkLaunch(Object *actionObj);
  ~LinkLaunch() override;
  GBool isOk() override { return fileName != nullptr; }
  LinkActionKind getKind() override { return actionLaunch; }
  GString *getFileName() { return fileName; }
  GString *getParams() { return params; }

private:
  GString *fileName;
  GString *params;
};

class LinkURI : public LinkAction {
public:
  // A relative URI is joined to baseURI (may be null).
  LinkURI(Object *uriObj, GString *baseURI);
  ~LinkURI() override;
  GBool isOk() override { return uri != nullptr; }
  LinkActionKind getKind() override { return actionURI; }
  GString *getURI() { return uri; }

private:
  GString *uri;
};

class LinkUnknown : public LinkAction {
public:
  LinkUnknown(const char *actionA);
  ~LinkUnknown() override;
  GBool isOk() override { return action != nullptr; }
  LinkActionKind getKind() override { return actionUnknown; }
  GString *getAction() { return action; }

private:
  GString *action; // the action type name
};

// One link annotation.
class Link {
public:
  Link(Dict *dict, GString *baseURI);
  ~Link();
  Link(const Link &) = delete;
  Link &operator=(const Link &) = delete;
  GBool isOk() { return ok; }
  // Edges count as inside.
  GBool inRect(double x, double y) { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
  LinkAction *getAction() { return action; }
  void getBorder(double *xa1, double *ya1, double *xa2, double *ya2, double *wa) {
    *xa1 = x1;
    *ya1 = y1;
    *xa2 = x2;
    *ya2 = y2;
    *wa = borderW;
  }

private:
  double x1, y1, x2, y2; // x1 <= x2, y1 <= y2
  double borderW;
  LinkAction *action;
  GBool ok;
};

// The link annotations of one page, in array order.
class Links {
public:
  Links(Object *annots, GString *baseURI);
  ~Links();
  Links(const Links &) = delete;
  Links &operator=(const Links &) = delete;
  int getNumLinks() { return numLinks; }
  Link *getLink(int i) { return links[i]; }
  // Action of the first link containing the point (owned by the link), or null.
  LinkAction *find(double x, double y);
  GBool onLink(double x, double y);

private:
  Link **links;
  int numLinks;
};

#endif
